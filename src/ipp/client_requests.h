// Between PAPPL and its clients: which client the calling thread serves.
#pragma once

#include <string>

namespace vantrel {

struct TClientPeer {
  std::string IP;  // empty when this thread serves no client
  int Port = 0;
};

// PAPPL serves each client connection on a thread of its own and announces a new job on the
// thread of the client that sent it, so this names a job's client while it is created.
TClientPeer CurrentClientPeer();

}  // namespace vantrel
