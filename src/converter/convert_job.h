// One job file into one PDF, by what the job holds.
#pragma once

#include <string>

#include "converter/job_options.h"
#include "converter/paper.h"
#include "converter/text_encoding.h"

namespace vantrel {

struct TConvertSettings {
  // What text that is not valid UTF-8 is read as.
  std::string TextEncoding = kDefaultTextEncoding;
  // For text and images, and for PostScript that asks for no page size.
  TPaper Paper = kA4;
  // What the job's client asked for; its media takes Paper's place, and documents with page
  // sizes of their own are fitted to it.
  TJobOptions Job;
  // Where cups-filters keeps its filters.
  std::string FilterDirectory = "/usr/lib/cups/filter";
};

// Writes the PDF of the job to pdf_path, replacing what was there only when it succeeds. The
// job's options are applied to the PDF: its pages selected, its copies following one another
// whole (collated), its colours made gray.
// Raises EConversionError with the reason, naming the format, when it does not.
void ConvertJob(const std::string& job_path, const std::string& pdf_path, const TConvertSettings& settings);

}  // namespace vantrel
