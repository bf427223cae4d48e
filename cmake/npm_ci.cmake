# Installs a folder's node_modules from its package-lock.json with `npm ci`,
# unless the tree already matches the lock file, package.json and the Node.js
# version.
#
#   cmake -DDIR=<folder> -DREQUIRED=<pkg>[,<pkg>...] [-DNODE_HINT=<node>] -P npm_ci.cmake
#
# REQUIRED names packages whose presence is checked besides the stamp. A stamp
# inside node_modules records what was installed; `npm ci` empties node_modules
# first, so an interrupted install leaves no stamp behind and the next run
# installs again. A file lock keeps concurrent runs (several build trees testing
# at once) from installing over each other.
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/find_node.cmake")

foreach(var DIR REQUIRED)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "npm_ci.cmake: -D${var}=... is required")
  endif()
endforeach()
string(REPLACE "," ";" required_packages "${REQUIRED}")

tarvelo_find_node()

set(lock_file "${DIR}/package-lock.json")
set(manifest "${DIR}/package.json")
set(modules "${DIR}/node_modules")
set(stamp "${modules}/.tarvelo-installed")

file(SHA256 "${lock_file}" lock_hash)
file(SHA256 "${manifest}" manifest_hash)
set(wanted "package-lock.json ${lock_hash}\npackage.json ${manifest_hash}\nnode ${NODE_VERSION}\n")

file(LOCK "${DIR}/.npm-ci.lock" GUARD PROCESS TIMEOUT 540 RESULT_VARIABLE lock_result)
if(NOT lock_result STREQUAL "0")
  message(FATAL_ERROR "npm_ci.cmake: could not lock ${DIR}/.npm-ci.lock: ${lock_result}")
endif()

set(up_to_date FALSE)
if(EXISTS "${stamp}")
  file(READ "${stamp}" have)
  if(have STREQUAL wanted)
    set(up_to_date TRUE)
    foreach(pkg IN LISTS required_packages)
      if(NOT EXISTS "${modules}/${pkg}/package.json")
        set(up_to_date FALSE)
      endif()
    endforeach()
  endif()
endif()
if(up_to_date)
  message(STATUS "${DIR}/node_modules matches package-lock.json; nothing to install")
  return()
endif()

message(STATUS "Installing ${DIR}/node_modules with npm ci (node ${NODE_VERSION})")
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --ignore-scripts --prefer-offline
  WORKING_DIRECTORY "${DIR}"
  RESULT_VARIABLE npm_result)
if(NOT npm_result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${DIR} (exit ${npm_result})")
endif()
foreach(pkg IN LISTS required_packages)
  if(NOT EXISTS "${modules}/${pkg}/package.json")
    message(FATAL_ERROR "npm ci finished but ${modules}/${pkg} is missing")
  endif()
endforeach()
file(WRITE "${stamp}" "${wanted}")
