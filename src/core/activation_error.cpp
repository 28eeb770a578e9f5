// A refused binding as the activation error.
#include "core/activation_error.h"

#include <cerrno>
#include <system_error>

#include "core/errors.h"

namespace vantrel {

void RaiseActivationError(int error_number) {
  if (error_number == EADDRINUSE) {
    throw EIdCouldNotBindSocket();
  }
  throw EIdSocketError(error_number, std::system_category().message(error_number));
}

}  // namespace vantrel
