#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Text.h"
#include "platform/base/VectorRoom.h"

namespace kestrow::sync {

using kf::makeRoomFor;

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

    bool operator==(const Splice&) const = default;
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
      assert((splice_ || (partRows_.empty() && partRanges_.empty())) &&
             "only a splice rewrites rows in part");
      for (const auto& [begin, end] : partRanges_) {
        for (std::size_t row = begin; row < end; ++row) partRows_.push_back(row);
      }
      if (splice_) level(*next, *current, *splice_, partRows_);
      for (const std::size_t row : rows_) (*next)[row] = (*current)[row];
      assert(*next == *current && "a recycled version is brought level with the stored one");
    } else {
      next = std::make_shared<List>(*current);
    }
    handOut(path, current, next, splice);
    return next;
  }

  // Ascending ranges [begin, end) of the rows of a list.
  using RowRanges = std::vector<std::pair<std::size_t, std::size_t>>;

  // `writableForSplice` that makes the splice too, so that each row is moved once: the list
  // handed back is `current` with its rows [first, last) replaced by `inserted` and every row
  // after them moved, `shift(row, delta)` recording the move in a row. A kept-back version one
  // splice behind is brought level by both splices at once (a row below both edits moves once,
  // by both deltas; a row the two put back where it was is not touched), and then the rows its
  // caller rewrote are copied from `current`: whole, or through `copyPart(row, now, partLater)`
  // for those rewritten in part. `partLater` tells that the row lies in `rewrittenLater` (rows of
  // the list handed back), whose part the caller rewrites again after this call: `copyPart` may
  // leave that part as it is. The caller names the rows it rewrites through `alsoChanged`.
  template <class Shift, class CopyPart>
  std::shared_ptr<List> splicedWritable(const kf::Text& path, const std::shared_ptr<List>& current,
                                        bool exclusive, const Splice& splice, List&& inserted,
                                        Shift&& shift, CopyPart&& copyPart,
                                        const RowRanges& rewrittenLater) {
    const auto unseen = [](std::size_t, std::size_t) {};
    return splicedWritable(path, current, exclusive, splice, std::move(inserted), shift, copyPart,
                           rewrittenLater, unseen);
  }

  // The rows `inPlace` of `splicedWritable` is told of at a time: few enough to be at hand still.
  static constexpr std::size_t inPlaceRun = 256;

  // The same, telling `inPlace(begin, end)` of the moved rows [begin, end) of the list handed
  // back once they are where they end up, moved and shifted, and no later step of the splice
  // writes them: a run of at most `inPlaceRun` rows at a time, while they are at hand. Only a
  // list spliced where it lies is told of, and not always all of its moved rows: a caller
  // finishes the rows it was not told of after the call. `inPlace` touches no other row: the
  // slots the new rows go to hold none yet.
  template <class Shift, class CopyPart, class InPlace>
  std::shared_ptr<List> splicedWritable(const kf::Text& path, const std::shared_ptr<List>& current,
                                        bool exclusive, const Splice& splice, List&& inserted,
                                        Shift&& shift, CopyPart&& copyPart,
                                        const RowRanges& rewrittenLater, InPlace&& inPlace) {
    assert(splice.first <= splice.last && splice.last <= current->size() &&
           splice.inserted == inserted.size() && "a splice of the stored rows");
    const bool follows = spare_ != nullptr && path_ == path && successor_.lock() == current;
    source_ = Source{};
    if (exclusive) {
      forget();
      moveRows(*current, Splice{}, splice, shift, inPlace);
      fillInserted(*current, splice, std::move(inserted));
      return current;
    }
    std::shared_ptr<List> next;
    if (follows && spare_.use_count() == 1 && sizeAfterLag(spare_->size()) == current->size()) {
#ifndef NDEBUG
      const List insertedCopy = inserted;
#endif
      next = std::move(spare_);
      source_.recycled = true;
      source_.lag = splice_.value_or(Splice{});
      levelAndSplice(*next, *current, splice, std::move(inserted), shift, copyPart, rewrittenLater,
                     source_.copiedWhole);
#ifndef NDEBUG
      // Equal to a copy spliced the plain way, but for the part the caller rewrites later.
      const std::shared_ptr<List> plain = splicedCopy(*current, splice, List(insertedCopy), shift);
      List check = *next;
      for (const auto& [begin, end] : rewrittenLater) {
        for (std::size_t row = begin; row < end && row < check.size(); ++row)
          copyPart(check[row], (*plain)[row], false);
      }
      assert(check == *plain && "a version brought level by both splices is the spliced copy");
#endif
    } else {
      next = splicedCopy(*current, splice, std::move(inserted), shift);
    }
    handOut(path, current, next, splice);
    return next;
  }

  // Whether `next` (a list `writableForSplice` handed out) has a version kept back that follows
  // it: only then are the rows its caller rewrites worth naming through `alsoChanged`.
  [[nodiscard]] bool keepsBackFor(const std::shared_ptr<List>& next) const {
    return spare_ != nullptr && successor_.lock() == next;
  }

  // Where the list the last `splicedWritable` handed out came from: the kept-back version
  // (`recycled`), brought level by the splice `lag` that made the stored list from it and then
  // spliced, with the rows `copiedWhole` (rows of the list handed out, in no order) copied from
  // the stored list whole; else the stored list itself or a copy of it, spliced. Every other row
  // but the inserted ones is its source's row, moved, but for the part `copyPart` copied into
  // rows outside `rewrittenLater`.
  struct Source {
    bool recycled = false;
    Splice lag;
    std::vector<std::size_t> copiedWhole;
  };
  [[nodiscard]] const Source& lastSource() const { return source_; }

  // Names rows of `next` (the list `writableForSplice` or `splicedWritable` handed out) that its
  // caller overwrote beyond the splice, whole (`rows`) or only in the part its `Level` or
  // `CopyPart` copies (`partRows`); nothing when a list nobody else held was handed out.
  // `partRanges` (ranges of `next`) are rows rewritten in part too, but only in the part that a
  // `splicedWritable` caller rewrites again in its `rewrittenLater`: a row of them that lands
  // there is not copied at all.
  void alsoChanged(const std::shared_ptr<List>& next, const std::vector<std::size_t>& rows,
                   const std::vector<std::size_t>& partRows = {},
                   const RowRanges& partRanges = {}) {
    if (!keepsBackFor(next)) return;
    rows_.insert(rows_.end(), rows.begin(), rows.end());
    partRows_.insert(partRows_.end(), partRows.begin(), partRows.end());
    partRanges_.insert(partRanges_.end(), partRanges.begin(), partRanges.end());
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
    handOut(path, current, next, std::nullopt);
    rows_ = changing;
    return next;
  }

  void forget() {
    source_ = Source{};
    spare_.reset();
    successor_.reset();
    splice_.reset();
    rows_.clear();
    partRows_.clear();
    partRanges_.clear();
  }

  // Whether a version is kept back, for tests.
  [[nodiscard]] bool holdsSpare() const { return spare_ != nullptr; }

 private:
  // Notes `next`, made from `current` by `splice` (none when only rows were written), as the list
  // last handed out for `path`, with `current` kept back to be recycled; no row is yet named as
  // rewritten.
  void handOut(const kf::Text& path, const std::shared_ptr<List>& current,
               const std::shared_ptr<List>& next, const std::optional<Splice>& splice) {
    path_ = path;
    spare_ = current;
    successor_ = next;
    splice_ = splice;
    rows_.clear();
    partRows_.clear();
    partRanges_.clear();
  }

  // Where row `row` of a list lands once `splice` is made on it; none for a row it replaced.
  static std::optional<std::size_t> landing(const Splice& splice, std::size_t row) {
    if (row < splice.first) return row;
    if (row < splice.last) return std::nullopt;
    return row - splice.last + splice.first + splice.inserted;
  }

  // A run of rows that keep their order: `count` rows from `from` go to `to`.
  struct Run {
    std::size_t from = 0;
    std::size_t to = 0;
    std::size_t count = 0;
    int64_t delta = 0;
  };

  // Moves the rows of `list` where splice `first` and then splice `then` put them, each once,
  // shifting each by the deltas of the splices it lies below. The rows either splice inserts
  // are left for the caller to write (they hold default rows). `moved(begin, end)` is told of
  // each run of rows moved or shifted once they are in place (never of rows that stay as they
  // are).
  template <class Shift>
  static void moveRows(List& list, const Splice& first, const Splice& then, Shift& shift) {
    const auto unseen = [](std::size_t, std::size_t) {};
    moveRows(list, first, then, shift, unseen);
  }
  template <class Shift, class Moved>
  static void moveRows(List& list, const Splice& first, const Splice& then, Shift& shift,
                       Moved& moved) {
    std::vector<Run> runs;
    runs.reserve(4);
    // Rows [begin, begin + count) after `first`, which were rows from `from` before it.
    const auto through = [&](std::size_t begin, std::size_t count, std::size_t from,
                             int64_t delta) {
      const std::size_t end = begin + count;
      const std::size_t keptEnd = std::min(end, then.first);
      if (begin < keptEnd) runs.push_back({from, begin, keptEnd - begin, delta});
      const std::size_t movedBegin = std::max(begin, then.last);
      if (movedBegin < end) {
        runs.push_back({from + (movedBegin - begin),
                        movedBegin - then.last + then.first + then.inserted, end - movedBegin,
                        delta + then.delta});
      }
    };
    const std::size_t size = list.size();
    through(0, first.first, 0, 0);
    through(first.first + first.inserted, size - first.last, first.last, first.delta);
    const std::size_t middle = size - (first.last - first.first) + first.inserted;
    const std::size_t target = middle - (then.last - then.first) + then.inserted;
    if (target > size) {
      makeRoomFor(list, target);
      list.resize(target);
    }
    T* const rows = list.data();
    const std::size_t slots = std::max(size, target);
    // A moved row is relocated: built in its new slot from the old one, which is then destroyed
    // (for a row owning memory, a few word copies, where a move assignment also reads the row
    // it replaces and writes the one it leaves). Its new slot must then hold no row: the rows no
    // run keeps (those the splices replace, and the slots the list grew by) are destroyed first,
    // and each other slot a row moves into was left by a row moved before. Once every row is
    // where it goes, the slots no row moved into are given default rows again, for the caller
    // to write: the list holds a row in every slot whenever anyone else sees it.
    static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_destructible_v<T>,
                  "rows relocated one by one leave no slot empty halfway");
    const bool relocates =
        std::any_of(runs.begin(), runs.end(), [](const Run& run) { return run.to != run.from; });
    if (relocates) {
      forEachSlotOutside(runs, slots, &Run::from,
                         [&](std::size_t at) { std::destroy_at(rows + at); });
    }
    // Runs are ordered on both sides: those moving down, first to last, and those moving up,
    // last to first, never move into a slot whose row is still to be moved.
    for (const Run& run : runs) {
      if (run.to < run.from) moveRun(rows, run, shift, moved);
    }
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
      if (run->to >= run->from) moveRun(rows, *run, shift, moved);
    }
    if (relocates) {
      forEachSlotOutside(runs, slots, &Run::to,
                         [&](std::size_t at) { std::construct_at(rows + at); });
    }
    if (target < size) list.resize(target);
  }

  // Calls `visit(at)` for each slot of [0, slots) outside the runs' rows as `start` places them
  // (their sources or their destinations, ascending in both).
  template <class Visit>
  static void forEachSlotOutside(const std::vector<Run>& runs, std::size_t slots,
                                 std::size_t Run::*start, Visit&& visit) {
    std::size_t at = 0;
    for (const Run& run : runs) {
      for (; at < run.*start; ++at) visit(at);
      at = run.*start + run.count;
    }
    for (; at < slots; ++at) visit(at);
  }

  // Relocates the `run.count` rows at `run.from` of `rows` to `run.to`, each once, into slots
  // that hold no row (see `moveRows`), shifting each by `run.delta`: first to last when they
  // move up, last to first when down, telling `moved` of them `inPlaceRun` rows at a time in
  // that order. The run is read once, not per row (a row's move could, for all the compiler
  // knows, write it).
  template <class Shift, class Moved>
  static void moveRun(T* rows, const Run& run, Shift& shift, Moved& moved) {
    const std::size_t count = run.count;
    const int64_t delta = run.delta;
    const std::size_t toAt = run.to;
    T* const to = rows + run.to;
    T* const from = rows + run.from;
    if (to == from) {
      if (delta == 0) return;
      for (std::size_t begin = 0; begin < count; begin += inPlaceRun) {
        const std::size_t end = std::min(count, begin + inPlaceRun);
        for (std::size_t k = begin; k < end; ++k) shift(to[k], delta);
        moved(toAt + begin, toAt + end);
      }
    } else if (to < from) {
      for (std::size_t begin = 0; begin < count; begin += inPlaceRun) {
        const std::size_t end = std::min(count, begin + inPlaceRun);
        for (std::size_t k = begin; k < end; ++k) {
          relocate(to + k, from + k);
          if (delta != 0) shift(to[k], delta);
        }
        moved(toAt + begin, toAt + end);
      }
    } else {
      for (std::size_t end = count; end > 0;) {
        const std::size_t begin = end > inPlaceRun ? end - inPlaceRun : 0;
        for (std::size_t k = end; k-- > begin;) {
          relocate(to + k, from + k);
          if (delta != 0) shift(to[k], delta);
        }
        moved(toAt + begin, toAt + end);
        end = begin;
      }
    }
  }

  // Builds the row `out` in the slot `into`, which holds no row (and so is not `out`), and
  // destroys it where it was. Told that the two do not overlap, and with every call here
  // inlined, the compiler sees that the row it destroys was just moved from and owns nothing:
  // what is left is the copy of the row's words.
  [[gnu::flatten]] static void relocate(T* __restrict into, T* __restrict out) noexcept {
    std::construct_at(into, std::move(*out));
    std::destroy_at(out);
  }

  static void fillInserted(List& list, const Splice& splice, List&& inserted) {
    std::move(inserted.begin(), inserted.end(),
              list.begin() + static_cast<std::ptrdiff_t>(splice.first));
  }

  template <class Shift>
  static std::shared_ptr<List> splicedCopy(const List& current, const Splice& splice,
                                           List&& inserted, Shift& shift) {
    auto next = std::make_shared<List>();
    next->reserve(current.size() - (splice.last - splice.first) + splice.inserted);
    const auto first = current.begin() + static_cast<std::ptrdiff_t>(splice.first);
    next->insert(next->end(), current.begin(), first);
    next->insert(next->end(), std::make_move_iterator(inserted.begin()),
                 std::make_move_iterator(inserted.end()));
    for (std::size_t row = splice.last; row < current.size(); ++row) {
      next->push_back(current[row]);
      if (splice.delta != 0) shift(next->back(), splice.delta);
    }
    return next;
  }

  // Brings `list`, the kept-back version, level with `current` and splices it by `splice` in the
  // same pass (see `splicedWritable`).
  template <class Shift, class CopyPart>
  void levelAndSplice(List& list, const List& current, const Splice& splice, List&& inserted,
                      Shift& shift, CopyPart& copyPart, const RowRanges& rewrittenLater,
                      std::vector<std::size_t>& copiedWhole) const {
    const Splice lag = splice_.value_or(Splice{});
    moveRows(list, lag, splice, shift);
    // A row of `current` written into its place in `list`, moved by the splice when below it.
    const auto copyRow = [&](std::size_t row) {
      const std::optional<std::size_t> at = landing(splice, row);
      if (!at) return;
      list[*at] = current[row];
      copiedWhole.push_back(*at);
      if (row >= splice.last && splice.delta != 0) shift(list[*at], splice.delta);
    };
    auto later = rewrittenLater.begin();
    const auto rewrittenThen = [&](std::size_t row) {
      const auto end = rewrittenLater.end();
      if (later != end && row >= later->first && row < later->second) return true;
      // The rows come mostly in order: the ranges are searched on from the one found last, by
      // steps that double, and from the first only for a row before it. A long note's rows
      // rewritten in part are many, and so are its moved groups: a search of them all for each
      // row waits on memory at every step.
      auto low = later != end && later->first <= row ? later : rewrittenLater.begin();
      auto high = low;
      for (std::size_t step = 1;; step *= 2) {
        if (static_cast<std::size_t>(end - high) <= step) {
          high = end;
          break;
        }
        high += static_cast<std::ptrdiff_t>(step);
        if (high->first > row) break;
        low = high;
      }
      later = std::upper_bound(
          low, high, row, [](std::size_t wanted, const std::pair<std::size_t, std::size_t>& range) {
            return wanted < range.first;
          });
      if (later == rewrittenLater.begin()) return false;
      --later;
      return row >= later->first && row < later->second;
    };
    for (const std::size_t row : partRows_) {
      if (const std::optional<std::size_t> at = landing(splice, row))
        copyPart(list[*at], current[row], rewrittenThen(*at));
    }
    // The ranges are taken whole: where they land, less the rows rewritten later, which are
    // mostly all of them (the same blocks' groups move again).
    // The ranges land in order, mostly: each search of the rows rewritten later goes on from
    // where the last one ended.
    const std::size_t landed = splice.first + splice.inserted;
    OutsideCursor cursor{.from = rewrittenLater.begin()};
    for (const auto& [begin, end] : partRanges_) {
      const auto copyLanded = [&](std::size_t from, std::size_t to, std::size_t landsAt) {
        forEachOutside(rewrittenLater, cursor, landsAt, landsAt + (to - from), [&](std::size_t at) {
          copyPart(list[at], current[at - landsAt + from], false);
        });
      };
      if (begin < splice.first) copyLanded(begin, std::min(end, splice.first), begin);
      const std::size_t movedBegin = std::max(begin, splice.last);
      if (movedBegin < end) copyLanded(movedBegin, end, movedBegin - splice.last + landed);
    }
    for (std::size_t row = lag.first; row < lag.first + lag.inserted; ++row) copyRow(row);
    for (const std::size_t row : rows_) copyRow(row);
    fillInserted(list, splice, std::move(inserted));
  }

  // Where a search of ascending ranges may start: every range before `from` ends at or before
  // `end`, the end of the rows the last search covered.
  struct OutsideCursor {
    RowRanges::const_iterator from;
    std::size_t end = 0;
  };

  // Calls `visit(row)` for each row of [begin, end) outside `ranges` (ascending, disjoint), in
  // order. The first range that reaches into the rows is searched from `cursor` on by steps that
  // double, when the rows do not start before those it covered last, else from the first range;
  // the cursor is left after the rows. A long note's lists of ranges are long, and a search of
  // them all for each run of rows waits on memory at every step.
  template <class Visit>
  static void forEachOutside(const RowRanges& ranges, OutsideCursor& cursor, std::size_t begin,
                             std::size_t end, Visit&& visit) {
    const auto endsAfter = [](std::size_t row, const std::pair<std::size_t, std::size_t>& r) {
      return row < r.second;
    };
    auto low = begin >= cursor.end ? cursor.from : ranges.begin();
    auto high = low;
    for (std::ptrdiff_t step = 1; high != ranges.end() && !endsAfter(begin, *high); step *= 2) {
      low = high + 1;
      high = ranges.end() - low > step ? low + step : ranges.end();
    }
    auto range = std::upper_bound(low, high, begin, endsAfter);
    for (std::size_t row = begin; row < end;) {
      if (range != ranges.end() && range->first <= row) {
        row = std::max(row, range->second);
        ++range;
        continue;
      }
      const std::size_t stop = range != ranges.end() ? std::min(end, range->first) : end;
      for (; row < stop; ++row) visit(row);
    }
    // Only the last range passed can reach beyond the rows.
    if (range != ranges.begin() && std::prev(range)->second > end) --range;
    cursor = OutsideCursor{.from = range, .end = std::max(begin, end)};
  }

  // The size of the kept-back version once spliced level with its successor.
  [[nodiscard]] std::optional<std::size_t> sizeAfterLag(std::size_t size) const {
    if (!splice_) return size;
    if (splice_->last > size || splice_->first > splice_->last) return std::nullopt;
    return size - (splice_->last - splice_->first) + splice_->inserted;
  }

  kf::Text path_;
  // The stored list before `successor_`: equal to it, once spliced by `splice_` when set, except
  // at `rows_` and, in the part the splice's caller rewrites, at `partRows_` and `partRanges_`
  // (rows of `successor_`).
  std::shared_ptr<List> spare_;
  std::weak_ptr<List> successor_;
  std::optional<Splice> splice_;
  std::vector<std::size_t> rows_;
  std::vector<std::size_t> partRows_;
  RowRanges partRanges_;
  Source source_;
};

}  // namespace kestrow::sync
