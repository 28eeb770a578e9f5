// The raw port announced on the network by DNS-SD (_pdl-datastream._tcp), as printers
// announce their port 9100. Only this folder includes Avahi.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class TRawPortAnnouncer {
 public:
  // Reaches the Avahi daemon over the system bus. Without one it says so in one status line
  // and announces nothing; the IPP printer, which reaches the daemon on its own, is not
  // announced then either, so the line speaks for both. Status blocks go to status from
  // Avahi's own thread.
  explicit TRawPortAnnouncer(std::function<void(std::vector<std::string>)> status);
  ~TRawPortAnnouncer();
  TRawPortAnnouncer(const TRawPortAnnouncer&) = delete;
  TRawPortAnnouncer& operator=(const TRawPortAnnouncer&) = delete;

  // Announces the raw port listening at this dotted address (0.0.0.0: on every interface)
  // and port, in place of what was announced before.
  void Announce(const std::string& address, int port);
  // Takes the announcement back: the server no longer listens.
  void Withdraw();

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace vantrel
