#include "app/rendered/scroll/SubtreeScrolling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "app/rendered/motion/FollowMath.h"
#include "app/rendered/motion/NoteScrollMotion.h"
#include "app/rendered/scroll/SectionOffsetEstimate.h"
#include "platform/base/Clock.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {
namespace {

using ScrollRestore = NoteRenderInstance::ScrollRestore;
using ScrollAnchor = NoteRenderInstance::ScrollAnchor;

std::optional<double> anchorOf(const NoteRenderInstance& instance, int64_t line) {
  const auto found = instance.anchorFrames.find(line);
  if (found == instance.anchorFrames.end()) return std::nullopt;
  return found->second;
}

// More than one viewport height outside the visible range.
bool liesFar(const ScrollViewport& view, double y) {
  const double top = view.offset();
  const double height = view.viewportHeight();
  return height > 0 && std::max(y - (top + height), top - y) > height;
}

void layOutIfList(PaneScrollView& view) {
  if (view.showsList()) view.layoutNow();
}

// The drawn line that stands for `line`, which has no row: of the drawn lines above it in the
// section of the nearest one, the one drawn last, so the row drawn right before the place the
// line would take (a section draws its tasks first: the line just above in the text may be
// drawn at the section's top). `line` when no line above it is drawn.
int64_t drawnLineStandingFor(const NoteRenderInstance& instance, int64_t line) {
  const LineIndex& order = instance.renderedLineOrderIndex;
  if (order.empty()) return line;
  int64_t nearest = line - 1;
  while (nearest >= 0 && !order.contains(nearest)) --nearest;
  if (nearest < 0) return line;
  const int64_t sectionStart = instance.sectionHeadingLine(nearest).value_or(0);
  int64_t standing = nearest;
  int64_t drawnAt = *order.find(nearest);
  for (int64_t above = nearest - 1; above >= sectionStart; --above) {
    if (const std::optional<int64_t> place = order.find(above); place && *place > drawnAt) {
      standing = above;
      drawnAt = *place;
    }
  }
  return standing;
}

}  // namespace

int64_t SubtreeScrollHost::workClockNs() const { return kf::uptimeNanoseconds(); }

RestoreTarget RestoreTarget::of(const ScrollRestore& restore, int64_t generation) {
  if (const auto* anchor = std::get_if<ScrollAnchor>(&restore)) {
    return {.kind = Kind::anchor,
            .line = anchor->lineNumber,
            .offset = anchor->offset,
            .scrollIntentGeneration = generation};
  }
  return {.kind = Kind::top, .scrollIntentGeneration = generation};
}

std::shared_ptr<NoteRenderInstance> SubtreeScrolling::instance() const {
  const auto host = this->host();
  return host ? host->renderInstance() : nullptr;
}

std::shared_ptr<PaneScrollView> SubtreeScrolling::scrollView() const {
  const auto host = this->host();
  return host ? host->scrollView() : nullptr;
}

bool SubtreeScrolling::isCurrent(int64_t generation) const {
  const auto instance = this->instance();
  return instance && instance->scrollIntentGeneration == generation;
}

// ---- Restore

void SubtreeScrolling::applyPendingScrollRestore() const {
  kf::assertMain();
  const auto host = this->host();
  if (!host || !host->isActive()) return;
  const auto instance = host->renderInstance();
  if (!instance || instance->convergenceKind == NoteRenderInstance::ConvergenceKind::deepBelow ||
      instance->convergenceKind == NoteRenderInstance::ConvergenceKind::deepAbove) {
    return;
  }
  if (instance->pendingScrollRestore) {
    const ScrollRestore restore = *instance->pendingScrollRestore;
    const int64_t generation = instance->scrollIntentGeneration;
    const RestoreTarget target = RestoreTarget::of(restore, generation);
    std::optional<RestoreTarget>& slot = host->lastRestoreTarget();
    // Already under way (a rebuild during the restore, or the seed's own tick).
    if (slot == target) return;
    slot = target;
    kf::spawnMain(host_, [self = *this, restore, generation]() -> kf::Task<void> {
      co_await self.performScrollRestore(restore, generation);
    });
    return;
  }
  const std::optional<int64_t> line = instance->externalEditAnchorLine();
  if (!line) return;
  kf::spawnMain(host_, [self = *this, line = *line]() -> kf::Task<void> {
    co_await kf::nextTurn();
    co_await self.followEditorLine(line);
  });
}

