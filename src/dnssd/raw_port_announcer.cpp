// The raw port's DNS-SD announcement through libavahi-client, on Avahi's threaded poll.
#include "dnssd/raw_port_announcer.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>
#include <optional>

namespace vantrel {

namespace {

// The name the IPP printer has too; Avahi's alternative names ("Vantrel #2") make it unique.
constexpr const char* kServiceName = "Vantrel";
constexpr const char* kServiceType = "_pdl-datastream._tcp";

// What a printer's port 9100 says of itself. pdl lists what the default converter turns into
// a PDF; ty and product match the IPP printer's make and model.
AvahiStringList* TextRecords() {
  // Each string goes in front of the ones before it; txtvers comes first in the record.
  return avahi_string_list_new(
      "product=(Vantrel PDF)", "ty=Vantrel PDF",
      "pdl=application/pdf,application/postscript,text/plain,image/png,image/jpeg,image/pwg-raster,image/urf",
      "qtotal=1", "txtvers=1", nullptr);
}

// A port bound to one address is reachable only through the interface that has it.
AvahiIfIndex InterfaceOf(const std::string& address) {
  in_addr wanted{};
  if (inet_pton(AF_INET, address.c_str(), &wanted) != 1 || wanted.s_addr == htonl(INADDR_ANY)) {
    return AVAHI_IF_UNSPEC;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    return AVAHI_IF_UNSPEC;
  }
  AvahiIfIndex found = AVAHI_IF_UNSPEC;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
        reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == wanted.s_addr) {
      found = static_cast<AvahiIfIndex>(if_nametoindex(entry->ifa_name));
      break;
    }
  }
  freeifaddrs(list);
  return found == 0 ? AVAHI_IF_UNSPEC : found;
}

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace

// Everything past the constructor runs with the poll's lock held: on Avahi's thread in its
// callbacks, on the caller's thread in Announce and Withdraw. Register expects a wanted port.
class TRawPortAnnouncer::TImpl {
 public:
  explicit TImpl(std::function<void(std::vector<std::string>)> status);
  ~TImpl();

  void Announce(const std::string& address, int port);
  void Withdraw();

 private:
  struct TWanted {
    AvahiIfIndex Interface;
    int Port;
  };

  static void OnClient(AvahiClient* client, AvahiClientState state, void* data);
  static void OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data);
  void Register(AvahiClient* client);
  void Failed(const std::string& what, int error);
  void TakeAlternativeName();

  std::function<void(std::vector<std::string>)> FStatus;
  AvahiThreadedPoll* FPoll = nullptr;
  AvahiClient* FClient = nullptr;
  AvahiEntryGroup* FGroup = nullptr;
  std::string FName = kServiceName;
  std::optional<TWanted> FWanted;
  // Avahi's thread runs: the daemon was there at start. Set before it starts.
  bool FRunning = false;
};

TRawPortAnnouncer::TImpl::TImpl(std::function<void(std::vector<std::string>)> status) : FStatus(std::move(status)) {
  FPoll = avahi_threaded_poll_new();
  if (FPoll == nullptr) {
    Failed("kein Avahi-Client", AVAHI_ERR_NO_MEMORY);
    return;
  }
  // Without a daemon now, nothing is announced, as PAPPL announces nothing then either. A
  // daemon that goes away later is waited for (OnClient).
  int error = 0;
  FClient = avahi_client_new(avahi_threaded_poll_get(FPoll), AvahiClientFlags(0), OnClient, this, &error);
  if (FClient == nullptr) {
    FStatus({"DNS-SD   :kein Avahi-Daemon erreichbar (" + std::string(avahi_strerror(error)) +
             "), Vantrel wird im Netz nicht angekündigt"});
    return;
  }
  if (avahi_threaded_poll_start(FPoll) < 0) {
    Failed("Avahi-Thread nicht gestartet", AVAHI_ERR_FAILURE);
    return;
  }
  FRunning = true;
}

TRawPortAnnouncer::TImpl::~TImpl() {
  if (FPoll == nullptr) {
    return;
  }
  // Stopping the thread first: no callback runs while the client goes, and with it the
  // announcement.
  avahi_threaded_poll_stop(FPoll);
  if (FClient != nullptr) {
    avahi_client_free(FClient);
  }
  avahi_threaded_poll_free(FPoll);
}

void TRawPortAnnouncer::TImpl::Announce(const std::string& address, int port) {
  if (!FRunning) {
    return;
  }
  const AvahiIfIndex interface = InterfaceOf(address);
  avahi_threaded_poll_lock(FPoll);
  FWanted = TWanted{interface, port};
  if (FClient != nullptr && avahi_client_get_state(FClient) == AVAHI_CLIENT_S_RUNNING) {
    Register(FClient);
  }
  avahi_threaded_poll_unlock(FPoll);
}

