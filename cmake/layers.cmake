# The layers of the source tree, and the check that every include runs down.
#
#   cmake -DSOURCE_DIR=<tree> -P cmake/layers.cmake
#
# The list below is the one statement of which folder may include which: top
# first, each layer including only itself and the layers below it. Folders
# named on one line are one layer. A file belongs to the longest folder that
# holds it, so `protocol` means the files directly in protocol/ (the status,
# the texts, the session and the serving context), not its subfolders. Every
# quoted include names a file from the tree's root and must fall in a layer; an
# include in angle brackets that names a file of a layer is held to the same.
# The check fails, listing each upward or unknown include with its file and
# line, when any runs the other way.
set(layers
  "bench fuzz"        # benchmarks and fuzz targets: anything below
  "cmd/tarvelo"       # main, the catalogue, the tools
  "protocol/serving"  # the reading loop, the pool, the writer, the seam
  "protocol/mcp"      # JSON-RPC and every MCP method
  "protocol/tools"    # the tool framework
  "protocol"          # status, texts, session, serving context
  "jsontext")         # reading and writing JSON text

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layers.cmake: give -DSOURCE_DIR=<the tree to check>")
endif()

# The rank of each folder (0: the top) and the folders, longest first.
set(folders "")
set(rank 0)
foreach(line IN LISTS layers)
  string(REPLACE " " ";" names "${line}")
  foreach(name IN LISTS names)
    set(rank_of_${name} ${rank})
    list(APPEND folders ${name})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
list(SORT folders COMPARE STRING ORDER DESCENDING)  # a/b sorts before a

# Sets `out` to the layer rank of the tree path `path`, or to "" outside all.
function(layer_of path out)
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/")
      set(${out} ${rank_of_${folder}} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h.in")
  list(APPEND sources ${found})
endforeach()
list(REMOVE_DUPLICATES sources)
list(SORT sources)
if(NOT sources)
  message(FATAL_ERROR "layers.cmake: no sources under ${SOURCE_DIR}")
endif()

set(faults "")
foreach(source IN LISTS sources)
  layer_of("${source}" own)
  # One list item a line: the characters that CMake lists treat specially go.
  file(READ "${SOURCE_DIR}/${source}" content)
  string(REGEX REPLACE "[][;\\]" " " content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(text IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(text MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(included "${CMAKE_MATCH_1}")
      layer_of("${included}" theirs)
    elseif(text MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      # A system include, unless it names a file of the tree (which the
      # include path would find as well): then it is checked as quoted.
      set(included "${CMAKE_MATCH_1}")
      layer_of("${included}" theirs)
      if(theirs STREQUAL "" AND NOT EXISTS "${SOURCE_DIR}/${included}")
        continue()
      endif()
    else()
      continue()
    endif()
    if(theirs STREQUAL "")
      string(APPEND faults "\n  ${source}:${number}: \"${included}\" is in no layer")
    elseif(theirs LESS own)
      string(APPEND faults "\n  ${source}:${number}: \"${included}\" is in a layer above")
    endif()
  endforeach()
endforeach()

list(LENGTH sources count)
if(faults)
  message(FATAL_ERROR "Includes that run upward (layers in cmake/layers.cmake):${faults}")
endif()
message(STATUS "layers: ${count} files, every include runs down")