kf::Task<void> SubtreeScrolling::performScrollRestore(ScrollRestore restore,
                                                      int64_t generation) const {
  co_await applyRestore(restore, generation);
  // A cancelled sleep counts as finished.
  [[maybe_unused]] const bool slept = co_await kf::sleepFor(restoreSettleDelay);
  const auto host = this->host();
  if (!host) co_return;
  if (const auto instance = host->renderInstance();
      instance && instance->scrollIntentGeneration == generation) {
    instance->pendingScrollRestore.reset();
  }
  // A newer restore may own the slot by now: it stays marked as under way.
  std::optional<RestoreTarget>& slot = host->lastRestoreTarget();
  if (slot == RestoreTarget::of(restore, generation)) slot.reset();
}

kf::Task<void> SubtreeScrolling::waitWhileLiveScrolling() const {
  LiveScrollGate* gate = nullptr;
  if (const auto instance = this->instance()) gate = instance->scrollViewGate.get();
  // The gate lets its waiters go when it is released, so it is not held across the wait.
  if (gate != nullptr) co_await gate->waitForIdle();
}

kf::Task<void> SubtreeScrolling::applyRestore(ScrollRestore restore, int64_t generation) const {
  co_await kf::nextTurn();
  if (!isCurrent(generation)) co_return;
  for (int round = 0; round < scrollViewRounds; ++round) {
    if (scrollView() || !isCurrent(generation)) break;
    [[maybe_unused]] const bool slept = co_await kf::sleepFor(scrollViewInterval);
  }
  if (!isCurrent(generation)) co_return;
  if (const auto view = scrollView()) layOutIfList(*view);

  std::optional<double> y;
  if (const auto* anchor = std::get_if<ScrollAnchor>(&restore)) {
    if (anchor->lineNumber >= 0) {
      const auto found = co_await findAnchoredLine(anchor->lineNumber, generation);
      if (!found) co_return;
      y = *found + anchor->offset;
    } else {
      // A negative line: the offset is an absolute position in the document.
      if (!scrollView()) co_return;
      y = anchor->offset;
    }
    co_await waitWhileLiveScrolling();
    if (!isCurrent(generation)) co_return;
  } else {
    y = 0;
  }
  if (const auto view = scrollView()) view->scrollTo(*y);
}

kf::Task<std::optional<double>> SubtreeScrolling::findAnchoredLine(int64_t line,
                                                                   int64_t generation) const {
  std::optional<double> y = co_await waitForAnchorFrame(line);
  if (!isCurrent(generation)) co_return std::nullopt;
  if (y) co_return y;
  {
    const auto view = scrollView();
    if (!view) co_return std::nullopt;
    if (view->showsList()) co_return seekAnchorByBisection(line, *view);
    // Content that cannot lay out on demand: scroll to the estimate and let the line be drawn.
    const std::optional<double> estimate = estimatedLineOffset(line);
    if (!estimate) co_return std::nullopt;
    view->scrollTo(*estimate);
    layOutIfList(*view);
  }
  y = co_await waitForAnchorFrame(line);
  if (!isCurrent(generation)) co_return std::nullopt;
  co_return y;
}

// ---- Line positions

kf::Task<std::optional<double>> SubtreeScrolling::waitForAnchorFrame(int64_t line) const {
  for (int lookup = 0; lookup < anchorLookups; ++lookup) {
    if (const auto instance = this->instance()) {
      if (const auto y = anchorOf(*instance, line)) co_return y;
    }
    // A cancelled sleep ends at once; the lookups simply follow each other.
    [[maybe_unused]] const bool slept = co_await kf::sleepFor(anchorLookupInterval);
  }
  co_return std::nullopt;
}

std::optional<double> SubtreeScrolling::estimatedLineOffset(int64_t line) const {
  const auto host = this->host();
  if (!host) return std::nullopt;
  return estimatedLineOffset(line, host->renderedFontSize(), host->titleTopInset(),
                             host->mediaMaxHeight());
}

