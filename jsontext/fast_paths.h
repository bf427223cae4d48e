// Whether this build takes the fast paths of the JSON reader and writer.
//
// A build configured with TARVELO_PORTABLE (the "portable" preset) takes none
// of them: strings are scanned a byte at a time, a Document's nodes are always
// stored as texts above the node-per-byte size store them, short copies and
// comparisons go through memcpy and memcmp rather than overlapping words, and
// no SSE2 instruction is used. Every fast path has such a plain twin that gives
// the same results, so the portable build runs the whole test suite over the
// twins alone, as a target without the fast paths would.
#pragma once

#if defined(TARVELO_PORTABLE)
#define JSONTEXT_FAST_PATHS 0
#else
#define JSONTEXT_FAST_PATHS 1
#endif

#if JSONTEXT_FAST_PATHS && defined(__SSE2__)
#include <emmintrin.h>
#define JSONTEXT_HAVE_SSE2 1
#else
#define JSONTEXT_HAVE_SSE2 0
#endif

namespace jsontext {

inline constexpr bool kFastPaths = JSONTEXT_FAST_PATHS != 0;

}  // namespace jsontext
