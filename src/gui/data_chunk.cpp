// Data chunks. A large job fills a hundred MiB of new memory; touching it page by page costs
// more than receiving it, so the chunks are aligned to and advised for huge pages.
#include "gui/data_chunk.h"

#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace vantrel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundedUp(std::size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

TDataChunk::TDataChunk(std::size_t capacity)
    : FCapacity(RoundedUp(capacity)),
      FData(static_cast<char*>(::operator new(FCapacity, std::align_val_t{kHugePage}))) {
#ifdef MADV_HUGEPAGE
  // Only advice: without huge pages the chunk works the same, only slower to fill.
  ::madvise(FData, FCapacity, MADV_HUGEPAGE);
#endif
}

TDataChunk::~TDataChunk() { ::operator delete(FData, FCapacity, std::align_val_t{kHugePage}); }

}  // namespace vantrel