std::optional<double> SubtreeScrolling::estimatedLineOffset(int64_t line, double fontSize,
                                                            double titleInset,
                                                            double mediaMaxHeight) const {
  const auto host = this->host();
  const auto instance = host ? host->renderInstance() : nullptr;
  if (!instance) return std::nullopt;
  const NoteScrollMotion* motion = host->scrollMotion();
  const double firstTop = motion ? motion->firstSectionTop(titleInset) : titleInset;
  const std::optional<int64_t> heading = instance->sectionHeadingLine(line);
  return estimatedScrollOffset(line, instance->sections.get(), heading, fontSize, firstTop,
                               mediaMaxHeight);
}

std::optional<double> SubtreeScrolling::seekAnchorByBisection(int64_t line,
                                                              PaneScrollView& view) const {
  const auto instance = this->instance();
  if (!instance) return std::nullopt;
  const double viewport = view.viewportHeight();
  view.layoutNow();
  double hi = view.documentHeight() - viewport;
  if (!(hi >= 0)) hi = 0;
  double lo = 0;
  // Whether `hi` is still the content's own end, not a probe known to lie below the target.
  bool hiIsContentEnd = true;
  // Set when the target lay below a probe whose viewport reached past `hi`: it then lies in the
  // last viewport, which only a probe at `hi` itself shows (halving towards `hi` never gets
  // there for a short line at the very end).
  bool endInReach = false;
  int probes = 0;
  while (true) {
    const double mid = endInReach ? hi : std::round((lo + hi) * 0.5);
    endInReach = false;
    view.scrollTo(mid);
    view.layoutNow();
    if (const auto y = anchorOf(*instance, line)) return y;
    ++probes;
    const auto& anchors = instance->anchorFrames;
    if (anchors.empty()) {
      if (hi - mid < 1) break;
      lo = mid;
    } else {
      // The published line nearest the probe tells on which side the target lies; on a tie
      // the first one met wins.
      auto nearest = anchors.begin();
      double nearestDistance = std::numeric_limits<double>::infinity();
      for (auto it = anchors.begin(); it != anchors.end(); ++it) {
        const double distance = std::abs(it->second - mid);
        if (distance < nearestDistance) {
          nearest = it;
          nearestDistance = distance;
        }
      }
      if (nearest->first >= line) {
        hi = mid;
        hiIsContentEnd = false;
      } else {
        // The probe's layout may have made the content taller: the range then reaches the new
        // end, unless an earlier probe already lay below the target (growing back to the end
        // would throw that bound away and undo the search).
        const double reach = view.documentHeight() - viewport;
        if (reach >= 0) {
          if (hiIsContentEnd) hi = std::max(hi, reach);
          lo = mid;
          endInReach = hi - lo < viewport;
        } else if (hi > 0) {
          lo = mid;
          endInReach = hi - lo < viewport;
        } else {
          break;
        }
      }
    }
    if (hi - lo < 1 || probes == bisectionProbes) break;
  }
  if (const auto y = anchorOf(*instance, line)) return y;
  return estimatedLineOffset(line);
}

// ---- Follow

std::optional<double> SubtreeScrolling::followPosition(const FollowSnapshot& snapshot) const {
  const auto host = this->host();
  const auto instance = host ? host->renderInstance() : nullptr;
  if (!instance) return std::nullopt;
  if (const auto y = anchorOf(*instance, snapshot.line)) return y;
  const NoteScrollMotion* motion = host->scrollMotion();
  std::optional<double> proposed = motion ? motion->offsetForLine(snapshot.line) : std::nullopt;
  if (!proposed) {
    proposed = estimatedLineOffset(snapshot.line, snapshot.fontSize, snapshot.titleInset,
                                   host->mediaMaxHeight());
  }
  if (!proposed || !motion) return proposed;
  return motion->renderedLineForEditorLine(snapshot.line, *proposed).position;
}

std::optional<double> SubtreeScrolling::followTarget(const FollowSnapshot& snapshot) const {
  const auto host = this->host();
  const NoteScrollMotion* motion = host ? host->scrollMotion() : nullptr;
  if (!motion) return std::nullopt;
  const std::optional<double> position = followPosition(snapshot);
  if (!position) return std::nullopt;
  return motion->followTargetOffset(*position, snapshot.fontSize, snapshot.fraction,
                                    snapshot.titleInset);
}

