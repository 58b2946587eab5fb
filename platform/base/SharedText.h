#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/base/Text.h"

namespace kf {

// An immutable text whose copies share one allocation: one pointer where a `kf::Text` takes
// four. A long note keeps one processed row and one resolution entry per line, and the lists of
// them move and copy those texts on every line-count edit.
//
// Reads like a `const kf::Text` (and converts to one and to a view); written by replacing the
// whole text; compared by value. The empty text holds no allocation (but one that keeps an owner,
// see `shared`). Copies may be read and
// dropped on several threads at once.
//
// The text is either one of its own, or one that another owner keeps (an item's raw text, inside
// the item's content, see `shared`): then the copies share that owner and the text is never
// copied. An item keeps one such text of its content, and the rows and entries made from the
// item copy it, so that a long note's lines are held once and sharing them allocates nothing.
class SharedText {
 public:
  SharedText() noexcept = default;
  // Implicit: a row's or entry's text is set from the item's, from a literal or a view.
  SharedText(Text text)  // NOLINT(google-explicit-constructor)
      : node_(text.empty() ? nullptr : new OwnNode(std::move(text))) {}
  template <class T>
  requires(std::is_constructible_v<Text, T &&> &&
           !std::is_same_v<std::remove_cvref_t<T>, Text> &&
           !std::is_same_v<std::remove_cvref_t<T>, SharedText>)
  SharedText(T&& text)  // NOLINT(google-explicit-constructor)
      : SharedText(Text(std::forward<T>(text))) {}
  // Shares the text `owned` points at, copying nothing, for as long as a copy lives; a null or
  // empty text holds nothing.
  explicit SharedText(std::shared_ptr<const Text> owned)
      : SharedText(shared(owned, owned ? *owned : none())) {}

  // `text` itself, kept alive by `owner` (the content that holds it), without a copy. Makes one
  // small node, even for an empty text, so that the owner can be read back (`owner`); its copies
  // share it. A null owner gives the empty text.
  static SharedText shared(std::shared_ptr<const void> owner, const Text& text) {
    SharedText shared;
    if (owner) shared.node_ = new OwnerNode(std::move(owner), text);
    return shared;
  }

  SharedText(const SharedText& other) noexcept : node_(other.node_) { retain(node_); }
  SharedText& operator=(const SharedText& other) noexcept {
    retain(other.node_);
    release(std::exchange(node_, other.node_));
    return *this;
  }
  SharedText(SharedText&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  // Swaps, as the lists move over slots already moved from: `other` lets go of the former text.
  SharedText& operator=(SharedText&& other) noexcept {
    std::swap(node_, other.node_);
    return *this;
  }
  ~SharedText() { release(node_); }

  [[nodiscard]] const Text& text() const { return node_ ? *node_->text : none(); }
  operator const Text&() const { return text(); }  // NOLINT(google-explicit-constructor)
  operator TextView() const { return text(); }     // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool empty() const { return node_ == nullptr || node_->text->empty(); }
  [[nodiscard]] std::size_t size() const { return text().size(); }
  [[nodiscard]] std::size_t length() const { return text().size(); }
  [[nodiscard]] const char16_t* data() const { return text().data(); }
  [[nodiscard]] const char16_t* c_str() const { return text().c_str(); }
  [[nodiscard]] Text::const_iterator begin() const { return text().begin(); }
  [[nodiscard]] Text::const_iterator end() const { return text().end(); }
  [[nodiscard]] const char16_t& operator[](std::size_t at) const { return text()[at]; }
  [[nodiscard]] const char16_t& front() const { return text().front(); }
  [[nodiscard]] const char16_t& back() const { return text().back(); }
  [[nodiscard]] Text substr(std::size_t at = 0, std::size_t count = Text::npos) const {
    return text().substr(at, count);
  }
  template <class... Args>
  [[nodiscard]] std::size_t find(Args&&... args) const {
    return text().find(std::forward<Args>(args)...);
  }
  template <class Arg>
  [[nodiscard]] bool starts_with(Arg&& prefix) const {  // NOLINT(readability-identifier-naming)
    return text().starts_with(std::forward<Arg>(prefix));
  }
  template <class Arg>
  [[nodiscard]] bool ends_with(Arg&& suffix) const {  // NOLINT(readability-identifier-naming)
    return text().ends_with(std::forward<Arg>(suffix));
  }

  // Whether both read the very same text (or both are empty): equal without comparing texts.
  [[nodiscard]] bool sharesWith(const SharedText& other) const {
    if (empty() || other.empty()) return empty() && other.empty();
    return node_ == other.node_ || node_->text == other.node_->text;
  }
  // What keeps a text made by `shared` alive; null for any other text.
  [[nodiscard]] const std::shared_ptr<const void>& owner() const {
    static const std::shared_ptr<const void> none;
    return node_ != nullptr && node_->owned ? static_cast<const OwnerNode*>(node_)->owner : none;
  }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return a.sharesWith(b) || *a.node_->text == *b.node_->text;
  }
  friend bool operator==(const SharedText& a, const Text& b) { return a.text() == b; }
  friend bool operator==(const SharedText& a, TextView b) { return TextView(a.text()) == b; }
  friend bool operator==(const SharedText& a, const char16_t* b) {
    return TextView(a.text()) == TextView(b);
  }
  friend std::strong_ordering operator<=>(const SharedText& a, const SharedText& b) {
    return TextView(a.text()) <=> TextView(b.text());
  }
  friend Text operator+(const SharedText& a, TextView b) {
    Text joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a.text()).append(b);
  }
  friend Text operator+(TextView a, const SharedText& b) {
    Text joined;
    joined.reserve(a.size() + b.size());
    return joined.append(a).append(b.text());
  }

 private:
  static const Text& none() {
    static const Text empty;
    return empty;
  }

  // What the copies share: the number of copies and where the text is. Never changed once made.
  struct Node {
    std::atomic<uint32_t> holders{1};
    bool owned = false;  // an `OwnerNode`, else an `OwnNode`
    const Text* text = nullptr;
  };
  struct OwnNode : Node {
    explicit OwnNode(Text value) : value(std::move(value)) { this->text = &this->value; }
    Text value;
  };
  struct OwnerNode : Node {
    OwnerNode(std::shared_ptr<const void> value, const Text& text) : owner(std::move(value)) {
      this->owned = true;
      this->text = &text;
    }
    std::shared_ptr<const void> owner;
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

  // Null for the empty text but one made by `shared`, which keeps its owner.
  Node* node_ = nullptr;
};

static_assert(sizeof(SharedText) == sizeof(void*), "a shared text is one pointer");

}  // namespace kf
