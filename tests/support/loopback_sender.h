// A printer queue's side of a job over loopback: connect from a chosen 127.x address, send,
// half-close, and learn whether the server closed or reset the connection.
#pragma once

#include <string>

namespace vantrel::testing {

enum class TEnding { Closed, Reset };

// One sender's connection, driven step by step.
class TSender {
 public:
  // Connects from source_address (any address of 127.0.0.0/8) to 127.0.0.1:port; raises
  // std::runtime_error when it cannot.
  TSender(const std::string& source_address, int port);
  ~TSender();
  TSender(const TSender&) = delete;
  TSender& operator=(const TSender&) = delete;

  void Send(const std::string& bytes);
  // Half-closes as a printer queue does at the end of a job, then waits, bounded, for the
  // server to end the connection, and tells how it did.
  TEnding Finish();
  // Aborts the connection.
  void Reset();

 private:
  int FDescriptor = -1;
  bool FBroken = false;  // a send failed: the server has reset the connection
};

// Sends one whole job and tells how the server ended the connection.
TEnding SendJob(const std::string& source_address, int port, const std::string& bytes);

}  // namespace vantrel::testing
