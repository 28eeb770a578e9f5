// Text laid out a line at a time onto Cairo PDF pages.
#include "converter/text_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "converter/conversion_error.h"
#include "converter/page_margin.h"
#include "converter/text_encoding.h"
#include "converter/text_lines.h"
#include "core/system_error_text.h"

namespace vantrel {

namespace {

// Turns a text job into a PDF in two passes over the same file. The first sends the lines to
// TWidestLine, whose result TextGeometry uses to choose the columns and to scale the classic cell;
// the second sends them to TTextPages, which draws them. Both go through FeedLines with the same
// encoding, so they see the same lines. TTextPages sets a row as glyphs on the cell grid where it
// can, and otherwise hands the whole row to Pango. Its Finish has to come last: it ends an open
// page and reports Cairo's errors.
constexpr double kClassicCellWidth = 7.2;   // 10 characters to the inch
constexpr double kClassicLinePitch = 12.0;  // 6 lines to the inch
constexpr int kClassicColumns = 80;
constexpr int kClassicLines = 66;
constexpr std::size_t kPieceSize = 64 * 1024;

// unique_ptr calls its deleter for a non-null pointer only, so a failed fopen never reaches
// fclose.
struct TFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

struct TCairoDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TCairoDeleter>;
using TContext = std::unique_ptr<cairo_t, TCairoDeleter>;

struct TGObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using TGObject = std::unique_ptr<T, TGObjectDeleter>;

// A Cairo object keeps its error once it has one, so a single check after many drawing calls is
// enough.
void Check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw EConversionError(what + ": " + cairo_status_to_string(status));
  }
}

// The whole text, from the start, into lines.
void FeedLines(std::FILE* file, const std::string& encoding, TLineSink& sink) {
  // The read before this one left the file at its end. The file must be seekable, since rewind
  // reports no failure.
  std::rewind(file);
  TTextDecoder decoder(encoding);
  TTextLines lines(sink);
  std::string piece(kPieceSize, '\0');
  std::string utf8;
  for (;;) {
    const std::size_t read = std::fread(piece.data(), 1, piece.size(), file);
    if (read == 0) {
      break;
    }
    utf8.clear();
    decoder.Decode(std::string_view(piece.data(), read), utf8);
    lines.Feed(utf8);
  }
  if (std::ferror(file)) {
    throw EConversionError("Auftrag nicht lesbar");
  }
  // The decoder comes first, as it may still hold bytes of a cut-off character that belong to the
  // last line.
  utf8.clear();
  decoder.Finish(utf8);
  lines.Feed(utf8);
  lines.Finish();
}

// Stays at 0 for a text without lines, which TextGeometry raises to the classic 80 columns.
class TWidestLine : public TLineSink {
 public:
  void Line(std::string_view, int cells) override { FWidest = std::max(FWidest, cells); }
  void PageEnd() override {}
  int Widest() const { return FWidest; }

 private:
  int FWidest = 0;
};

// Characters drawn straight from the monospaced font, at the cell's place, without a shaping
// engine: scripts written left to right with no joining or combining, whose look does not
// depend on their neighbours. Lines with others go through Pango.
bool DrawnDirectly(char32_t code) {
  // Among what the gaps leave out are the combining marks U+0300 to U+036F, U+0483 to U+0489 and
  // those from U+20D0; the second range ends where Hebrew begins.
  return (code >= 0x20 && code < 0x300) || (code >= 0x370 && code < 0x483) || (code >= 0x48A && code < 0x590) ||
         (code >= 0x2010 && code < 0x2028) || (code >= 0x2030 && code < 0x205F) || (code >= 0x20A0 && code < 0x20D0) ||
         (code >= 0x2100 && code < 0x2300) || (code >= 0x2500 && code < 0x2600) || code == 0xFFFD;
}

