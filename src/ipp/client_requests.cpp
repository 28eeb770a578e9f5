// Between PAPPL and libcups.
#include "ipp/client_requests.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <sys/socket.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "core/errors.h"

namespace {

using TIppRead = ipp_state_t (*)(http_t*, ipp_t*);
using TIppLength = size_t (*)(ipp_t*);
using THttpRead = ssize_t (*)(http_t*, char*, size_t);
using THttpAccept = http_t* (*)(int, int);
using THttpClose = void (*)(http_t*);

template <typename TFunction>
TFunction Next(const char* name) {
  return reinterpret_cast<TFunction>(dlsym(RTLD_NEXT, name));
}

// libcups' own, found once.
struct TNext {
  TIppRead IppRead = Next<TIppRead>("ippRead");
  TIppLength IppLength = Next<TIppLength>("ippLength");
  THttpRead HttpRead = Next<THttpRead>("httpRead2");
  THttpAccept HttpAccept = Next<THttpAccept>("httpAcceptConnection");
  THttpClose HttpClose = Next<THttpClose>("httpClose");
};

const TNext& Libcups() {
  static const TNext next;
  return next;
}

// The hooks, and the readers inside them: removing them waits for those.
std::shared_mutex gHooksMutex;
vantrel::TRequestHooks* gHooks = nullptr;

// PAPPL's client connections and the threads that serve them.
struct TClients {
  std::mutex Mutex;
  std::condition_variable Ended;
  std::set<http_t*> Open;
  int Threads = 0;  // accepted, and the thread that closed the connection has not ended
};

// Never destroyed: a client thread may end while the process exits.
TClients& Clients() {
  static auto* clients = new TClients;
  return *clients;
}

// Lives on each thread that closed a client connection; ends with the thread, after PAPPL's
// last use of the system object on it.
struct TClientThreadEnd {
  int Closed = 0;
  ~TClientThreadEnd() {
    if (Closed == 0) {
      return;
    }
    TClients& clients = Clients();
    const std::lock_guard lock(clients.Mutex);
    clients.Threads -= Closed;
    clients.Ended.notify_all();
  }
};

thread_local TClientThreadEnd tClientThreadEnd;

}  // namespace

extern "C" ipp_state_t ippRead(http_t* http, ipp_t* ipp) {
  const ipp_state_t state = Libcups().IppRead(http, ipp);
  if (state == IPP_STATE_DATA && http != nullptr && ippGetOperation(ipp) != 0) {
    const std::shared_lock lock(gHooksMutex);
    if (gHooks != nullptr) {
      gHooks->Screen(http, ipp);
    }
  }
  return state;
}

// PAPPL reads a request's document with httpRead2 on its client's thread, and submits the job
// once it returns 0. libcups reads through it too; the hook acts only on a thread whose
// request brings a document.
extern "C" ssize_t httpRead2(http_t* http, char* buffer, size_t length) {
  const ssize_t count = Libcups().HttpRead(http, buffer, length);
  if (count == 0) {
    const std::shared_lock lock(gHooksMutex);
    if (gHooks != nullptr) {
      gHooks->BodyRead();
    }
  }
  return count;
}

// PAPPL measures every answer, once, just before it sends it.
extern "C" size_t ippLength(ipp_t* ipp) {
  {
    const std::shared_lock lock(gHooksMutex);
    if (gHooks != nullptr) {
      gHooks->Answered(ipp);
    }
  }
  return Libcups().IppLength(ipp);
}

extern "C" http_t* httpAcceptConnection(int fd, int blocking) {
  http_t* http = Libcups().HttpAccept(fd, blocking);
  if (http != nullptr) {
    TClients& clients = Clients();
    const std::lock_guard lock(clients.Mutex);
    clients.Open.insert(http);
    ++clients.Threads;
  }
  return http;
}

extern "C" void httpClose(http_t* http) {
  bool counted = false;
  {
    // Off the list before the descriptor closes, so that a shutdown never reaches a
    // descriptor number used again.
    TClients& clients = Clients();
    const std::lock_guard lock(clients.Mutex);
    counted = clients.Open.erase(http) > 0;
  }
  if (counted) {
    ++tClientThreadEnd.Closed;
  }
  Libcups().HttpClose(http);
}

namespace vantrel {

TClientPeer PeerOf(http_t* http) {
  TClientPeer peer;
  http_addr_t* address = http == nullptr ? nullptr : httpGetAddress(http);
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

void CheckRequestInterposers() {
  const TNext& next = Libcups();
  struct TCheck {
    const char* Name;
    void* Found;
    void* Ours;
  };
  const TCheck checks[] = {
      {"ippRead", reinterpret_cast<void*>(next.IppRead), reinterpret_cast<void*>(&::ippRead)},
      {"ippLength", reinterpret_cast<void*>(next.IppLength), reinterpret_cast<void*>(&::ippLength)},
      {"httpRead2", reinterpret_cast<void*>(next.HttpRead), reinterpret_cast<void*>(&::httpRead2)},
      {"httpAcceptConnection", reinterpret_cast<void*>(next.HttpAccept),
       reinterpret_cast<void*>(&::httpAcceptConnection)},
      {"httpClose", reinterpret_cast<void*>(next.HttpClose), reinterpret_cast<void*>(&::httpClose)},
  };
  for (const TCheck& check : checks) {
    if (check.Found == nullptr) {
      throw EInOutError(std::string("IPP: ") + check.Name + " von libcups nicht gefunden");
    }
    // What PAPPL's calls reach: the program's own, or the program was linked without
    // exporting it and PAPPL would pass it by.
    if (dlsym(RTLD_DEFAULT, check.Name) != check.Ours) {
      throw EInOutError(std::string("IPP: ") + check.Name + " des Programms steht nicht vor dem von libcups");
    }
  }
}

void InstallRequestHooks(TRequestHooks* hooks) {
  const std::unique_lock lock(gHooksMutex);
  gHooks = hooks;
}

void ShutDownClientConnections() {
  TClients& clients = Clients();
  const std::lock_guard lock(clients.Mutex);
  for (http_t* http : clients.Open) {
    shutdown(httpGetFd(http), SHUT_RDWR);
  }
}

bool WaitForClientThreads(std::chrono::steady_clock::time_point deadline) {
  TClients& clients = Clients();
  std::unique_lock lock(clients.Mutex);
  return clients.Ended.wait_until(lock, deadline, [&] { return clients.Threads == 0; });
}

}  // namespace vantrel
