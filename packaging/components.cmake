# The components that a static link of tarvelo takes in from the toolchain,
# and how each is told, licensed and recognised. Read by linked_components.cmake
# (which sorts every file of a link map into one of them, or stops) and by the
# test of the release files' notices (which finds them in the binaries).
#
# Each row, in the order the rows are tried:
#   name~file~source~upstream~licence~marker~phrase
#   name      the component's name in the notices and the bill of materials
#   file      a regular expression for the linked file's name (no folder)
#   source    a regular expression for the Debian source package of the
#             binary package that holds the file
#   upstream  a regular expression for the source package that the component
#             comes from: the holding package's own source, or, for a
#             repackaging (the cross toolchains), the entry of its Built-Using
#             that matches; that package and version are the exact source
#   licence   the SPDX licence expression of what is linked in
#   marker    a string that a binary holding the component carries, stripped
#   phrase    a string that the component's notice holds
set(TARVELO_COMPONENTS
  "libstdc++~^lib(std|sup)c[+][+]~^gcc-~^gcc-[0-9]+$~GPL-3.0-or-later WITH GCC-exception-3.1~St9exception~GCC RUNTIME LIBRARY EXCEPTION"
  # GCC links libgcc into every program it links, and notes itself in .comment.
  "libgcc~^(libgcc|libgcc_eh|crtbegin|crtbeginT|crtend|crtfastmath)[.]~^gcc-~^gcc-[0-9]+$~GPL-3.0-or-later WITH GCC-exception-3.1~GCC: (~GCC RUNTIME LIBRARY EXCEPTION"
  "winpthreads~^lib(win)?pthread[.]a$~^mingw-w64$~^mingw-w64$~MIT AND BSD-3-Clause~mingw-w64-libraries/winpthreads/~mingw-w64-libraries/winpthreads/"
  "MinGW-w64 runtime~.~^mingw-w64$~^mingw-w64$~ZPL-2.1 AND LicenseRef-public-domain~Mingw-w64 runtime failure~the mingw-w64 project"
  "glibc~.~^(glibc|cross-toolchain-base)$~^glibc$~LGPL-2.1-or-later~GLIBC_TUNABLES~The GNU C Library is free software")

# Splits row <row> into <prefix>_name, _file, _source, _upstream, _licence,
# _marker and _phrase.
function(tarvelo_component_fields prefix row)
  string(REPLACE "~" ";" fields "${row}")
  list(LENGTH fields count)
  if(NOT count EQUAL 7)
    message(FATAL_ERROR "components.cmake: a row without 7 fields: ${row}")
  endif()
  set(i 0)
  foreach(field IN ITEMS name file source upstream licence marker phrase)
    list(GET fields ${i} value)
    set(${prefix}_${field} "${value}" PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()
