// Serves one ToolServer over one connection (a ServingIo: the process's
// standard streams, or any other transport), one JSON message per line, as the
// session named by the connection's id. One server may serve several
// connections at once, each through its own endpoint.
//
// serve() returns:
//  - success at the end of input, after every call already read is answered;
//  - canceled ("context canceled") after a stop request, whenever it comes;
//  - the read error when reading fails (logged "Error reading input: ...");
//  - "failed to write response: <cause>" when an answer of the reading loop
//    cannot be written (logged "Error handling message: ...");
//  - "out of memory" when memory runs out, after the answers already computed;
//  - "register session: session already exists" if the connection's id is
//    already a session of the server.
// After a failure, calls under way finish on their own threads and write
// nothing; the ToolServer must outlive them (the program ends right after).
#pragma once

#include "protocol/mcp/tool_server.h"
#include "protocol/serving/error_log.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/status.h"

namespace protocol {

class ConnectionEndpoint {
 public:
  ConnectionEndpoint(ToolServer& server, ServingIo& io, ServingLimits limits = {})
      : server_(server), io_(io), limits_(limits) {}
  Status serve();

 private:
  ToolServer& server_;
  ServingIo& io_;
  ServingLimits limits_;
};

}  // namespace protocol
