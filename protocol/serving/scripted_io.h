// Test support: a ServingIo whose input, output and stop requests a test
// scripts. Input comes in the given chunks, then ends (or fails); output goes
// into a string through a sink that can take a few bytes at a time, report a
// full output before every write, fail after some bytes, or stop taking
// anything (a client that stopped reading); a stop request fires at a chosen
// point or when requestStop() is called; the clock and the zone are fixed.
// ForwardingIo hands every call to another seam, so that a fake overrides
// only the calls it changes. Safe to use from several threads.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/serving/serving_io.h"

namespace protocol::testing {

struct Script {
  std::vector<std::string> input{};          // read() hands these out in order, never joined
  std::optional<std::string> readFailure{};  // instead of the end of input
  std::size_t writeLimit = SIZE_MAX;         // bytes taken by one write at most
  bool blockEachWrite = false;               // every write first finds the output full once
  std::optional<std::size_t> failAfter{};    // the output fails once this many bytes are in
  std::string failure = "write stdout: Broken pipe";
  std::optional<std::size_t> stuckAfter{};       // the output takes nothing beyond this many bytes
  std::optional<std::size_t> stopBeforeChunk{};  // a stop request before reading chunk k
  std::optional<std::size_t> stopAfterBytes{};   // a stop request once this many bytes are out
  bool stopAtEnd = false;  // a stop request once the input has ended and serving waits
  std::int64_t unixSeconds = 0;  // what the clock shows, always
  std::int64_t utcOffset = 0;    // the local zone's offset at every instant
};

class ScriptedIo final : public ServingIo {
 public:
  explicit ScriptedIo(Script script) : script_(std::move(script)) {}

  IoResult read(char* into, std::size_t room) override;
  IoResult write(std::string_view bytes) override;
  IoStatus waitWritable(bool stoppable, Deadline deadline) override;
  IoStatus waitForWake() override;
  void wake() override;
  bool stopRequested() const override;
  void writeError(std::string_view line) override;
  std::int64_t unixSeconds() const override { return script_.unixSeconds; }
  std::int64_t utcOffset(std::int64_t) const override { return script_.utcOffset; }

  void requestStop();
  // Waits until the output holds `text`; false after a stop request or a few
  // seconds without it.
  bool waitForOutput(const std::string& text);
  // Waits until the serving thread waits in waitForWake(); false after a few
  // seconds without that.
  bool waitUntilLoopWaits();

  std::string output() const;
  // The log lines without their time stamp, which must be the fixed clock's
  // in local time; a line without it is given whole.
  std::vector<std::string> errors() const;
  // Standard error as written.
  std::string errorText() const;

 private:
  void stopLocked();

  const Script script_;
  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::size_t chunk_ = 0;   // guarded by mu_
  std::size_t offset_ = 0;  // within input[chunk_]; guarded by mu_
  bool blocked_ = false;    // the next write finds the output full; guarded by mu_
  bool stopped_ = false;    // guarded by mu_
  bool woken_ = false;      // guarded by mu_
  bool loopWaits_ = false;  // guarded by mu_
  std::string output_;      // guarded by mu_
  std::string errors_;      // guarded by mu_
};

// Hands every call to `target`; a fake derives from it and overrides the few
// calls it changes.
class ForwardingIo : public ServingIo {
 public:
  explicit ForwardingIo(ServingIo& target) : ServingIo(target.connectionId()), target_(target) {}

  IoResult read(char* into, std::size_t room) override { return target_.read(into, room); }
  IoResult write(std::string_view bytes) override { return target_.write(bytes); }
  IoStatus waitWritable(bool stoppable, Deadline deadline) override {
    return target_.waitWritable(stoppable, deadline);
  }
  IoStatus waitForWake() override { return target_.waitForWake(); }
  void wake() override { target_.wake(); }
  bool stopRequested() const override { return target_.stopRequested(); }
  void writeError(std::string_view line) override { target_.writeError(line); }
  std::int64_t unixSeconds() const override { return target_.unixSeconds(); }
  std::int64_t utcOffset(std::int64_t unixSeconds) const override {
    return target_.utcOffset(unixSeconds);
  }

 private:
  ServingIo& target_;
};

}  // namespace protocol::testing
