/*
 * Pure arithmetic that takes a source line to a scroll offset in the rendered pane. An estimated
 * position is held between the anchors of drawn neighbours, a y becomes a target offset that
 * respects the margins, and a last test tells whether the distance merits a move. Nothing is kept
 * between calls.
 */
#include "app/rendered/motion/FollowMath.h"

#include <algorithm>
#include <cmath>

namespace kestrow::rendered {

LineClamp renderedLineForEditorLine(const FollowLineIndexes& indexes, int64_t line,
                                    double proposed) {
  const auto unclamped = [&](LineClampOutcome outcome) {
    return LineClamp{
        .position = proposed, .outcome = outcome, .proposed = proposed, .finalPosition = proposed};
  };
  if (indexes.anchorFrames.empty()) return unclamped(LineClampOutcome::noAnchors);
  if (indexes.multiplyRenderedLines.contains(line)) {
    return unclamped(LineClampOutcome::multiplyRendered);
  }
  const std::optional<int64_t> order = indexes.renderedLineOrderIndex.find(line);
  const bool orderMode = order.has_value();
  if (!orderMode && !(indexes.isBlankLine && indexes.isBlankLine(line))) {
    return unclamped(LineClampOutcome::missingFromOrder);
  }
  const int64_t key = orderMode ? *order : line;

  std::optional<double> lower;
  std::optional<double> upper;
  for (const auto& [other, y] : indexes.anchorFrames) {
    if (indexes.multiplyRenderedLines.contains(other)) continue;
    const std::optional<int64_t> otherOrder = indexes.renderedLineOrderIndex.find(other);
    // A neighbour without an order is skipped even when a blank line is being compared by line
    // number.
    if (!otherOrder) continue;
    const int64_t otherKey = orderMode ? *otherOrder : other;
    // The tightest bounds win: with orders 1, 2 and 4 at y 100, 140 and 300, a line of order 3
    // proposed at 90 gets the bounds 140 and 300 and ends at 140.
    if (otherKey < key) lower = lower ? std::max(*lower, y) : y;
    if (otherKey > key) upper = upper ? std::min(*upper, y) : y;
  }
  if (lower && upper && *upper < *lower) {
    LineClamp crossed = unclamped(LineClampOutcome::boundsCrossed);
    crossed.lower = lower;
    crossed.upper = upper;
    return crossed;
  }
  double result = lower ? std::max(*lower, proposed) : proposed;
  if (upper && result > *upper) result = *upper;
  return {.position = result,
          .clamped = true,
          .lower = lower,
          .upper = upper,
          .outcome = LineClampOutcome::clamped,
          .proposed = proposed,
          .finalPosition = result};
}

double followTargetOffset(const FollowGeometry& geometry, double y, double fontSize,
                          double fraction) {
  const double h = geometry.viewportHeight;
  const double cur = geometry.offset;
  if (h <= 0) return cur;
  const double maxOffset = std::max(geometry.documentHeight - h, 0.0);
  const double relTop = y - cur;
  const double relBottom = relTop + std::max(1.6 * fontSize, 0.0);

  double delta = 0;
  if (fraction >= 0.5) {
    delta = (relTop + relBottom) / 2 - h / 2;
  } else {
    const double usable = std::isfinite(fraction) && fraction >= 0 ? std::min(fraction, 0.5) : 0;
    const double margin = usable * h;
    const double bottomLimit = h - margin;
    // Near the start the margin is counted from the first section, so the first lines can be
    // followed without scrolling the chrome above them away.
    const double topInset =
        y < geometry.firstSectionTop + margin ? geometry.firstSectionTop + margin : margin;
    if (relBottom > bottomLimit) {
      // In a 600 point viewport with fraction 0.25 and font size 10, a line at y 500 seen from
      // offset 0 ends at 516, past the limit of 450, so the view moves by 66.
      delta = relBottom - bottomLimit;
    } else if (relTop < margin) {
      // With the first section at 40 and a margin of 150, a line at y 180 asks for 180 - 190 =
      // -10, which becomes offset 0 below.
      delta = relTop - topInset;
    }
  }
  double target = std::max(std::round(cur + delta), 0.0);
  if (std::max(cur, target) > maxOffset) target = maxOffset;
  return std::abs(target - cur) < 0.5 ? cur : target;
}

bool isFollowMoveWorthwhile(double current, double target, double fontSize) {
  // At font size 15 a move must cover 12 points; the fixed half point decides only for sizes below
  // 0.625.
  const double distance = std::abs(target - current);
  return distance >= 0.5 && distance >= 0.8 * fontSize;
}

}  // namespace kestrow::rendered
