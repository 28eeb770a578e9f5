// PDFs drawn with Cairo: plain text laid out by Pango, and PNG images.
#pragma once

#include <string>

#include "converter/paper.h"

namespace vantrel {

// UTF-8 text in a monospaced font: a form feed starts a new page, long lines wrap, and the
// font shrinks (down to a limit) so that the longest line of a wide report fits the paper.
// Raises EConversionError when the PDF cannot be written.
void WriteTextPdf(const std::string& utf8_text, const TPaper& paper, const std::string& pdf_path);

// The image centred on the paper at its own resolution (96 dpi when it names none), shrunk to
// fit when it is larger. Raises EConversionError when it cannot be read or written.
void WritePngPdf(const std::string& png_path, const TPaper& paper, const std::string& pdf_path);

}  // namespace vantrel
