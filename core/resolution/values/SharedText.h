#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/base/Text.h"

namespace kestrow::resolution {

// An immutable text whose copies share one allocation: one pointer where a `kf::Text` takes
// four. An entry holds its item's text for the whole life of a resolver state, and a long note
// makes one entry per line: the lists of entries move and copy those texts on every line-count
// edit.
//
// Reads like a `const kf::Text` (and converts to one and to a view); written by replacing the
// whole text. The empty text holds no allocation. Copies may be read on several threads at once.
//
// The text is either one of its own, or one that another owner keeps (an item's raw text, inside
// the item's content): then the copies share that owner and the text is never copied, so that a
// long note's entries hold no second copy of its lines.
class SharedText {
 public:
  SharedText() noexcept = default;
  // Implicit: an entry's text is set from the item's or from a literal.
  SharedText(kf::Text text)  // NOLINT(google-explicit-constructor)
      : node_(text.empty() ? nullptr : new OwnNode(std::move(text))) {}
  SharedText(kf::TextView text) : SharedText(kf::Text(text)) {}     // NOLINT
  SharedText(const char16_t* text) : SharedText(kf::Text(text)) {}  // NOLINT
  // Shares the text `owned` points at, copying nothing, for as long as a copy lives; a null or
  // empty text holds nothing.
  explicit SharedText(std::shared_ptr<const kf::Text> owned)
      : node_(owned && !owned->empty() ? new OwnerNode(std::move(owned)) : nullptr) {}

  SharedText(const SharedText& other) noexcept : node_(other.node_) { retain(node_); }
  SharedText& operator=(const SharedText& other) noexcept {
    retain(other.node_);
    release(std::exchange(node_, other.node_));
    return *this;
  }
  SharedText(SharedText&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  // Swaps, as the entries' lists move over slots already moved from: `other` lets go of the
  // former text.
  SharedText& operator=(SharedText&& other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~SharedText() { release(node_); }

  [[nodiscard]] const kf::Text& text() const { return node_ ? *node_->text : none(); }
  operator const kf::Text&() const { return text(); }  // NOLINT(google-explicit-constructor)
  operator kf::TextView() const { return text(); }     // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool empty() const { return node_ == nullptr; }
  [[nodiscard]] std::size_t size() const { return text().size(); }
  [[nodiscard]] std::size_t length() const { return text().size(); }
  [[nodiscard]] const char16_t* data() const { return text().data(); }
  [[nodiscard]] kf::Text::const_iterator begin() const { return text().begin(); }
  [[nodiscard]] kf::Text::const_iterator end() const { return text().end(); }
  [[nodiscard]] const char16_t& operator[](std::size_t at) const { return text()[at]; }
  [[nodiscard]] const char16_t& front() const { return text().front(); }
  [[nodiscard]] const char16_t& back() const { return text().back(); }
  [[nodiscard]] kf::Text substr(std::size_t at, std::size_t count = kf::Text::npos) const {
    return text().substr(at, count);
  }
  [[nodiscard]] std::size_t find(kf::TextView part, std::size_t from = 0) const {
    return text().find(part, from);
  }
  [[nodiscard]] std::size_t find(char16_t unit, std::size_t from = 0) const {
    return text().find(unit, from);
  }
  [[nodiscard]] bool starts_with(
      kf::TextView prefix) const {  // NOLINT(readability-identifier-naming)
    return text().starts_with(prefix);
  }
  [[nodiscard]] bool ends_with(
      kf::TextView suffix) const {  // NOLINT(readability-identifier-naming)
    return text().ends_with(suffix);
  }

  // Whether both read the very same text (or both are empty): equal without comparing texts.
  [[nodiscard]] bool sharesWith(const SharedText& other) const {
    return node_ == other.node_ || (node_ && other.node_ && node_->text == other.node_->text);
  }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    if (!a.node_ || !b.node_) return a.node_ == b.node_;
    return a.sharesWith(b) || *a.node_->text == *b.node_->text;
  }
  friend bool operator==(const SharedText& a, const kf::Text& b) { return a.text() == b; }
  friend bool operator==(const SharedText& a, kf::TextView b) { return a.text() == b; }
  friend bool operator==(const SharedText& a, const char16_t* b) { return a.text() == b; }
  friend kf::Text operator+(const SharedText& a, kf::TextView b) {
    kf::Text joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a.text()).append(b);
  }
  friend kf::Text operator+(kf::TextView a, const SharedText& b) {
    kf::Text joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a).append(b.text());
  }

 private:
  static const kf::Text& none() {
    static const kf::Text empty;
    return empty;
  }

  // What the copies share: the number of copies and where the text is. Never changed once made.
  struct Node {
    std::atomic<uint32_t> holders{1};
    bool owned = false;  // an `OwnerNode`, else an `OwnNode`
    const kf::Text* text = nullptr;
  };
  struct OwnNode : Node {
    explicit OwnNode(kf::Text value) : value(std::move(value)) { this->text = &this->value; }
    kf::Text value;
  };
  struct OwnerNode : Node {
    explicit OwnerNode(std::shared_ptr<const kf::Text> value) : owner(std::move(value)) {
      this->owned = true;
      this->text = owner.get();
    }
    std::shared_ptr<const kf::Text> owner;
  };

  static void retain(Node* node) noexcept {
    if (node != nullptr) node->holders.fetch_add(1, std::memory_order_relaxed);
  }
  // The last copy's release deletes the node, after every other copy's reads of it.
  static void release(Node* node) noexcept {
    if (node == nullptr || node->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    if (node->owned) {
      delete static_cast<OwnerNode*>(node);
    } else {
      delete static_cast<OwnNode*>(node);
    }
  }

  // Empty exactly when the text is, so that equal texts compare without a read of either node
  // when one is empty.
  Node* node_ = nullptr;
};

}  // namespace kestrow::resolution
