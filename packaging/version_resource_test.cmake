# Checks that a Windows program carries the version resource Explorer shows:
# each name of its StringFileInfo followed by the expected value (resource
# strings are UTF-16LE), and the fixed part's signature 0xFEEF04BD.
#
#   cmake -DFILE=<tarvelo.exe> -DVERSION=<x.y.z> -DDESCRIPTION=<text>
#         -DCOPYRIGHT=<text> -P version_resource_test.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var FILE VERSION DESCRIPTION COPYRIGHT)
  if(NOT ${var})
    message(FATAL_ERROR "version_resource_test.cmake: -D${var}=... is required")
  endif()
endforeach()

file(READ "${FILE}" bytes HEX)
if(NOT bytes MATCHES "bd04effe")
  message(FATAL_ERROR "${FILE} has no version resource (no VS_FIXEDFILEINFO)")
endif()
# Printable runs of UTF-16LE text, joined by ";"; a name and its value are
# neighbours. (Searched as one string: the runs hold brackets and semicolons.)
file(STRINGS "${FILE}" strings ENCODING UTF-16LE)
set(missing "")
foreach(pair IN ITEMS "ProductName=tarvelo" "ProductVersion=${VERSION}"
    "FileVersion=${VERSION}" "FileDescription=${DESCRIPTION}" "LegalCopyright=${COPYRIGHT}"
    "OriginalFilename=tarvelo.exe")
  string(REPLACE "=" ";" wanted "${pair}")
  string(FIND "${strings}" ";${wanted};" at)
  if(at EQUAL -1)
    list(APPEND missing "${pair}")
  endif()
endforeach()
if(missing)
  string(REPLACE ";" "\n  " missing "${missing}")
  message(FATAL_ERROR "${FILE}'s version resource lacks:\n  ${missing}")
endif()
message(STATUS "${FILE}: tarvelo ${VERSION}, \"${DESCRIPTION}\", \"${COPYRIGHT}\"")
