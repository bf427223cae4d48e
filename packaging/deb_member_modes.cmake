# Run by cpack after it has written the .deb (CPACK_POST_BUILD_SCRIPTS): sets
# the mode of each ar member (debian-binary, control.tar.gz, data.tar.gz) to
# 100644. CPack's ar writer takes the modes of the files it staged, which
# follow the builder's umask (rw-rw-r-- under 0002); with fixed modes the
# package is the same bytes under any umask. Each mode field is overwritten
# in place: an ar member header is 60 ASCII bytes, the mode 8 of them at
# offset 40, the member's size 10 at offset 48; members start at even offsets
# after the 8-byte "!<arch>\n".
find_program(DD NAMES dd REQUIRED NO_CACHE)
find_program(SH NAMES sh REQUIRED NO_CACHE)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "[.]deb$")
    continue()
  endif()
  file(READ "${deb}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${deb} is no ar archive")
  endif()
  file(SIZE "${deb}" size)
  set(offset 8)
  while(offset LESS size)
    file(READ "${deb}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 58 2 fmag)
    if(NOT fmag STREQUAL "`\n")
      message(FATAL_ERROR "${deb}: no ar member header at offset ${offset}")
    endif()
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    math(EXPR mode_offset "${offset} + 40")
    execute_process(
      COMMAND "${SH}" -c "printf '100644  ' | \"$1\" of=\"$2\" bs=1 seek=$3 conv=notrunc status=none"
        sh "${DD}" "${deb}" ${mode_offset}
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${deb}: could not set the mode at offset ${mode_offset}")
    endif()
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endforeach()
