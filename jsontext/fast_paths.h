// Whether this build takes the fast paths of the JSON reader and writer.
//
// A build configured with TARVELO_PORTABLE (the "portable" preset) takes none
// of them: strings are scanned a byte at a time, a Document's nodes are always
// stored as texts above the node-per-byte size store them, short copies and
// comparisons go through memcpy and memcmp rather than overlapping words, no
// SSE2 instruction is used, numbers are always converted by the general
// decimal conversion (no quick path for integers of up to 15 digits, in
// reading or in writing), and multi-byte UTF-8 is always checked by the full
// sequence test (no quick test for the common 3-byte sequences), and strings
// are always decoded into a Document's own storage (never over their escaped
// text, where Document::parseInPlace may otherwise put them). Every fast path
// has such a plain twin that gives the same results, so the portable
// build runs the whole test suite over the twins alone, as a target without
// the fast paths would.
//
// One fast path also depends on the processor: the word-at-a-time string scan
// finds the first byte of interest by the byte order of a 64-bit word, so it
// is taken only where that order is little- or big-endian (string_scan.h says
// which path a build takes).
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