std::function<std::optional<double>()> SubtreeScrolling::followTargetProvider(
    const FollowSnapshot& snapshot) const {
  // Weak only: an animator that outlives the note must not keep its instance alive.
  return [self = *this, snapshot,
          weakInstance = std::weak_ptr<NoteRenderInstance>(instance())]() -> std::optional<double> {
    if (weakInstance.expired()) return std::nullopt;
    return self.followTarget(snapshot);
  };
}

bool SubtreeScrolling::FollowTicket::names(const NoteRenderInstance* current) const {
  // While `current` is held, a live instance at its address is that instance.
  return current != nullptr && instance.lock().get() == current;
}

bool SubtreeScrolling::followStillLeads(const FollowTicket& ticket) const {
  const auto host = this->host();
  const auto instance = host ? host->renderInstance() : nullptr;
  return ticket.names(instance.get()) && host->scrollView() && host->scrollMotion() &&
         instance->activeFollowGeneration == ticket.generation;
}

bool SubtreeScrolling::landingStillShown(const FollowTicket& ticket, double offset) const {
  const auto host = this->host();
  const auto instance = host ? host->renderInstance() : nullptr;
  const auto view = host ? host->scrollView() : nullptr;
  return ticket.names(instance.get()) && view &&
         instance->jumpedFollowGeneration == ticket.generation && view->offset() == offset;
}

void SubtreeScrolling::noteLanding(const FollowTicket& ticket, double offset) const {
  if (const auto host = this->host()) {
    host->landingUnderWay() = LandingUnderWay{
        .instance = ticket.instance, .generation = ticket.generation, .offset = offset};
  }
}

void SubtreeScrolling::forgetLanding(const FollowTicket& ticket) const {
  const auto host = this->host();
  if (!host) return;
  std::optional<LandingUnderWay>& slot = host->landingUnderWay();
  if (slot && slot->generation == ticket.generation &&
      !slot->instance.owner_before(ticket.instance) &&
      !ticket.instance.owner_before(slot->instance)) {
    slot.reset();
  }
}

bool SubtreeScrolling::takeOverLanding(const FollowTicket& ticket) const {
  const auto host = this->host();
  const auto instance = host ? host->renderInstance() : nullptr;
  const auto view = host ? host->scrollView() : nullptr;
  if (!instance || !view) return false;
  std::optional<LandingUnderWay>& slot = host->landingUnderWay();
  // The slot's instance is alive while `instance` is held, so a match is that instance.
  if (!slot || slot->instance.lock() != instance ||
      slot->generation != instance->jumpedFollowGeneration || slot->offset != view->offset()) {
    return false;
  }
  instance->jumpedFollowGeneration = ticket.generation;
  slot->generation = ticket.generation;
  return true;
}

SubtreeScrolling::LandingCells SubtreeScrolling::makeLandingCells(PaneScrollView& view,
                                                                  int made) const {
  const auto host = this->host();
  const int64_t start = host->workClockNs();
  const auto budget = static_cast<int64_t>(landingTurnBudget * 1e9);
  // At least one cell a turn, however long the last one took: a turn's last cell may end past
  // the budget by its own cost.
  const PaneScrollView::CellsMade cells = view.makeMissingCells(
      landingCellSteps - made, [&] { return host->workClockNs() - start < budget; });
  return {.made = made + cells.made, .done = cells.done};
}

