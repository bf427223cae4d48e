# Included by the bundle tests that run the Linux bundle's launcher as on
# another machine: makes LAUNCHER_FILE (an unpacked copy of
# packaging/linux_launcher.sh) ask the given uname instead of the system's,
# by rewriting the one line that lists where it looks.
function(launcher_asks launcher_file uname)
  file(READ "${launcher_file}" text)
  set(line "unames='/usr/bin/uname /bin/uname'\n")
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${launcher_file} has no line ${line}")
  endif()
  string(REPLACE "${line}" "unames='${uname}'\n" text "${text}")
  file(WRITE "${launcher_file}" "${text}")
endfunction()
