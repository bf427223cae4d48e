// Finding the bytes of a string that need a closer look, a block at a time.
//
// scanString(kind, p, n, from) gives the position of the first byte at or
// after `from` in p[0, n) that belongs to the kind's stop set, or
// n when there is none (`from` must be at most n):
//  - ScanKind::kRead, for the reader: '"', '\\', bytes below 0x20 and bytes
//    from 0x80 on (which start or continue a multi-byte UTF-8 sequence);
//  - ScanKind::kWrite, for the writer: the same and '<', '>', '&'.
// Every other byte is copied as it is by both, so the caller handles only the
// bytes a scan stops at, and validates UTF-8 only over runs of bytes >= 0x80.
//
// Four implementations give identical results: `scanBytes`, a byte loop that
// defines them; `scanShort`, a byte at a time through a table, for the short
// texts that most strings are; `scanWords`, eight bytes at a time in a 64-bit
// word, for any target; `scanSse2`, sixteen bytes at a time, where the target
// has SSE2 (every x86-64). `scanString`, which the reader and the writer both
// use, takes the fastest the build has (`kScanPath`) while at least a block
// remains and `scanShort` for the rest. None reads outside p[0, n). All are pure and safe
// to call from several threads.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "jsontext/fast_paths.h"

namespace jsontext {

enum class ScanKind : unsigned char { kRead, kWrite };

template <ScanKind kKind>
constexpr bool stopsScan(unsigned char c) {
  if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return true;
  return kKind == ScanKind::kWrite && (c == '<' || c == '>' || c == '&');
}

template <ScanKind kKind>
inline std::size_t scanBytes(const unsigned char* p, std::size_t n, std::size_t from) {
  while (from < n && !stopsScan<kKind>(p[from])) ++from;
  return from;
}

// For each byte, whether it is in the kind's stop set.
template <ScanKind kKind>
inline constexpr std::array<bool, 256> kStops = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = stopsScan<kKind>(static_cast<unsigned char>(c));
  return t;
}();

template <ScanKind kKind>
inline std::size_t scanShort(const unsigned char* p, std::size_t n, std::size_t from) {
  while (from < n && !kStops<kKind>[p[from]]) ++from;
  return from;
}

namespace scan_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// The high bit of each byte of `v` that is zero, and no other bit (exact,
// unlike the shorter form whose carries mark the byte after a zero byte).
constexpr std::uint64_t zeroBytes(std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); }

template <ScanKind kKind>
constexpr std::uint64_t wordStops(std::uint64_t v) {
  std::uint64_t hits = (v & (kOnes * 0x80)) | zeroBytes(v & (kOnes * 0xE0)) |
                       zeroBytes(v ^ (kOnes * '"')) | zeroBytes(v ^ (kOnes * '\\'));
  if constexpr (kKind == ScanKind::kWrite) {
    hits |=
        zeroBytes(v ^ (kOnes * '<')) | zeroBytes(v ^ (kOnes * '>')) | zeroBytes(v ^ (kOnes * '&'));
  }
  return hits;
}

// Whether the word scan knows how the bytes of a word lie in memory: the first
// byte is the lowest on a little-endian processor and the highest on a
// big-endian one. Where the order is neither, the scan takes the byte loop.
inline constexpr bool kWordOrderKnown =
    std::endian::native == std::endian::little || std::endian::native == std::endian::big;

// The index, in memory order, of the first byte whose high bit is set in `hits`
// (only called where kWordOrderKnown).
inline unsigned firstMarkedByte(std::uint64_t hits) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<unsigned>(std::countr_zero(hits)) / 8;
  } else {
    return static_cast<unsigned>(std::countl_zero(hits)) / 8;
  }
}

}  // namespace scan_detail

template <ScanKind kKind>
inline std::size_t scanWords(const unsigned char* p, std::size_t n, std::size_t from) {
  while (n - from >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p + from, 8);
    const std::uint64_t hits = scan_detail::wordStops<kKind>(v);
    if (hits != 0) return from + scan_detail::firstMarkedByte(hits);
    from += 8;
  }
  return scanShort<kKind>(p, n, from);
}

#if JSONTEXT_HAVE_SSE2
namespace scan_detail {

template <ScanKind kKind>
inline unsigned blockStops(__m128i v) {
  // One signed comparison finds three kinds of stops: flipping bit 1 keeps
  // control bytes below 0x20 and turns '"' (0x22) into 0x20, while every
  // other byte from 0x20 to 0x7F stays at or above 0x21; bytes from 0x80 on
  // are negative either way.
  __m128i hits =
      _mm_or_si128(_mm_cmpgt_epi8(_mm_set1_epi8(0x21), _mm_xor_si128(v, _mm_set1_epi8(0x02))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
  if constexpr (kKind == ScanKind::kWrite) {
    hits = _mm_or_si128(
        hits, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('&')),
                           _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

}  // namespace scan_detail

template <ScanKind kKind>
inline std::size_t scanSse2(const unsigned char* p, std::size_t n, std::size_t from) {
  while (n - from >= 16) {
    const unsigned hits =
        scan_detail::blockStops<kKind>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from)));
    if (hits != 0) return from + static_cast<unsigned>(std::countr_zero(hits));
    from += 16;
  }
  if (from >= n) return n;
  if (n >= 16) {
    // The last sixteen bytes, overlapping what was scanned; bits for the bytes
    // before `from` are dropped.
    const unsigned hits = scan_detail::blockStops<kKind>(
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))) >>
                          (from - (n - 16));
    return hits != 0 ? from + static_cast<unsigned>(std::countr_zero(hits)) : n;
  }
  return scanShort<kKind>(p, n, from);
}
#endif

// The implementation scanString takes while a block remains: SSE2 where the
// target has it, else words where the byte order is known, else (and in a
// portable build) the table loop alone.
enum class ScanPath : unsigned char { kBytes, kWords, kSse2 };
inline constexpr ScanPath kScanPath = JSONTEXT_HAVE_SSE2 ? ScanPath::kSse2
                                      : kFastPaths && scan_detail::kWordOrderKnown
                                          ? ScanPath::kWords
                                          : ScanPath::kBytes;

template <ScanKind kKind>
[[gnu::always_inline]] inline std::size_t scanString(const unsigned char* p, std::size_t n,
                                                     std::size_t from) {
#if JSONTEXT_HAVE_SSE2
  if (n - from >= 16) return scanSse2<kKind>(p, n, from);
#else
  if constexpr (kScanPath == ScanPath::kWords) {
    if (n - from >= 8) return scanWords<kKind>(p, n, from);
  }
#endif
  return scanShort<kKind>(p, n, from);
}

}  // namespace jsontext
