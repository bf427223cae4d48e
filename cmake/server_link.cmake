# How the server binary is linked: the one decision, taken from the system the
# build is for.
#
# A static executable starts without the dynamic loader's work and page
# faults, which are most of the time to the first answer; Linux, Windows and
# the BSDs link one. macOS has no static C library and its linker refuses
# -static for an executable: there the server links the system's way,
# against libSystem, which every Mac has. A sanitizer build links its runtime
# dynamically on every system.
function(tarvelo_server_links_static result)
  set(static_systems Linux Windows FreeBSD NetBSD OpenBSD DragonFly)
  if(CMAKE_SYSTEM_NAME IN_LIST static_systems AND NOT TARVELO_SANITIZE)
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()
