// tarvelo: an MCP tool server on standard input and output.
//
// Exit status 0 after the end of input; after a failure of serving (a stop
// request, a read error, a failed write, exhausted resources) the line
// "panic: <reason>" on standard error and status 2.
#include <exception>
#include <new>

#include "cmd/tarvelo/catalogue.h"
#include "cmd/tarvelo/version.h"
#include "protocol/mcp/tool_server.h"
#include "protocol/serving/serving_io.h"
#include "protocol/serving/connection_endpoint.h"
#include "protocol/texts.h"

int main() {
  // Before anything else: a stop request from here on is honoured.
  protocol::holdStopRequests();
  try {
    std::unique_ptr<protocol::ServingIo> io;
    if (const protocol::Status opened = protocol::openProcessIo(&io); !opened.ok()) {
      protocol::exitAfterFailure(opened.message());
    }
    protocol::ToolServer server(tarvelo::kName, tarvelo::kVersion);
    tarvelo::registerCatalogue(server, *io);
    const protocol::Status result = protocol::ConnectionEndpoint(server, *io).serve();
    if (!result.ok()) protocol::exitAfterFailure(result.message());
    protocol::exitAfterSuccess();
  } catch (const std::bad_alloc&) {
    protocol::exitAfterFailure(protocol::kOutOfMemoryText);
  } catch (const std::exception& e) {
    protocol::exitAfterFailure(e.what());
  }
}
