// One job file, one job at a time: later connections for a job file in use wait unread.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/tcp_server.h"

namespace vantrel {

class TJobFileQueue {
 public:
  // Starts the connection now when its job file is free, else when the file is released
  // for it, after the connections that came for the file before it.
  void Admit(const std::string& job_file_name, const std::shared_ptr<TIdPeerThread>& connection);
  // The job file is free again: the next waiting connection that is still open starts.
  void Release(const std::string& job_file_name);

 private:
  std::mutex FMutex;
  // A job file in use, with the connections waiting for it in arrival order.
  std::map<std::string, std::deque<std::weak_ptr<TIdPeerThread>>> FInUse;
};

}  // namespace vantrel
