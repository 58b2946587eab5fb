#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kestrow::resolution {

// A map from an identity to the line it stands on, read and written like a
// `std::unordered_map<ID, int64_t>`, whose lines lie side by side in one list: moving every line
// below an edit (`moveLines`) walks that list instead of every node of a hash table, each its
// own allocation. The table only finds an identity's row. Taking a row out moves the last row
// into its place, so the order of iteration is unspecified, as in `std::unordered_map`.
// There are no mutable iterators: a line is written through `operator[]` or `moveLines`.
template <class ID, class Hash = std::hash<ID>>
class IdLineMap {
 public:
  using key_type = ID;
  using mapped_type = int64_t;
  using value_type = std::pair<ID, int64_t>;
  using size_type = std::size_t;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = const_iterator;

  [[nodiscard]] size_type size() const { return rows_.size(); }
  [[nodiscard]] bool empty() const { return rows_.empty(); }
  [[nodiscard]] const_iterator begin() const { return rows_.begin(); }
  [[nodiscard]] const_iterator end() const { return rows_.end(); }

  [[nodiscard]] const_iterator find(const ID& id) const {
    const auto found = rowOf_.find(id);
    return found == rowOf_.end() ? end() : begin() + static_cast<std::ptrdiff_t>(found->second);
  }
  [[nodiscard]] bool contains(const ID& id) const { return rowOf_.contains(id); }
  [[nodiscard]] size_type count(const ID& id) const { return contains(id) ? 1 : 0; }
  [[nodiscard]] int64_t at(const ID& id) const {
    const auto found = find(id);
    if (found == end()) throw std::out_of_range("IdLineMap::at");
    return found->second;
  }

  // The line of `id`, zero first when absent. The reference stays valid until the next write.
  int64_t& operator[](const ID& id) {
    const auto [row, made] = rowOf_.try_emplace(id, rows_.size());
    if (made) rows_.push_back({id, 0});
    return rows_[row->second].second;
  }

  // Takes out the row at `row`; answers the row that now stands there (the former last one),
  // or the end.
  const_iterator erase(const_iterator row) {
    const auto at = static_cast<std::size_t>(row - rows_.cbegin());
    rowOf_.erase(rows_[at].first);
    if (at + 1 != rows_.size()) {
      rows_[at] = std::move(rows_.back());
      rowOf_[rows_[at].first] = at;
    }
    rows_.pop_back();
    return begin() + static_cast<std::ptrdiff_t>(at);
  }
  size_type erase(const ID& id) {
    const auto found = find(id);
    if (found == end()) return 0;
    erase(found);
    return 1;
  }
  void clear() {
    rows_.clear();
    rowOf_.clear();
  }
  // Room for `count` rows without growing the list or rehashing the table.
  void reserve(size_type count) {
    rows_.reserve(count);
    rowOf_.reserve(count);
  }

  // Every line from `firstMoved` on moved by `delta`.
  void moveLines(int64_t firstMoved, int64_t delta) {
    if (delta == 0) return;
    // Without a branch: the rows lie in no line order, so a branch on each would be
    // mispredicted about as often as not, and the compiler can vectorise the plain add.
    for (value_type& row : rows_) {
      row.second += delta & -static_cast<int64_t>(row.second >= firstMoved);
    }
  }

  // The same identities on the same lines, whatever the order of the rows.
  bool operator==(const IdLineMap& other) const { return sameRowsAs(other); }
  bool operator==(const std::unordered_map<ID, int64_t, Hash>& other) const {
    return sameRowsAs(other);
  }

 private:
  template <class Map>
  bool sameRowsAs(const Map& other) const {
    if (size() != other.size()) return false;
    for (const auto& [id, line] : rows_) {
      const auto found = other.find(id);
      if (found == other.end() || found->second != line) return false;
    }
    return true;
  }

  std::vector<value_type> rows_;
  // The position of each identity's row in `rows_`.
  std::unordered_map<ID, std::size_t, Hash> rowOf_;
};

}  // namespace kestrow::resolution
