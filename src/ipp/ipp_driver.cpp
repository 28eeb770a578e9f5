// The printer's driver for PAPPL.
#include "ipp/ipp_driver.h"

#include <cstdio>
#include <iterator>

#include "ipp/job_handover.h"

namespace vantrel {

namespace {

// Used both for what FillDriverData advertises and for what UnofferedRaster accepts, so the two
// cannot drift apart.
constexpr int kResolution = 300;

// The raster types offered, as a page header spells them: colour space, bits per colour and
// per pixel.
struct TRasterType {
  cups_cspace_t Space;
  unsigned BitsPerColor;
  unsigned BitsPerPixel;
};

// Must name the same types as raster_types in FillDriverData and as the closing message of
// UnofferedRaster. A type advertised there but absent here would be refused when a client sends
// it.
constexpr TRasterType kRasterTypes[] = {
    {CUPS_CSPACE_K, 1, 1},      // black_1
    {CUPS_CSPACE_SW, 8, 8},     // sgray_8
    {CUPS_CSPACE_SRGB, 8, 24},  // srgb_8
};

// PAPPL hands the print callbacks only the job, so the way back leads over its printer's driver
// data to the pointer FillDriverData stored. The local data is a copy that ends here, but the
// reference returned is to the hand-over itself and stays valid.
TJobHandover& HandoverOf(pappl_job_t* job) {
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(papplJobGetPrinter(job), &data);
  return *static_cast<TJobHandover*>(data.extension);
}

// For documents that arrive as PDF, the driver's own format. It ends in the same PrintSpooled as
// PassDocument, which gets the hand-over as its argument instead.
bool OnPrintFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) { return HandoverOf(job).PrintSpooled(job); }

// Raster documents stream in on the client's thread; they are written out again as PWG
// raster, which the converter reads (Apple raster too becomes PWG raster here).
bool OnRasterStartJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  return HandoverOf(job).StartRaster(job);
}

bool OnRasterStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  return HandoverOf(job).StartRasterPage(job, options->header);
}

// The line's number is dropped: the hand-over sees the lines only in the order in which PAPPL
// calls.
bool OnRasterWriteLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned, const unsigned char* line) {
  return HandoverOf(job).WriteRasterLine(job, line);
}

bool OnRasterEndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
  return HandoverOf(job).EndRasterPage(job);
}

bool OnRasterEndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) { return HandoverOf(job).EndRaster(job); }

// Nothing to light up or sound: the printer is a program.
void OnIdentify(pappl_printer_t*, pappl_identify_actions_t, const char*) {}

}  // namespace

// The handover pointer is the one Start registers with each MIME filter, so it must be a
// TJobHandover; the cast checks nothing.
bool PassDocument(pappl_job_t* job, pappl_device_t*, void* handover) {
  return static_cast<TJobHandover*>(handover)->PrintSpooled(job);
}

// Tests size, then resolution, then type, and reports only the first that fails. A line must have
// exactly the bytes its pixels need, rounded up: 2481 pixels of 1 bit give (2481 + 7) / 8 = 311,
// and 2480 pixels of 24 bits give 7440.
std::string UnofferedRaster(const cups_page_header2_t& page) {
  // What PAPPL itself would call bad raster data, and abort without a word.
  if (page.cupsWidth == 0 || page.cupsHeight == 0 ||
      page.cupsBytesPerLine != (page.cupsWidth * page.cupsBitsPerPixel + 7) / 8) {
    return "Rasterseite fehlerhaft: " + std::to_string(page.cupsWidth) + "x" + std::to_string(page.cupsHeight) +
           " Pixel mit " + std::to_string(page.cupsBytesPerLine) + " Byte je Zeile";
  }
  // Both axes must match: 300x600 dpi is refused too.
  if (page.HWResolution[0] != kResolution || page.HWResolution[1] != kResolution) {
    return "Rasterseite mit " + std::to_string(page.HWResolution[0]) + "x" + std::to_string(page.HWResolution[1]) +
           " dpi, angeboten sind " + std::to_string(kResolution) + " dpi";
  }
  for (const TRasterType& type : kRasterTypes) {
    // A row must match as a whole, and the colours of a pixel must lie side by side: an srgb page
    // of 8 bits per colour but 32 per pixel fails, as does one stored in colour planes.
    if (page.cupsColorSpace == type.Space && page.cupsBitsPerColor == type.BitsPerColor &&
        page.cupsBitsPerPixel == type.BitsPerPixel && page.cupsColorOrder == CUPS_ORDER_CHUNKED) {
      return {};
    }
  }
  return "Rasterseite in Farbraum " + std::to_string(page.cupsColorSpace) + " mit " +
         std::to_string(page.cupsBitsPerPixel) + " Bit je Pixel, angeboten sind black_1, sgray_8 und srgb_8";
}

// The type named here needs a filter: text/plain is among the formats Start registers with
// PassDocument.
const char* OtherFormat(const unsigned char*, size_t, void*) { return "text/plain"; }

