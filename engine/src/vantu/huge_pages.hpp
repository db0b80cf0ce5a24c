// Storage for the few arrays that grow with the library to tens of megabytes (the graph's
// view, the scheduler's exercise scores): each of those is its own mapping, aligned to 2 MiB and
// marked for transparent huge pages. On a large library, walks read such an array at random,
// and with 4 kiB pages nearly every read would also miss the TLB; first touch would also cost
// one page fault per 4 kiB. Small arrays come from the ordinary heap. The allocator holds no
// state: any thread may allocate and free.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace vantu {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// A mapping of at least `bytes`, aligned to a huge page and advised to use huge pages.
inline void* map_huge(std::size_t bytes) {
  const std::size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
  void* raw =
      mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  // Trim the mapping to the aligned part.
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
  if (start > base) munmap(raw, start - base);
  const std::uintptr_t end = start + size;
  const std::uintptr_t raw_end = base + size + kHugePage;
  if (raw_end > end) munmap(reinterpret_cast<void*>(end), raw_end - end);
  // Only advice: without huge pages the mapping works the same.
  (void)madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

inline void unmap_huge(void* p, std::size_t bytes) noexcept {
  munmap(p, (bytes + kHugePage - 1) & ~(kHugePage - 1));
}

// An allocator that maps arrays of at least `kHugeFrom` bytes with map_huge.
template <class T>
struct HugePageAllocator {
  using value_type = T;
  static constexpr std::size_t kHugeFrom = std::size_t{4} << 20;

  HugePageAllocator() noexcept = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kHugeFrom) return static_cast<T*>(map_huge(bytes));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kHugeFrom) {
      unmap_huge(p, bytes);
    } else {
      std::allocator<T>().deallocate(p, n);
    }
  }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace vantu
