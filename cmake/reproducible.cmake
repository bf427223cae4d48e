# Compiler and linker settings that keep the build machine out of the binary,
# so that two builds of one commit in different folders give the same bytes:
# the source and build folders are mapped to "." in every recorded path
# (__FILE__, debug information), and a Windows linker writes no time stamp
# into the PE header. Included from CMakeLists.txt with TARVELO_REPRODUCIBLE.
add_compile_options(
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
