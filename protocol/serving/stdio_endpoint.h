// Serves one ToolServer over the process's standard streams (a ServingIo),
// one JSON message per line, with the process's one session, "stdio".
//
// serve() returns:
//  - success at the end of input, after every call already read is answered;
//  - canceled ("context canceled") after a stop request, whenever it comes;
//  - the read error when reading fails (logged "Error reading input: ...");
//  - "failed to write response: <cause>" when an answer of the reading loop
//    cannot be written (logged "Error handling message: ...");
//  - "out of memory" when memory runs out, after the answers already computed;
//  - "register session: session already exists" if the session id is taken.
// After a failure, calls under way finish on their own threads and write
// nothing; the ToolServer must outlive them (the program ends right after).
#pragma once

#include "protocol/mcp/tool_server.h"
#include "protocol/serving/error_log.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/status.h"

namespace protocol {

class StdioEndpoint {
 public:
  StdioEndpoint(ToolServer& server, ServingIo& io, ServingLimits limits = {})
      : server_(server), io_(io), limits_(limits) {}
  Status serve();

 private:
  ToolServer& server_;
  ServingIo& io_;
  ServingLimits limits_;
};

}  // namespace protocol
