#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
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
// A version may also splice the list (rows replaced by another number of rows, the rows after
// them moved): the kept-back version is then brought level by the same splice, with the new rows
// copied from the stored list and the moved rows moved by the caller's `Level`, which also copies
// the part of the rows that the caller names as changed in part only, before the rows that
// differ otherwise are copied whole.
//
// Whoever changes the stored list other than through `writable` (in place, or by storing a list
// made some other way) must call `forget`.
template <class T>
class RecycledList {
 public:
  using List = std::vector<T>;

  // Rows [first, last) of a version gave way to `inserted` rows, and every row after them moved
  // `delta` lines (which the list's rows may or may not record).
  struct Splice {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t inserted = 0;
    int64_t delta = 0;
  };

  // `writable` for a caller about to splice `current` by `splice` and then overwrite some of
  // its rows, which it names through `alsoChanged` on the list it gets back. `level(list,
  // current, splice, partRows)` must bring `list`, the version before `current`, level with it
  // by the splice that made `current`: give way to the new rows (copied from `current`), move
  // the moved rows and copy, at `partRows` (rows of `current`), the part its caller rewrote
  // there; the rows it named as rewritten whole are copied here afterwards.
  template <class Level>
  std::shared_ptr<List> writableForSplice(const kf::Text& path,
                                          const std::shared_ptr<List>& current, bool exclusive,
                                          const Splice& splice, Level&& level) {
    const bool follows = spare_ != nullptr && path_ == path && successor_.lock() == current;
    if (exclusive) {
      // Two splices do not add up to one: the kept-back version cannot follow.
      forget();
      return current;
    }
    std::shared_ptr<List> next;
    if (follows && spare_.use_count() == 1 && sizeAfterLag(spare_->size()) == current->size()) {
      next = std::move(spare_);
      assert((splice_ || partRows_.empty()) && "only a splice rewrites rows in part");
      if (splice_) level(*next, *current, *splice_, partRows_);
      for (const std::size_t row : rows_) (*next)[row] = (*current)[row];
      assert(*next == *current && "a recycled version is brought level with the stored one");
    } else {
      next = std::make_shared<List>(*current);
    }
    path_ = path;
    spare_ = current;
    successor_ = next;
    splice_ = splice;
    rows_.clear();
    partRows_.clear();
    return next;
  }

  // Whether `next` (a list `writableForSplice` handed out) has a version kept back that follows
  // it: only then are the rows its caller rewrites worth naming through `alsoChanged`.
  [[nodiscard]] bool keepsBackFor(const std::shared_ptr<List>& next) const {
    return spare_ != nullptr && successor_.lock() == next;
  }

  // Names rows of `next` (the list `writableForSplice` handed out) that its caller overwrote
  // beyond the splice, whole (`rows`) or only in the part its `Level` copies (`partRows`);
  // nothing when a list nobody else held was handed out.
  void alsoChanged(const std::shared_ptr<List>& next, const std::vector<std::size_t>& rows,
                   const std::vector<std::size_t>& partRows = {}) {
    if (!keepsBackFor(next)) return;
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    partRows_.insert(partRows_.end(), partRows.begin(), partRows.end());
  }

  // The list to write the next version into, for a caller about to overwrite the rows `changing`
  // (and no other) of `current`, its stored list: `current` itself when `exclusive` (nobody but
  // the caller holds it), else the kept-back version brought level with `current`, else a copy
  // of `current`. The caller stores what it gets back.
  std::shared_ptr<List> writable(const kf::Text& path, const std::shared_ptr<List>& current,
                                 bool exclusive, const std::vector<std::size_t>& changing) {
    const bool follows = spare_ != nullptr && path_ == path && successor_.lock() == current;
    if (exclusive) {
      // The kept-back version now lags behind at these rows too.
      if (follows && !splice_) {
        rows_.insert(rows_.end(), changing.begin(), changing.end());
      } else {
        forget();
      }
      return current;
    }
    std::shared_ptr<List> next;
    // A version spliced by the one before cannot be brought level without its splice.
    if (follows && !splice_ && spare_.use_count() == 1 && spare_->size() == current->size()) {
      next = std::move(spare_);
      for (const std::size_t row : rows_) (*next)[row] = (*current)[row];
    } else {
      next = std::make_shared<List>(*current);
    }
    path_ = path;
    spare_ = current;
    successor_ = next;
    splice_.reset();
    partRows_.clear();
    rows_ = changing;
    return next;
  }

  void forget() {
    spare_.reset();
    successor_.reset();
    splice_.reset();
    rows_.clear();
    partRows_.clear();
  }

  // Whether a version is kept back, for tests.
  [[nodiscard]] bool holdsSpare() const { return spare_ != nullptr; }

 private:
  // The size of the kept-back version once spliced level with its successor.
  [[nodiscard]] std::optional<std::size_t> sizeAfterLag(std::size_t size) const {
    if (!splice_) return size;
    if (splice_->last > size || splice_->first > splice_->last) return std::nullopt;
    return size - (splice_->last - splice_->first) + splice_->inserted;
  }

  kf::Text path_;
  // The stored list before `successor_`: equal to it, once spliced by `splice_` when set, except
  // at `rows_` and, in the part the splice's caller rewrites, at `partRows_` (rows of
  // `successor_`).
  std::shared_ptr<List> spare_;
  std::weak_ptr<List> successor_;
  std::optional<Splice> splice_;
  std::vector<std::size_t> rows_;
  std::vector<std::size_t> partRows_;
};

}  // namespace kestrow::sync
