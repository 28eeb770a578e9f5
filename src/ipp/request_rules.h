// Who may ask the IPP printer for what. Without an authentication service PAPPL lets any
// client act for any user and leaves some administrative operations open to the network, so
// every request is judged here before PAPPL sees it.
#pragma once

#include <string>

namespace vantrel {

enum class TOperationKind {
  Other,         // anyone: attributes, validation, subscriptions
  NewJob,        // Print-Job, Create-Job
  Document,      // Send-Document, Send-URI: a document for an existing job
  OwnJob,        // acts on one job: its owner, or this machine
  CancelMyJobs,  // the requester's own jobs
  Admin,         // acts on the printer or on other users' jobs: this machine only
};

// By operation code (IPP's numbers, including CUPS's vendor operations).
TOperationKind KindOfOperation(int operation);

// True for a loopback address or one of this machine's own addresses. The text is an
// address as the connection gives it (dotted IPv4, or IPv6).
bool IsFromThisMachine(const std::string& peer_ip);

// The job's owner is whoever sent it: the same user name from the same address.
struct TJobOwner {
  std::string User;
  std::string PeerIP;
};

// May a client at peer_ip, asking as user, act on a job that owner sent?
bool MayActOnJob(const std::string& peer_ip, const std::string& user, const TJobOwner& owner);

}  // namespace vantrel
