// The printer's driver for PAPPL: what it advertises, and its print callbacks, which hand every
// document to the job hand-over.
#pragma once

#include <cups/raster.h>
#include <pappl/pappl.h>

#include <string>

namespace vantrel {

class TJobHandover;

inline constexpr const char* kDriverName = "vantrel";
// The media sizes offered, by their PWG names; the converter knows each.
inline constexpr const char* kOfferedMedia[] = {"iso_a4_210x297mm", "iso_a5_148x210mm", "na_letter_8.5x11in",
                                                "na_legal_8.5x14in", "na_index-4x6_4x6in"};
// PAPPL's range for copies-supported.
inline constexpr int kMostCopies = 999;

// PAPPL's driver callback; its data is the hand-over, which the print callbacks reach through
// the driver's extension.
bool FillDriverData(pappl_system_t* system, const char* driver_name, const char* device_uri, const char* device_id,
                    pappl_pr_driver_data_t* driver_data, ipp_t** driver_attrs, void* handover);

// PAPPL's guess for a document sent as application/octet-stream that it does not know by its
// first bytes: text/plain, passed on like the rest, since the converter tells it by content.
const char* OtherFormat(const unsigned char* header, size_t size, void* data);

// The pages the printer's URLs name (printer-more-info, printer-supply-info-uri and the
// DNS-SD record's adminurl): a short word on what the printer is.
void AddPrinterPages(pappl_system_t* system);

// For formats passed on as they arrived (the converter makes the PDF); its data is the
// hand-over.
bool PassDocument(pappl_job_t* job, pappl_device_t* device, void* handover);

// Why a client's raster page lies outside what the printer advertises (its type or its
// resolution), in the program's words; empty when it lies inside.
std::string UnofferedRaster(const cups_page_header2_t& page);

}  // namespace vantrel
