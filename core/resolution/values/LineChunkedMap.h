#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kestrow::resolution {

// An ordered map from a line to a value whose copies share storage. The lines are cut into
// fixed runs of `chunkLines` lines; each run that holds an entry is a chunk shared between the
// copies, and a write copies only the chunk it lands in, once per copy. So a result handed on
// (published, kept as the next run's seed) costs a copy of the chunk list, and the next run pays
// for the runs of lines it writes, not for the note. Reads and iteration see plain ascending
// (line, value) pairs; there are no mutable iterators (a write goes through the map, which is
// what detaches a shared chunk).
//
// Thread: a copy may be handed to another thread; a chunk is written only while this map is its
// sole owner, so two maps sharing chunks never write the same one.
template <class Value>
class LineChunkedMap {
 public:
  using key_type = int64_t;
  using mapped_type = Value;
  using value_type = std::pair<int64_t, Value>;
  using size_type = std::size_t;

  // A run of lines holds at most this many entries: the most a first write to a shared run
  // copies.
  static constexpr int chunkBits = 7;
  static constexpr int64_t chunkLines = int64_t{1} << chunkBits;

 private:
  struct Chunk {
    std::vector<value_type> entries;  // ascending by line, never empty while listed
  };
  // Ascending by run; the run of a line is `line >> chunkBits` (floor for negative lines).
  using Chunks = std::vector<std::pair<int64_t, std::shared_ptr<Chunk>>>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = LineChunkedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    const_iterator() = default;

    reference operator*() const { return (*chunks_)[chunk_].second->entries[entry_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++entry_ == (*chunks_)[chunk_].second->entries.size()) {
        ++chunk_;
        entry_ = 0;
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--() {
      if (entry_ == 0) {
        --chunk_;
        entry_ = (*chunks_)[chunk_].second->entries.size();
      }
      --entry_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    bool operator==(const const_iterator& other) const {
      return chunk_ == other.chunk_ && entry_ == other.entry_;
    }

   private:
    friend class LineChunkedMap;
    const_iterator(const Chunks* chunks, std::size_t chunk, std::size_t entry)
        : chunks_(chunks), chunk_(chunk), entry_(entry) {}

    const Chunks* chunks_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t entry_ = 0;
  };
  using iterator = const_iterator;

  LineChunkedMap() = default;
  LineChunkedMap(std::initializer_list<std::pair<const int64_t, Value>> entries) {
    for (const auto& [line, value] : entries) insert_or_assign(line, value);
  }
  // Implicit both ways, so that code written against `std::map` reads and fills it unchanged;
  // either conversion copies every entry.
  LineChunkedMap(const std::map<int64_t, Value>& entries) {  // NOLINT(google-explicit-*)
    for (const auto& [line, value] : entries) emplace_hint(end(), line, value);
  }
  operator std::map<int64_t, Value>() const {  // NOLINT(google-explicit-*)
    std::map<int64_t, Value> entries;
    for (const auto& [line, value] : *this) entries.emplace_hint(entries.end(), line, value);
    return entries;
  }

  [[nodiscard]] size_type size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  [[nodiscard]] const_iterator begin() const { return {&chunks_, 0, 0}; }
  [[nodiscard]] const_iterator end() const { return {&chunks_, chunks_.size(), 0}; }
  [[nodiscard]] const_iterator cbegin() const { return begin(); }
  [[nodiscard]] const_iterator cend() const { return end(); }

  [[nodiscard]] const_iterator find(int64_t line) const {
    const std::size_t chunk = chunkAt(line);
    if (chunk == chunks_.size() || chunks_[chunk].first != runOf(line)) return end();
    const auto& entries = chunks_[chunk].second->entries;
    const auto found = entryAt(entries, line);
    if (found == entries.end() || found->first != line) return end();
    return {&chunks_, chunk, static_cast<std::size_t>(found - entries.begin())};
  }
  [[nodiscard]] bool contains(int64_t line) const { return find(line) != end(); }
  [[nodiscard]] size_type count(int64_t line) const { return contains(line) ? 1 : 0; }
  [[nodiscard]] const Value& at(int64_t line) const {
    const auto found = find(line);
    if (found == end()) throw std::out_of_range("LineChunkedMap::at");
    return found->second;
  }
  // The first entry at or after `line`.
  [[nodiscard]] const_iterator lower_bound(int64_t line) const {
    std::size_t chunk = chunkAt(line);
    if (chunk == chunks_.size()) return end();
    const auto& entries = chunks_[chunk].second->entries;
    const auto found = entryAt(entries, line);
    if (found == entries.end()) return {&chunks_, chunk + 1, 0};
    return {&chunks_, chunk, static_cast<std::size_t>(found - entries.begin())};
  }
  [[nodiscard]] const_iterator upper_bound(int64_t line) const {
    auto found = lower_bound(line);
    if (found != end() && found->first == line) ++found;
    return found;
  }

  // The value at `line`, value-initialised first when absent.
  Value& operator[](int64_t line) { return try_emplace(line).first; }

  // Sets `line` to `value`; answers whether the line was new.
  bool insert_or_assign(int64_t line, Value value) {
    auto [slot, inserted] = try_emplace(line);
    slot = std::move(value);
    return inserted;
  }
  // The value at `line`, made from `args` when absent (else left as it is), and whether it was
  // made. The reference stays valid until the next write to this map.
  template <class... Args>
  std::pair<Value&, bool> try_emplace(int64_t line, Args&&... args) {
    std::size_t chunk = chunkAt(line);
    const int64_t run = runOf(line);
    if (chunk == chunks_.size() || chunks_[chunk].first != run) {
      chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk),
                     {run, std::make_shared<Chunk>()});
    }
    std::vector<value_type>& entries = writable(chunk).entries;
    auto found = entryAt(entries, line);
    if (found != entries.end() && found->first == line) return {found->second, false};
    found = entries.emplace(found, std::piecewise_construct, std::forward_as_tuple(line),
                            std::forward_as_tuple(std::forward<Args>(args)...));
    ++size_;
    return {found->second, true};
  }
  bool emplace(int64_t line, Value value) { return try_emplace(line, std::move(value)).second; }
  bool insert(const value_type& entry) { return try_emplace(entry.first, entry.second).second; }
  // For code that fills a map in order; the hint is not needed.
  const_iterator emplace_hint(const_iterator /*hint*/, int64_t line, Value value) {
    try_emplace(line, std::move(value));
    return find(line);
  }

