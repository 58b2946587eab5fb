#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/Text.h"

namespace kestrow::sync {

// The writable next version of a stored list that results share with their readers. While a
// reader still holds the stored list it cannot be patched in place, and copying a long note's
// list on every keystroke (and freeing the copy it replaces one keystroke later) costs more than
// everything else the keystroke does. Instead the version before the stored one is kept back:
// once the readers have let go of it (they moved on to the stored one), it is brought level with
// the stored list by copying only the rows that differ between the two, and becomes the next
// version. One list of one note is kept back at a time. Main thread only.
//
// Whoever changes the stored list other than through `writable` (in place, or by storing a list
// made some other way) must call `forget`.
template <class T>
class RecycledList {
 public:
  using List = std::vector<T>;

  // The list to write the next version into, for a caller about to overwrite the rows `changing`
  // (and no other) of `current`, its stored list: `current` itself when `exclusive` (nobody but
  // the caller holds it), else the kept-back version brought level with `current`, else a copy
  // of `current`. The caller stores what it gets back.
  std::shared_ptr<List> writable(const kf::Text& path, const std::shared_ptr<List>& current,
                                 bool exclusive, const std::vector<std::size_t>& changing) {
    const bool follows = spare_ != nullptr && path_ == path && successor_.lock() == current;
    if (exclusive) {
      // The kept-back version now lags behind at these rows too.
      if (follows) {
        rows_.insert(rows_.end(), changing.begin(), changing.end());
      } else {
        forget();
      }
      return current;
    }
    std::shared_ptr<List> next;
    if (follows && spare_.use_count() == 1 && spare_->size() == current->size()) {
      next = std::move(spare_);
      for (const std::size_t row : rows_) (*next)[row] = (*current)[row];
    } else {
      next = std::make_shared<List>(*current);
    }
    path_ = path;
    spare_ = current;
    successor_ = next;
    rows_ = changing;
    return next;
  }

  void forget() {
    spare_.reset();
    successor_.reset();
    rows_.clear();
  }

  // Whether a version is kept back, for tests.
  [[nodiscard]] bool holdsSpare() const { return spare_ != nullptr; }

 private:
  kf::Text path_;
  // The stored list before `successor_`: equal to it except at `rows_`.
  std::shared_ptr<List> spare_;
  std::weak_ptr<List> successor_;
  std::vector<std::size_t> rows_;
};

}  // namespace kestrow::sync
