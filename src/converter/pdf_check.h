// Whether a PDF is whole enough to be read: a reader finds its objects from the end.
#pragma once

#include <string>

namespace vantrel {

// Raises EConversionError saying what is missing when the file does not end with %%EOF after
// a startxref, when that offset does not lead to a cross-reference table or stream, or when a
// table has no trailer: what a transfer cut short or a broken writer leaves.
void CheckPdfStructure(const std::string& pdf_path);

}  // namespace vantrel
