#include "protocol/serving/connection_endpoint.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include "protocol/peer_session.h"
#include "protocol/serving/call_pool.h"
#include "protocol/serving/message_loop.h"
#include "protocol/serving/output_writer.h"
#include "protocol/texts.h"

namespace protocol {
namespace {

// What the pool's threads share with the loop; after a failure, calls under
// way finish on their own, so this lives as long as the last of them.
struct Shared {
  explicit Shared(ServingIo& io)
      : session(ServingLimits::kNotificationLines, io.connectionId()),
        writer(io),
        log(io),
        ctx{&session, &ended} {}
  PeerSession session;
  OutputWriter writer;
  ErrorLog log;
  std::atomic<bool> ended{false};
  ServingContext ctx;
};

}  // namespace

std::size_t ServingLimits::defaultPoolThreads() {
  const std::size_t processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors, kFewestPoolThreads + 1, kMostPoolThreads + 1) - 1;
}

Status ConnectionEndpoint::serve() {
  const auto shared = std::make_shared<Shared>(io_);
  // A queued notification wakes the loop, which writes it.
  shared->session.notifications().onPush([this] { io_.wake(); });
  if (Status added = server_.addSession(&shared->session); !added.ok()) {
    return added.wrap(kRegisterSessionWords);
  }
  struct Leave {
    ToolServer& server;
    const std::string& id;
    ~Leave() { server.removeSession(id); }
  } leave{server_, io_.connectionId()};

  CallPool pool(server_, shared->ctx, shared->writer, shared->log, io_, limits_, shared);
  MessageLoop loop(server_, shared->ctx, io_, shared->writer, shared->log, pool);
  const Status result = loop.run();
  shared->session.notifications().close();
  if (result.ok()) {
    pool.join();  // idle already
  } else {
    shared->ended.store(true, std::memory_order_release);
    shared->writer.close();
    pool.abandon();
  }
  return result;
}

}  // namespace protocol
