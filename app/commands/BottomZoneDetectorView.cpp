/*
 * Keeps one flag, whether the pointer is in the pane's bottom strip, and passes decisions about it
 * to onChange. Strip crossings set the flag directly, while moves and syncs go through evaluate,
 * which tests the pointer against stripRect. Changes of size, zone height or window go through
 * rebuild into syncWithPointer, which reports even an unchanged answer. Log calls come before the
 * flag is updated, because logCorrection reads the old value from it.
 */
#include "app/commands/BottomZoneDetectorView.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace kestrow::commands {

std::string_view rawValue(BottomZoneReportSource source) {
  switch (source) {
    case BottomZoneReportSource::stripEnter:
      return "stripEnter";
    case BottomZoneReportSource::stripExit:
      return "stripExit";
    case BottomZoneReportSource::trackingMoved:
      return "trackingMoved";
    case BottomZoneReportSource::forwardedMove:
      return "forwardedMove";
    case BottomZoneReportSource::keySync:
      return "keySync";
    case BottomZoneReportSource::rebuildSync:
      return "rebuildSync";
  }
  return "";
}

// Inverse of rawValue by linear search, so a new source needs both a case there and an entry in
// allBottomZoneReportSources to be found here. Matching is exact and case-sensitive; unknown text
// gives none.
std::optional<BottomZoneReportSource> bottomZoneReportSource(std::string_view raw) {
  for (BottomZoneReportSource source : allBottomZoneReportSources) {
    if (rawValue(source) == raw) return source;
  }
  return std::nullopt;
}

BottomZoneDetectorView::BottomZoneDetectorView(std::string identity)
    : identity_(std::move(identity)) {}

ZoneRect BottomZoneDetectorView::boundsRect() const {
  return {.x = 0, .y = 0, .width = placement_.width, .height = placement_.height};
}

ZoneRect BottomZoneDetectorView::frameInWindow() const {
  return {.x = placement_.originInWindow.x,
          .y = placement_.originInWindow.y,
          .width = placement_.width,
          .height = placement_.height};
}

// With a pane 600 high and a zone of 48 the strip starts at y 552 and ends before 600. A pane only
// 30 high is all strip, starting at y 0, and a negative zone height gives an empty strip that
// contains no point.
ZoneRect BottomZoneDetectorView::stripRect() const {
  // The pane's y grows downwards, so the visual bottom is at the largest y.
  const double h = std::min(std::max(zoneHeight_, 0.0), placement_.height);
  return {.x = 0, .y = placement_.height - h, .width = placement_.width, .height = h};
}

bool BottomZoneDetectorView::isTracking() const {
  return placement_.inWindow && zoneHeight_ > 0 && !boundsRect().isEmpty();
}

// The strip is in pane coordinates but pointers arrive in window coordinates. With the pane's
// origin at (200,100), a pointer at (250,660) becomes (50,560), which lies in the strip of a pane
// 600 high with a zone of 48.
ZonePoint BottomZoneDetectorView::toLocal(ZonePoint windowPoint) const {
  return {.x = windowPoint.x - placement_.originInWindow.x,
          .y = windowPoint.y - placement_.originInWindow.y};
}

void BottomZoneDetectorView::setZoneHeight(double height, std::optional<ZonePoint> pointer) {
  if (height == zoneHeight_) return;
  zoneHeight_ = height;
  rebuild(pointer);
}

// A change of origin or of isActive alone is stored without a sync. The comparison must come
// before the assignment, which overwrites the old size.
void BottomZoneDetectorView::setPlacement(Placement placement, std::optional<ZonePoint> pointer) {
  const bool resized = placement.width != placement_.width ||
                       placement.height != placement_.height ||
                       placement.inWindow != placement_.inWindow;
  placement_ = placement;
  if (resized) rebuild(pointer);
}

void BottomZoneDetectorView::moveToWindow(Placement placement, std::optional<ZonePoint> pointer) {
  placement_ = placement;
  // Cleared before the rebuild so that the sync compares with a fresh start: a pointer already in
  // the strip of the new window is then logged as a change from false to true.
  lastInZone_ = false;
  if (placement_.inWindow) rebuild(pointer);
}

void BottomZoneDetectorView::rebuild(std::optional<ZonePoint> pointer) {
  // Without a strip to track nothing is checked or reported.
  if (!isTracking()) return;
  syncWithPointer(pointer, BottomZoneReportSource::rebuildSync);
}

void BottomZoneDetectorView::stripEntered() {
  // A move or sync may have found the pointer inside already; the crossing then adds no second
  // report.
  if (lastInZone_) return;
  logTransition(BottomZoneReportSource::stripEnter, false, true);
  // Set before reporting, so a callback that reads lastInZone sees the new value.
  lastInZone_ = true;
  report(true);
}

