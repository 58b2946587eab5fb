#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "app/rendered/instance/LineIndexes.h"

namespace kestrow::rendered {

// How `renderedLineForEditorLine` decided.
enum class LineClampOutcome : uint8_t {
  noAnchors = 0,
  multiplyRendered = 1,
  missingFromOrder = 2,
  boundsCrossed = 3,
  clamped = 5,
};

// The position of an editor line in the rendered pane after it was kept between the anchors of
// its rendered neighbours.
struct LineClamp {
  double position = 0;
  bool clamped = false;
  std::optional<double> lower;
  std::optional<double> upper;
  LineClampOutcome outcome = LineClampOutcome::noAnchors;
  double proposed = 0;
  double finalPosition = 0;  // equal to `position`
  bool operator==(const LineClamp&) const = default;
};

// What the pane knows about where source lines are drawn.
struct FollowLineIndexes {
  // Source line -> y of its published anchor (document coordinates).
  const std::map<int64_t, double>& anchorFrames;
  // Source line -> its place in rendering order.
  const LineIndex& renderedLineOrderIndex;
  // Source lines drawn in more than one place: their anchors say nothing about one position.
  const std::set<int64_t>& multiplyRenderedLines;
  // Whether a line is a blank plain-text line of the last rebuild (blank lines are not drawn).
  std::function<bool(int64_t line)> isBlankLine;
};

// Keeps the estimated position `proposed` of `line` between the anchors of the lines drawn
// before and after it. Lines are compared by rendering order; a blank line, which has no order,
// is compared by line number. Anchors that contradict each other leave the estimate as it is.
[[nodiscard]] LineClamp renderedLineForEditorLine(const FollowLineIndexes& indexes, int64_t line,
                                                  double proposed);

// The scroll geometry the follow computation reads.
struct FollowGeometry {
  double viewportHeight = 0;
  double documentHeight = 0;
  double offset = 0;
  // Top of the first section: the margin never pushes a line below it to the top.
  double firstSectionTop = 0;
};

// Whether a follow moves the pane from `current` to `target`: only by half a point or more, and
// by at least half a line (0.8 × the font size, the line being 1.6 × it); smaller moves leave
// the pane still. Every follow of the editor line asks this one rule.
[[nodiscard]] bool isFollowMoveWorthwhile(double current, double target, double fontSize);

// The offset that shows a line whose rendered top is at `y` (one line being 1.6 x `fontSize`
// tall): a `fraction` of 0.5 or more centres it; a smaller one keeps it at least fraction x
// viewport height away from both edges (a negative or NaN fraction means no margin). The
// current offset when the line is already placed well, or within half a point of it.
[[nodiscard]] double followTargetOffset(const FollowGeometry& geometry, double y, double fontSize,
                                        double fraction);

}  // namespace kestrow::rendered
