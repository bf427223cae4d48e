# The fuzz targets built as plain programs over fuzz/replay_main.cpp, and one
# test each that replays the target's seeds (fuzz/corpus/<target>, where an
# input that once made the target fail is kept too) in this build's
# configuration: the portable paths, or a cross build's processor under its
# emulator. Fuzzing itself stays with libFuzzer (preset "fuzz").
set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
foreach(entry
    "json_round_trip_fuzz:jsontext"
    "dispatch_fuzz:tarvelo_tools;protocol;jsontext"
    "safe_eval_fuzz:tarvelo_tools;jsontext"
    "cursor_fuzz:protocol"
    "string_scan_fuzz:jsontext")
  string(FIND "${entry}" ":" colon)
  string(SUBSTRING "${entry}" 0 ${colon} name)
  math(EXPR rest "${colon} + 1")
  string(SUBSTRING "${entry}" ${rest} -1 libraries)
  add_executable(${name}_replay ${fuzz_dir}/${name}.cpp ${fuzz_dir}/replay_main.cpp)
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_replay PRIVATE ${libraries})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 at -O3 sees a possible overlap in std::string's operator+ inlined
    # into a harness (its known -Wrestrict false positive); clang, which
    # builds the fuzzing preset, does not.
    target_compile_options(${name}_replay PRIVATE -Wno-restrict)
  endif()
  add_test(NAME fuzz_replay.${name} COMMAND ${name}_replay ${fuzz_dir}/corpus/${name})
endforeach()
