// Every number that shapes how the server serves: when a call leaves the
// reading loop, how many threads and how much queued work the pool takes, the
// sizes of the buffers and what of them is kept between messages, how long a
// stop request waits for a line under way, and how many notifications may
// wait for the client. Each lives here only.
#pragma once

#include <chrono>
#include <cstddef>

namespace protocol {

struct ServingLimits {
  // A tools/call line of at most this many bytes, to a tool that answers at
  // once, is answered on the loop: a thread hand-over would cost more than
  // work that grows with the arguments only.
  static constexpr std::size_t kLoopCallBytes = 4096;
  // Input is read through a buffer of this size at first: most lines fit it.
  static constexpr std::size_t kFirstReadBlock = 4096;
  // The buffer doubles while reads keep filling it up to this size, and beyond
  // it grows only for a line that does not fit, by a quarter at a time. Once a line longer than this is
  // handled, the buffer comes back to this size and the parse tree made for
  // the line (many times its size) is given back.
  static constexpr std::size_t kLargestReadBlock = 64 * 1024;
  // Answers are written early once this much is waiting, so that a burst of
  // input does not hold every answer back until the burst is read.
  static constexpr std::size_t kFlushBytes = 64 * 1024;
  // An output buffer grown beyond this for a large answer is given back once
  // the answer has been written; a batch of ordinary answers stops growing
  // soon after kFlushBytes, well below it, and keeps its room.
  static constexpr std::size_t kKeptOutputBytes = 4 * kFlushBytes;
  // Blocks of memory at least this large come from the operating system and go
  // back to it when freed, so that one large message leaves nothing held;
  // smaller ones are recycled by the allocator.
  static constexpr std::size_t kSystemBlockBytes = 256 * 1024;
  // How long a write that has begun may go on after a stop request before the
  // process ends anyway (a client that stopped reading never drains its line).
  static constexpr std::chrono::milliseconds kStopGrace{1000};
  // How long one entry of the error log, or the panic line, waits for room on
  // standard error before what is left of it is dropped. A standard error
  // that made a write give up counts as stalled: later writes take what room
  // there is at once and never wait, until one of them leaves whole. A host
  // that pipes standard error and reads it only when something fails thus
  // costs the server one wait, not one per entry, and never its input.
  static constexpr std::chrono::milliseconds kErrorWriteWait{100};
  // A zone file larger than this, or empty (as the pseudo-files that never end
  // report), is not read: the zone is UTC. Real zone files take a few
  // kilobytes; the C library reads the whole rest of one as its last rule.
  static constexpr std::size_t kZoneFileBytes = 1024 * 1024;

  // Notification lines that may wait for the loop to write them; a
  // notification beyond them is dropped, so that a client that does not read
  // never makes the server hold more.
  static constexpr std::size_t kNotificationLines = 100;
  // Windows reads input on a thread of its own, through a buffer of this size.
  static constexpr std::size_t kInputPumpBytes = 64 * 1024;
  // The call pool's threads by default: one processor stays for the reading
  // loop, the rest run long calls, at least kFewestPoolThreads and at most
  // kMostPoolThreads.
  static constexpr std::size_t kFewestPoolThreads = 1;
  static constexpr std::size_t kMostPoolThreads = 8;
  static std::size_t defaultPoolThreads();

  // Threads of the call pool at most; 0: no thread can be started.
  std::size_t poolThreads = defaultPoolThreads();
  // Calls waiting for the pool at most: a full queue makes the loop wait.
  std::size_t queuedCalls = 256;
  // Bytes of memory held by calls waiting for the pool at most, each charged
  // its parse tree and the read buffer its line came in (one larger call fits
  // an empty queue).
  std::size_t queuedBytes = 64 * 1024 * 1024;
};

}  // namespace protocol
