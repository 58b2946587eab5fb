/*
 * Blends the frames that runs of items had before a change into the frames the layout gives now,
 * and turns the difference into a drawing offset for each item. `begin` stores the runs, `advance`
 * sets the eased fraction for a frame, and `placement` reads both without changing them. Final
 * frames are asked for on each call and never stored, so a layout that changes during the slide
 * moves the target with it. An empty list of runs means that no slide is running.
 */
#include "app/rendered/pane/ListHeightAnimation.h"

#include <algorithm>
#include <utility>

#include "platform/base/Easing.h"

namespace kestrow::rendered {

namespace {

double mix(double from, double to, double fraction) { return from + (to - from) * fraction; }

bool isEmpty(const ListHeightAnimation::Run& run) { return run.lastItem < run.firstItem; }

}  // namespace

void ListHeightAnimation::begin(std::vector<Run> runs) {
  runs_ = std::move(runs);
  // `placement` finds runs by binary search on `firstItem`, which needs this order.
  std::sort(runs_.begin(), runs_.end(),
            [](const Run& a, const Run& b) { return a.firstItem < b.firstItem; });
  start_.reset();
  eased_ = 0;
}

bool ListHeightAnimation::advance(double now) {
  if (runs_.empty()) return false;
  // The first frame sets the origin, so its fraction is 0 however long ago `begin` was called.
  if (!start_) start_ = now;
  const double fraction = duration > 0 ? (now - *start_) / duration : 1;
  if (fraction >= 1) {
    stop();
    return false;
  }
  eased_ = kf::easeInOut(fraction);
  return true;
}

void ListHeightAnimation::stop() {
  runs_.clear();
  start_.reset();
  eased_ = 0;
}

void ListHeightAnimation::moveBy(double dy) {
  // Only the stored starting tops need shifting, since the final frames are read anew and are
  // already on screen.
  for (Run& run : runs_) run.top += dy;
}

std::optional<ListHeightAnimation::RunNow> ListHeightAnimation::runNow(
    const Run& run, const FinalFrames& finals) const {
  Frame final;
  // For items removed before item 3 the run is 3 to 2: it closes to the top of item 3, or to the
  // bottom of item 2 when the list now ends there.
  if (isEmpty(run)) {
    // The items went: the run closes to the top of the item after it, or the bottom of the one
    // before it at the end of the list.
    if (const auto next = finals(run.firstItem)) {
      final = {.top = next->top, .height = 0};
    } else if (const auto previous = finals(run.firstItem - 1)) {
      final = {.top = previous->bottom(), .height = 0};
    } else {
      return std::nullopt;
    }
  } else {
    const auto first = finals(run.firstItem);
    const auto last = finals(run.lastItem);
    if (!first || !last) return std::nullopt;
    final = {.top = first->top, .height = std::max(0.0, last->bottom() - first->top)};
  }
  const double top = mix(run.top, final.top, eased_);
  const double height = mix(run.height, final.height, eased_);
  return RunNow{.shown = {.top = top, .height = height}, .final = final};
}

std::optional<double> ListHeightAnimation::offsetBelow(const Run& run,
                                                       const FinalFrames& finals) const {
  const auto now = runNow(run, finals);
  if (!now) return std::nullopt;
  // A run whose top stays at 100 while its height goes from 200 to 40 is 120 high at an eased
  // fraction of 0.5, so the rows below are drawn 220 - 140 = 80 under their frames.
  return now->shown.bottom() - now->final.bottom();
}

std::optional<double> ListHeightAnimation::offsetAbove(const Run& run,
                                                       const FinalFrames& finals) const {
  const auto now = runNow(run, finals);
  if (!now) return std::nullopt;
  return now->shown.top - now->final.top;
}

ListHeightAnimation::Placement ListHeightAnimation::placement(int64_t item,
                                                              const FinalFrames& finals) const {
  const auto frame = finals(item);
  const Frame own = frame.value_or(Frame{});
  if (runs_.empty()) return {.offset = 0, .shownBottom = own.bottom()};
  // The run holding the item, else the nearest one above (the item moves with its bottom),
  // else the nearest one below (with its top).
  const auto after = std::upper_bound(runs_.begin(), runs_.end(), item,
                                      [](int64_t i, const Run& run) { return i < run.firstItem; });
  // A run of removed items that starts at this item's index is also met here, so the item that
  // took their place moves with the closing gap.
  for (auto it = after; it != runs_.begin();) {
    --it;
    if (!isEmpty(*it) && item <= it->lastItem) {
      const auto now = runNow(*it, finals);
      // Without final frames for the holding run, the search goes on with the runs below it, not
      // with those above.
      if (!now) break;
      const double offset = now->shown.top - now->final.top;
      // Inner items are cut off at the run's shown bottom, so a growing run uncovers them
      // gradually.
      const double shownBottom = item == it->lastItem
                                     ? now->shown.bottom()
                                     : std::min(own.bottom() + offset, now->shown.bottom());
      return {.offset = offset, .shownBottom = shownBottom};
    }
    if (const auto offset = offsetBelow(*it, finals)) {
      return {.offset = *offset, .shownBottom = own.bottom() + *offset};
    }
  }
  for (auto it = after; it != runs_.end(); ++it) {
    if (const auto offset = offsetAbove(*it, finals)) {
      return {.offset = *offset, .shownBottom = own.bottom() + *offset};
    }
  }
  return {.offset = 0, .shownBottom = own.bottom()};
}

}  // namespace kestrow::rendered
