/*
 * Keeps the list of toolbar control states in step with the window's render host and turns clicks
 * into actions. Host signals lead to watchActiveInstance, which moves the subscriptions to the
 * note now active, and then to refresh; that note's own signals go straight to refresh. refresh
 * computes a whole new list, compares it with controls_ and emits changed only on a difference.
 * activate runs a control's action and refreshes afterwards. The collapse state passes through a
 * one-entry memo while sections are collapsed.
 */
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"

#include <algorithm>
#include <cassert>
#include <set>
#include <utility>

#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/instance/NoteRenderInstance.h"

namespace kestrow::rendered {

namespace {

// The separator depends on the text so far: {"A", "B"} gives "A, B", and an empty list gives an
// empty string.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

}  // namespace

// Built at the first call and kept until the program ends, so callers may hold on to the
// reference.
const ToolbarIconFont& toolbarIconFont() {
  static const ToolbarIconFont font;
  return font;
}

// Nothing stored and a stored text that copyFormatFromRaw does not recognise both end as rich
// text, so callers need not handle a missing format.
CopyFormat preferredCopyFormat(const std::optional<std::string>& stored) {
  if (!stored) return CopyFormat::richText;
  return copyFormatFromRaw(*stored).value_or(CopyFormat::richText);
}

ToolbarGroup groupOf(ToolbarControl control) {
  switch (control) {
    case ToolbarControl::textPane:
      return ToolbarGroup::left;
    case ToolbarControl::collapse:
    case ToolbarControl::appearance:
    case ToolbarControl::restartTimers:
      return ToolbarGroup::middle;
    case ToolbarControl::copy:
    case ToolbarControl::exportNote:
      return ToolbarGroup::right;
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new control is left without a group.
  return ToolbarGroup::left;
}

RenderedPaneToolbarModel::RenderedPaneToolbarModel(ToolbarServices services)
    : services_(std::move(services)) {
  if (services_.host != nullptr) {
    // The instance is watched anew before the refresh, so that later changes in the note just made
    // active reach this model too.
    hostConnections_.push_back(services_.host->activeVaultPath.changed().connect([this] {
      watchActiveInstance();
      refresh();
    }));
    hostConnections_.push_back(services_.host->aliveInstances.changed().connect([this] {
      watchActiveInstance();
      refresh();
    }));
  }
  watchActiveInstance();
  // Placed straight into controls_ rather than through refresh, so changed is not emitted during
  // construction.
  controls_ = computeControls();
}

// The slots capture this, and the host outlives the model, so a connection left in place would
// call into a destroyed object.
RenderedPaneToolbarModel::~RenderedPaneToolbarModel() {
  for (sigc::connection& connection : hostConnections_) connection.disconnect();
  for (sigc::connection& connection : instanceConnections_) connection.disconnect();
}

// The reference points into controls_, which refresh replaces when something changed, so it must
// not be kept across a refresh.
const ToolbarControlState& RenderedPaneToolbarModel::state(ToolbarControl control) const {
  for (const ToolbarControlState& state : controls_) {
    if (state.control == control) return state;
  }
  assert(false && "every control has a state");
  // With asserts compiled out, an unknown value gets the first state; front() is valid because
  // computeControls returns a list that is not empty.
  return controls_.front();
}

void RenderedPaneToolbarModel::watchActiveInstance() {
  // Dropped before the early returns, so that with no host or no active note the previous note no
  // longer triggers refreshes.
  for (sigc::connection& connection : instanceConnections_) connection.disconnect();
  instanceConnections_.clear();
  if (services_.host == nullptr) return;
  const std::shared_ptr<NoteRenderInstance> instance = services_.host->activeRenderInstance();
  if (!instance) return;
  // Captures only this, not the instance, so the subscriptions do not keep the note alive.
  const auto again = [this] { refresh(); };
  instanceConnections_.push_back(instance->sections.changed().connect(again));
  instanceConnections_.push_back(instance->collapsedSections.changed().connect(again));
  instanceConnections_.push_back(instance->timerSectionRevision.changed().connect(again));
  instanceConnections_.push_back(instance->rebuildGeneration.changed().connect(again));
}

// Reads everything afresh. Service functions are tested before they are called, since calling an
// empty std::function throws.
std::vector<ToolbarControlState> RenderedPaneToolbarModel::computeControls() const {
  const bool textPaneShown = services_.isTextPaneShown && services_.isTextPaneShown();
  const bool appearanceOpen = services_.isAppearanceOpen && services_.isAppearanceOpen();
  const std::shared_ptr<NoteRenderInstance> instance =
      services_.host != nullptr ? services_.host->activeRenderInstance() : nullptr;
  NoteRenderInstance::SectionCollapseState collapse;
  bool hasTimers = false;
  if (instance) {
    const CollapseState state = collapseStateOf(instance);
    collapse = {.anyCollapsible = state.anyCollapsible, .allCollapsed = state.allCollapsed};
    // Either kind of timer is enough to show the restart control.
    hasTimers = !instance->timerNodes().empty() || !instance->inlineTimerDescriptors().empty();
  }
  const std::vector<std::string> destinations = services_.exportDestinationNames
                                                    ? services_.exportDestinationNames()
                                                    : std::vector<std::string>{};
  // The order here is the layout order that controls() promises. The copy control keeps the
  // default isShown, so it shows even without an active note; a click on it then copies nothing.
  return {
      {.control = ToolbarControl::textPane,
       .symbol = "sidebar.left",
       .text = textPaneShown ? "Hide Text Pane" : "Show Text Pane",
       .isActive = textPaneShown},
      {.control = ToolbarControl::collapse,
       .symbol =
           collapse.allCollapsed ? "rectangle.expand.vertical" : "rectangle.compress.vertical",
       .text = collapse.allCollapsed ? "Expand all sections" : "Collapse all sections",
       .isShown = collapse.anyCollapsible,
       .isActive = collapse.allCollapsed},
      {.control = ToolbarControl::appearance,
       .symbol = "textformat.size",
       .text = "Appearance",
       .isActive = appearanceOpen},
      {.control = ToolbarControl::restartTimers,
       .symbol = "arrow.counterclockwise",
       .text = "Restart timers",
       .isShown = hasTimers},
      {.control = ToolbarControl::copy, .symbol = "doc.on.doc", .text = "Copy"},
      {.control = ToolbarControl::exportNote,
       .symbol = "square.and.arrow.up",
       .text = "Export to " + joined(destinations),
       .isShown = !destinations.empty(),
       .isSensitive = !isExporting_},
  };
}

// Const, but it updates the mutable memo. With nothing collapsed the instance is asked directly; a
// matching memo is answered from memory; otherwise the instance is asked and the memo replaced.
// Only one note is remembered, so going back and forth between two notes with collapsed sections
// asks again at each switch.
RenderedPaneToolbarModel::CollapseState RenderedPaneToolbarModel::collapseStateOf(
    const std::shared_ptr<NoteRenderInstance>& instance) const {
  const std::set<kf::Text>& collapsed = instance->collapsedSections.get();
  // With none collapsed the instance answers without making the sections' keys, in less time
  // than the memo takes to be checked.
  if (collapsed.empty()) {
    const NoteRenderInstance::SectionCollapseState state = instance->sectionCollapseState();
    return {.anyCollapsible = state.anyCollapsible, .allCollapsed = state.allCollapsed};
  }
  const std::vector<RenderedSectionPtr>& sections = instance->sections.get();
  // The very units of each text: canonically equivalent headings are told apart, as the
  // collapsed sections' keys are.
  const auto sameSections = [&](const CollapseMemo& memo) {
    // This form of std::equal also compares the lengths, so an added or removed section is a
    // mismatch.
    return std::equal(sections.begin(), sections.end(), memo.sections.begin(), memo.sections.end(),
                      [](const RenderedSectionPtr& section, const auto& kept) {
                        return section->id() == kept.first && section->heading() == kept.second;
                      });
  };
  const uint64_t headingChanges = RenderedSection::headingChanges();
  // When neither pointer is owner_before the other, both share one control block. The memo's weak
  // pointer keeps that block from being freed, so a new note at a reused address cannot pass for
  // the old one.
  if (collapseMemo_ && !collapseMemo_->instance.owner_before(instance) &&
      !instance.owner_before(collapseMemo_->instance) && collapseMemo_->collapsed == collapsed) {
    // The same section objects under no heading change hold the same ids (an id never changes)
    // and headings, told without reading the sections.
    const bool sameObjects = collapseMemo_->headingChanges == headingChanges &&
                             std::equal(sections.begin(), sections.end(),
                                        collapseMemo_->shown.begin(), collapseMemo_->shown.end());
    if (sameObjects || sameSections(*collapseMemo_)) {
      // Equal ids and headings, but new objects or a newer heading count: both are taken over, so
      // the next check can succeed by comparing pointers alone.
      if (!sameObjects) {
        collapseMemo_->shown.assign(sections.begin(), sections.end());
        collapseMemo_->headingChanges = headingChanges;
      }
      return {.anyCollapsible = collapseMemo_->anyCollapsible,
              .allCollapsed = collapseMemo_->allCollapsed};
    }
  }
  CollapseMemo memo{.instance = instance,
                    .shown = {sections.begin(), sections.end()},
                    .headingChanges = headingChanges,
                    .collapsed = collapsed};
  memo.sections.reserve(sections.size());
  for (const RenderedSectionPtr& section : sections) {
    memo.sections.emplace_back(section->id(), section->heading());
  }
  const NoteRenderInstance::SectionCollapseState state = instance->sectionCollapseState();
  memo.anyCollapsible = state.anyCollapsible;
  memo.allCollapsed = state.allCollapsed;
  // Stored last, once both flags are filled in, so a memo in place holds a complete answer.
  collapseMemo_ = std::move(memo);
  return {.anyCollapsible = state.anyCollapsible, .allCollapsed = state.allCollapsed};
}

void RenderedPaneToolbarModel::refresh() {
  std::vector<ToolbarControlState> next = computeControls();
  // One change can raise several signals; those that alter no control state end here without
  // waking the listeners.
  if (next == controls_) return;
  controls_ = std::move(next);
  // Emitted after controls_ is replaced, so a listener that calls controls() or state() reads the
  // new values.
  changed.emit();
}

void RenderedPaneToolbarModel::activate(ToolbarControl control) {
  const auto active = [this] {
    return services_.host != nullptr ? services_.host->activeRenderInstance() : nullptr;
  };
  switch (control) {
    case ToolbarControl::textPane:
      if (services_.toggleTextPane) services_.toggleTextPane();
      break;
    case ToolbarControl::collapse:
      if (const auto instance = active()) {
        // Asks the instance itself, not the memo. While allCollapsed is false, as with two of
        // three sections collapsed, the click collapses all; once it is true, the click expands
        // them.
        instance->setAllSectionsCollapsed(!instance->sectionCollapseState().allCollapsed);
      }
      break;
    case ToolbarControl::appearance:
      if (services_.toggleAppearance) services_.toggleAppearance();
      break;
    case ToolbarControl::restartTimers:
      if (active() && services_.restartTimers) services_.restartTimers();
      break;
    case ToolbarControl::copy:
      if (active() && services_.copyRendered) services_.copyRendered();
      break;
    case ToolbarControl::exportNote:
      if (!isExporting_ && active()) startExport();
      break;
  }
  // Needed because the toggles change state outside the host, whose signals are the only ones that
  // reach this model.
  refresh();
}

void RenderedPaneToolbarModel::copySource() {
  if (services_.copySource) services_.copySource();
}

void RenderedPaneToolbarModel::startExport() {
  // Returns before the flag is set: with no export to run, nothing would clear it again.
  if (!services_.exportNote) return;
  isExporting_ = true;
  // Turns the export control insensitive before the task is started.
  refresh();
  // alive_ has no other owner, so the weak pointer handed over expires when the model is
  // destroyed.
  kf::spawnMain(std::weak_ptr<bool>(alive_), [this]() -> kf::Task<void> {
    co_await services_.exportNote();
    // Cleared before the refresh, which reads it to make the control sensitive again.
    isExporting_ = false;
    refresh();
  });
}

}  // namespace kestrow::rendered
