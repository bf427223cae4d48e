// What the POSIX platform file decides that tests look at on their own.
#pragma once

namespace protocol {

// What poll() found on the stop pipe's reading end (`revents`, not 0), given
// whether a stop request has been recorded: null for a stop request, else the
// pipe's fault. Only a recorded stop request is a stop: a pipe in an error
// state, or readable when no request was made, is an internal failure.
const char* stopPipeFault(short revents, bool stopRequested);

}  // namespace protocol
