// vantrel-convert JOB PDF: the default converter. The last line it writes on standard error
// says why a job did not become a PDF; Vantrel shows it in the status log.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "converter/conversion_error.h"
#include "converter/convert_job.h"
#include "converter/end_signals.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Aufruf: vantrel-convert AUFTRAGSDATEI PDF-DATEI\n");
    return 2;
  }
  vantrel::PassOnEndSignals();
  vantrel::TConvertSettings settings;
  if (const std::string encoding = Variable("VANTREL_TEXT_ENCODING"); !encoding.empty()) {
    settings.TextEncoding = encoding;
  }
  if (const std::string paper = Variable("VANTREL_PAPER"); !paper.empty()) {
    const auto named = vantrel::PaperNamed(paper);
    if (!named) {
      std::fprintf(stderr, "VANTREL_PAPER=%s: a4 oder letter erwartet\n", paper.c_str());
      return 2;
    }
    settings.Paper = *named;
  }
  try {
    settings.Job = vantrel::ReadJobOptions(Variable);
    vantrel::ConvertJob(argv[1], argv[2], settings);
  } catch (const vantrel::EConversionError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
