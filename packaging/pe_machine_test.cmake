# Checks that FILE is a PE image (a Windows .exe) for x86-64: the "MZ" header
# points at the "PE\0\0" signature, and the COFF header's machine field that
# follows it is 0x8664.
#
#   cmake -DFILE=<file.exe> -P pe_machine_test.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT FILE)
  message(FATAL_ERROR "pe_machine_test.cmake: -DFILE=... is required")
endif()

# <out>: the little-endian number in the hex digits <hex> (2 per byte).
function(little_endian out hex)
  string(LENGTH "${hex}" digits)
  set(value 0)
  while(digits GREATER 0)
    math(EXPR digits "${digits} - 2")
    string(SUBSTRING "${hex}" ${digits} 2 byte)
    math(EXPR value "${value} * 256 + 0x${byte}")
  endwhile()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

file(READ "${FILE}" dos_magic LIMIT 2 HEX)
file(READ "${FILE}" offset_hex OFFSET 60 LIMIT 4 HEX)
little_endian(offset "${offset_hex}")
file(READ "${FILE}" signature OFFSET ${offset} LIMIT 4 HEX)
if(NOT dos_magic STREQUAL "4d5a" OR NOT signature STREQUAL "50450000")
  message(FATAL_ERROR "${FILE} is not a PE file (MZ ${dos_magic}, signature ${signature})")
endif()
math(EXPR machine_offset "${offset} + 4")
file(READ "${FILE}" machine_hex OFFSET ${machine_offset} LIMIT 2 HEX)
little_endian(machine "${machine_hex}")
math(EXPR machine "${machine}" OUTPUT_FORMAT HEXADECIMAL)
if(NOT machine STREQUAL "0x8664")
  message(FATAL_ERROR "${FILE} is a PE file for machine ${machine}, not x86-64 (0x8664)")
endif()
message(STATUS "${FILE}: PE file for x86-64")
