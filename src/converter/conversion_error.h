// The converter's one exception: why a job did not become a PDF, in words for the status log.
#pragma once

#include <stdexcept>

namespace vantrel {

class EConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace vantrel
