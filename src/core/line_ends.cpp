// Line end conversion, with SSE2 where the processor has it and byte by byte elsewhere.
#include "core/line_ends.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel {

std::size_t FindBareLineFeed(std::string_view text, char before_text) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    // The unaligned load lets text start at any address; bit n of the mask is set when data[i + n]
    // is a line feed.
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), line_feed)));
    while (mask != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
      // The byte before may lie in the previous block, which is still part of text; only index 0
      // needs before_text.
      if ((at > 0 ? data[at - 1] : before_text) != '\r') {
        return at;
      }
      // Clears the lowest set bit, so the next round takes the next line feed of this block.
      mask &= mask - 1;
    }
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == '\n' && (i > 0 ? data[i - 1] : before_text) != '\r') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::size_t CopyWithCrLf(std::string_view text, char before_text, char* out) {
  const char* in = text.data();
  const char* const end = in + text.size();
  char* const out_start = out;
  char previous = before_text;
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const auto line_feeds = [&line_feed](__m128i block) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, line_feed))));
  };
  // A round stores 64 bytes but may advance by fewer. At least 64 input bytes remain, each with
  // room for two, so the store stays within out.
  while (end - in >= 64) {
    const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
    // Stored whole; what lies past the first line feed is written again by the next round.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), b1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), b2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), b3);
    // Bit n stands for in[n]. The masks are widened to 64 bits beforehand, because shifting a
    // 32-bit value by 32 or 48 is undefined.
    const std::uint64_t mask = line_feeds(b0) | line_feeds(b1) << 16 | line_feeds(b2) << 32 | line_feeds(b3) << 48;
    if (mask == 0) {
      previous = in[63];
      in += 64;
      out += 64;
      continue;
    }
    const unsigned at = static_cast<unsigned>(__builtin_ctzll(mask));
    if ((at > 0 ? in[at - 1] : previous) == '\r') {
      out += at + 1;
    } else {
      // With "ab\ncd" at the block's start, at is 2: out holds "ab\r\n" and moves by 4, in moves
      // by 3, and the next round starts at 'c'.
      out[at] = '\r';
      out[at + 1] = '\n';
      out += at + 2;
    }
    previous = '\n';
    in += at + 1;
  }
#endif
  for (; in < end; ++in) {
    if (*in == '\n' && previous != '\r') {
      *out++ = '\r';
    }
    previous = *in;
    *out++ = *in;
  }
  return static_cast<std::size_t>(out - out_start);
}

}  // namespace vantrel
