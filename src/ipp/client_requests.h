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

// PAPPL queues a job for printing the moment its document is in, on the client's thread,
// while a hold can only be asked for after the job's creation was announced, from another
// thread. So a client's document data is read only once every hold asked for before has
// been settled (done or found needless): a job that must wait is held before it could start.
void HoldAsked();
void HoldSettled();

}  // namespace vantrel
