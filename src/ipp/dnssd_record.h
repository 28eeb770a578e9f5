// The TXT record PAPPL announces the printer with. PAPPL 1.3.1 writes "TLS=1.2" into it
// whether or not the printer offers TLS, and ours offers none: clients that trust the key
// try IPPS and fail. It adds each key with libavahi-common's avahi_string_list_add_printf, so
// the program's own stands in front of it (exported for that, see CMakeLists.txt) and leaves
// that key out.
#pragma once

namespace vantrel {

// Raises EInOutError unless libavahi-common's avahi_string_list_add_vprintf is found and the
// program's own avahi_string_list_add_printf is the one PAPPL reaches. Call it before PAPPL
// announces anything.
void CheckTxtRecordInterposer();

}  // namespace vantrel
