// The TXT record PAPPL announces the printer with.
#include "ipp/dnssd_record.h"

#include <dlfcn.h>

#include <cstdarg>
#include <string_view>

#include "ipp/interposer_check.h"

// libavahi-common's own, declared here: Avahi's headers are src/dnssd's alone.
struct AvahiStringList;
extern "C" AvahiStringList* avahi_string_list_add_printf(AvahiStringList* list, const char* format, ...);

namespace {

using TAddFormatted = AvahiStringList* (*)(AvahiStringList*, const char*, va_list);

TAddFormatted Libavahi() {
  static const auto next = reinterpret_cast<TAddFormatted>(dlsym(RTLD_NEXT, "avahi_string_list_add_vprintf"));
  return next;
}

}  // namespace

extern "C" AvahiStringList* avahi_string_list_add_printf(AvahiStringList* list, const char* format, ...) {
  // The printer offers no TLS.
  if (std::string_view(format).rfind("TLS=", 0) == 0) {
    return list;
  }
  va_list arguments;
  va_start(arguments, format);
  AvahiStringList* added = Libavahi()(list, format, arguments);
  va_end(arguments);
  return added;
}

namespace vantrel {

void CheckTxtRecordInterposer() {
  // What it hands on to is the library's vprintf form of the same function.
  CheckInterposer("avahi_string_list_add_printf", reinterpret_cast<void*>(Libavahi()),
                  reinterpret_cast<void*>(&::avahi_string_list_add_printf), "libavahi-common");
}

}  // namespace vantrel