class TTextPages : public TLineSink {
 public:
  TTextPages(const TPaper& paper, const TTextGeometry& geometry, const std::string& pdf_path)
      : FGeometry(geometry),
        FPdfPath(pdf_path),
        FSurface(cairo_pdf_surface_create(pdf_path.c_str(), paper.Width, paper.Height)) {
    // Cairo returns an object in an error state rather than null, so the status is asked and not
    // the pointer.
    Check(cairo_surface_status(FSurface.get()), pdf_path);
    FContext.reset(cairo_create(FSurface.get()));
    // A font map of our own, released with everything it cached once the text is drawn, and
    // 72 units to the inch, so that a point is a point (Pango's default is 96).
    FFontMap.reset(pango_cairo_font_map_new());
    FPango.reset(pango_font_map_create_context(FFontMap.get()));
    pango_cairo_context_set_resolution(FPango.get(), 72.0);
    pango_cairo_update_context(FContext.get(), FPango.get());
    // The size at which one character is exactly a cell wide: with an advance of 0.6 of the size,
    // a cell of 7.2 points gives 12 points. MonospaceAdvance needs the font map and the resolution
    // set above.
    const double size = geometry.CellWidth / MonospaceAdvance();
    PangoFontDescription* description = pango_font_description_from_string("Monospace");
    pango_font_description_set_size(description, static_cast<int>(std::lround(size * PANGO_SCALE)));
    FFont.reset(pango_font_map_load_font(FFontMap.get(), FPango.get(), description));
    FLayout.reset(pango_layout_new(FPango.get()));
    pango_layout_set_font_description(FLayout.get(), description);
    // Freed before the check below, so that the throw leaks nothing.
    pango_font_description_free(description);
    if (!FFont) {
      throw EConversionError("keine Schrift für Text");
    }
    FScaledFont = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(FFont.get()));
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(FScaledFont, &extents);
    // The pitch is shared out in the font's ratio of ascent to descent: with 11 to 3 and a pitch
    // of 12, the baseline lies 9.43 points below the row's top.
    FBaseline = geometry.LinePitch * extents.ascent / (extents.ascent + extents.descent);
    FGlyphs.fill(-1);
  }

  // Wrapping happens only to lines wider than kWidestColumns, because the geometry has room for
  // any narrower one.
  void Line(std::string_view text, int cells) override {
    if (cells <= FGeometry.Columns) {
      Row(text);
      return;
    }
    // Wrapped at the character that no longer fits, without a hyphen.
    std::size_t start = 0;
    int used = 0;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t next = at;
      const int width = CharacterCells(NextCharacter(text, next));
      // A wide character is never split: at 79 of 80 columns it would reach 81, so it starts the
      // next row. A combining mark has width 0 and stays with the character before it.
      if (used + width > FGeometry.Columns) {
        Row(text.substr(start, at - start));
        start = at;
        used = 0;
      }
      used += width;
      at = next;
    }
    Row(text.substr(start));
  }

  // Ends the page even when nothing is on it, so two form feeds in a row leave a blank page.
  void PageEnd() override {
    FPageOpen = true;
    EndPage();
  }

  void Finish() {
    // An empty text still gives one blank page, while a form feed at the very end adds none.
    if (FPageOpen || FPages == 0) {
      EndPage();
    }
    // FScaledFont belongs to FFont, so no row may be drawn from here on.
    FLayout.reset();
    FFont.reset();
    FPango.reset();
    FFontMap.reset();
    Check(cairo_status(FContext.get()), FPdfPath);
    // Finishing writes out what Cairo still holds, so write errors may show only in the status
    // after it.
    cairo_surface_finish(FSurface.get());
    Check(cairo_surface_status(FSurface.get()), FPdfPath);
  }

 private:
  // The width of "0" as a share of the font size, measured at a large size; 0.6 stands in when the
  // font reports no width.
  double MonospaceAdvance() {
    constexpr double kProbeSize = 100.0;
    PangoFontDescription* description = pango_font_description_from_string("Monospace");
    pango_font_description_set_size(description, static_cast<int>(kProbeSize * PANGO_SCALE));
    TGObject<PangoFont> probe(pango_font_map_load_font(FFontMap.get(), FPango.get(), description));
    pango_font_description_free(description);
    if (!probe) {
      throw EConversionError("keine Schrift für Text");
    }
    cairo_scaled_font_t* scaled = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(probe.get()));
    cairo_text_extents_t extents;
    cairo_scaled_font_text_extents(scaled, "0", &extents);
    return extents.x_advance > 0 ? extents.x_advance / kProbeSize : 0.6;
  }

  void Row(std::string_view text) {
    // The page is ended only when another row needs room, so a text that just fills a page brings
    // no blank one after it.
    if (FRow == FGeometry.Rows) {
      EndPage();
    }
    FPageOpen = true;
    const double baseline = FGeometry.Top + FRow * FGeometry.LinePitch + FBaseline;
    ++FRow;
    if (text.empty()) {
      return;
    }
    FRowGlyphs.clear();
    double x = FGeometry.Left;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t code = NextCharacter(text, at);
      // One character without a usable glyph sends the whole row to Pango. Nothing of the row has
      // been drawn by then, as the glyphs are only gathered here.
      const long glyph = DrawnDirectly(code) ? Glyph(code) : 0;
      if (glyph <= 0) {
        DrawShaped(text, baseline);
        return;
      }
      // Blanks too: a row in one string without gaps is what the PDF writes fastest.
      FRowGlyphs.push_back({static_cast<unsigned long>(glyph), x, baseline});
      x += FGeometry.CellWidth;
    }
    cairo_set_scaled_font(FContext.get(), FScaledFont);
    cairo_show_glyphs(FContext.get(), FRowGlyphs.data(), static_cast<int>(FRowGlyphs.size()));
  }

  // Through Pango, which shapes right-to-left and joining scripts and falls back through
  // fontconfig to a font that has the characters (CJK, emoji).
  void DrawShaped(std::string_view text, double baseline) {
    pango_layout_set_text(FLayout.get(), text.data(), static_cast<int>(text.size()));
    // Pango places the line's left end on the baseline at the current point. From there the fonts'
    // own advances place the characters, not the cell grid.
    cairo_move_to(FContext.get(), FGeometry.Left, baseline);
    pango_cairo_show_layout_line(FContext.get(), pango_layout_get_line_readonly(FLayout.get(), 0));
  }

  // The monospaced font's glyph for the character; 0 when it has none.
  long Glyph(char32_t code) {
    long* cached = nullptr;
    // Row asks only for characters DrawnDirectly accepts, so U+FFFD is the one that goes to the
    // map.
    if (code < FGlyphs.size()) {
      cached = &FGlyphs[code];
    } else if (const auto found = FOtherGlyphs.find(code); found != FOtherGlyphs.end()) {
      return found->second;
    }
    if (cached != nullptr && *cached >= 0) {
      return *cached;
    }
    // g_unichar_to_utf8 writes no terminator; the zeros supply the one that the length of -1 below
    // relies on.
    char utf8[8] = {};
    g_unichar_to_utf8(static_cast<gunichar>(code), utf8);
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    long glyph = 0;
    if (cairo_scaled_font_text_to_glyphs(FScaledFont, 0, 0, utf8, -1, &glyphs, &count, nullptr, nullptr, nullptr) ==
            CAIRO_STATUS_SUCCESS &&
        count == 1) {
      glyph = static_cast<long>(glyphs[0].index);
    }
    cairo_glyph_free(glyphs);
    // A 0 is kept as well, so a character the font lacks is looked up only once.
    if (cached != nullptr) {
      *cached = glyph;
    } else {
      FOtherGlyphs.emplace(code, glyph);
    }
    return glyph;
  }

  void EndPage() {
    cairo_show_page(FContext.get());
    FRow = 0;
    FPageOpen = false;
    ++FPages;
  }

  TTextGeometry FGeometry;
  std::string FPdfPath;
  // Members are destroyed in reverse order: the Pango objects first, then the context, and the
  // surface last.
  TSurface FSurface;
  TContext FContext;
  TGObject<PangoFontMap> FFontMap;
  TGObject<PangoContext> FPango;
  TGObject<PangoFont> FFont;
  TGObject<PangoLayout> FLayout;
  cairo_scaled_font_t* FScaledFont = nullptr;  // owned by FFont
  double FBaseline = 0;
  // By character code: -1 not looked up yet, 0 no glyph in the font, else the glyph's index.
  std::array<long, 0x3000> FGlyphs;
  std::unordered_map<char32_t, long> FOtherGlyphs;
  std::vector<cairo_glyph_t> FRowGlyphs;
  // The next free row of the page, counted from 0; equal to Rows when the page is full.
  int FRow = 0;
  bool FPageOpen = false;
  int FPages = 0;
};

}  // namespace

