// Between PAPPL and libcups. PAPPL 1.3 offers no hook that sees a request, with its client,
// before it acts on it, and none that tells when its client threads have ended. libcups'
// ippRead, ippLength, httpAcceptConnection and httpClose are where it shows both, so the
// program's own stand in front of them (exported for that, see CMakeLists.txt) and hand on
// to libcups'.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <string>

namespace vantrel {

struct TClientPeer {
  std::string IP;
  int Port = 0;
};

// The address a connection comes from.
TClientPeer PeerOf(http_t* http);

// What the printer does with each request; called on the client's own thread.
class TRequestHooks {
 public:
  virtual ~TRequestHooks() = default;
  // The request is read whole and PAPPL has not acted on it yet; the hook may change its
  // operation. No lock of PAPPL's is held.
  virtual void Screen(http_t* http, ipp_t* request) = 0;
  // The answer to the thread's request is about to go out; PAPPL is done with the request.
  virtual void Answered(ipp_t* response) = 0;
  // The body of the thread's request is read to its end; PAPPL acts on the document next.
  virtual void BodyRead() = 0;
};

// Raises EInOutError unless libcups' functions are found behind the program's own, and the
// program's own are the ones PAPPL reaches. Call it before PAPPL serves.
void CheckRequestInterposers();

// While hooks are installed, every request passes them. nullptr removes them; a request
// already inside a hook finishes first.
void InstallRequestHooks(TRequestHooks* hooks);

// PAPPL lets a client's thread run on after its main loop has ended, and the thread still
// uses the system object while it closes (seen: a heap corrupted at exit). Its connections
// are counted here from accept to the end of the thread that closed them.
//
// Wakes every client thread still waiting on its connection, so that it closes it and ends.
void ShutDownClientConnections();
// Waits until every client thread has ended; false when the deadline came first.
bool WaitForClientThreads(std::chrono::steady_clock::time_point deadline);

}  // namespace vantrel
