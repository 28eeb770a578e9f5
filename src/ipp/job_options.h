// What an IPP job's client asked for, as its converter learns it: variables whose names begin
// with VANTREL_JOB_, only for the job template attributes the printer offers and only with
// values it offers, so that nothing a client writes reaches a converter unchecked.
#pragma once

#include <cups/cups.h>

#include <string>
#include <vector>

namespace vantrel {

// NAME=value entries from a request that creates a job (Print-Job, Create-Job):
//   VANTREL_JOB_COPIES       copies, 1 to 999
//   VANTREL_JOB_PAGE_RANGES  page-ranges, ascending as "2-3,7-7"
//   VANTREL_JOB_MEDIA        media or media-col's size, the PWG name of an offered size
//   VANTREL_JOB_COLOR_MODE   print-color-mode: auto, monochrome or color
//   VANTREL_JOB_ORIENTATION  orientation-requested: portrait, landscape, reverse-landscape or
//                            reverse-portrait
//   VANTREL_JOB_SIDES        sides: one-sided, two-sided-long-edge or two-sided-short-edge
// An attribute that is missing or whose value is not offered sets none; PAPPL answers the
// latter as ignored.
std::vector<std::string> JobVariables(ipp_t* request);

// Under ipp-attribute-fidelity=true, the first of these attributes (or job-sheets) whose value
// is not offered; empty when there is none. PAPPL 1.3.1 takes the fidelity for granted only in
// Validate-Job (it sets the wrong flag for the attribute), so such a job would be answered as
// ignored and printed.
std::string UnofferedUnderFidelity(ipp_t* request);

}  // namespace vantrel
