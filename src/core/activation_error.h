// A binding the system refused, as the activation error the program shows for it.
#pragma once

namespace vantrel {

// Raises EIdCouldNotBindSocket for an address and port in use, else EIdSocketError with the
// system's number and text.
[[noreturn]] void RaiseActivationError(int error_number);

}  // namespace vantrel
