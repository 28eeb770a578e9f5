// The IPP printer started for either program, its refused binding told as the raw port's is.
#pragma once

#include "core/settings.h"
#include "ipp/ipp_printer.h"

namespace vantrel {

// StartIppPrinter; a binding the system refuses raises the activation error the raw port's
// apply would (EIdCouldNotBindSocket, EIdSocketError).
void StartIppPrinterOrRaise(TIppPrinter& printer, const TSettings& settings);

}  // namespace vantrel
