// Memory for the data view's bytes: large chunks, each byte written once by a connection
// thread before the GUI thread reads it, backed by huge pages where the system offers them.
#pragma once

#include <cstddef>

namespace vantrel {

class TDataChunk {
 public:
  // At least capacity bytes; raises std::bad_alloc.
  explicit TDataChunk(std::size_t capacity);
  ~TDataChunk();
  TDataChunk(const TDataChunk&) = delete;
  TDataChunk& operator=(const TDataChunk&) = delete;

  char* Data() const { return FData; }
  std::size_t Capacity() const { return FCapacity; }

 private:
  std::size_t FCapacity;
  char* FData;
};

}  // namespace vantrel
