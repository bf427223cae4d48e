# Installs e2e/node_modules from package-lock.json with `npm ci`, unless the
# tree already matches the lock file, package.json and the Node.js version.
#
#   cmake -DNODE=<node> -DNPM=<npm> -DE2E_DIR=<e2e folder> -P npm_ci.cmake
#
# A stamp inside node_modules records what was installed; `npm ci` empties
# node_modules first, so an interrupted install leaves no stamp behind and the
# next run installs again. A file lock keeps concurrent runs (several build
# trees testing at once) from installing over each other.
cmake_minimum_required(VERSION 3.25)

foreach(var NODE NPM E2E_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "npm_ci.cmake: -D${var}=... is required")
  endif()
endforeach()

set(lock_file "${E2E_DIR}/package-lock.json")
set(manifest "${E2E_DIR}/package.json")
set(modules "${E2E_DIR}/node_modules")
set(stamp "${modules}/.tarvelo-e2e-installed")
# Packages whose presence is checked besides the stamp.
set(required_packages
  "@modelcontextprotocol/sdk"
  "@modelcontextprotocol/inspector-cli")

# npm is a Node.js script started through `env node`: make sure it finds the
# same node the tests use.
get_filename_component(node_dir "${NODE}" DIRECTORY)
set(ENV{PATH} "${node_dir}:$ENV{PATH}")

execute_process(COMMAND "${NODE}" --version
  OUTPUT_VARIABLE node_version OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE node_result)
if(NOT node_result EQUAL 0)
  message(FATAL_ERROR "npm_ci.cmake: `${NODE} --version` failed (${node_result})")
endif()

file(SHA256 "${lock_file}" lock_hash)
file(SHA256 "${manifest}" manifest_hash)
set(wanted "package-lock.json ${lock_hash}\npackage.json ${manifest_hash}\nnode ${node_version}\n")

file(LOCK "${E2E_DIR}/.npm-ci.lock" GUARD PROCESS TIMEOUT 540 RESULT_VARIABLE lock_result)
if(NOT lock_result STREQUAL "0")
  message(FATAL_ERROR "npm_ci.cmake: could not lock ${E2E_DIR}/.npm-ci.lock: ${lock_result}")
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
  message(STATUS "node_modules matches package-lock.json; nothing to install")
  return()
endif()

message(STATUS "Installing node_modules with npm ci (node ${node_version})")
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --ignore-scripts --prefer-offline
  WORKING_DIRECTORY "${E2E_DIR}"
  RESULT_VARIABLE npm_result)
if(NOT npm_result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${E2E_DIR} (exit ${npm_result})")
endif()
foreach(pkg IN LISTS required_packages)
  if(NOT EXISTS "${modules}/${pkg}/package.json")
    message(FATAL_ERROR "npm ci finished but ${modules}/${pkg} is missing")
  endif()
endforeach()
file(WRITE "${stamp}" "${wanted}")
