# The MCP bundle, packed in the build step by the mcpb tool pinned in
# bundle/package-lock.json, and its test, run after the package step (unpacked
# with mcpb, validated, and a session against the server inside). Included from
# CMakeLists.txt.

set(bundle_tool_dir ${CMAKE_CURRENT_LIST_DIR}/bundle)
set(bundle
  ${CMAKE_BINARY_DIR}/tarvelo-${PROJECT_VERSION}-${bundle_platform}-${CMAKE_SYSTEM_PROCESSOR}.mcpb)
set(bundle_notices ${CMAKE_CURRENT_BINARY_DIR}/THIRD_PARTY_NOTICES)
add_custom_command(OUTPUT ${bundle}
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DDIR=${bundle_tool_dir}
    -DREQUIRED=@anthropic-ai/mcpb -P ${PROJECT_SOURCE_DIR}/cmake/npm_ci.cmake
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${bundle_notices} -DVERSION=${PROJECT_VERSION}
    -DLABEL=server/tarvelo${CMAKE_EXECUTABLE_SUFFIX} -DMAP=${TARVELO_LINK_MAP}
    -DTARVELO_REPOSITORY=${TARVELO_REPOSITORY} -P ${CMAKE_CURRENT_LIST_DIR}/notices.cmake
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DTOOL_DIR=${bundle_tool_dir}
    -DSTAGE=${CMAKE_CURRENT_BINARY_DIR}/bundle -DSERVER=$<TARGET_FILE:tarvelo> -DSTRIP=${CMAKE_STRIP}
    -DMANIFEST=${manifest} -DLICENSE_FILE=${PROJECT_SOURCE_DIR}/LICENSE
    -DICON=${CMAKE_CURRENT_LIST_DIR}/icon.png -DNOTICES=${bundle_notices} -DOUTPUT=${bundle}
    -P ${CMAKE_CURRENT_LIST_DIR}/pack_bundle.cmake
  DEPENDS tarvelo ${manifest} ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/icon.png
    ${bundle_tool_dir}/package-lock.json ${bundle_tool_dir}/fixed_clock.mjs
    ${CMAKE_CURRENT_LIST_DIR}/pack_bundle.cmake ${CMAKE_CURRENT_LIST_DIR}/notices.cmake
    ${CMAKE_CURRENT_LIST_DIR}/linked_components.cmake ${CMAKE_CURRENT_LIST_DIR}/components.cmake
  COMMENT "Packing the MCP bundle ${bundle}"
  VERBATIM)
add_custom_target(tarvelo_bundle ALL DEPENDS ${bundle})

add_test(NAME package.bundle_unpacks_and_serves
  COMMAND ${CMAKE_COMMAND} -DNODE_HINT=${TARVELO_NODE} -DTOOL_DIR=${bundle_tool_dir}
    -DBUNDLE=${bundle} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/bundle_unpacked
    -DVERSION=${PROJECT_VERSION} -P ${CMAKE_CURRENT_LIST_DIR}/bundle_unpack_test.cmake)
set_tests_properties(package.bundle_unpacks_and_serves PROPERTIES
  LABELS "package" TIMEOUT 300)
