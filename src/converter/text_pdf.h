// Plain text into PDF as a line printer prints it.
#pragma once

#include <string>

#include "converter/paper.h"

namespace vantrel {

// The page a text is laid out on: a monospaced font in true points, 10 characters and 6 lines
// to the inch, scaled down evenly just enough that 80 columns and 66 lines (the classic page)
// fit inside the margins, and further for wider text, until its widest line fits or the line
// reaches kWidestColumns. Longer lines wrap at a character.
struct TTextGeometry {
  int Columns;
  int Rows;          // lines on a page
  double CellWidth;  // in points
  double LinePitch;
  double Left;  // where the first cell of the first line starts
  double Top;
};

inline constexpr int kWidestColumns = 160;

// widest: the widest line in cells, trailing blanks not counted.
TTextGeometry TextGeometry(const TPaper& paper, int widest);

// The job's text: valid UTF-8, UTF-16 with a byte order mark, else fallback_encoding. The file
// is read three times a piece at a time (its encoding, its widest line, the pages), so time
// grows with the text and memory with its longest line only. Raises EConversionError when the
// job cannot be read or the PDF cannot be written.
void WriteTextPdf(const std::string& job_path, const std::string& fallback_encoding, const TPaper& paper,
                  const std::string& pdf_path);

}  // namespace vantrel
