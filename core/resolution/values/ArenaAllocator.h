#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <type_traits>

namespace kestrow::resolution {

// Memory handed out by bumping a pointer through large blocks and given back only whole, when
// the last allocator sharing the arena goes. For a container filled once and dropped soon (the
// records one incremental run keeps): hundreds of nodes cost a few allocations instead of one
// each. Not thread-safe; an arena belongs to the thread that fills its containers.
using Arena = std::pmr::monotonic_buffer_resource;

// A standard allocator over a shared `Arena`: deallocation gives nothing back, the arena frees
// everything when its last allocator goes. Allocators compare equal when they share an arena and
// travel with their containers on every copy, move and swap, so a container never holds memory
// of an arena it does not share.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  // The first block holds 16 KiB; each further block is larger than the last, so the blocks of
  // one arena stay few.
  ArenaAllocator() : arena_(std::make_shared<Arena>(firstBlock)) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other)  // NOLINT(google-explicit-constructor)
      : arena_(other.arena_) {}

  [[nodiscard]] T* allocate(std::size_t count) {
    return static_cast<T*>(arena_->allocate(count * sizeof(T), alignof(T)));
  }
  void deallocate(T* /*pointer*/, std::size_t /*count*/) {}

  friend bool operator==(const ArenaAllocator&, const ArenaAllocator&) = default;

 private:
  template <class U>
  friend class ArenaAllocator;

  static constexpr std::size_t firstBlock = 16 * 1024;

  std::shared_ptr<Arena> arena_;
};

}  // namespace kestrow::resolution
