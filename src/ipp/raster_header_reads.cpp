// The page headers of raster documents as their clients sent them.
#include "ipp/raster_header_reads.h"

#include <dlfcn.h>

#include "ipp/interposer_check.h"

namespace {

using TReadHeader = unsigned (*)(cups_raster_t*, cups_page_header2_t*);

TReadHeader Libcups() {
  // RTLD_NEXT skips the program's own function, which would otherwise call itself; the lookup runs
  // once.
  static const auto next = reinterpret_cast<TReadHeader>(dlsym(RTLD_NEXT, "cupsRasterReadHeader2"));
  return next;
}

struct TLastHeader {
  bool Read = false;
  cups_page_header2_t Header{};
};

// One per thread, so clients served on different threads cannot see each other's headers.
thread_local TLastHeader tLastHeader;

}  // namespace

extern "C" unsigned cupsRasterReadHeader2(cups_raster_t* raster, cups_page_header2_t* header) {
  const unsigned read = Libcups()(raster, header);
  // A failed read also clears the flag, so the previous page's header is not reported as the
  // current one.
  tLastHeader.Read = read != 0;
  if (read != 0) {
    tLastHeader.Header = *header;
  }
  return read;
}

namespace vantrel {

// The pointer leads into the thread's own storage, and its next successful read overwrites what it
// shows.
const cups_page_header2_t* LastRasterHeaderRead() { return tLastHeader.Read ? &tLastHeader.Header : nullptr; }

void CheckRasterHeaderInterposer() {
  CheckInterposer("cupsRasterReadHeader2", reinterpret_cast<void*>(Libcups()),
                  reinterpret_cast<void*>(&::cupsRasterReadHeader2), "libcups");
}

}  // namespace vantrel
