// Choosing the way into PDF by content.
#include "converter/convert_job.h"

#include <cerrno>
#include <fstream>
#include <optional>

#include "converter/conversion_error.h"
#include "converter/image_pdf.h"
#include "converter/job_format.h"
#include "converter/output_file.h"
#include "converter/pdf_check.h"
#include "converter/private_directory.h"
#include "converter/text_pdf.h"
#include "converter/tool_run.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

std::ifstream OpenJob(const std::string& job_path) {
  std::ifstream job(job_path, std::ios::binary);
  if (!job) {
    throw EConversionError(job_path + ": " + SystemErrorText(errno));
  }
  return job;
}

std::string ReadHead(const std::string& job_path) {
  std::ifstream job = OpenJob(job_path);
  std::string head(kJobHeadSize, '\0');
  job.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(job.gcount()));
  return head;
}

// The document of a wrapped job, from its start to the UEL that closes it, copied into the
// scratch file; a job's size is not bounded, so it is copied in pieces.
void CopyDocument(const std::string& job_path, const TJobFormat& format, const std::string& copy_path) {
  std::ifstream job = OpenJob(job_path);
  job.seekg(static_cast<std::streamoff>(format.Start));
  std::ofstream copy(copy_path, std::ios::binary | std::ios::trunc);
  std::string carried;
  std::string piece(1 << 20, '\0');
  while (job.read(piece.data(), static_cast<std::streamsize>(piece.size())) || job.gcount() > 0) {
    carried.append(piece.data(), static_cast<std::size_t>(job.gcount()));
    if (const std::size_t end = carried.find(kUniversalExit); end != std::string::npos) {
      carried.resize(end);
      break;
    }
    // Keeps what may be the beginning of a UEL cut by the piece boundary.
    const std::size_t keep = std::min(carried.size(), kUniversalExit.size() - 1);
    copy.write(carried.data(), static_cast<std::streamsize>(carried.size() - keep));
    carried.erase(0, carried.size() - keep);
  }
  copy.write(carried.data(), static_cast<std::streamsize>(carried.size()));
  copy.close();
  if (!copy) {
    throw EConversionError(copy_path + ": nicht geschrieben");
  }
}

// Ghostscript reads '%' in an output name as a format directive unless doubled.
std::string GhostscriptOutputName(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    escaped += c;
    if (c == '%') {
      escaped += '%';
    }
  }
  return escaped;
}

// Ghostscript permits a job under -dSAFER to read, write and delete anything in its temporary
// folder, so each run gets an empty folder of its own that goes with it: no job reaches another
// job's files, in the shared temporary folder or the job folder.
void RunGhostscript(const std::string& document, const TPaper& paper, const std::string& pdf_path) {
  TPrivateDirectory temporary;
  RunTool(
      {.Arguments = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite", "-sPAPERSIZE=" + paper.Name,
                     "-sOutputFile=" + GhostscriptOutputName(pdf_path), "-f", document},
       .Environment = {"TMPDIR=" + temporary.Path(), "TEMP=" + temporary.Path()},
       // Ghostscript names the error, then dumps its stacks and ends with "Unrecoverable error".
       .ReasonPrefix = "Error: "});
  temporary.Remove();
}

void CopyFile(const std::string& from, const std::string& to) {
  std::ifstream in = OpenJob(from);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  out.close();
  if (!out) {
    throw EConversionError(to + ": nicht geschrieben");
  }
}

}  // namespace

void ConvertJob(const std::string& job_path, const std::string& pdf_path, const TConvertSettings& settings) {
  const TJobFormat format = RecogniseJob(ReadHead(job_path));
  if (format.Kind == TJobKind::Empty) {
    throw EConversionError("Auftrag ohne Inhalt: kein PDF");
  }
  if (format.Kind == TJobKind::Refused) {
    throw EConversionError(format.Name.empty() ? "Auftrag in unbekanntem Format: kein PDF"
                                               : "Auftrag in " + format.Name + ": kein Umwandler für dieses Format");
  }
  // Tools get the document alone, with absolute names.
  std::string document = AbsolutePath(job_path);
  std::optional<TScratchFile> unwrapped;
  if (format.Wrapped) {
    unwrapped.emplace(pdf_path);
    CopyDocument(job_path, format, unwrapped->Path());
    document = unwrapped->Path();
  }
  TScratchFile pdf(pdf_path);
  try {
    switch (format.Kind) {
      case TJobKind::Pdf:
        CheckPdfStructure(document);
        // The one place a PDF job is written out: as it came, byte for byte.
        CopyFile(document, pdf.Path());
        break;
      case TJobKind::PostScript:
        RunGhostscript(document, settings.Paper, pdf.Path());
        break;
      case TJobKind::Png:
      case TJobKind::Jpeg:
      case TJobKind::Tiff:
      case TJobKind::Bmp:
      case TJobKind::WebP:
        WriteImagePdf(document, TImageFrames::All, settings.Paper, pdf.Path());
        break;
      case TJobKind::Gif:
        // An animation's later frames are no pages.
        WriteImagePdf(document, TImageFrames::First, settings.Paper, pdf.Path());
        break;
      case TJobKind::Raster:
        RunTool({.Arguments = {settings.FilterDirectory + "/rastertopdf", "1", "vantrel", "job", "1", "", document},
                 .OutputPath = pdf.Path()});
        break;
      case TJobKind::Banner:
        RunTool({.Arguments = {settings.FilterDirectory + "/bannertopdf", "1", "vantrel", "job", "1",
                               "media=" + settings.Paper.Media, document},
                 .OutputPath = pdf.Path()});
        break;
      case TJobKind::Text:
        WriteTextPdf(document, settings.TextEncoding, settings.Paper, pdf.Path());
        break;
      case TJobKind::Empty:
      case TJobKind::Refused:
        break;
    }
    pdf.CommitPdf(pdf_path);
  } catch (const EConversionError& error) {
    throw EConversionError(format.Name + " nach PDF: " + error.what());
  }
}

}  // namespace vantrel
