// Socket options that differ between systems.
#pragma once

namespace vantrel {

// Dead peers are noticed after about two minutes instead of the system's two hours; a live
// but silent sender answers the probes and keeps its job.
void SetKeepAlive(int socket_descriptor);

}  // namespace vantrel
