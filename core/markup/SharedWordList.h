#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::markup {

class OptionalSharedWordList;

// An immutable list of folded words whose copies share one allocation. A resolve hands the same
// words to the candidate pools, the task index, its result and the entries it keeps for the next
// run: with plain vectors each of those held its own copy of every word of the note.
//
// Reads like a const std::vector<kf::Text> and converts to one, so code that only reads words
// takes either. An empty list holds no allocation. Copies may be read and dropped on several
// threads at once.
//
// One pointer to a node that holds its count beside the words: a note keeps a list per line,
// and candidates, entries and memo slots hold one or two each. A `std::shared_ptr` takes two
// pointers in every holder, and its control block two words more in every list.
class SharedWordList {
 public:
  using Words = std::vector<kf::Text>;
  using value_type = kf::Text;
  using size_type = std::size_t;
  using const_iterator = Words::const_iterator;
  using iterator = const_iterator;
  using const_reference = const kf::Text&;

  SharedWordList() noexcept = default;
  // Implicit: a freshly cut list becomes shared where it is stored. The list never grows again,
  // so the spare capacity it was cut with is given back (a note keeps one list per item).
  SharedWordList(Words words)  // NOLINT(google-explicit-constructor)
      : node_(words.empty() ? nullptr : new Node{.words = trimmed(std::move(words))}) {}
  SharedWordList(std::initializer_list<kf::Text> words) : SharedWordList(Words(words)) {}

  SharedWordList(const SharedWordList& other) noexcept : node_(other.node_) { retain(node_); }
  SharedWordList(SharedWordList&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
  SharedWordList& operator=(const SharedWordList& other) noexcept {
    retain(other.node_);
    release(std::exchange(node_, other.node_));
    return *this;
  }
  SharedWordList& operator=(SharedWordList&& other) noexcept {
    if (this != &other) release(std::exchange(node_, std::exchange(other.node_, nullptr)));
    return *this;
  }
  ~SharedWordList() { release(node_); }

  [[nodiscard]] const Words& list() const { return isCounted(node_) ? node_->words : noWords_; }
  operator const Words&() const { return list(); }  // NOLINT(google-explicit-constructor)

  [[nodiscard]] const_iterator begin() const { return list().begin(); }
  [[nodiscard]] const_iterator end() const { return list().end(); }
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }
  [[nodiscard]] const kf::Text* data() const { return list().data(); }
  [[nodiscard]] size_type size() const { return list().size(); }
  [[nodiscard]] bool empty() const { return !isCounted(node_) || node_->words.empty(); }
  [[nodiscard]] const kf::Text& operator[](size_type i) const { return list()[i]; }
  [[nodiscard]] const kf::Text& front() const { return list().front(); }
  [[nodiscard]] const kf::Text& back() const { return list().back(); }

  // Whether both are the very same allocation (or both empty): equal without comparing words.
  [[nodiscard]] bool sharesWith(const SharedWordList& other) const { return node_ == other.node_; }

  // Equal by their words, however they are stored.
  friend bool operator==(const SharedWordList& a, const SharedWordList& b) {
    return a.sharesWith(b) || a.list() == b.list();
  }
  friend bool operator==(const SharedWordList& a, const Words& b) { return a.list() == b; }

 private:
  friend class OptionalSharedWordList;

  // Made with one holder; the holder that drops the count to zero frees it.
  struct Node {
    std::atomic<std::size_t> refs{1};
    Words words;
  };

  // Where an absent `OptionalSharedWordList` points: no node, so never read, counted nor freed,
  // and copying or dropping an absent list touches no count. A constant address, unlike a local
  // static, whose guard every copy would test.
  static Node* absentNode() noexcept { return reinterpret_cast<Node*>(&absentMarker_); }
  static bool isCounted(const Node* node) noexcept {
    return node != nullptr && node != absentNode();
  }
  static void retain(Node* node) noexcept {
    if (isCounted(node)) node->refs.fetch_add(1, std::memory_order_relaxed);
  }
  static void release(Node* node) noexcept {
    if (isCounted(node) && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete node;
  }

  static Words trimmed(Words words) {
    words.shrink_to_fit();
    return words;
  }

  alignas(Node) static inline constinit std::byte absentMarker_{};
  static inline const Words noWords_{};

  Node* node_ = nullptr;
};

// A `SharedWordList` or none, read like `std::optional<SharedWordList>` in the room of the list
// alone: absence is a list pointing at a marker node that is never counted, so an absent list is
// told apart from an empty one (which holds no allocation) without a flag. A long note keeps one
// per line in its resolution entries.
class OptionalSharedWordList {
 public:
  using value_type = SharedWordList;

  OptionalSharedWordList() noexcept { list_.node_ = SharedWordList::absentNode(); }
  OptionalSharedWordList(std::nullopt_t) noexcept : OptionalSharedWordList() {}  // NOLINT
  OptionalSharedWordList(SharedWordList list) noexcept  // NOLINT(google-explicit-constructor)
      : list_(std::move(list)) {}
  OptionalSharedWordList(SharedWordList::Words words)  // NOLINT(google-explicit-constructor)
      : list_(std::move(words)) {}
  template <class U>
  requires std::constructible_from<SharedWordList, U> OptionalSharedWordList(
      std::optional<U> list)  // NOLINT(google-explicit-constructor)
      : OptionalSharedWordList() {
    if (list) list_ = SharedWordList(std::move(*list));
  }

  [[nodiscard]] bool has_value() const noexcept {
    return list_.node_ != SharedWordList::absentNode();
  }
  explicit operator bool() const noexcept { return has_value(); }
  const SharedWordList& operator*() const { return list_; }
  const SharedWordList* operator->() const { return &list_; }
  [[nodiscard]] const SharedWordList& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return list_;
  }
  void reset() noexcept {
    SharedWordList::release(std::exchange(list_.node_, SharedWordList::absentNode()));
  }

  friend bool operator==(const OptionalSharedWordList& a, const OptionalSharedWordList& b) {
    if (!a || !b) return !a && !b;
    return a.list_ == b.list_;
  }
  friend bool operator==(const OptionalSharedWordList& a, std::nullopt_t) noexcept { return !a; }
  friend bool operator==(const OptionalSharedWordList& a, const SharedWordList& b) {
    return a && a.list_ == b;
  }
  friend bool operator==(const OptionalSharedWordList& a, const SharedWordList::Words& b) {
    return a && a.list_ == b;
  }
  friend bool operator==(const OptionalSharedWordList& a, const std::optional<SharedWordList>& b) {
    if (!a || !b) return !a && !b;
    return a.list_ == *b;
  }

 private:
  SharedWordList list_;
};

}  // namespace kestrow::markup