TTextGeometry TextGeometry(const TPaper& paper, int widest) {
  const double width = paper.Width - 2 * kPageMargin;
  const double height = paper.Height - 2 * kPageMargin;
  const int columns = std::clamp(widest, kClassicColumns, kWidestColumns);
  // The scale only ever shrinks the classic cell. Letter leaves 594 by 774 points: 80 columns need
  // 576, but 66 lines need 792, so the scale is 774 / 792 = 0.977 and 66 rows fit. A4 leaves
  // 823.89 points of height, keeps scale 1 and gets 68 rows.
  const double scale =
      std::min({1.0, width / (columns * kClassicCellWidth), height / (kClassicLines * kClassicLinePitch)});
  const double pitch = kClassicLinePitch * scale;
  // A hair of slack, so that rounding never costs the last line that fits.
  const int rows = static_cast<int>(std::floor(height / pitch + 1e-6));
  return {columns, rows, kClassicCellWidth * scale, pitch, kPageMargin, kPageMargin};
}

void WriteTextPdf(const std::string& job_path, const std::string& fallback_encoding, const TPaper& paper,
                  const std::string& pdf_path) {
  const TFile file(std::fopen(job_path.c_str(), "rb"));
  if (!file) {
    throw EConversionError(job_path + ": " + SystemErrorText(errno));
  }
  const std::string encoding = ChooseTextEncoding(file.get(), fallback_encoding);
  TWidestLine widest;
  FeedLines(file.get(), encoding, widest);
  // The PDF is begun only after the first pass, since the cell size must be known before the first
  // row is drawn.
  TTextPages pages(paper, TextGeometry(paper, widest.Widest()), pdf_path);
  FeedLines(file.get(), encoding, pages);
  pages.Finish();
}

}  // namespace vantrel
