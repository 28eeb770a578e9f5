// Who may ask the IPP printer for what.
#include "ipp/request_rules.h"

#include <arpa/inet.h>
#include <cups/ipp.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstring>

namespace vantrel {

TOperationKind KindOfOperation(int operation) {
  switch (operation) {
    case IPP_OP_PRINT_JOB:
    case IPP_OP_CREATE_JOB:
      return TOperationKind::NewJob;
    case IPP_OP_SEND_DOCUMENT:
    case IPP_OP_SEND_URI:
      return TOperationKind::Document;
    case IPP_OP_CANCEL_JOB:
    case IPP_OP_HOLD_JOB:
    case IPP_OP_RELEASE_JOB:
    case IPP_OP_RESTART_JOB:
    case IPP_OP_SET_JOB_ATTRIBUTES:
    case IPP_OP_CLOSE_JOB:
    case IPP_OP_RESUBMIT_JOB:
    case IPP_OP_CANCEL_DOCUMENT:
      return TOperationKind::OwnJob;
    // Names no single job, so there is no one owner to compare with, unlike the operations above.
    case IPP_OP_CANCEL_MY_JOBS:
      return TOperationKind::CancelMyJobs;
    case IPP_OP_VALIDATE_JOB:
    case IPP_OP_VALIDATE_DOCUMENT:
    case IPP_OP_GET_JOB_ATTRIBUTES:
    case IPP_OP_GET_JOBS:
    case IPP_OP_GET_PRINTER_ATTRIBUTES:
    case IPP_OP_GET_PRINTER_SUPPORTED_VALUES:
    case IPP_OP_GET_SYSTEM_ATTRIBUTES:
    case IPP_OP_GET_PRINTERS:
    case IPP_OP_GET_DOCUMENT_ATTRIBUTES:
    case IPP_OP_GET_DOCUMENTS:
    case IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS:
    case IPP_OP_CREATE_JOB_SUBSCRIPTIONS:
    case IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES:
    case IPP_OP_GET_SUBSCRIPTIONS:
    case IPP_OP_RENEW_SUBSCRIPTION:
    case IPP_OP_CANCEL_SUBSCRIPTION:
    case IPP_OP_GET_NOTIFICATIONS:
    case IPP_OP_IDENTIFY_PRINTER:
    case IPP_OP_CUPS_GET_DEFAULT:
    case IPP_OP_CUPS_GET_PRINTERS:
      return TOperationKind::Other;
    default:
      // Everything else changes the printer, the system or other users' jobs (pausing,
      // enabling, disabling, holding new jobs, cancelling every job, purging, setting
      // attributes), and so does any operation not known here.
      return TOperationKind::Admin;
  }
}

// Tries the cheap answers first, loopback and then an IPv4 address inside IPv6, and only then
// compares with the addresses of the interfaces. Text that is no address is not this machine.
bool IsFromThisMachine(const std::string& peer_ip) {
  in_addr v4{};
  in6_addr v6{};
  const bool is_v4 = inet_pton(AF_INET, peer_ip.c_str(), &v4) == 1;
  const bool is_v6 = !is_v4 && inet_pton(AF_INET6, peer_ip.c_str(), &v6) == 1;
  if (!is_v4 && !is_v6) {
    return false;
  }
  if ((is_v4 && (ntohl(v4.s_addr) >> 24) == 127) || (is_v6 && IN6_IS_ADDR_LOOPBACK(&v6))) {
    return true;
  }
  if (is_v6 && IN6_IS_ADDR_V4MAPPED(&v6)) {
    std::memcpy(&v4.s_addr, &v6.s6_addr[12], sizeof v4.s_addr);
    return IsFromThisMachine(inet_ntoa(v4));
  }
  ifaddrs* addresses = nullptr;
  // If the interfaces cannot be listed, the peer counts as remote and gets no extra rights.
  if (getifaddrs(&addresses) != 0) {
    return false;
  }
  bool own = false;
  for (const ifaddrs* entry = addresses; entry != nullptr && !own; entry = entry->ifa_next) {
    // getifaddrs also lists interfaces that have no address.
    if (entry->ifa_addr == nullptr) {
      continue;
    }
    if (is_v4 && entry->ifa_addr->sa_family == AF_INET) {
      // Both sides are in network order, so they compare without conversion.
      own = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr == v4.s_addr;
    } else if (is_v6 && entry->ifa_addr->sa_family == AF_INET6) {
      own = IN6_ARE_ADDR_EQUAL(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr, &v6);
    }
  }
  freeifaddrs(addresses);
  return own;
}

bool MayActOnJob(const std::string& peer_ip, const std::string& user, const TJobOwner& owner) {
  if (IsFromThisMachine(peer_ip)) {
    return true;
  }
  // An owner without a user name matches nobody; otherwise a request without a name could act on
  // such a job. Addresses are compared as text, so both must be written the same way.
  return !owner.User.empty() && user == owner.User && peer_ip == owner.PeerIP;
}

}  // namespace vantrel
