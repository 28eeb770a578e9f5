// Choosing the way into PDF by content.
#include "converter/convert_job.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <vector>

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
void RunGhostscript(std::vector<std::string> options, const std::vector<std::string>& documents,
                    const std::string& pdf_path) {
  TPrivateDirectory temporary;
  std::vector<std::string> arguments = {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pdfwrite"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back("-sOutputFile=" + GhostscriptOutputName(pdf_path));
  arguments.push_back("-f");
  arguments.insert(arguments.end(), documents.begin(), documents.end());
  RunTool({.Arguments = arguments,
           .Environment = {"TMPDIR=" + temporary.Path(), "TEMP=" + temporary.Path()},
           // Ghostscript names the error, then dumps its stacks and ends with "Unrecoverable error".
           .ReasonPrefix = "Error: "});
  temporary.Remove();
}

std::vector<std::string> PaperOptions(const TPaper& paper) {
  return {"-dDEVICEWIDTHPOINTS=" + std::to_string(paper.Width), "-dDEVICEHEIGHTPOINTS=" + std::to_string(paper.Height)};
}

// The job's options applied to a PDF: Ghostscript takes the pages listed from each copy of
// the document in turn. fit_to: the media its pages are scaled onto, if any.
void FinishPdf(const std::string& pdf_path, const TJobOptions& job, const std::optional<TPaper>& fit_to,
               const std::string& finished_path) {
  std::vector<std::string> options;
  if (fit_to) {
    options = PaperOptions(*fit_to);
    options.insert(options.end(), {"-dFIXEDMEDIA", "-dPDFFitPage"});
  }
  if (!job.PageRanges.empty()) {
    std::string list;
    for (const auto& [lower, upper] : job.PageRanges) {
      list += (list.empty() ? "" : ",") + std::to_string(lower) + "-" + std::to_string(upper);
    }
    options.push_back("-sPageList=" + list);
  }
  if (job.Monochrome) {
    options.insert(options.end(), {"-sColorConversionStrategy=Gray", "-dProcessColorModel=/DeviceGray"});
  }
  RunGhostscript(options, std::vector<std::string>(static_cast<std::size_t>(job.Copies), pdf_path), finished_path);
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
  // Text and images are laid out on the job's media in its orientation; documents with page
  // sizes of their own keep them until they are fitted to the job's media.
  TPaper paper = settings.Job.Media.value_or(settings.Paper);
  if (settings.Job.Orientation == TOrientation::Landscape) {
    paper = Turned(paper);
  }
  const bool laid_out_here = format.Kind == TJobKind::Text || format.Kind == TJobKind::Png ||
                             format.Kind == TJobKind::Jpeg || format.Kind == TJobKind::Tiff ||
                             format.Kind == TJobKind::Bmp || format.Kind == TJobKind::WebP ||
                             format.Kind == TJobKind::Gif;
  TScratchFile pdf(pdf_path);
  try {
    switch (format.Kind) {
      case TJobKind::Pdf:
        CheckPdfStructure(document);
        // The one place a PDF job is written out: as it came, byte for byte.
        CopyFile(document, pdf.Path());
        break;
      case TJobKind::PostScript:
        RunGhostscript(PaperOptions(settings.Job.Media.value_or(settings.Paper)), {document}, pdf.Path());
        break;
      case TJobKind::Png:
      case TJobKind::Jpeg:
      case TJobKind::Tiff:
      case TJobKind::Bmp:
      case TJobKind::WebP:
        WriteImagePdf(document, TImageFrames::All, paper, pdf.Path());
        break;
      case TJobKind::Gif:
        // An animation's later frames are no pages.
        WriteImagePdf(document, TImageFrames::First, paper, pdf.Path());
        break;
      case TJobKind::Raster:
        RunTool({.Arguments = {settings.FilterDirectory + "/rastertopdf", "1", "vantrel", "job", "1", "", document},
                 .OutputPath = pdf.Path()});
        break;
      case TJobKind::Banner:
        RunTool({.Arguments = {settings.FilterDirectory + "/bannertopdf", "1", "vantrel", "job", "1",
                               "media=" + paper.Media, document},
                 .OutputPath = pdf.Path()});
        break;
      case TJobKind::Text:
        WriteTextPdf(document, settings.TextEncoding, paper, pdf.Path());
        break;
      case TJobKind::Empty:
      case TJobKind::Refused:
        break;
    }
    if (settings.Job.NeedFinishing()) {
      TScratchFile finished(pdf_path);
      FinishPdf(pdf.Path(), settings.Job, laid_out_here ? std::nullopt : settings.Job.Media, finished.Path());
      finished.CommitPdf(pdf_path);
    } else {
      pdf.CommitPdf(pdf_path);
    }
  } catch (const EConversionError& error) {
    throw EConversionError(format.Name + " nach PDF: " + error.what());
  }
}

}  // namespace vantrel
