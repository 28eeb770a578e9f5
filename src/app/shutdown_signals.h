// The signals that end vantreld in order: SIGINT, SIGTERM and SIGHUP (a closed terminal ends
// the server in order too, not by the default action).
#pragma once

namespace vantrel {

// Blocks them for the calling thread and every thread it starts later, so that only the wait
// below receives them. Call before any thread starts.
void BlockShutdownSignals();

// Waits until one of them arrives.
void WaitForShutdownSignal();

}  // namespace vantrel
