#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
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
// Read by index or iterator as views of its words (`kf::TextView`), and copied out as a vector
// by `words`. An empty list holds no allocation. Copies may be read and dropped on several
// threads at once.
//
// One pointer to a node that holds its count, where each word ends and the words' units one
// after another: a note keeps a list per line, and candidates, entries and memo slots hold one
// or two each. A word takes 4 bytes besides its units, where a vector of texts would take 32 a
// word and a heap block more for each word longer than a text holds in place.
class SharedWordList {
 public:
  using Words = std::vector<kf::Text>;
  using value_type = kf::TextView;
  using size_type = std::size_t;

  // Reads the words in order, each as a view into the list (good while a copy of it lives).
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = kf::TextView;
    using difference_type = std::ptrdiff_t;
    using reference = kf::TextView;
    using pointer = void;

    const_iterator() = default;
    kf::TextView operator*() const { return list_->at(index_); }
    kf::TextView operator[](difference_type offset) const {
      return list_->at(static_cast<size_type>(static_cast<difference_type>(index_) + offset));
    }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    const_iterator& operator--() {
      --index_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --index_;
      return before;
    }
    const_iterator& operator+=(difference_type offset) {
      index_ = static_cast<size_type>(static_cast<difference_type>(index_) + offset);
      return *this;
    }
    const_iterator& operator-=(difference_type offset) { return *this += -offset; }
    friend const_iterator operator+(const_iterator at, difference_type offset) {
      return at += offset;
    }
    friend const_iterator operator+(difference_type offset, const_iterator at) {
      return at += offset;
    }
    friend const_iterator operator-(const_iterator at, difference_type offset) {
      return at -= offset;
    }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }

   private:
    friend class SharedWordList;
    const_iterator(const SharedWordList* list, size_type index) : list_(list), index_(index) {}
    const SharedWordList* list_ = nullptr;
    size_type index_ = 0;
  };
  using iterator = const_iterator;

  SharedWordList() noexcept = default;
  // Implicit: a freshly cut list becomes shared where it is stored.
  SharedWordList(const Words& words)  // NOLINT(google-explicit-constructor)
      : node_(words.empty() ? nullptr : Node::make(words)) {}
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

  // The words copied out, for a reader that keeps or edits them as texts.
  [[nodiscard]] Words words() const { return Words(begin(), end()); }

  [[nodiscard]] const_iterator begin() const { return {this, 0}; }
  [[nodiscard]] const_iterator end() const { return {this, size()}; }
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }
  [[nodiscard]] size_type size() const { return isCounted(node_) ? node_->count : 0; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] kf::TextView operator[](size_type i) const { return at(i); }
  [[nodiscard]] kf::TextView front() const { return at(0); }
  [[nodiscard]] kf::TextView back() const { return at(size() - 1); }

  // Whether both are the very same allocation (or both empty): equal without comparing words.
  [[nodiscard]] bool sharesWith(const SharedWordList& other) const { return node_ == other.node_; }

  // Equal by their words, however they are stored.
  friend bool operator==(const SharedWordList& a, const SharedWordList& b) {
    return a.sharesWith(b) || std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const SharedWordList& a, const Words& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  friend class OptionalSharedWordList;

  // Made with one holder; the holder that drops the count to zero frees it. The node is
  // followed in its block by `count` word ends (in units from the first word's start) and then
  // the words' units.
  struct Node {
    std::atomic<uint32_t> refs{1};
    uint32_t count = 0;

    static Node* make(const Words& words);
    static void destroy(Node* node) noexcept;
    [[nodiscard]] const uint32_t* ends() const {
      return reinterpret_cast<const uint32_t*>(this + 1);
    }
    [[nodiscard]] const char16_t* units() const {
      return reinterpret_cast<const char16_t*>(ends() + count);
    }
  };
  static_assert(sizeof(Node) == 8 && alignof(Node) >= alignof(uint32_t),
                "the word ends follow the node with no padding");

  [[nodiscard]] kf::TextView at(size_type i) const {
    const uint32_t* ends = node_->ends();
    const uint32_t start = i == 0 ? 0 : ends[i - 1];
    return {node_->units() + start, ends[i] - start};
  }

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
    if (isCounted(node) && node->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Node::destroy(node);
    }
  }

  alignas(Node) static inline constinit std::byte absentMarker_{};

  Node* node_ = nullptr;
};

static_assert(sizeof(SharedWordList) == sizeof(void*), "a list is one pointer in every holder");

inline SharedWordList::Node* SharedWordList::Node::make(const Words& words) {
  std::size_t units = 0;
  for (const kf::Text& word : words) units += word.size();
  assert(words.size() <= UINT32_MAX && units <= UINT32_MAX && "a line's words");
  const std::size_t bytes =
      sizeof(Node) + words.size() * sizeof(uint32_t) + units * sizeof(char16_t);
  void* block = ::operator new(bytes);
  Node* node = new (block) Node{.count = static_cast<uint32_t>(words.size())};
  auto* ends = reinterpret_cast<uint32_t*>(node + 1);
  auto* at = reinterpret_cast<char16_t*>(ends + words.size());
  uint32_t end = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    at = std::copy(words[i].begin(), words[i].end(), at);
    end += static_cast<uint32_t>(words[i].size());
    ends[i] = end;
  }
  return node;
}

inline void SharedWordList::Node::destroy(Node* node) noexcept {
  node->~Node();
  ::operator delete(static_cast<void*>(node));
}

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
  OptionalSharedWordList(const SharedWordList::Words& words)  // NOLINT(google-explicit-constructor)
      : list_(words) {}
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
