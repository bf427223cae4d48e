# What a static link of tarvelo took in from the toolchain, read from the
# linker's map (-Map, written beside the binary by every build: see
# packaging/CMakeLists.txt) and from dpkg's records of the packages that hold
# each file. Every linked file from outside the build tree must belong to one
# component of components.cmake, else the script stops: a library added to the
# link cannot ship without its notice.
#
#   include(linked_components.cmake)
#   tarvelo_linked_components(<map> <out>)
#
# <out> receives a JSON array, one object per component in the table's order:
#   {"name", "licence", "marker", "phrase",
#    "source", "version"        the exact source: Debian source package, version
#    "packages": [{"package", "version", "source", "sourceVersion", "copyright"}],
#    "files": [{"path", "sha256"}],
#    "builtUsing": ["source (= version)", ...]}
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/components.cmake")

function(tarvelo_linked_components map out)
  if(NOT EXISTS "${map}")
    message(FATAL_ERROR "No link map ${map}: the build writes it when it links tarvelo")
  endif()
  find_program(DPKG_QUERY NAMES dpkg-query REQUIRED NO_CACHE)
  # Archive members the link took ("/path/lib.a(member.o)" at the start of a
  # line) and objects it loaded whole ("LOAD /path/file.o"). Relative paths
  # are the build tree's own.
  file(STRINGS "${map}" lines REGEX "^(/[^( ]+[(]|LOAD /[^ ]+[.]o$)")
  set(paths "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^LOAD (/.+)$")
      set(path "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^(/[^( ]+)[(]")
      set(path "${CMAKE_MATCH_1}")
    endif()
    file(REAL_PATH "${path}" path)
    list(APPEND paths "${path}")
  endforeach()
  list(REMOVE_DUPLICATES paths)
  list(SORT paths)
  if(NOT paths)
    message(FATAL_ERROR "${map} names no linked file of the toolchain")
  endif()

  execute_process(COMMAND "${DPKG_QUERY}" -S ${paths}
    OUTPUT_VARIABLE owners ERROR_VARIABLE missing RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Linked files that no Debian package holds, whose licence "
      "nothing records:\n${missing}")
  endif()
  string(REPLACE "\n" ";" owners "${owners}")
  set(components "")
  foreach(owner IN LISTS owners)
    if(owner STREQUAL "")
      continue()
    endif()
    # "package[:arch]: path" (one package per file: the linker's files are no
    # shared folders)
    if(NOT owner MATCHES "^([^:,]+)(:[^:]+)?: (/.+)$")
      message(FATAL_ERROR "dpkg-query -S: cannot read \"${owner}\"")
    endif()
    set(package "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_3}")
    if(NOT path IN_LIST paths)
      continue()  # a folder or a diversion line
    endif()
    execute_process(COMMAND "${DPKG_QUERY}" -W
      "-f=\${Version}\t\${source:Package}\t\${source:Version}\t\${Built-Using}" "${package}"
      OUTPUT_VARIABLE record RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT record MATCHES "^([^\t]+)\t([^\t]+)\t([^\t]+)\t(.*)$")
      message(FATAL_ERROR "dpkg-query knows no version of ${package}")
    endif()
    set(version "${CMAKE_MATCH_1}")
    set(own_source "${CMAKE_MATCH_2}")
    set(own_source_version "${CMAKE_MATCH_3}")
    string(REPLACE ", " ";" built_using "${CMAKE_MATCH_4}")
    get_filename_component(file_name "${path}" NAME)

    set(found "")
    foreach(row IN LISTS TARVELO_COMPONENTS)
      tarvelo_component_fields(c "${row}")
      if(file_name MATCHES "${c_file}" AND own_source MATCHES "${c_source}")
        set(found "${row}")
        break()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${path} (Debian package ${package}, source ${own_source}) is "
        "linked into tarvelo but in no component of packaging/components.cmake: give it "
        "a row there, so that its notice ships")
    endif()
    tarvelo_component_fields(c "${found}")
    # The exact source: the package's own, or for a repackaging the source its
    # Built-Using names.
    if(own_source MATCHES "${c_upstream}")
      set(source "${own_source}")
      set(source_version "${own_source_version}")
    else()
      set(source "")
      foreach(entry IN LISTS built_using)
        if(entry MATCHES "^([^ ]+) [(]= ([^)]+)[)]$")
          set(name "${CMAKE_MATCH_1}")
          set(name_version "${CMAKE_MATCH_2}")
          if(name MATCHES "${c_upstream}")
            set(source "${name}")
            set(source_version "${name_version}")
          endif()
        endif()
      endforeach()
      if(NOT source)
        message(FATAL_ERROR "${package} (source ${own_source}) names no source matching "
          "${c_upstream} in its Built-Using: the exact source of ${c_name} is unknown")
      endif()
    endif()
    set(copyright "/usr/share/doc/${package}/copyright")
    if(NOT EXISTS "${copyright}")
      message(FATAL_ERROR "${package} has no ${copyright}: no notice for ${c_name}")
    endif()
    file(SHA256 "${path}" sha256)

    # The component's record, made on its first file.
    string(MAKE_C_IDENTIFIER "${c_name}" key)
    if(NOT key IN_LIST components)
      list(APPEND components ${key})
      set(json_${key} "{}")
      foreach(field name licence marker phrase source)
        set(value "${c_${field}}")
        if(field STREQUAL "source")
          set(value "${source}")
        endif()
        string(JSON json_${key} SET "${json_${key}}" ${field} "\"${value}\"")
      endforeach()
      string(JSON json_${key} SET "${json_${key}}" version "\"${source_version}\"")
      string(JSON json_${key} SET "${json_${key}}" packages "[]")
      string(JSON json_${key} SET "${json_${key}}" files "[]")
      set(packages_${key} "")
      set(using_${key} "")
    elseif(NOT source_version STREQUAL "${version_${key}}")
      message(FATAL_ERROR "${c_name} comes from two sources: ${source} ${source_version} "
        "and ${version_${key}}")
    endif()
    set(version_${key} "${source_version}")
    string(JSON n LENGTH "${json_${key}}" files)
    string(JSON json_${key} SET "${json_${key}}" files ${n}
      "{\"path\": \"${path}\", \"sha256\": \"${sha256}\"}")
    if(NOT package IN_LIST packages_${key})
      list(APPEND packages_${key} "${package}")
      string(JSON n LENGTH "${json_${key}}" packages)
      string(JSON json_${key} SET "${json_${key}}" packages ${n}
        "{\"package\": \"${package}\", \"version\": \"${version}\", \"source\": \"${own_source}\", \"sourceVersion\": \"${own_source_version}\", \"copyright\": \"${copyright}\"}")
    endif()
    list(APPEND using_${key} "${own_source} (= ${own_source_version})" "${source} (= ${source_version})")
  endforeach()

  # In the table's order, whatever the order of the files.
  set(result "[]")
  foreach(row IN LISTS TARVELO_COMPONENTS)
    tarvelo_component_fields(c "${row}")
    string(MAKE_C_IDENTIFIER "${c_name}" key)
    if(NOT key IN_LIST components)
      continue()
    endif()
    list(REMOVE_DUPLICATES using_${key})
    list(SORT using_${key})
    set(using "[]")
    foreach(entry IN LISTS using_${key})
      string(JSON n LENGTH "${using}")
      string(JSON using SET "${using}" ${n} "\"${entry}\"")
    endforeach()
    string(JSON json_${key} SET "${json_${key}}" builtUsing "${using}")
    string(JSON n LENGTH "${result}")
    string(JSON result SET "${result}" ${n} "${json_${key}}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# <out>: the Built-Using value of the components in JSON array <components>:
# every source they came from, each once, in name order.
function(tarvelo_built_using components out)
  set(entries "")
  string(JSON count LENGTH "${components}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON using GET "${components}" ${i} builtUsing)
    string(JSON n LENGTH "${using}")
    math(EXPR n_last "${n} - 1")
    foreach(j RANGE ${n_last})
      string(JSON entry GET "${using}" ${j})
      list(APPEND entries "${entry}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES entries)
  list(SORT entries)
  list(JOIN entries ", " value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()
