// Text encodings through iconv.
#include "converter/text_encoding.h"

#include <cerrno>
#include <vector>

#include "converter/conversion_error.h"

namespace vantrel {

namespace {

constexpr std::string_view kUtf8Mark = "\xef\xbb\xbf";
constexpr std::string_view kReplacement = "\xef\xbf\xbd";
constexpr std::size_t kPieceSize = 64 * 1024;

bool StartsWithUtf16Mark(std::string_view bytes) {
  return bytes.substr(0, 2) == "\xff\xfe" || bytes.substr(0, 2) == "\xfe\xff";
}

// The length of the UTF-8 sequence starting at text[at], 0 when it is not a valid one
// (overlong forms, surrogates and values past U+10FFFF included, and a sequence the end of text
// cuts off).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (at + length > text.size() || byte(1) < low || byte(1) > high) {
    return 0;
  }
  for (std::size_t offset = 2; offset < length; ++offset) {
    if (byte(offset) < 0x80 || byte(offset) > 0xBF) {
      return 0;
    }
  }
  return length;
}

// How much of text is free of a multi-byte sequence the end of the piece may have cut: the
// last three bytes at most are held back when a lead byte starts among them.
std::size_t WholeSequencesEnd(std::string_view text) {
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (byte >= 0xC0) {
      return text.size() - back;
    }
    if (byte < 0x80) {
      break;
    }
  }
  return text.size();
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, at);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

std::string ChooseTextEncoding(std::FILE* file, const std::string& fallback) {
  std::string piece(kPieceSize, '\0');
  std::string carried;
  bool first = true;
  for (;;) {
    const std::size_t read = std::fread(piece.data(), 1, piece.size(), file);
    if (read == 0) {
      break;
    }
    carried.append(piece.data(), read);
    if (first && StartsWithUtf16Mark(carried)) {
      return "UTF-16";
    }
    first = false;
    const std::size_t whole = WholeSequencesEnd(carried);
    if (!IsValidUtf8(std::string_view(carried).substr(0, whole))) {
      return fallback;
    }
    carried.erase(0, whole);
  }
  if (std::ferror(file)) {
    throw EConversionError("Auftrag nicht lesbar");
  }
  return IsValidUtf8(carried) ? "UTF-8" : fallback;
}

TTextDecoder::TTextDecoder(const std::string& encoding) {
  if (encoding == "UTF-8") {
    return;
  }
  FConverter = ::iconv_open("UTF-8", encoding.c_str());
  if (FConverter == reinterpret_cast<iconv_t>(-1)) {
    throw EConversionError("Zeichensatz " + encoding + " unbekannt");
  }
  FUnit = encoding.starts_with("UTF-16") ? 2 : 1;
}

TTextDecoder::~TTextDecoder() {
  if (FConverter != reinterpret_cast<iconv_t>(-1)) {
    ::iconv_close(FConverter);
  }
}

void TTextDecoder::Decode(std::string_view bytes, std::string& utf8) {
  FCarried.append(bytes);
  if (!FStarted) {
    // The mark may come in pieces of its own.
    if (FCarried.size() < kUtf8Mark.size() && kUtf8Mark.starts_with(FCarried)) {
      return;
    }
    FStarted = true;
    if (FConverter == reinterpret_cast<iconv_t>(-1) && FCarried.starts_with(kUtf8Mark)) {
      FCarried.erase(0, kUtf8Mark.size());
    }
  }
  if (FConverter == reinterpret_cast<iconv_t>(-1)) {
    const std::size_t whole = WholeSequencesEnd(FCarried);
    utf8.append(FCarried, 0, whole);
    FCarried.erase(0, whole);
    return;
  }
  Convert(utf8);
}

void TTextDecoder::Finish(std::string& utf8) {
  if (FConverter == reinterpret_cast<iconv_t>(-1)) {
    utf8 += FCarried;
  } else {
    Convert(utf8);
    if (!FCarried.empty()) {
      utf8 += kReplacement;
    }
  }
  FCarried.clear();
}

void TTextDecoder::Convert(std::string& utf8) {
  char buffer[16 * 1024];
  char* in = FCarried.data();
  std::size_t in_left = FCarried.size();
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t converted = ::iconv(FConverter, &in, &in_left, &out, &out_left);
    utf8.append(buffer, sizeof buffer - out_left);
    if (converted != static_cast<std::size_t>(-1) || errno == E2BIG) {
      continue;
    }
    if (errno == EINVAL) {
      // Cut off by the end of the piece: the next piece completes it.
      break;
    }
    // A character the set leaves undefined: shown as the replacement character, and reading
    // goes on after it.
    utf8 += kReplacement;
    const std::size_t skipped = std::min(FUnit, in_left);
    in += skipped;
    in_left -= skipped;
  }
  FCarried.erase(0, FCarried.size() - in_left);
}

}  // namespace vantrel
