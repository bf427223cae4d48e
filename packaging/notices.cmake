# Writes the notices of what is linked into tarvelo's binaries, from their
# link maps and the Debian packages that the linked files came from
# (linked_components.cmake): which components each binary holds, with their
# exact Debian source and version, their licences, what the GNU LGPL asks for
# a static program (where the C library's source is and how to relink), and
# each component's copyright file as its package ships it.
#
#   include(notices.cmake)
#   tarvelo_write_notices(<output> <form> <version> <label> <map> [<label> <map>...])
#     <form>: text  THIRD_PARTY_NOTICES for an archive or bundle: the full
#                   texts of the GNU licences that the components are under
#                   (which the copyright files leave to a Debian system's
#                   /usr/share/common-licenses) follow them
#             deb   a Debian copyright file (machine-readable format): the
#                   project's own paragraphs (packaging/copyright) after a
#                   header whose Comment holds the notices; Debian systems
#                   have the common licences
#   or as a script, writing THIRD_PARTY_NOTICES for one binary:
#   cmake -DOUTPUT=<file> -DVERSION=<x.y.z> -DLABEL=<label> -DMAP=<map>
#         [-DTARVELO_REPOSITORY=<url>] -P notices.cmake
# The project links (packaging/project_links.cmake) come in as TARVELO_REPOSITORY and
# CONTACT; empty ones are left out.
cmake_minimum_required(VERSION 3.25)
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/linked_components.cmake")