  // Removes `line`; answers how many entries went (0 or 1). A run that holds the line is copied
  // only when the line is there.
  size_type erase(int64_t line) {
    const std::size_t chunk = chunkAt(line);
    if (chunk == chunks_.size() || chunks_[chunk].first != runOf(line)) return 0;
    {
      const auto& entries = chunks_[chunk].second->entries;
      const auto found = entryAt(entries, line);
      if (found == entries.end() || found->first != line) return 0;
    }
    std::vector<value_type>& entries = writable(chunk).entries;
    entries.erase(entryAt(entries, line));
    if (entries.empty()) chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk));
    --size_;
    return 1;
  }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }

  // The lines from `removedFrom` up to `firstMoved` taken out and every line from `firstMoved`
  // on moved by `delta`, as lines deleted and inserted above them do. The runs wholly above
  // `removedFrom` stay as they are, shared with the copies; the runs from there on are made
  // again in one pass, a new run per `chunkLines` lines, without a lookup per line. The moved
  // lines must stay below the lines kept above them: `firstMoved + delta >= removedFrom`.
  void moveLines(int64_t removedFrom, int64_t firstMoved, int64_t delta) {
    assert(removedFrom <= firstMoved && firstMoved + delta >= removedFrom &&
           "the moved lines stay below the lines kept above them");
    if (removedFrom == firstMoved && delta == 0) return;
    const std::size_t firstTouched = chunkAt(removedFrom);
    std::vector<value_type> rest;
    for (std::size_t chunk = firstTouched; chunk < chunks_.size(); ++chunk) {
      for (const auto& [line, value] : chunks_[chunk].second->entries) {
        if (line < removedFrom) {
          rest.emplace_back(line, value);
        } else if (line >= firstMoved) {
          rest.emplace_back(line + delta, value);
        } else {
          --size_;
        }
      }
    }
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(firstTouched), chunks_.end());
    for (value_type& entry : rest) {
      const int64_t run = runOf(entry.first);
      if (chunks_.empty() || chunks_.back().first != run) {
        chunks_.emplace_back(run, std::make_shared<Chunk>());
      }
      chunks_.back().second->entries.push_back(std::move(entry));
    }
  }

  // Equal entries. Runs the two maps share are equal without being read.
  bool operator==(const LineChunkedMap& other) const {
    if (size_ != other.size_ || chunks_.size() != other.chunks_.size()) return false;
    for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
      const auto& [run, entries] = chunks_[chunk];
      const auto& [otherRun, otherEntries] = other.chunks_[chunk];
      if (run != otherRun) return false;
      if (entries != otherEntries && !(entries->entries == otherEntries->entries)) return false;
    }
    return true;
  }
  bool operator==(const std::map<int64_t, Value>& other) const {
    return size_ == other.size() &&
           std::equal(begin(), end(), other.begin(), [](const auto& mine, const auto& theirs) {
             return mine.first == theirs.first && mine.second == theirs.second;
           });
  }

 private:
  static int64_t runOf(int64_t line) { return line >> chunkBits; }

  // The index of the first chunk whose run is at or after `line`'s.
  std::size_t chunkAt(int64_t line) const {
    const int64_t run = runOf(line);
    const auto found =
        std::lower_bound(chunks_.begin(), chunks_.end(), run,
                         [](const auto& chunk, int64_t wanted) { return chunk.first < wanted; });
    return static_cast<std::size_t>(found - chunks_.begin());
  }
  template <class Entries>
  static auto entryAt(Entries& entries, int64_t line) {
    return std::lower_bound(entries.begin(), entries.end(), line,
                            [](const value_type& entry, int64_t wanted) {
                              return entry.first < wanted;
                            });
  }
  // The chunk at `index`, copied first unless this map is its only owner.
  Chunk& writable(std::size_t index) {
    std::shared_ptr<Chunk>& chunk = chunks_[index].second;
    if (chunk.use_count() != 1) chunk = std::make_shared<Chunk>(*chunk);
    return *chunk;
  }

  Chunks chunks_;
  size_type size_ = 0;
};

}  // namespace kestrow::resolution
