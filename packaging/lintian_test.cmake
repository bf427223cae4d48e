# Adds test <name>: lintian on <deb> at every level, pedantic included, fails
# on any tag but binary-has-unneeded-section (the informational note that the
# binary keeps the compilers' .comment section, which names them).
function(tarvelo_lintian_test name deb)
  add_test(NAME ${name}
    COMMAND lintian --fail-on error,warning,info,pedantic --display-info --pedantic
      --display-experimental --suppress-tags binary-has-unneeded-section --info ${deb})
endfunction()