# The commit of the source tree, if it is a git checkout.
function(tarvelo_source_commit out)
  set(commit "")
  find_program(git NAMES git NO_CACHE)
  if(git)
    execute_process(COMMAND "${git}" rev-parse HEAD
      WORKING_DIRECTORY "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.."
      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(${out} "${commit}" PARENT_SCOPE)
endfunction()

# <out>: the text of the notices (without the licences' full texts) and, in
# <licences_out>, the names of the common licences the components are under.
function(tarvelo_notices_text out licences_out version)
  set(pairs ${ARGN})
  tarvelo_source_commit(commit)
  if(commit)
    set(source_text "tarvelo's source at version ${version}, commit ${commit}")
  else()
    set(source_text "tarvelo's source at version ${version}")
  endif()
  if(TARVELO_REPOSITORY)
    string(APPEND source_text " (${TARVELO_REPOSITORY})")
  endif()
  set(text "Notices of the software linked into tarvelo ${version}

tarvelo is free software under the MIT licence (its LICENSE file). Its
binaries are linked statically: besides tarvelo's own code, each holds the
components listed below, each under its own licence. The full notices follow,
as the Debian packages that provided the components state them.
")
  set(sections "")
  set(section_keys "")
  set(licences "")
  set(lgpl "")
  while(pairs)
    list(POP_FRONT pairs label map)
    tarvelo_linked_components("${map}" components)
    string(APPEND text "\n${label} holds:\n")
    string(JSON count LENGTH "${components}")
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON c GET "${components}" ${i})
      foreach(field name version licence source)
        string(JSON c_${field} GET "${c}" ${field})
      endforeach()
      string(JSON package GET "${c}" packages 0 package)
      string(JSON package_version GET "${c}" packages 0 version)
      string(JSON copyright GET "${c}" packages 0 copyright)
      string(APPEND text "  ${c_name} ${c_version} (${c_licence}): Debian source package "
        "${c_source} ${c_version}, linked from ${package} ${package_version}\n")
      if(c_licence MATCHES "LGPL")
        string(APPEND lgpl "\n${c_name} in ${label} is under the ${c_licence} licence. "
          "Its exact source is the Debian source package ${c_source}, version ${c_version}: "
          "`apt-get source ${c_source}=${c_version}` on a Debian system with source lines, "
          "or from the archive of every Debian version, snapshot.debian.org "
          "(package/${c_source}/${c_version}/). To relink tarvelo with a changed "
          "${c_name}: take ${source_text}; on Debian 12 with the toolchain packages of "
          "the versions in tarvelo-${version}-toolchain.txt (a file of the release), "
          "`cmake --workflow --preset dist` writes these release files again, the same "
          "bytes. Install the changed library in place of ${package}'s files that the "
          "link takes in:")
        string(JSON n LENGTH "${c}" files)
        math(EXPR n_last "${n} - 1")
        foreach(j RANGE ${n_last})
          string(JSON path GET "${c}" files ${j} path)
          string(APPEND lgpl " ${path}")
        endforeach()
        string(APPEND lgpl "; the same command then links tarvelo with it.\n")
      endif()
      # One section per copyright text, however many components share it.
      file(READ "${copyright}" notice)
      string(SHA256 key "${notice}")
      if(NOT key IN_LIST section_keys)
        list(APPEND section_keys ${key})
        set(heads_${key} "")
        set(notice_${key} "${notice}")
        set(from_${key} "${copyright}")
      endif()
      # The GNU licences that the copyright files leave to
      # /usr/share/common-licenses, for the licence the component is under.
      if(c_licence MATCHES "(^| )LGPL-2[.]1")
        list(APPEND licences LGPL-2.1)
      endif()
      if(c_licence MATCHES "(^| )GPL-3[.]0")
        list(APPEND licences GPL-3)
      endif()
      set(head "==== ${c_name} ${c_version}: ${package} ${package_version} ====")
      if(NOT head IN_LIST heads_${key})
        list(APPEND heads_${key} "${head}")
      endif()
    endforeach()
  endwhile()
  if(lgpl)
    string(APPEND text "${lgpl}")
  endif()
  foreach(key IN LISTS section_keys)
    list(JOIN heads_${key} "\n" heads)
    string(APPEND text "\n${heads}\n(${from_${key}})\n\n${notice_${key}}")
  endforeach()
  list(REMOVE_DUPLICATES licences)
  list(SORT licences)
  set(${out} "${text}" PARENT_SCOPE)
  set(${licences_out} "${licences}" PARENT_SCOPE)
endfunction()

function(tarvelo_write_notices output form version)
  tarvelo_notices_text(text licences "${version}" ${ARGN})
  if(form STREQUAL "text")
    foreach(name IN LISTS licences)
      set(path "/usr/share/common-licenses/${name}")
      if(NOT EXISTS "${path}")
        message(FATAL_ERROR "A notice refers to ${path}, which is missing: base-files holds it")
      endif()
      file(READ "${path}" licence)
      string(APPEND text "\n==== The licence ${name} (${path}) ====\n\n${licence}")
    endforeach()
    file(WRITE "${output}" "${text}")
  elseif(form STREQUAL "deb")
    # A continued field: every line indented, empty lines as " .".
    string(REGEX REPLACE "\n$" "" text "${text}")
    string(REPLACE "\n" "\n " text "${text}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
    string(REGEX REPLACE "\n [ \t]*\n" "\n .\n" text "${text}")
    string(REGEX REPLACE "\n [ \t]*$" "\n ." text "${text}")
    set(header "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
      "Upstream-Name: tarvelo\n")
    if(CONTACT)
      list(APPEND header "Upstream-Contact: ${CONTACT}\n")
    endif()
    if(TARVELO_REPOSITORY)
      list(APPEND header "Source: ${TARVELO_REPOSITORY}\n")
    endif()
    list(JOIN header "" header)
    file(READ "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/copyright" own)
    file(WRITE "${output}" "${header}Comment: ${text}\n\n${own}")
  else()
    message(FATAL_ERROR "tarvelo_write_notices: no form ${form}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(var OUTPUT VERSION LABEL MAP)
    if(NOT ${var})
      message(FATAL_ERROR "notices.cmake: -D${var}=... is required")
    endif()
  endforeach()
  tarvelo_write_notices("${OUTPUT}" text "${VERSION}" "${LABEL}" "${MAP}")
endif()
