#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace kestrow::document {

// A line offset shared by the items of one run of a tree's top-level nodes: each item holds its
// lines relative to it, so that moving the run by an edit above it is one write to the offset
// instead of one to every item. Only the tree that made an anchor moves it (see `LineChunks`);
// an item that leaves the tree stops reading through it first. The count is atomic because an
// item may be released on a worker that was handed a result holding it.
class LineAnchor {
 public:
  LineAnchor(const LineAnchor&) = delete;
  LineAnchor& operator=(const LineAnchor&) = delete;

  [[nodiscard]] int64_t offset() const { return offset_; }
  void move(int64_t delta) { offset_ += delta; }
  // Whether some block of the run must still be moved one by one when the anchor moves: its
  // group id does not follow its opening line, the block fields of its items are not shared
  // through the anchor, or something observes a group id. Set for good once it holds.
  [[nodiscard]] bool movesOneByOne() const { return movesOneByOne_; }
  void markMovesOneByOne() { movesOneByOne_ = true; }

 private:
  friend class LineAnchorRef;
  explicit LineAnchor(int64_t offset) : offset_(offset) {}

  std::atomic<int64_t> holders_{1};
  int64_t offset_ = 0;
  bool movesOneByOne_ = false;
};

// An owning handle to a `LineAnchor`, one pointer wide (an item holds one); null reads as the
// offset 0.
class LineAnchorRef {
 public:
  LineAnchorRef() = default;
  // A new anchor at `offset`.
  static LineAnchorRef make(int64_t offset) { return LineAnchorRef(new LineAnchor(offset)); }

  LineAnchorRef(const LineAnchorRef& other) : anchor_(other.anchor_) { hold(); }
  LineAnchorRef(LineAnchorRef&& other) noexcept : anchor_(std::exchange(other.anchor_, nullptr)) {}
  LineAnchorRef& operator=(const LineAnchorRef& other) {
    LineAnchorRef(other).swap(*this);
    return *this;
  }
  LineAnchorRef& operator=(LineAnchorRef&& other) noexcept {
    LineAnchorRef(std::move(other)).swap(*this);
    return *this;
  }
  ~LineAnchorRef() { release(); }

  [[nodiscard]] explicit operator bool() const { return anchor_ != nullptr; }
  [[nodiscard]] int64_t offset() const { return anchor_ != nullptr ? anchor_->offset() : 0; }
  [[nodiscard]] LineAnchor* get() const { return anchor_; }
  LineAnchor* operator->() const { return anchor_; }
  bool operator==(const LineAnchorRef& other) const { return anchor_ == other.anchor_; }

 private:
  explicit LineAnchorRef(LineAnchor* anchor) : anchor_(anchor) {}
  void swap(LineAnchorRef& other) noexcept { std::swap(anchor_, other.anchor_); }
  void hold() const {
    if (anchor_ != nullptr) anchor_->holders_.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (anchor_ != nullptr && anchor_->holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete anchor_;
    }
  }

  LineAnchor* anchor_ = nullptr;
};

}  // namespace kestrow::document
