#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestrow::rendered {

// Slides the pane's rows from where they stood before a change of heights (a section collapsed
// or expanded, the metadata row shown or hidden) to where the layout puts them now, over 0.2 s
// ease-in-out. The layout holds the end state from the start; this only says how far each row
// is drawn from its place, and how much of it shows, at the current frame.
//
// All positions are on screen (layout y minus the scroll offset), so that an offset the layout
// moved to keep the reading position is no motion. Main thread only; no clock of its own: the
// owner feeds it frame times.
class ListHeightAnimation {
 public:
  static constexpr double duration = 0.2;  // seconds

  // Where a run of items stood before the change: the items [firstItem, lastItem] of the list
  // after it (one item that changed in place, or the run that replaced others) took the height
  // `height` from `top`. A run with lastItem < firstItem is a run of items that went.
  struct Run {
    int64_t firstItem = 0;
    int64_t lastItem = 0;
    double top = 0;
    double height = 0;

    bool operator==(const Run&) const = default;
  };

  // An item's frame as the layout gives it now, on screen.
  struct Frame {
    double top = 0;
    double height = 0;

    [[nodiscard]] double bottom() const { return top + height; }
    bool operator==(const Frame&) const = default;
  };
  using FinalFrames = std::function<std::optional<Frame>(int64_t item)>;

  // Where an item is drawn at this frame: `offset` from its frame, showing down to
  // `shownBottom` (on screen). The last item of a run that is still taller than it will be
  // answers the run's bottom, below its own: the gap closes as the run shrinks.
  struct Placement {
    double offset = 0;
    double shownBottom = 0;

    bool operator==(const Placement&) const = default;
  };

  // Starts a slide from `runs` (ordered by item, not overlapping); it replaces a running one.
  // The clock starts at the next frame, which draws the rows where the runs say.
  void begin(std::vector<Run> runs);
  // Takes the time of a frame (seconds, any origin, not decreasing); answers whether the slide
  // still runs after it. A finished slide draws every item at its frame.
  bool advance(double now);
  void stop();
  // The user scrolled the list by -dy during the slide: where the rows started moves with it.
  void moveBy(double dy);
  [[nodiscard]] bool isRunning() const { return !runs_.empty(); }
  // The eased fraction of the slide done at the last frame: 0 before the first one.
  [[nodiscard]] double progress() const { return eased_; }

  [[nodiscard]] Placement placement(int64_t item, const FinalFrames& finals) const;

 private:
  struct RunNow {
    Frame shown;  // where the run is drawn at this frame
    Frame final;  // where the layout puts it
  };
  [[nodiscard]] std::optional<RunNow> runNow(const Run& run, const FinalFrames& finals) const;
  // The offset of the rows just below `run` (its bottom moved), or above it (its top moved).
  [[nodiscard]] std::optional<double> offsetBelow(const Run& run, const FinalFrames& finals) const;
  [[nodiscard]] std::optional<double> offsetAbove(const Run& run, const FinalFrames& finals) const;

  std::vector<Run> runs_;
  std::optional<double> start_;
  double eased_ = 0;
};

}  // namespace kestrow::rendered
