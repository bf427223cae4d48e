# Finds Node.js and npm when a script runs (cmake -P), never at configure time,
# so that a node installed or upgraded after the configure step is the one used
# and no cache entry keeps a node that was rejected once.
#
#   include(find_node.cmake)
#   tarvelo_find_node()  # sets NODE, NPM and NODE_VERSION, or stops with a message
#
# NODE_HINT, when set, names the node to use; npm is looked for beside it first.
# Besides setting the variables, it puts node's folder first on PATH for the
# children of the script: npm and the MCP clients start plain `node`.

# The MCP TypeScript SDK client and the MCP Inspector CLI pinned in
# e2e/package-lock.json, and the bundle tool pinned in packaging/bundle, work
# from here on: the Inspector CLI imports JSON with import attributes, which
# Node.js accepts from 18.20.0 (the version of Debian 12's nodejs is 18.20.4).
set(TARVELO_NODE_MINIMUM 18.20.0)

function(tarvelo_find_node)
  if(NODE_HINT)
    set(node "${NODE_HINT}")
  else()
    find_program(node NAMES node nodejs NO_CACHE)
  endif()
  if(NOT node)
    message(FATAL_ERROR
      "Node.js ${TARVELO_NODE_MINIMUM} or newer is needed and none was found on PATH. "
      "Install it with `scripts/install-deps --test` (Debian's nodejs and npm).")
  endif()
  execute_process(COMMAND "${node}" --version
    OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE result)
  string(REGEX REPLACE "^v" "" version "${version}")
  if(NOT result EQUAL 0 OR version VERSION_LESS TARVELO_NODE_MINIMUM)
    message(FATAL_ERROR
      "Node.js ${TARVELO_NODE_MINIMUM} or newer is needed; ${node} reports '${version}'. "
      "Put a newer node first on PATH (or name it with -DTARVELO_NODE=...).")
  endif()
  get_filename_component(node_dir "${node}" DIRECTORY)
  find_program(npm NAMES npm HINTS "${node_dir}" NO_CACHE)
  if(NOT npm)
    message(FATAL_ERROR
      "npm is needed beside ${node} and none was found. "
      "Install it with `scripts/install-deps --test`.")
  endif()
  set(ENV{PATH} "${node_dir}:$ENV{PATH}")
  set(NODE "${node}" PARENT_SCOPE)
  set(NPM "${npm}" PARENT_SCOPE)
  set(NODE_VERSION "${version}" PARENT_SCOPE)
endfunction()
