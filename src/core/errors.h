// The exceptions the program raises; each carries the program's own text.
#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <utility>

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

// A switch value that start-up cannot take. The text is the one the window shows; the reason
// is the same without the switch's name, for a line that names the switch first.
class ESwitchError : public EConvertError {
 public:
  ESwitchError(std::string switch_name, std::string reason, const std::string& text)
      : EConvertError(text), Switch(std::move(switch_name)), Reason(std::move(reason)) {}

  std::string Switch;
  std::string Reason;
};

// A string list index outside the list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// The job file cannot be created, written or closed. Reason is the text without the error
// number, for a message that names the file or the action first.
class EInOutError : public Exception {
 public:
  explicit EInOutError(const std::string& text) : Exception(text), Reason(text) {}
  EInOutError(const std::string& text, std::string reason) : Exception(text), Reason(std::move(reason)) {}

  std::string Reason;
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

// Activation: the system refused to listen on an address and port. LastError is its error
// number, which tells a binding that may work later from one that never will.
class EIdActivationError : public Exception {
 public:
  EIdActivationError(int error_number, const std::string& message) : Exception(message), LastError(error_number) {}

  int LastError;
};

// Activation: the address and port are taken.
class EIdCouldNotBindSocket : public EIdActivationError {
 public:
  EIdCouldNotBindSocket()
      : EIdActivationError(EADDRINUSE, "Could not bind socket. Address and port are already in use.") {}
};

// Activation: any other socket failure, with the system's error number.
class EIdSocketError : public EIdActivationError {
 public:
  EIdSocketError(int error_number, const std::string& description)
      : EIdActivationError(error_number, "Socket Error # " + std::to_string(error_number) + "\n" + description) {}
};

}  // namespace vantrel