kf::Task<bool> SubtreeScrolling::layOutLanding(FollowTicket ticket) const {
  // Each step runs on a turn of its own, posted before the next frame's layout: no frame shows
  // the landing before its cells are made, and no one turn spends more than the budget on them.
  const auto landed = scrollView();
  if (!landed) co_return false;
  double offset = landed->offset();
  noteLanding(ticket, offset);
  int made = 0;
  for (;;) {
    co_await kf::nextTurn();
    if (!followStillLeads(ticket)) {
      // A newer follow that has not taken the landing over leads (one waiting for the user's
      // scroll to end before it jumps, say): the view's next frame lays the landing out. Until a
      // newer follow jumps or the view scrolls away, the cells it lacks are still made on turns
      // of their own, which the frame's one layout would otherwise make in one turn; the frame
      // then finds them made and lays out the same rows at the same place.
      if (!landingStillShown(ticket, offset)) {
        forgetLanding(ticket);
        co_return false;
      }
      const auto view = scrollView();
      const LandingCells cells = makeLandingCells(*view, made);
      made = cells.made;
      if (cells.done) {
        forgetLanding(ticket);
        co_return false;
      }
      offset = view->offset();
      noteLanding(ticket, offset);
      continue;
    }
    const auto view = scrollView();
    const LandingCells cells = makeLandingCells(*view, made);
    made = cells.made;
    if (cells.done) {
      forgetLanding(ticket);
      view->layoutNow();
      co_return true;
    }
    offset = view->offset();
    noteLanding(ticket, offset);
  }
}

kf::Task<void> SubtreeScrolling::followEditorLine(int64_t editorLine) const {
  FollowSnapshot snapshot;
  FollowTicket ticket;
  bool needsJump = false;
  // A blank item publishes no anchor: a follow that finds it in view cannot wait for one.
  bool awaitsAnchor = true;
  int64_t line = editorLine;
  {
    const auto host = this->host();
    const auto instance = host ? host->renderInstance() : nullptr;
    const auto view = host ? host->scrollView() : nullptr;
    const NoteScrollMotion* motion = host ? host->scrollMotion() : nullptr;
    if (!instance || !view || !motion) co_return;
    // A line that is neither drawn nor a blank item of the last rebuild (a blank line the
    // note's items leave out, the empty line after its last line feed, a line of a hidden
    // category) has no row and no place between rows: a drawn line above it stands for it. A
    // blank item is placed between its drawn neighbours.
    const bool drawn = instance->renderedLineOrderIndex.contains(editorLine);
    const bool blank = !drawn && motion->isBlankLine(editorLine);
    if (!drawn && !blank) line = drawnLineStandingFor(*instance, editorLine);
    awaitsAnchor = !blank;
    snapshot.line = line;
    snapshot.fontSize = host->renderedFontSize();
    snapshot.fraction = host->cursorScrolloffFraction();
    snapshot.titleInset = host->titleTopInset();
    ticket = {.instance = instance, .generation = ++instance->activeFollowGeneration};
    instance->activeFollowLine = line;
    instance->activeFollowFontSize = snapshot.fontSize;
    instance->activeFollowFraction = snapshot.fraction;
    instance->activeFollowFallbackInset = snapshot.titleInset;
    instance->activeFollowMediaMaxHeight = host->mediaMaxHeight();
    instance->followAwaitingAnchor = true;

    // A line far outside the viewport without an anchor: jump next to it first, so that the
    // glide covers at most about one viewport and the sections around it get measured.
    if (!instance->anchorFrames.contains(line)) {
      const auto estimate =
          estimatedLineOffset(line, snapshot.fontSize, snapshot.titleInset, host->mediaMaxHeight());
      const auto position = estimate ? followPosition(snapshot) : std::nullopt;
      needsJump = estimate && position && liesFar(*view, *estimate) && liesFar(*view, *position);
    }
  }

  // A landing still being made when this follow begins near it: the line lies by the edge the
  // jump left it at, its row not laid out yet, where no anchor of it comes until the landing
  // is laid out. This follow makes the landing's last cells, lays it out and glides, as the
  // follow it overtook would have.
  const bool tookOverLanding = !needsJump && takeOverLanding(ticket);
  bool jumped = tookOverLanding;
  bool landsInList = tookOverLanding;
  if (needsJump) {
    co_await waitWhileLiveScrolling();
    // A newer follow or a gone view ends this one, and the line may have moved meanwhile.
    if (!followStillLeads(ticket)) co_return;
    if (const auto position = followPosition(snapshot)) {
      const auto view = scrollView();
      const auto landAbove = [&view](double y) {
        view->scrollTo(std::max(y - view->viewportHeight(), 0.0));
      };
      landAbove(*position);
      if (const auto instance = this->instance()) {
        instance->jumpedFollowGeneration = ticket.generation;
      }
      if (view->showsList()) {
        // The estimates made around the landing place the line anew. Land by that place
        // before the rows there are made: the glide after the jump would otherwise cross the
        // difference, making the rows on its way.
        view->estimateAfterJump();
        const auto aimed = followPosition(snapshot);
        if (aimed && std::abs(*aimed - *position) >= 0.5) {
          landAbove(*aimed);
          view->estimateAfterJump();
        }
        landsInList = true;
      }
      jumped = true;
    }
  }
  if (landsInList && !co_await layOutLanding(ticket)) co_return;

  // Set where the landing leaves the line in the band: the looks that follow wait with nothing
  // of the view held, so that the view's going ends them.
  bool looksAgain = false;
  {
    const auto host = this->host();
    const auto view = host->scrollView();
    NoteScrollMotion* motion = host->scrollMotion();
    const double lineHeight = 1.6 * snapshot.fontSize;
    const double top = view->offset();
    const double height = view->viewportHeight();
    const std::optional<double> position = followPosition(snapshot);
    if (!jumped && awaitsAnchor && position && top - 2.5 * lineHeight <= *position &&
        *position <= top + height + 1.5 * lineHeight) {
      // Visible enough: the instance re-aims once the line's anchor arrives.
      motion->scheduleFollowWatchdog(line, ticket.generation, 1);
      co_return;
    }
    if (!position) co_return;
    const auto target = motion->followTargetOffset(*position, snapshot.fontSize, snapshot.fraction,
                                                   snapshot.titleInset);
    if (!target) co_return;
    if (!isFollowMoveWorthwhile(view->offset(), *target, snapshot.fontSize)) {
      if (!landsInList) co_return;
      looksAgain = true;
    }
  }
  if (looksAgain) {
    co_await aimAgainAsLandingSettles(ticket, snapshot);
    forgetLanding(ticket);
    co_return;
  }

  co_await waitWhileLiveScrolling();
  if (!followStillLeads(ticket)) co_return;
  const auto target = followTarget(snapshot);
  if (!target) co_return;
  if (!isFollowMoveWorthwhile(scrollView()->offset(), *target, snapshot.fontSize)) co_return;
  glideToFollowTarget(snapshot, *target);
}

