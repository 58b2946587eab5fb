#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/scroll/SubtreeScrollHost.h"
#include "platform/base/Task.h"

namespace kestrow::rendered {

// The scroll work of one rendered note view: restoring a saved or requested position, following
// the editor's line, and finding where a line is drawn (its published anchor, an estimate from
// the sections, or a bisection of scroll offsets that lays the list out at each probe).
//
// A value that holds its view weakly: the tasks it starts hold the view weakly too and end
// quietly once it is gone. Stale work is recognised by comparing the instance's scroll intent
// or follow generation after every wait, never by cancelling tasks. Main thread only.
class SubtreeScrolling {
 public:
  // Anchor lookups of one wait, and the pause between two of them.
  static constexpr int anchorLookups = 30;
  static constexpr double anchorLookupInterval = 0.016;
  // Forced layouts one bisection may make.
  static constexpr int bisectionProbes = 14;
  // Cells a jump's landing makes on turns of its own before it lays out; the layout makes any
  // left.
  static constexpr int landingCellSteps = 16;
  // Seconds of one turn a landing spends making cells, the one that passes it included, before
  // it leaves the rest to the next turn.
  static constexpr double landingTurnBudget = 0.005;
  // Looks, `anchorLookupInterval` apart, for where the frames drawn after a jump's landing
  // settle a line that publishes no anchor of its own.
  static constexpr int landingSettleLookups = 6;
  // Rounds a restore waits for the pane's scroll view, one pause each.
  static constexpr int scrollViewRounds = 10;
  static constexpr double scrollViewInterval = 0.016;
  // How long an applied restore stays pending, so the layout settling under it cannot start
  // it again.
  static constexpr double restoreSettleDelay = 0.2;

  explicit SubtreeScrolling(std::weak_ptr<SubtreeScrollHost> host) : host_(std::move(host)) {}

  // After a rebuild or a seeded restore: starts the pending restore (at most one task per
  // target), or, with none pending, a follow of the line the instance asks to keep in view.
  // Nothing for a view the pane does not display or while the instance converges deep.
  void applyPendingScrollRestore() const;
  // Applies `restore` unless a newer scroll intent than `generation` came meanwhile, waits
  // `restoreSettleDelay`, then clears the instance's pending restore (when still current) and
  // the view's restore slot (when it still names this restore).
  [[nodiscard]] kf::Task<void> performScrollRestore(NoteRenderInstance::ScrollRestore restore,
                                                    int64_t generation) const;
  // Keeps the instance's line `line` in view: records the follow on the instance, jumps near
  // the line when it lies far outside the viewport, then leaves the view (line visible), glides
  // with a target that follows the line's position as layout goes on, or scrolls in one step
  // under reduced motion. A line without a row is followed where it stands: a blank item of
  // the last rebuild between its drawn neighbours, at once, since no anchor of its own ever
  // comes; any other (a blank line the items leave out, the empty line after the last line
  // feed, a hidden line) by the line drawn last of those above it in its section.
  [[nodiscard]] kf::Task<void> followEditorLine(int64_t line) const;

  // The line's anchor y, looked up `anchorLookups` times, `anchorLookupInterval` apart; none
  // when it never came.
  [[nodiscard]] kf::Task<std::optional<double>> waitForAnchorFrame(int64_t line) const;
  // An estimate of the line's y from the sections alone, with the view's current font size,
  // title inset and media height.
  [[nodiscard]] std::optional<double> estimatedLineOffset(int64_t line) const;
  // Scrolls `view` by bisection, laying the list out at each probe, until the line's anchor is
  // published; at most `bisectionProbes` probes. Leaves the view at its last probe. The anchor,
  // else the estimate, else none.
  [[nodiscard]] std::optional<double> seekAnchorByBisection(int64_t line,
                                                            PaneScrollView& view) const;

 private:
  struct FollowSnapshot {
    int64_t line = 0;
    double fontSize = 0;
    double fraction = 0;
    double titleInset = 0;
  };

