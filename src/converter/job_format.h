// What a job holds, told from its first bytes: the format, and where the document starts when a
// printer job language header comes first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

enum class TJobKind { Empty, Pdf, PostScript, Png, Jpeg, Gif, Tiff, Bmp, WebP, Raster, Banner, Text, Refused };

struct TJobFormat {
  TJobKind Kind = TJobKind::Refused;
  // The format's name as users know it: "PDF", "PCL", "ZPL", ...; empty when not recognised.
  std::string Name;
  // Where the document starts: past a UEL/PJL header, else 0.
  std::size_t Start = 0;
  // A UEL/PJL header came first, so a UEL after the document ends it.
  bool Wrapped = false;
};

// The bytes a job begins with that we look at; a PJL header longer than this is not recognised.
inline constexpr std::size_t kJobHeadSize = 64 * 1024;

// head: the first kJobHeadSize bytes of the job (all of it when shorter).
TJobFormat RecogniseJob(std::string_view head);

// The universal exit language sequence that opens and closes a PJL job.
inline constexpr std::string_view kUniversalExit = "\x1b%-12345X";

}  // namespace vantrel
