// Text and PNG into PDF with Cairo and Pango.
#include "converter/cairo_pdf.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <vector>

#include "converter/conversion_error.h"

namespace vantrel {

namespace {

constexpr double kSideMargin = 36.0;
constexpr double kTopMargin = 28.0;
constexpr double kLargestFont = 10.0;
constexpr double kSmallestFont = 5.0;
constexpr double kLinePitch = 1.1;           // times the font size
constexpr double kMonospaceAdvance = 0.602;  // of the font size, for DejaVu Sans Mono
constexpr int kTabWidth = 8;
constexpr double kDefaultImageResolution = 96.0;

struct TCairoDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TCairoDeleter>;
using TContext = std::unique_ptr<cairo_t, TCairoDeleter>;

void Check(cairo_status_t status, const std::string& what) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw EConversionError(what + ": " + cairo_status_to_string(status));
  }
}

// The pages of a text as the printer would feed them: a form feed ends a page, a lone carriage
// return ends a line, a character and a backspace after it leave only what overstrikes it, and
// other control characters (C0 and C1) are dropped. A form feed at the very end feeds no empty page.
std::vector<std::string> TextPages(const std::string& text) {
  std::vector<std::string> pages(1);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    std::string& page = pages.back();
    if (c == '\f') {
      pages.emplace_back();
    } else if (c == '\r') {
      if (at + 1 >= text.size() || text[at + 1] != '\n') {
        page += '\n';
      }
    } else if (c == '\b') {
      // Drops the whole UTF-8 sequence before it.
      while (!page.empty() && (static_cast<unsigned char>(page.back()) & 0xC0) == 0x80) {
        page.pop_back();
      }
      if (!page.empty() && page.back() != '\n') {
        page.pop_back();
      }
    } else if (c == '\xc2' && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      // U+0080 to U+009F, the C1 controls, which Latin-1 gives bytes 0x80 to 0x9F.
      ++at;
    } else if (c == '\n' || c == '\t' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)) {
      page += c;
    }
  }
  if (pages.size() > 1 && pages.back().empty()) {
    pages.pop_back();
  }
  return pages;
}

// The widest line in character cells, tabs expanded.
int WidestLine(const std::vector<std::string>& pages) {
  int widest = 0;
  for (const std::string& page : pages) {
    int column = 0;
    for (const char c : page) {
      if (c == '\n') {
        column = 0;
      } else if (c == '\t') {
        column += kTabWidth - column % kTabWidth;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
        ++column;
      }
      widest = std::max(widest, column);
    }
  }
  return widest;
}

// The resolution a PNG states in its pHYs chunk, in dots per inch; nothing when it states none.
double PngResolution(const std::string& png_path) {
  std::ifstream file(png_path, std::ios::binary);
  file.seekg(8);
  unsigned char header[8];
  while (file.read(reinterpret_cast<char*>(header), sizeof header)) {
    const std::uint32_t length = (std::uint32_t{header[0]} << 24) | (std::uint32_t{header[1]} << 16) |
                                 (std::uint32_t{header[2]} << 8) | header[3];
    const std::string type(reinterpret_cast<char*>(header + 4), 4);
    if (type == "IDAT" || type == "IEND") {
      break;
    }
    if (type == "pHYs" && length == 9) {
      unsigned char data[9];
      if (!file.read(reinterpret_cast<char*>(data), sizeof data)) {
        break;
      }
      const std::uint32_t per_metre =
          (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) | (std::uint32_t{data[2]} << 8) | data[3];
      // Unit 1 is the metre; unit 0 gives only the aspect ratio.
      return data[8] == 1 && per_metre > 0 ? per_metre * 0.0254 : kDefaultImageResolution;
    }
    file.seekg(length + 4, std::ios::cur);
  }
  return kDefaultImageResolution;
}

}  // namespace

void WriteTextPdf(const std::string& utf8_text, const TPaper& paper, const std::string& pdf_path) {
  const std::vector<std::string> pages = TextPages(utf8_text);
  const double text_width = paper.Width - 2 * kSideMargin;
  const double font_size =
      std::clamp(text_width / (kMonospaceAdvance * std::max(1, WidestLine(pages))), kSmallestFont, kLargestFont);
  const double pitch = font_size * kLinePitch;

  const TSurface surface(cairo_pdf_surface_create(pdf_path.c_str(), paper.Width, paper.Height));
  Check(cairo_surface_status(surface.get()), pdf_path);
  const TContext context(cairo_create(surface.get()));
  // A font map of our own, released with everything it cached once the text is drawn.
  PangoFontMap* font_map = pango_cairo_font_map_new();
  PangoContext* pango_context = pango_font_map_create_context(font_map);
  pango_cairo_update_context(context.get(), pango_context);
  PangoLayout* layout = pango_layout_new(pango_context);
  PangoFontDescription* font = pango_font_description_from_string("Monospace");
  pango_font_description_set_size(font, static_cast<int>(font_size * PANGO_SCALE));
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  pango_layout_set_width(layout, static_cast<int>(text_width * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);

  for (const std::string& page : pages) {
    pango_layout_set_text(layout, page.data(), static_cast<int>(page.size()));
    double baseline = kTopMargin + font_size;
    for (int index = 0; index < pango_layout_get_line_count(layout); ++index) {
      if (baseline > paper.Height - kTopMargin) {
        cairo_show_page(context.get());
        baseline = kTopMargin + font_size;
      }
      cairo_move_to(context.get(), kSideMargin, baseline);
      pango_cairo_show_layout_line(context.get(), pango_layout_get_line_readonly(layout, index));
      baseline += pitch;
    }
    cairo_show_page(context.get());
  }
  g_object_unref(layout);
  g_object_unref(pango_context);
  g_object_unref(font_map);
  Check(cairo_status(context.get()), pdf_path);
  cairo_surface_finish(surface.get());
  Check(cairo_surface_status(surface.get()), pdf_path);
}

void WritePngPdf(const std::string& png_path, const TPaper& paper, const std::string& pdf_path) {
  const TSurface image(cairo_image_surface_create_from_png(png_path.c_str()));
  Check(cairo_surface_status(image.get()), "PNG nicht lesbar");
  const double points_per_pixel = 72.0 / PngResolution(png_path);
  const double width = cairo_image_surface_get_width(image.get()) * points_per_pixel;
  const double height = cairo_image_surface_get_height(image.get()) * points_per_pixel;
  const double scale = std::min({1.0, paper.Width / width, paper.Height / height});

  const TSurface surface(cairo_pdf_surface_create(pdf_path.c_str(), paper.Width, paper.Height));
  Check(cairo_surface_status(surface.get()), pdf_path);
  const TContext context(cairo_create(surface.get()));
  cairo_translate(context.get(), (paper.Width - width * scale) / 2, (paper.Height - height * scale) / 2);
  cairo_scale(context.get(), scale * points_per_pixel, scale * points_per_pixel);
  cairo_set_source_surface(context.get(), image.get(), 0, 0);
  cairo_paint(context.get());
  cairo_show_page(context.get());
  Check(cairo_status(context.get()), pdf_path);
  cairo_surface_finish(surface.get());
  Check(cairo_surface_status(surface.get()), pdf_path);
}

}  // namespace vantrel
