// The IPP printer started for either program.
#include "app/ipp_start.h"

#include <system_error>

#include "core/activation_error.h"

namespace vantrel {

void StartIppPrinterOrRaise(TIppPrinter& printer, const TSettings& settings) {
  try {
    StartIppPrinter(printer, settings);
  } catch (const std::system_error& error) {
    RaiseActivationError(error.code().value());
  }
}

}  // namespace vantrel
