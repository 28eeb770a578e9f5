// Images into PDF through img2pdf and Pillow.
#pragma once

#include <string>

#include "converter/paper.h"

namespace vantrel {

enum class TImageFrames { First, All };

// The image on the paper inside the text's margins, one page per frame (or the first only).
// An image that lies across the paper (as shown, after its EXIF orientation: a landscape image
// on portrait paper, or a portrait image on landscape paper) is turned a quarter
// counter-clockwise to fill the page; an image that states its resolution keeps its size when
// it fits and is shrunk when not, one that states none fills the page. JPEG and PNG without
// transparency or interlacing are embedded as they are, whatever their size; other images are
// decoded, on white, up to kImageDecodeLimit pixels a frame. Raises EConversionError with the
// reason when the image is not read or the PDF not written.
void WriteImagePdf(const std::string& image_path, TImageFrames frames, const TPaper& paper,
                   const std::string& pdf_path);

// Pixels of one frame that are decoded at most: about 120 MB as RGB.
inline constexpr long kImageDecodeLimit = 40'000'000;

}  // namespace vantrel
