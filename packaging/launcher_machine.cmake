# Included by the bundle tests that run the Linux bundle's launcher as on
# another machine: makes LAUNCHER_FILE (an unpacked copy of
# packaging/linux_launcher.sh) ask the given uname instead of the system's,
# by rewriting the one line that lists where it looks. That line is a list
# split at white space, so a uname whose path holds any (a build folder with
# a space in its path) is asked through a link at a path without.
function(launcher_asks launcher_file uname)
  if(uname MATCHES "[ \t\n]")
    string(SHA256 key "${uname}")
    string(SUBSTRING "${key}" 0 16 key)
    set(link "/tmp/tarvelo-uname-${key}/uname")
    file(REMOVE_RECURSE "/tmp/tarvelo-uname-${key}")
    file(MAKE_DIRECTORY "/tmp/tarvelo-uname-${key}")
    file(CREATE_LINK "${uname}" "${link}" SYMBOLIC)
    set(uname "${link}")
  endif()
  file(READ "${launcher_file}" text)
  set(line "unames='/usr/bin/uname /bin/uname'\n")
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${launcher_file} has no line ${line}")
  endif()
  string(REPLACE "${line}" "unames='${uname}'\n" text "${text}")
  file(WRITE "${launcher_file}" "${text}")
endfunction()
