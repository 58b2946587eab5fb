#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/motion/ScrollPorts.h"

namespace kestrow::rendered {

class NoteScrollMotion;

// The pane's scroll view as scroll restore and line seeking drive it: its scrolled geometry
// plus the list it shows. Laying the list out at once for the current offset is what lets a
// restore or a bisection see a line's anchor without waiting for the toolkit's next frame.
class PaneScrollView : public ScrollViewport {
 public:
  // Whether the scrolled content is the pane's own list (only such content can lay out now).
  [[nodiscard]] virtual bool showsList() const = 0;
  // Lays the list out for the current offset: the units in the visible range are measured and
  // publish their anchors into the instance's `anchorFrames` before this returns. Nothing when
  // the view shows no list.
  virtual void layoutNow() = 0;
  // Makes the estimates again around the new offset after a jump far from where they were
  // made (tables near it measured), without laying out: where the line lies in them is where to
  // jump, before the rows there are made, and the rows met there stay where they are once the
  // pane lays out again after the glide. Nothing for a view without estimates of its own.
  virtual void estimateAfterJump() {}
  // Makes and measures one cell the list lacks at the current offset without laying out or
  // drawing, answering whether it made one: a jump calls it on turns of its own, as often a turn
  // as its budget allows, until it answers false, then lays out, so that no one turn makes every
  // cell of a costly landing. Nothing (false) for a view without cells of its own.
  virtual bool makeNextMissingCell() { return false; }
  // What a run of `makeMissingCells` did: the cells it made, and whether the list lacks none
  // where it stands or `limit` cells were made (the landing may be laid out), rather than `goOn`
  // having stopped it.
  struct CellsMade {
    int made = 0;
    bool done = false;
  };
  // Makes cells as calls of `makeNextMissingCell` would, at most `limit`, asking `goOn` after
  // each one whether to make another in this run. A view that can make a run of cells with one
  // layout of its list does so.
  virtual CellsMade makeMissingCells(int limit, const std::function<bool()>& goOn) {
    CellsMade result;
    for (;;) {
      if (result.made == limit || !makeNextMissingCell()) {
        result.done = true;
        return result;
      }
      ++result.made;
      if (!goOn()) return result;
    }
  }
};

// Which restore a task carries out. Two restores differ when any field differs, so a newer
// seed of the same line (a new scroll intent) is never taken for the one still running.
struct RestoreTarget {
  enum class Kind : uint8_t { anchor, top };
  Kind kind = Kind::top;
  int64_t line = 0;
  double offset = 0;
  int64_t scrollIntentGeneration = 0;

  [[nodiscard]] static RestoreTarget of(const NoteRenderInstance::ScrollRestore& restore,
                                        int64_t generation);
  bool operator==(const RestoreTarget&) const = default;
};

// A jump's landing whose cells are still being made, one a turn, before it is laid out: the
// instance the jump was made on, the follow that leads the landing, and where the view stood
// after the landing's last step.
struct LandingUnderWay {
  std::weak_ptr<const NoteRenderInstance> instance;
  int64_t generation = 0;
  double offset = 0;
};

// What the scroll operations of one rendered note view read from that view. Implemented by the
// view that shows one `NoteRenderInstance`; every value is read at the time of use. Main thread.
class SubtreeScrollHost {
 public:
  virtual ~SubtreeScrollHost() = default;

  // The note's render state (held by the view for as long as it lives).
  [[nodiscard]] virtual std::shared_ptr<NoteRenderInstance> renderInstance() const = 0;
  // Whether the pane displays this view (a view kept alive in the background neither restores
  // nor follows).
  [[nodiscard]] virtual bool isActive() const = 0;
  // The render settings' font size and scroll-off fraction.
  [[nodiscard]] virtual double renderedFontSize() const = 0;
  [[nodiscard]] virtual double cursorScrolloffFraction() const = 0;
  // The inset of the rendered title from the top of the content.
  [[nodiscard]] virtual double titleTopInset() const = 0;
  // The tallest media preview, from the pane's current height (400 while unknown).
  [[nodiscard]] virtual double mediaMaxHeight() const = 0;
  // The view-local slot that names the restore under way, if any.
  [[nodiscard]] virtual std::optional<RestoreTarget>& lastRestoreTarget() = 0;
  // The view-local slot that names the landing being made, if any.
  [[nodiscard]] virtual std::optional<LandingUnderWay>& landingUnderWay() = 0;

  // The pane's scroll view, none until it is installed and once it is gone. Callers keep it no
  // longer than one step: it is asked for again after every wait.
  [[nodiscard]] virtual std::shared_ptr<PaneScrollView> scrollView() const = 0;
  // The pane's scroll motion over the same view and this instance (animator, follow target,
  // line clamp, watchdog); null whenever `scrollView` is.
  [[nodiscard]] virtual NoteScrollMotion* scrollMotion() const = 0;

  // Monotonic nanoseconds that time the main thread's work within one turn (how long a jump's
  // landing has made cells on it); default: kf::uptimeNanoseconds.
  [[nodiscard]] virtual int64_t workClockNs() const;
};

}  // namespace kestrow::rendered