void TRawPortAnnouncer::TImpl::Withdraw() {
  if (!FRunning) {
    return;
  }
  avahi_threaded_poll_lock(FPoll);
  FWanted.reset();
  if (FGroup != nullptr) {
    avahi_entry_group_reset(FGroup);
  }
  avahi_threaded_poll_unlock(FPoll);
}

void TRawPortAnnouncer::TImpl::OnClient(AvahiClient* client, AvahiClientState state, void* data) {
  TImpl& self = *static_cast<TImpl*>(data);
  switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
      if (self.FWanted) {
        self.Register(client);
      }
      break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
      // The daemon's host name is changing; the announcement follows once it runs again.
      if (self.FGroup != nullptr) {
        avahi_entry_group_reset(self.FGroup);
      }
      break;
    case AVAHI_CLIENT_FAILURE:
      if (avahi_client_errno(client) == AVAHI_ERR_DISCONNECTED) {
        // The daemon went away (a restart, an upgrade): as Avahi's documentation advises, a
        // new client waits for it to come back, and the announcement is made again then.
        self.FGroup = nullptr;
        avahi_client_free(client);
        self.FClient = nullptr;
        self.FStatus({"DNS-SD   :Avahi-Daemon beendet, Ankündigung folgt, sobald er wieder läuft"});
        int error = 0;
        self.FClient =
            avahi_client_new(avahi_threaded_poll_get(self.FPoll), AVAHI_CLIENT_NO_FAIL, OnClient, &self, &error);
        if (self.FClient == nullptr) {
          self.Failed("kein neuer Avahi-Client", error);
        }
      } else {
        self.Failed("Avahi-Client", avahi_client_errno(client));
      }
      break;
    case AVAHI_CLIENT_CONNECTING:
      break;
  }
}

void TRawPortAnnouncer::TImpl::OnGroup(AvahiEntryGroup* group, AvahiEntryGroupState state, void* data) {
  TImpl& self = *static_cast<TImpl*>(data);
  switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
      if (self.FWanted) {
        self.FStatus({"DNS-SD   :Port " + std::to_string(self.FWanted->Port) + " angekündigt als " +
                      Quoted(self.FName) + " (" + kServiceType + ")"});
      }
      break;
    case AVAHI_ENTRY_GROUP_COLLISION:
      // Another service on the network has the name: the next alternative, as Avahi advises.
      if (self.FWanted) {
        self.TakeAlternativeName();
        self.Register(avahi_entry_group_get_client(group));
      }
      break;
    case AVAHI_ENTRY_GROUP_FAILURE:
      self.Failed("Port nicht angekündigt", avahi_client_errno(avahi_entry_group_get_client(group)));
      break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
      break;
  }
}

void TRawPortAnnouncer::TImpl::Register(AvahiClient* client) {
  if (FGroup == nullptr) {
    // Its callback may run before the call returns, with the group as its argument.
    FGroup = avahi_entry_group_new(client, OnGroup, this);
    if (FGroup == nullptr) {
      Failed("Port nicht angekündigt", avahi_client_errno(client));
      return;
    }
  } else {
    avahi_entry_group_reset(FGroup);
  }
  for (;;) {
    AvahiStringList* records = TextRecords();
    // IPv4 only, as the raw port listens.
    const int result = avahi_entry_group_add_service_strlst(
        FGroup, FWanted->Interface, AVAHI_PROTO_INET, AvahiPublishFlags(0), FName.c_str(), kServiceType, nullptr,
        nullptr, static_cast<std::uint16_t>(FWanted->Port), records);
    avahi_string_list_free(records);
    if (result == AVAHI_ERR_COLLISION) {
      // Taken by another service of this machine (a second Vantrel).
      TakeAlternativeName();
      avahi_entry_group_reset(FGroup);
      continue;
    }
    if (result < 0) {
      Failed("Port nicht angekündigt", result);
      return;
    }
    break;
  }
  if (const int result = avahi_entry_group_commit(FGroup); result < 0) {
    Failed("Port nicht angekündigt", result);
  }
}

void TRawPortAnnouncer::TImpl::TakeAlternativeName() {
  char* alternative = avahi_alternative_service_name(FName.c_str());
  FName = alternative;
  avahi_free(alternative);
}

void TRawPortAnnouncer::TImpl::Failed(const std::string& what, int error) {
  FStatus({"Fehler   :DNS-SD: " + what + " (" + avahi_strerror(error) + ")"});
}

TRawPortAnnouncer::TRawPortAnnouncer(std::function<void(std::vector<std::string>)> status)
    : FImpl(std::make_unique<TImpl>(std::move(status))) {}

TRawPortAnnouncer::~TRawPortAnnouncer() = default;

void TRawPortAnnouncer::Announce(const std::string& address, int port) { FImpl->Announce(address, port); }

void TRawPortAnnouncer::Withdraw() { FImpl->Withdraw(); }

}  // namespace vantrel
