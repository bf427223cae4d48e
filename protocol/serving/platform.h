// Between serving_io.cpp, which holds what every platform shares, and the one
// platform file the build picks. A platform file defines the primitives below
// and, in namespace protocol, wallClockSeconds() and utcOffsetAt(); it calls
// the shared part for every decision about stop requests and the end of the
// process, so that those are taken in one place.
//
// Adding a platform (one the POSIX file does not serve already): its file
// serving_io_<name>.cpp defining these, its test serving_io_<name>_test.cpp,
// and in protocol/CMakeLists.txt its name in `platforms` and the condition
// that picks it.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

#include "protocol/serving/serving_io.h"
#include "protocol/serving/serving_limits.h"
#include "protocol/status.h"

namespace protocol {

// The stop grace under its short name (see ServingLimits::kStopGrace).
inline constexpr std::chrono::milliseconds kStopGrace = ServingLimits::kStopGrace;

}  // namespace protocol

namespace protocol::platform {

// --- Supplied by the platform file ---

// Holds stop requests back (see holdStopRequests()) until takeOverProcess
// handles them; where the platform cannot, does nothing.
void holdStopRequests() noexcept;

// Installs the stop handling first, then loads the local zone and takes over
// the standard streams. Called once, by openProcessIo.
Status takeOverProcess(std::unique_ptr<ServingIo>* io);

// Writes all of `size` bytes to standard error as far as it takes them, in one
// piece where the platform can; gives up silently when it is gone, and drops
// what finds no room within ServingLimits::kErrorWriteWait (at once while
// standard error is stalled), so that nobody draining it never holds the
// process. Safe in a signal handler: no allocation, no lock.
void writeStandardError(const char* bytes, std::size_t size) noexcept;

// Ends the process at once with status 2: no destructors, no handlers,
// nothing left for other threads to finish.
[[noreturn]] void endProcess() noexcept;

// Ends the process with status 0 after a normal end of serving, the way that
// brings that status to the parent surely.
[[noreturn]] void endServedProcess() noexcept;

// Waits for ever: another thread is ending the process right now.
[[noreturn]] void waitForEnd() noexcept;

// --- Shared (serving_io.cpp), for the platform file ---

// Records a stop request; true for the first one, whose platform handling then
// wakes the waits and starts the grace. Safe in a signal handler.
bool recordStopRequest() noexcept;

// Whether a stop request has been recorded. Safe in a signal handler.
bool stopRecorded() noexcept;

// The grace after the first stop request has passed and serving has not
// ended: writes the one panic line and ends the process; if another thread is
// already ending it, with whatever of its panic line has left, the process
// ends now all the same. Returns at once when no stop request has been
// recorded (a timer not of ours). Safe in a signal handler.
void stopGraceOver() noexcept;

}  // namespace protocol::platform