void AddPrinterPages(pappl_system_t* system) {
  static constexpr const char* kHome =
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Vantrel</title></head>\n"
      "<body><h1>Vantrel</h1><p>Dieser Drucker schreibt jeden Auftrag als Datei und macht mit dem "
      "eingestellten Konverter ein PDF daraus.</p><p><a href=\"/supplies\">Verbrauchsmaterial</a></p></body></html>\n";
  static constexpr const char* kSupplies =
      "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>Vantrel: "
      "Verbrauchsmaterial</title></head>\n<body><h1>Verbrauchsmaterial</h1><p>PDF: 100 %, es geht nicht "
      "aus.</p></body></html>\n";
  // The paths must match the link in kHome. The texts are literals, so they stay valid for as long
  // as the system serves them.
  papplSystemAddResourceString(system, "/", "text/html", kHome);
  papplSystemAddResourceString(system, "/supplies", "text/html", kSupplies);
}

// Start registers this with the driver list, and creating the printer runs it, so the hand-over
// must exist before then.
bool FillDriverData(pappl_system_t*, const char*, const char*, const char*, pappl_pr_driver_data_t* data, ipp_t** attrs,
                    void* handover) {
  // Borrowed: TImpl owns the hand-over. Without this pointer HandoverOf would have nothing to
  // return.
  data->extension = handover;
  data->printfile_cb = OnPrintFile;
  // Called in a fixed nesting: job start, then for each page its start, its lines and its end,
  // then job end.
  data->rstartjob_cb = OnRasterStartJob;
  data->rstartpage_cb = OnRasterStartPage;
  data->rwriteline_cb = OnRasterWriteLine;
  data->rendpage_cb = OnRasterEndPage;
  data->rendjob_cb = OnRasterEndJob;
  data->identify_cb = OnIdentify;
  data->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  data->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
  // The same type the filters in Start name as their target.
  data->format = "application/pdf";
  std::snprintf(data->make_and_model, sizeof data->make_and_model, "%s", "Vantrel PDF");
  data->ppm = 60;
  data->ppm_color = 60;
  data->kind = PAPPL_KIND_DOCUMENT;
  data->has_supplies = true;
  data->orient_default = IPP_ORIENT_PORTRAIT;
  data->color_supported =
      static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_COLOR);
  data->color_default = PAPPL_COLOR_MODE_AUTO;
  data->content_default = PAPPL_CONTENT_AUTO;
  data->quality_default = IPP_QUALITY_NORMAL;
  data->scaling_default = PAPPL_SCALING_AUTO;
  data->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8 |
                                                        PAPPL_PWG_RASTER_TYPE_SRGB_8);
  data->duplex = PAPPL_DUPLEX_NORMAL;
  data->sides_supported = static_cast<pappl_sides_t>(PAPPL_SIDES_ONE_SIDED | PAPPL_SIDES_TWO_SIDED_LONG_EDGE |
                                                     PAPPL_SIDES_TWO_SIDED_SHORT_EDGE);
  data->sides_default = PAPPL_SIDES_ONE_SIDED;
  data->num_resolution = 1;
  data->x_resolution[0] = kResolution;
  data->y_resolution[0] = kResolution;
  data->x_default = kResolution;
  data->y_default = kResolution;
  data->left_right = 423;
  data->bottom_top = 423;
  // The count follows the list in the header, so a size added there is advertised without a change
  // here.
  data->num_media = static_cast<int>(std::size(kOfferedMedia));
  for (int i = 0; i < data->num_media; ++i) {
    data->media[i] = kOfferedMedia[i];
  }
  data->num_source = 1;
  data->source[0] = "main";
  data->num_type = 1;
  data->type[0] = "stationery";
  // A reference, so the lines below fill the driver data's default in place. Sizes are in
  // hundredths of a millimetre: 210 mm is 21000, and the margin of 423 is 4.23 mm.
  pappl_media_col_t& a4 = data->media_default;
  std::snprintf(a4.size_name, sizeof a4.size_name, "%s", "iso_a4_210x297mm");
  a4.size_width = 21000;
  a4.size_length = 29700;
  a4.left_margin = a4.right_margin = data->left_right;
  a4.top_margin = a4.bottom_margin = data->bottom_top;
  std::snprintf(a4.source, sizeof a4.source, "%s", "main");
  std::snprintf(a4.type, sizeof a4.type, "%s", "stationery");
  // A copy, so it has to come after the last field of a4 is set. Index 0 belongs to the only
  // source, "main".
  data->media_ready[0] = a4;

  *attrs = ippNew();
  static const char* const intents[] = {"auto", "perceptual", "relative"};
  ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                static_cast<int>(std::size(intents)), nullptr, intents);
  // The default has to be one of the intents listed above.
  ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
  // Required of every IPP Everywhere printer. Documents reach the converter whole, so an
  // override of some pages changes nothing here.
  ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
  // No document is opened with a password.
  ippAddInteger(*attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "document-password-supported", 0);
  static const char* const overrides[] = {"document-number", "pages"};
  ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", static_cast<int>(std::size(overrides)),
                nullptr, overrides);
  return true;
}

}  // namespace vantrel
