// Process-wide signal dispositions and limits.
#include "core/process_limits.h"

#include <signal.h>
#include <sys/resource.h>

namespace vantrel {

// With the signals ignored, the write itself fails with EFBIG or EPIPE.
void IgnoreWriteSignals() {
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

// Raising the soft limit up to the hard one needs no privilege; on failure the old limit stays.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace vantrel
