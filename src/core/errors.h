// The exceptions the program raises; each carries the program's own text.
#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that is no integer text.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A string list index outside the list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// The job file cannot be created, written or closed.
class EInOutError : public Exception {
 public:
  using Exception::Exception;
};

// A file chosen for saving cannot be created.
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// Writing a saved file failed part-way.
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

// Activation: the address and port are taken.
class EIdCouldNotBindSocket : public Exception {
 public:
  EIdCouldNotBindSocket() : Exception("Could not bind socket. Address and port are already in use.") {}
};

// Activation: any other socket failure, with the system's error number.
class EIdSocketError : public Exception {
 public:
  EIdSocketError(int error_number, const std::string& description)
      : Exception("Socket Error # " + std::to_string(error_number) + "\n" + description),
        LastError(error_number) {}

  int LastError;
};

}  // namespace vantrel