  [[nodiscard]] std::shared_ptr<SubtreeScrollHost> host() const { return host_.lock(); }
  [[nodiscard]] std::shared_ptr<NoteRenderInstance> instance() const;
  [[nodiscard]] std::shared_ptr<PaneScrollView> scrollView() const;
  [[nodiscard]] bool isCurrent(int64_t generation) const;
  [[nodiscard]] std::optional<double> estimatedLineOffset(int64_t line, double fontSize,
                                                          double titleInset,
                                                          double mediaMaxHeight) const;
  // Where the follow aims for its line: the anchor, else the layout's or the estimated
  // position kept between the anchors of the line's rendered neighbours.
  [[nodiscard]] std::optional<double> followPosition(const FollowSnapshot& snapshot) const;
  // The scroll offset that brings the snapshot's line into the scroll-off band.
  [[nodiscard]] std::optional<double> followTarget(const FollowSnapshot& snapshot) const;
  [[nodiscard]] std::function<std::optional<double>()> followTargetProvider(
      const FollowSnapshot& snapshot) const;
  // The follow a `followEditorLine` call took: the instance it recorded itself on and the
  // follow number it took there. Numbers of two instances say nothing of each other.
  struct FollowTicket {
    std::weak_ptr<NoteRenderInstance> instance;
    int64_t generation = 0;

    // Whether the ticket was taken on `current`, which the caller holds.
    [[nodiscard]] bool names(const NoteRenderInstance* current) const;
  };
  // Whether the ticket's follow still leads on the view's instance and its pane still has a
  // view.
  [[nodiscard]] bool followStillLeads(const FollowTicket& ticket) const;
  [[nodiscard]] kf::Task<void> waitWhileLiveScrolling() const;
  // After a jump into a list: makes the cells the landing lacks, on turns of their own, as many
  // a turn as `landingTurnBudget` allows, then lays the list out there on the turn that finds
  // none left (or reaches `landingCellSteps`). The view's landing slot names the landing meanwhile,
  // so that a newer follow that does not jump takes it over. False when a newer follow leads
  // meanwhile; unless that one took the landing over, the cells are still made the same way,
  // without laying out, while no newer follow jumps and the view stays where the last step left it.
  [[nodiscard]] kf::Task<bool> layOutLanding(FollowTicket ticket) const;
  struct LandingCells {
    int made = 0;
    // The view lacks no cell, or `landingCellSteps` are made; else the turn's budget ran out.
    bool done = false;
  };
  // One turn's cells of a landing that had made `made` before it, and the count after it.
  [[nodiscard]] LandingCells makeLandingCells(PaneScrollView& view, int made) const;
  void noteLanding(const FollowTicket& ticket, double offset) const;
  // Empties the view's landing slot when it still names the ticket's follow.
  void forgetLanding(const FollowTicket& ticket) const;
  // Makes the ticket's follow lead the landing the view's slot names, when that landing is
  // still being made on the view's instance and the view stands where its last step left it.
  [[nodiscard]] bool takeOverLanding(const FollowTicket& ticket) const;
  // Whether the ticket's follow jumped last on the view's instance and the view still stands
  // at `offset`.
  [[nodiscard]] bool landingStillShown(const FollowTicket& ticket, double offset) const;
  // After a jump's landing is laid out with its line already in the scroll-off band: a line
  // that publishes no anchor of its own (one inside a multi-line block) is placed by the
  // layout's position for it, which the frames drawn after the landing still move as they
  // measure the block's rows, and no anchor's arrival ever aims the follow again. Looks again
  // `landingSettleLookups` times and glides once the line's position asks for a move, while
  // the follow leads and the view stays where the landing left it.
  [[nodiscard]] kf::Task<void> aimAgainAsLandingSettles(FollowTicket ticket,
                                                        FollowSnapshot snapshot) const;
  // Glides to `target`, which the glide then follows as layout moves the line; one scroll
  // under reduced motion.
  void glideToFollowTarget(const FollowSnapshot& snapshot, double target) const;
  [[nodiscard]] kf::Task<void> applyRestore(NoteRenderInstance::ScrollRestore restore,
                                            int64_t generation) const;
  [[nodiscard]] kf::Task<std::optional<double>> findAnchoredLine(int64_t line,
                                                                 int64_t generation) const;

  std::weak_ptr<SubtreeScrollHost> host_;
};

}  // namespace kestrow::rendered