void BottomZoneDetectorView::stripExited() {
  if (!lastInZone_) return;
  logTransition(BottomZoneReportSource::stripExit, true, false);
  lastInZone_ = false;
  report(false);
}

void BottomZoneDetectorView::pointerMoved(ZonePoint windowPoint, BottomZoneReportSource source) {
  if (!isTracking() || !placement_.isActive) return;
  // Unforced: motion within the same side of the strip's edge stays silent.
  evaluate(windowPoint, source, false);
}

void BottomZoneDetectorView::windowBecameActive(std::optional<ZonePoint> pointer) {
  placement_.isActive = true;
  syncWithPointer(pointer, BottomZoneReportSource::keySync);
}

void BottomZoneDetectorView::windowResignedActive() {
  // Cleared before the logging, so the transition is logged with key=false. Unlike
  // syncWithPointer, this reports only when the flag was set, and it needs no pointer position.
  placement_.isActive = false;
  if (!lastInZone_) return;
  logTransition(BottomZoneReportSource::keySync, true, false);
  lastInZone_ = false;
  report(false);
}

// Each path ends in a report, changed or not, so the receiver must accept repeated values. The
// window checks come first because a pointer position means nothing for a pane outside a window or
// in an inactive one.
void BottomZoneDetectorView::syncWithPointer(std::optional<ZonePoint> pointer,
                                             BottomZoneReportSource source) {
  if (!placement_.inWindow) {
    if (lastInZone_) logTransition(source, true, false);
    lastInZone_ = false;
    report(false);
    return;
  }
  // An inactive window, or a pointer the window cannot place, counts as outside.
  if (!placement_.isActive || !pointer) {
    if (lastInZone_) {
      // A pointer without a position is logged as (0,0), so that point in the log need not be a
      // real position.
      logCorrection(source, false, pointer.value_or(ZonePoint{}));
      logTransition(source, true, false);
    }
    lastInZone_ = false;
    report(false);
    return;
  }
  evaluate(*pointer, source, true);
}

// With force an unchanged answer is still reported, but the log lines are written only for a real
// change.
void BottomZoneDetectorView::evaluate(ZonePoint windowPoint, BottomZoneReportSource source,
                                      bool force) {
  const bool inZone = stripRect().contains(toLocal(windowPoint));
  if (inZone == lastInZone_ && !force) return;
  if (inZone != lastInZone_) {
    logCorrection(source, inZone, windowPoint);
    logTransition(source, lastInZone_, inZone);
  }
  lastInZone_ = inZone;
  report(inZone);
}

void BottomZoneDetectorView::report(bool inZone) {
  if (onChange) onChange(inZone);
}

std::string BottomZoneDetectorView::formatNumber(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  // The shortest form of a double fits well within the 64 characters, so this is a fallback.
  if (error != std::errc{}) return "nan";
  std::string text(buffer, end);
  // Only bare integers get the suffix: 48 becomes "48.0", while 0.5 has its point already. The
  // letters catch exponents, infinities and nan, where ".0" would spoil the text, as in "1e+30".
  const bool plain = text.find_first_of(".einf") == std::string::npos;
  if (plain) text += ".0";
  return text;
}

std::string BottomZoneDetectorView::formatPoint(ZonePoint point) {
  return "(" + formatNumber(point.x) + "," + formatNumber(point.y) + ")";
}

std::string BottomZoneDetectorView::formatRect(const ZoneRect& rect) {
  return "(" + formatNumber(rect.x) + "," + formatNumber(rect.y) + "," + formatNumber(rect.width) +
         "," + formatNumber(rect.height) + ")";
}

// The old value is taken from lastInZone_, not passed in, so callers must log before they change
// the flag.
void BottomZoneDetectorView::logCorrection(BottomZoneReportSource source, bool to,
                                           ZonePoint windowPoint) const {
  log_.debug(
      "correction detector={} source={} from={} to={} pointerWindow={} pointerLocal={} strip={} "
      "bounds={} frameWindow={} key={}",
      kf::pub(identity_), kf::pub(rawValue(source)), lastInZone_, to,
      kf::pub(formatPoint(windowPoint)), kf::pub(formatPoint(toLocal(windowPoint))),
      kf::pub(formatRect(stripRect())), kf::pub(formatRect(boundsRect())),
      kf::pub(formatRect(frameInWindow())), placement_.inWindow && placement_.isActive);
}

// Takes the old value as an argument, unlike logCorrection, so it does not depend on the flag.
void BottomZoneDetectorView::logTransition(BottomZoneReportSource source, bool from,
                                           bool to) const {
  log_.debug("transition detector={} source={} from={} to={} frameWindow={} key={}",
             kf::pub(identity_), kf::pub(rawValue(source)), from, to,
             kf::pub(formatRect(frameInWindow())), placement_.inWindow && placement_.isActive);
}

}  // namespace kestrow::commands
