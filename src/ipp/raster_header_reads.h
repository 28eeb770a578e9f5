// The page headers of raster documents as their clients sent them. PAPPL 1.3 hands its raster
// callbacks the client's page header only for pages of 8 bits a pixel; a 1-bit page arrives
// with a header PAPPL made from the job's options (8-bit gray), which does not describe its
// lines. libcups' cupsRasterReadHeader2, which PAPPL reads every page header with on the
// client's thread just before it calls the page callback there, is where the client's header
// shows, so the program's own stands in front of it (exported for that, see CMakeLists.txt).
#pragma once

#include <cups/raster.h>

namespace vantrel {

// The last page header read on the calling thread; nullptr when none was.
const cups_page_header2_t* LastRasterHeaderRead();

// Raises EInOutError unless libcups' function is found behind the program's own, and the
// program's own is the one PAPPL reaches. Call it before PAPPL serves.
void CheckRasterHeaderInterposer();

}  // namespace vantrel
