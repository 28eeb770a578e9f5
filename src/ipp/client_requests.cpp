// Between PAPPL and its clients, in front of libcups' ippRead, httpRead2 and ippLength (the
// program's own are exported for that, see CMakeLists.txt; each hands on to libcups').
//
// PAPPL 1.3 tells a job neither its client nor its client's address, and calls no callback of
// ours with the client before a job is created. Every IPP request it reads goes through
// ippRead on the client's own thread, with the client's connection: ippRead notes that
// connection for the thread.
//
// PAPPL 1.3 cannot spell job-hold-until-specified, and a job held with no other reason is
// answered without job-state-reasons, which every job answer must carry: ippLength adds it.
#include "ipp/client_requests.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace {

thread_local http_t* tConnection = nullptr;

// Holds asked for and settled, in the order they were asked.
// The counts are read without the lock on every block of document data; the lock is only
// for waiting.
struct THolds {
  std::mutex Mutex;
  std::condition_variable Settled;
  std::atomic<std::uint64_t> AskedCount = 0;
  std::atomic<std::uint64_t> SettledCount = 0;
};

THolds& Holds() {
  static THolds holds;
  return holds;
}

void WaitForHolds() {
  THolds& holds = Holds();
  const std::uint64_t asked = holds.AskedCount;
  if (holds.SettledCount >= asked) {
    return;
  }
  std::unique_lock lock(holds.Mutex);
  holds.Settled.wait(lock, [&] { return holds.SettledCount >= asked; });
}

using TIppTransfer = ipp_state_t (*)(http_t*, ipp_t*);

// An answer whose last group is one job, held, without job-state-reasons.
bool LacksHeldReasons(ipp_t* ipp) {
  ipp_tag_t last_group = IPP_TAG_ZERO;
  bool held = false;
  bool has_reasons = false;
  for (ipp_attribute_t* attribute = ippFirstAttribute(ipp); attribute != nullptr; attribute = ippNextAttribute(ipp)) {
    const char* name = ippGetName(attribute);
    if (ippGetGroupTag(attribute) != last_group || name == nullptr) {
      last_group = ippGetGroupTag(attribute);
      held = false;
      has_reasons = false;
    }
    if (name == nullptr) {
      continue;
    }
    const std::string_view text(name);
    if (text == "job-state") {
      held = ippGetInteger(attribute, 0) == IPP_JSTATE_HELD;
    } else if (text == "job-state-reasons") {
      has_reasons = true;
    }
  }
  return last_group == IPP_TAG_JOB && held && !has_reasons;
}

}  // namespace

extern "C" ipp_state_t ippRead(http_t* http, ipp_t* ipp) {
  static const auto next = reinterpret_cast<TIppTransfer>(dlsym(RTLD_NEXT, "ippRead"));
  tConnection = http;
  return next(http, ipp);
}

// PAPPL reads a job's document with httpRead2 on the client's thread, holding no lock of its own.
extern "C" ssize_t httpRead2(http_t* http, char* buffer, size_t length) {
  static const auto next = reinterpret_cast<ssize_t (*)(http_t*, char*, size_t)>(dlsym(RTLD_NEXT, "httpRead2"));
  WaitForHolds();
  return next(http, buffer, length);
}

// PAPPL measures every answer before it sends it, so the answer is mended there.
extern "C" size_t ippLength(ipp_t* ipp) {
  static const auto next = reinterpret_cast<size_t (*)(ipp_t*)>(dlsym(RTLD_NEXT, "ippLength"));
  if (LacksHeldReasons(ipp)) {
    ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-state-reasons", nullptr, "job-hold-until-specified");
  }
  return next(ipp);
}

namespace vantrel {

TClientPeer CurrentClientPeer() {
  TClientPeer peer;
  http_addr_t* address = tConnection == nullptr ? nullptr : httpGetAddress(tConnection);
  if (address == nullptr) {
    return peer;
  }
  char text[INET6_ADDRSTRLEN] = "";
  if (address->addr.sa_family == AF_INET) {
    inet_ntop(AF_INET, &address->ipv4.sin_addr, text, sizeof text);
  } else if (address->addr.sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &address->ipv6.sin6_addr, text, sizeof text);
  }
  peer.IP = text;
  peer.Port = httpAddrPort(address);
  return peer;
}

void HoldAsked() { ++Holds().AskedCount; }

void HoldSettled() {
  THolds& holds = Holds();
  {
    // Under the lock, so that a waiter between its check and its wait does not miss it.
    const std::lock_guard lock(holds.Mutex);
    ++holds.SettledCount;
  }
  holds.Settled.notify_all();
}

}  // namespace vantrel
