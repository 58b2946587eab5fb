#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace kestrow::resolution {

// Memory handed out by bumping a pointer through large blocks and given back only whole, when
// the last allocator sharing the arena goes. For a container filled once and dropped soon (the
// records one incremental run keeps): hundreds of nodes cost a few allocations instead of one
// each. Not thread-safe; an arena belongs to the thread that fills its containers.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  [[nodiscard]] void* allocate(std::size_t bytes, std::size_t alignment) {
    std::size_t space = static_cast<std::size_t>(end_ - next_);
    void* at = next_;
    if (next_ == nullptr || std::align(alignment, bytes, at, space) == nullptr) {
      // A block at least twice the last one: the blocks of one arena stay few.
      const std::size_t size = std::max({bytes + alignment, 2 * lastBlock_, firstBlock});
      blocks_.push_back(std::make_unique<std::byte[]>(size));
      lastBlock_ = size;
      next_ = blocks_.back().get();
      end_ = next_ + size;
      space = size;
      at = next_;
      std::align(alignment, bytes, at, space);
    }
    next_ = static_cast<std::byte*>(at) + bytes;
    return at;
  }

 private:
  static constexpr std::size_t firstBlock = 16 * 1024;

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t lastBlock_ = 0;
};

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

  ArenaAllocator() : arena_(std::make_shared<Arena>()) {}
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

  std::shared_ptr<Arena> arena_;
};

}  // namespace kestrow::resolution
