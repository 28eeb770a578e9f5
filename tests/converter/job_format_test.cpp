// Telling a job's format by its first bytes, and where its document starts.
#include "converter/job_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "converter/text_encoding.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

TEST(JobFormat, RecognisedByContentWhateverComesFirst) {
  const std::string pjl = "\x1b%-12345X@PJL JOB NAME=\"a\"\r\n@PJL ENTER LANGUAGE = POSTSCRIPT\r\n";
  struct TCase {
    std::string Head;
    TJobKind Kind;
    std::string Name;
    std::size_t Start;
  };
  const std::vector<TCase> cases{
      {"", TJobKind::Empty, "leer", 0},
      {"%PDF-1.7\n", TJobKind::Pdf, "PDF", 0},
      {"%!PS-Adobe-3.0\n", TJobKind::PostScript, "PostScript", 0},
      {"\x04%!PS\n", TJobKind::PostScript, "PostScript", 0},
      {pjl + "%!PS\nshowpage\n\x1b%-12345X@PJL EOJ\r\n\x1b%-12345X", TJobKind::PostScript, "PostScript", pjl.size()},
      {"\x1b%-12345X%PDF-1.4\n", TJobKind::Pdf, "PDF", 9},
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, TJobKind::Png, "PNG", 0},
      {"\xff\xd8\xff\xe0\0\x10JFIF"s, TJobKind::Jpeg, "JPEG", 0},
      {"RaS2PwgRaster\0"s, TJobKind::Raster, "PWG-Raster", 0},
      {"UNIRAST\0\0\0\0\1"s, TJobKind::Raster, "Apple-Raster (URF)", 0},
      {"#PDF-BANNER\nTemplate default-testpage.pdf\n", TJobKind::Banner, "CUPS-Banner", 0},
      {"Invoice 42\r\n\tTotal\x0c\x1a", TJobKind::Text, "Text", 0},
      {"Gr\xfc\xdf"
       "e\n",
       TJobKind::Text, "Text", 0},
      // Text inside a PJL job: the UEL that closes it is no escape sequence of the text.
      {"\x1b%-12345X@PJL ENTER LANGUAGE=TEXT\nplain\n\x1b%-12345X", TJobKind::Text, "Text", 34},
      {"\x1b"
       "E\x1b&l0O Hello\x1b"
       "E",
       TJobKind::Refused, "PCL", 0},
      {"\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b"
       "E",
       TJobKind::Refused, "PCL", 34},
      {"\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\n) HP-PCL XL;3;0\r\n", TJobKind::Refused, "PCL XL", 35},
      // PCL made by Ghostscript's ljet4 device: an ESC @ in its raster data makes it no ESC/P.
      {"\x1b"
       "E\x1b&l0o0l26a\x1b*t300R\x1b*r1A\x1b*b4W\x1b@\xff\x00\x1b*rB",
       TJobKind::Refused, "PCL", 0},
      {"\x1b*r0F\x1b*t600R", TJobKind::Refused, "PCL", 0},
      // Printer commands and colours inside a text are dropped when it is drawn.
      {"Hello \x1b(s3B bold", TJobKind::Text, "Text", 0},
      {"\x1b[1mansi\x1b[0m", TJobKind::Text, "Text", 0},
      {"Hallo\0 Welt \x1b"
       "E\n"s,
       TJobKind::Text, "Text", 0},
      {"\xff\xfeH\0i\0\n\0"s, TJobKind::Text, "Text (UTF-16)", 0},
      {"\xfe\xff\0H\0i"s, TJobKind::Text, "Text (UTF-16)", 0},
      {"BMW und Audi\n", TJobKind::Text, "Text", 0},
      {"\n^XA^FO50,50^FDHello^FS^XZ\n", TJobKind::Refused, "ZPL", 0},
      {"~JA\n^XA^XZ", TJobKind::Refused, "ZPL", 0},
      {"\x1b@\x1bx1Hello\x0c", TJobKind::Refused, "ESC/P", 0},
      {"\0\0\0\x1b\x01@EJL 1284.4\n@EJL\n"s, TJobKind::Refused, "ESC/P", 0},
      // Ctrl-D, then PJL, then PostScript, as some Windows drivers send it.
      {"\x04" + pjl + "%!PS\n", TJobKind::PostScript, "PostScript", pjl.size() + 1},
      {"GIF89a\x01\0\x01\0"s, TJobKind::Gif, "GIF", 0},
      {"II*\0\x08\0\0\0"s, TJobKind::Tiff, "TIFF", 0},
      {"MM\0*\0\0\0\x08"s, TJobKind::Tiff, "TIFF", 0},
      {"BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"s, TJobKind::Bmp, "BMP", 0},
      {"RIFF\x24\0\0\0WEBPVP8 "s, TJobKind::WebP, "WebP", 0},
      // Random bytes, and mostly NULs: plainly no text.
      {"\x8f\x03\x91\x17\xd2\x1e\x05\x7f\xa4\x10\x02\x99\xf1\x0e\x16\x13"s, TJobKind::Refused, "", 0},
      {"a\0\0\0\0\0\0\0"s, TJobKind::Refused, "", 0},
      // A PJL header cut off by the end of what was looked at.
      {"\x1b%-12345X@PJL SET RESOLUTION=600", TJobKind::Refused, "PJL", 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Head));
    const TJobFormat format = RecogniseJob(c.Head);
    EXPECT_EQ(format.Kind, c.Kind);
    EXPECT_EQ(format.Name, c.Name);
    EXPECT_EQ(format.Start, c.Start);
  }
}

