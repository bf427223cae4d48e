// Serves one ToolServer over a pair of byte streams, one JSON message per line.
//
// The reading loop answers every message on itself, in input order, except
// tools/call, which goes to a bounded pool of workers whose answers may overtake
// later ones. serve() returns:
//  - success at the end of input, after the calls already read are answered;
//  - "context canceled" once the stop signal is raised (queued calls are dropped);
//  - the read error when reading fails (logged "Error reading input: ...");
//  - "failed to write response: <cause>" when an answer of the reading loop cannot
//    be written (logged "Error handling message: ...").
// After a failure, calls under way finish on their own threads, which keep the
// session and its writer alive; the ToolServer and the ErrorLog must outlive them
// (the program ends right after such a failure).
#pragma once

#include <cstddef>

#include "protocol/error_log.h"
#include "protocol/status.h"
#include "protocol/stop_signal.h"
#include "protocol/tool_server.h"

namespace protocol {

struct EndpointIo {
  // Read with blocking reads. Whoever raises `stop` must also interrupt the
  // serving thread's read (a signal delivered to it without SA_RESTART does),
  // for the loop looks at `stop` whenever a read returns.
  int input = 0;
  int output = 1;
  const ErrorLog* log = nullptr;
  StopSignal* stop = nullptr;
  std::size_t workers = 0;  // 0: chosen from the number of processors
};

class StdioEndpoint {
 public:
  StdioEndpoint(ToolServer& server, EndpointIo io) : server_(server), io_(io) {}
  Status serve();

 private:
  ToolServer& server_;
  EndpointIo io_;
};

}  // namespace protocol
