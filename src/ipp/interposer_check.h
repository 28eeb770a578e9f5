// The check every function of the program's own that stands in front of a library's makes at
// start.
#pragma once

#include <dlfcn.h>

#include <string>

#include "core/errors.h"

namespace vantrel {

// Raises EInOutError unless the library's function (found, the one it hands on to) exists and
// the program's own is the one other libraries reach by name.
inline void CheckInterposer(const char* name, void* found, void* ours, const char* library) {
  if (found == nullptr) {
    throw EInOutError(std::string("IPP: ") + name + " von " + library + " nicht gefunden");
  }
  if (dlsym(RTLD_DEFAULT, name) != ours) {
    throw EInOutError(std::string("IPP: ") + name + " des Programms steht nicht vor dem von " + library);
  }
}

}  // namespace vantrel
