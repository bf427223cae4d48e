# The time stamp of release files: SOURCE_DATE_EPOCH (seconds since 1970, UTC)
# as reproducible builds define it. Used by the scripts that pack release
# files (cmake -P), so that a new commit is seen without a fresh configure.
#
#   include(source_date_epoch.cmake)
#   tarvelo_source_date_epoch(<var>)
#
# <var> keeps a value it already has; else the environment's
# SOURCE_DATE_EPOCH; else the committer time of the source tree's last commit.
# Without any of them the script stops: a build time would make every build
# differ.
function(tarvelo_source_date_epoch var)
  set(epoch "${${var}}")
  if(epoch STREQUAL "")
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
  endif()
  if(epoch STREQUAL "")
    find_program(git NAMES git NO_CACHE)
    if(git)
      execute_process(COMMAND "${git}" log -1 --format=%ct
        WORKING_DIRECTORY "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.."
        OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    message(FATAL_ERROR
      "No time stamp for the release files: outside a git checkout, set "
      "SOURCE_DATE_EPOCH (seconds since 1970) in the environment.")
  endif()
  set(${var} "${epoch}" PARENT_SCOPE)
endfunction()
