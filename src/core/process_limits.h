// What both programs set up for the whole process before the server starts.
#pragma once

namespace vantrel {

// A job file over the file size limit must fail as a write error, not end the program, and
// a sender gone away must not either.
void IgnoreWriteSignals();

// Every idle connection holds a socket, every open job a file as well.
void RaiseDescriptorLimit();

}  // namespace vantrel