kf::Task<void> SubtreeScrolling::aimAgainAsLandingSettles(FollowTicket ticket,
                                                          FollowSnapshot snapshot) const {
  // A line with an anchor of its own was aimed at where it is drawn; once one is published,
  // its publication aims the follow again.
  const auto anchored = [this, &snapshot] {
    const auto instance = this->instance();
    return instance && anchorOf(*instance, snapshot.line).has_value();
  };
  double offset = 0;
  {
    const auto landed = scrollView();
    if (!landed || anchored()) co_return;
    offset = landed->offset();
  }
  // Named in the view's landing slot while the looks go on: a newer follow that does not jump
  // (another key on the line) takes the looks over, where it would wait for an anchor the line
  // never publishes.
  noteLanding(ticket, offset);
  for (int look = 0; look < landingSettleLookups; ++look) {
    // A cancelled sleep ends at once; the looks simply follow each other.
    [[maybe_unused]] const bool slept = co_await kf::sleepFor(anchorLookupInterval);
    // A newer follow, a scroll of the user's or another instance: the landing is not this
    // follow's to aim any more.
    if (!followStillLeads(ticket) || !landingStillShown(ticket, offset) || anchored()) co_return;
    const auto target = followTarget(snapshot);
    if (target && isFollowMoveWorthwhile(offset, *target, snapshot.fontSize)) {
      glideToFollowTarget(snapshot, *target);
      co_return;
    }
  }
}

void SubtreeScrolling::glideToFollowTarget(const FollowSnapshot& snapshot, double target) const {
  const auto host = this->host();
  NoteScrollMotion* motion = host->scrollMotion();
  motion->bindScrollAnimator();
  HotkeyScrollAnimator& animator = motion->scrollAnimator();
  auto provider = followTargetProvider(snapshot);
  if (!motion->reduceMotion()) {
    animator.targetProvider = std::move(provider);
    animator.glideTo(target);
    return;
  }
  animator.targetProvider = nullptr;
  animator.stop();
  motion->scrollToOffset(provider().value_or(target));
}

}  // namespace kestrow::rendered