std::string Repeated(const std::string& text, int times) {
  std::string repeated;
  for (int count = 0; count < times; ++count) {
    repeated += text;
  }
  return repeated;
}

// The text as the converter reads a job file that holds these bytes.
std::string ReadText(std::string bytes, const std::string& fallback) {
  std::FILE* file = ::fmemopen(bytes.data(), bytes.size(), "rb");
  const std::string encoding = ChooseTextEncoding(file, fallback);
  std::fclose(file);
  TTextDecoder decoder(encoding);
  std::string utf8;
  decoder.Decode(bytes, utf8);
  decoder.Finish(utf8);
  return utf8;
}

TEST(TextEncoding, Utf8KeptElseReadInTheFallback) {
  struct TCase {
    std::string Bytes, Fallback, Utf8;
  };
  const std::vector<TCase> cases{
      {"\xef\xbb\xbf"
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac",
       "CP437",
       "Gr\xc3\xbc\xc3\x9f"
       "e \xe2\x82\xac"},
      {"Gr\xfc\xdf"
       "e",
       "ISO-8859-1",
       "Gr\xc3\xbc\xc3\x9f"
       "e"},
      {"\x81"
       "ber \xc4\xcd",
       "CP437",
       "\xc3\xbc"
       "ber \xe2\x94\x80\xe2\x95\x90"},
      {"\x81"
       "ber \xd5",
       "CP850",
       "\xc3\xbc"
       "ber \xc4\xb1"},
      // Overlong and surrogate forms are no UTF-8, so the fallback reads them.
      {"\xc0\xaf", "ISO-8859-1", "\xc3\x80\xc2\xaf"},
      {"\xed\xa0\x80", "ISO-8859-1", "\xc3\xad\xc2\xa0\xc2\x80"},
      // A byte the character set leaves undefined becomes the replacement character.
      {"a\x81z", "CP1252", "a\xef\xbf\xbdz"},
      // Windows' quotation marks and euro sign, which Latin-1 would leave as controls.
      {"\x84"
       "5 \x80\x93",
       kDefaultTextEncoding,
       "\xe2\x80\x9e"
       "5 \xe2\x82\xac\xe2\x80\x9c"},
      {"\xff\xfe"
       "A\0\xfc\0"s,
       kDefaultTextEncoding, "A\xc3\xbc"},
      // UTF-8 longer than a piece read, with characters cut by the pieces' ends.
      {Repeated("\xe2\x82\xac", 30000), "CP437", Repeated("\xe2\x82\xac", 30000)},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fallback + " " + ::testing::PrintToString(c.Bytes));
    EXPECT_EQ(ReadText(c.Bytes, c.Fallback), c.Utf8);
  }
}

}  // namespace
}  // namespace vantrel
