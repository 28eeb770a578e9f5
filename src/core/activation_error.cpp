// A refused binding as the activation error.
#include "core/activation_error.h"

#include <cerrno>

#include "core/errors.h"
#include "core/system_error_text.h"

namespace vantrel {

void RaiseActivationError(int error_number) {
  if (error_number == EADDRINUSE) {
    throw EIdCouldNotBindSocket();
  }
  throw EIdSocketError(error_number, SystemErrorText(error_number));
}

}  // namespace vantrel
