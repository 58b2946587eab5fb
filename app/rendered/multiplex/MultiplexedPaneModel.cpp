/*
 * Decides what a pane shows and how often its timers tick, and emits layoutChanged_ when the
 * layout may differ. Host, setting, session and instance signals lead to timerInputMayHaveChanged,
 * which filters out changes that leave the timers alone and otherwise calls tick. A tick finds the
 * shortest interval the shown notes need, chooses whether the full-pane timer shows, and hands
 * over to syncTicker, whose ticker calls tick again. The timer check does nothing while the pane
 * is off screen; appeared takes fresh readings and disappeared stops the ticker.
 */
#include "app/rendered/multiplex/MultiplexedPaneModel.h"

#include <bit>
#include <utility>

#include "app/editor/NoteSessionState.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/timers/PaneTimerServices.h"
#include "app/timers/TimerActivity.h"
#include "app/timers/TimerWallClockTicker.h"
#include "core/document/ItemNode.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Clock.h"

namespace kestrow::rendered {
namespace {

std::string pathOf(const NoteRenderInstance& instance) {
  const auto& path = instance.vaultPath.get();
  return path ? kf::toUtf8(*path) : std::string();
}

bool isSinceTimer(const document::ItemNode& item) {
  const auto& parentHint = item.parentBlockLanguageHint();
  const auto& ownHint = item.ownLanguageHint();
  return markup::TimerModeVocabulary::itemTimerMode(
             item.type(), ownHint ? std::optional<kf::TextView>(*ownHint) : std::nullopt,
             parentHint ? std::optional<kf::TextView>(*parentHint) : std::nullopt) ==
         markup::TimerMode::since;
}

// The file name without its extension: a path of notes/Plan.md gives Plan, and an instance without
// a path an empty title.
kf::Text fallbackTitle(const NoteRenderInstance& instance) {
  const auto& path = instance.vaultPath.get();
  if (!path) return {};
  return kf::toUtf16(std::filesystem::path(kf::toUtf8(*path)).stem().string());
}

}  // namespace

// Without a path the key is built from the instance's address, so it is unique among living
// instances only; an address of 4096 gives __preview_4096__. Setting a path later changes the key.
std::string paneKey(const NoteRenderInstance& instance) {
  if (const auto& path = instance.vaultPath.get()) return kf::toUtf8(*path);
  const auto identity = std::bit_cast<intptr_t>(static_cast<const void*>(&instance));
  return "__preview_" + std::to_string(static_cast<int64_t>(identity)) + "__";
}

ItemNodes fullPaneTimerNodes(const ItemNodes& timers) {
  ItemNodes kept;
  for (const auto& item : timers) {
    // Null entries go too, and the order is kept.
    if (item && !isSinceTimer(*item)) kept.push_back(item);
  }
  return kept;
}

MultiplexedPaneModel::MultiplexedPaneModel(MultiplexedPaneInputs inputs, Services services)
    : inputs_(std::move(inputs)),
      services_(std::move(services)),
      tickClock_(services_.clock.now()) {
  const auto watch = [this] { timerInputMayHaveChanged(); };
  // Host and session state are optional; without a host, only a preview instance can be shown.
  if (services_.host != nullptr) {
    connections_.push_back(
        services_.host->aliveInstances.changed().connect([this] { hostChanged(); }));
    connections_.push_back(
        services_.host->activeVaultPath.changed().connect([this] { hostChanged(); }));
  }
  connections_.push_back(services_.settings.fullPaneTimerUI.changed().connect(watch));
  if (const auto& state = services_.sessionState) {
    connections_.push_back(state->timerStartDates.changed().connect(watch));
    connections_.push_back(state->timerPausedElapsed.changed().connect(watch));
    connections_.push_back(state->fullPaneTimerDismissalSignatures.changed().connect(watch));
  }
  rewatchInstances();
}

MultiplexedPaneModel::~MultiplexedPaneModel() {
  for (auto& connection : connections_) connection.disconnect();
  for (auto& connection : instanceConnections_) connection.disconnect();
}

void MultiplexedPaneModel::setInputs(MultiplexedPaneInputs inputs) {
  // Compared before the move below overwrites the old inputs.
  const bool previewChanged = inputs.previewInstance != inputs_.previewInstance;
  inputs_ = std::move(inputs);
  if (previewChanged) rewatchInstances();
  // Inputs can change content(), and a ticker runs only for the instance stack, so it is settled
  // before listeners hear of the layout.
  syncTicker();
  layoutChanged_.emit();
  timerInputMayHaveChanged();
}

void MultiplexedPaneModel::appeared() {
  isOnScreen_ = true;
  // Time went on and signals were ignored while off screen, so readings are taken afresh and the
  // tick runs without comparing. The saved stamp and input are what later changes are measured
  // against.
  lastTimerStamp_ = timerStamp();
  readNoteTimers();
  lastTimerInput_ = timerInput();
  tick(services_.clock.now());
}

void MultiplexedPaneModel::disappeared() {
  isOnScreen_ = false;
  syncTicker();
}

void MultiplexedPaneModel::hostChanged() {
  rewatchInstances();
  layoutChanged_.emit();
  timerInputMayHaveChanged();
}

void MultiplexedPaneModel::rewatchInstances() {
  // Drops the old connections first: otherwise an instance that stays would be watched twice, and
  // one that left would still trigger checks.
  for (auto& connection : instanceConnections_) connection.disconnect();
  instanceConnections_.clear();
  for (const auto& instance : instancesToShow()) {
    // A new vault path gives the instance a new key (and so a new mounted view).
    instanceConnections_.push_back(instance->vaultPath.changed().connect([this] {
      layoutChanged_.emit();
      timerInputMayHaveChanged();
    }));
    instanceConnections_.push_back(
        instance->timerSectionRevision.changed().connect([this] { timerInputMayHaveChanged(); }));
    instanceConnections_.push_back(
        instance->sections.changed().connect([this] { timerInputMayHaveChanged(); }));
  }
}

std::shared_ptr<NoteRenderInstance> MultiplexedPaneModel::displayedInstance() const {
  if (inputs_.previewInstance) return inputs_.previewInstance;
  return services_.host != nullptr ? services_.host->activeRenderInstance() : nullptr;
}

std::vector<std::shared_ptr<NoteRenderInstance>> MultiplexedPaneModel::instancesToShow() const {
  if (inputs_.previewInstance) return {inputs_.previewInstance};
  if (services_.host == nullptr) return {};
  return services_.host->aliveInstances.get();
}

PaneContent MultiplexedPaneModel::content() const {
  // The order is the priority: with both a running full-pane timer and the cheat sheet requested,
  // the timer wins. Media browsing without a preview item falls through.
  if (inputs_.isMediaBrowsing && inputs_.mediaPreviewItem) return PaneContent::mediaPreview;
  if (showFullPaneTimer_) return PaneContent::fullPaneTimer;
  if (inputs_.isShowingCheatSheet) return PaneContent::cheatSheet;
  return PaneContent::instanceStack;
}

std::vector<PaneChild> MultiplexedPaneModel::children() const {
  const auto displayed = displayedInstance();
  std::vector<PaneChild> children;
  for (const auto& instance : instancesToShow()) {
    PaneChild child{.key = paneKey(*instance),
                    .instance = instance,
                    .isActive = displayed != nullptr && instance == displayed,
                    .noteTitle = {},
                    .noteCreatedAt = {},
                    .titleOverride = {},
                    .editorTitleCapTopPx = inputs_.editorTitleCapTopPx};
    // The title, creation date and title override in the inputs describe the displayed note, so
    // the other children get a title of their own and keep the rest empty.
    if (child.isActive) {
      child.noteTitle = inputs_.noteTitle;
      child.noteCreatedAt = inputs_.noteCreatedAt;
      child.titleOverride = inputs_.titleOverride;
    } else {
      child.noteTitle = inputs_.titleFor ? inputs_.titleFor(*instance) : fallbackTitle(*instance);
    }
    children.push_back(std::move(child));
  }
  return children;
}

ItemNodes MultiplexedPaneModel::fullPaneTimerItems() const {
  const auto displayed = displayedInstance();
  return displayed ? fullPaneTimerNodes(displayed->shownTimerNodes()) : ItemNodes{};
}

std::optional<std::string> MultiplexedPaneModel::displayedVaultPath() const {
  const auto displayed = displayedInstance();
  if (!displayed || !displayed->vaultPath.get()) return std::nullopt;
  return kf::toUtf8(*displayed->vaultPath.get());
}

bool MultiplexedPaneModel::readNoteTimers() {
  const auto state =
      services_.sessionState ? services_.sessionState : editor::NoteSessionState::create({});
  const std::vector<std::shared_ptr<NoteRenderInstance>> instances = instancesToShow();
  // Readings are matched to instances by position. A different count is a change in itself, even
  // when the note that came or went has no timers.
  bool changed = instances.size() != noteTimerReadings_.size();
  noteTimerReadings_.resize(instances.size());
  noteTimerWords_.resize(instances.size());
  for (size_t i = 0; i < instances.size(); ++i) {
    NoteRenderInstance& instance = *instances[i];
    timers::TimerTickReading& reading = noteTimerReadings_[i];
    const bool hasInlineTimers = !instance.inlineTimerDescriptors().empty();
    // The timer stamp just read the note's timers: items that read as at the last read but for
    // their lines (a Return above them) only put their lines into the signatures.
    std::optional<timers::TimerWordsStamp> words = instance.timerWordsStamp();
    // A missing stamp always means a full read, even when the last one was missing too.
    if (words && words == noteTimerWords_[i]) {
      // The read stands left of the || so that it runs even when an earlier note has already set
      // changed.
      changed =
          reading.readMoved(instance.timerLines(), hasInlineTimers, pathOf(instance), *state) ||
          changed;
    } else {
      changed =
          reading.read(instance.timerNodes(), hasInlineTimers, pathOf(instance), *state) || changed;
    }
    noteTimerWords_[i] = words;
  }
  return changed;
}

MultiplexedTimerInput MultiplexedPaneModel::timerInput() const {
  MultiplexedTimerInput input;
  input.fullPaneEnabled = services_.settings.fullPaneTimerUI.get();
  input.activeVaultPath = displayedVaultPath();
  if (input.activeVaultPath && services_.sessionState) {
    const auto& dismissals = services_.sessionState->fullPaneTimerDismissalSignatures.get();
    if (const auto found = dismissals.find(*input.activeVaultPath); found != dismissals.end()) {
      input.dismissalSignature = found->second;
    }
  }
  return input;
}

// Two stamps that compare equal let timerInputMayHaveChanged return before readNoteTimers. Without
// a session state each note still gets an empty held entry, so held and notes stay aligned index
// for index.
MultiplexedTimerStamp MultiplexedPaneModel::timerStamp() const {
  MultiplexedTimerStamp stamp;
  const std::shared_ptr<editor::NoteSessionState>& state = services_.sessionState;
  for (const auto& instance : instancesToShow()) {
    std::string path = pathOf(*instance);
    stamp.held.push_back(state ? timers::heldTimerStateOf(*state, path) : timers::HeldTimerState{});
    stamp.notes.emplace_back(instance->timerReadingGeneration(), std::move(path));
  }
  stamp.fullPaneEnabled = services_.settings.fullPaneTimerUI.get();
  stamp.activeVaultPath = displayedVaultPath();
  if (stamp.activeVaultPath && state) {
    const auto& dismissals = state->fullPaneTimerDismissalSignatures.get();
    if (const auto found = dismissals.find(*stamp.activeVaultPath); found != dismissals.end()) {
      stamp.dismissalSignature = found->second;
    }
  }
  return stamp;
}

// Two filters come before a tick. An equal stamp ends the call at once; a new stamp whose readings
// and input match the last ones, such as an edit that raises a note's generation but changes no
// timer reading, is stored and causes no tick.
void MultiplexedPaneModel::timerInputMayHaveChanged() {
  if (!isOnScreen_) return;
  MultiplexedTimerStamp stamp = timerStamp();
  if (lastTimerStamp_ == stamp) return;
  lastTimerStamp_ = std::move(stamp);
  const bool notesChanged = readNoteTimers();
  MultiplexedTimerInput input = timerInput();
  if (!notesChanged && lastTimerInput_ && *lastTimerInput_ == input) return;
  lastTimerInput_ = std::move(input);
  tick(services_.clock.now());
}

void MultiplexedPaneModel::tick(kf::Date now) {
  tickClock_.setNow(now);
  const std::shared_ptr<editor::NoteSessionState> state = services_.sessionState;
  const timers::StartDateReader startDate =
      [state, now](const timers::TimerKey& key) -> std::optional<kf::Date> {
    return state ? state->effectiveTimerStartDate(key, now) : std::nullopt;
  };
  const timers::PausedElapsedReader pausedElapsed =
      [state](const timers::TimerKey& key) -> std::optional<double> {
    if (!state) return std::nullopt;
    const auto& paused = state->timerPausedElapsed.get();
    const auto found = paused.find(key);
    return found == paused.end() ? std::nullopt : std::optional<double>(found->second);
  };
  std::optional<double> interval;
  for (const auto& instance : instancesToShow()) {
    const std::optional<double> needed = services_.timers.tickInterval(
        instance->timerNodes(), !instance->inlineTimerDescriptors().empty(), pathOf(*instance),
        startDate, pausedElapsed, now);
    // The most demanding note sets the pace: needs of 1 s and 0.25 s give 0.25 s, and no need at
    // all leaves the interval empty, which stops the ticker.
    if (needed && (!interval || *needed < *interval)) interval = needed;
  }
  tickInterval_ = interval;
  const bool show = shouldShowFullPaneTimer(now);
  const bool contentChanged = show != showFullPaneTimer_;
  showFullPaneTimer_ = show;
  // While it shows, the full-pane timer follows the displayed note's timers: an edit of them or
  // another note on display changes the reading or the path.
  std::optional<std::pair<int64_t, std::string>> fullPaneTimers;
  if (show) {
    if (const auto displayed = displayedInstance()) {
      fullPaneTimers.emplace(displayed->timerReadingGeneration(), pathOf(*displayed));
    }
  }
  const bool fullPaneTimersChanged = fullPaneTimers != fullPaneTimers_;
  fullPaneTimers_ = std::move(fullPaneTimers);
  // Runs after showFullPaneTimer_ is set, because content() reads it, and before listeners are
  // told.
  syncTicker();
  // An ordinary tick changes neither, so it moves tickClock_ on without a new layout.
  if (contentChanged || fullPaneTimersChanged) layoutChanged_.emit();
}

bool MultiplexedPaneModel::shouldShowFullPaneTimer(kf::Date now) const {
  if (!services_.settings.fullPaneTimerUI.get()) return false;
  const auto displayed = displayedInstance();
  if (!displayed) return false;
  // Since timers are left out here, so a note holding nothing else never takes over the pane.
  const ItemNodes items = fullPaneTimerNodes(displayed->timerNodes());
  if (items.empty()) return false;
  const auto path = displayedVaultPath();
  if (!path) return false;
  const std::shared_ptr<editor::NoteSessionState> state = services_.sessionState;
  // A dismissal holds only while the signature matches. The signature covers all timer nodes,
  // since timers included, and must be built from the same list as in dismissFullPaneTimer, or a
  // dismissal might not be recognised.
  if (state) {
    const auto& dismissals = state->fullPaneTimerDismissalSignatures.get();
    const auto found = dismissals.find(*path);
    if (found != dismissals.end() &&
        found->second == timers::TimerActivity::signature(displayed->timerNodes())) {
      return false;
    }
  }
  const timers::StartDateReader startDate =
      [state, now](const timers::TimerKey& key) -> std::optional<kf::Date> {
    return state ? state->effectiveTimerStartDate(key, now) : std::nullopt;
  };
  return services_.timers.anyFullPaneTimerRunning(items, *path, startDate, now);
}

void MultiplexedPaneModel::dismissFullPaneTimer() {
  const auto displayed = displayedInstance();
  const auto path = displayedVaultPath();
  if (!displayed || !path || !services_.sessionState) return;
  editor::NoteSessionState& state = *services_.sessionState;
  const std::string signature = timers::TimerActivity::signature(displayed->timerNodes());
  // No tick is called here: while on screen, the constructor's watch on this map leads to the
  // stamp check, which sees the new signature and ticks, and shouldShowFullPaneTimer then returns
  // false.
  state.fullPaneTimerDismissalSignatures.modify([&](auto& map) { map[*path] = signature; });
  state.touchRecency(*path);
  state.scheduleWrite();
}

void MultiplexedPaneModel::syncTicker() {
  // Ticks are wanted only while the instance stack is visible and some timer asks for them. With
  // the full-pane timer, the cheat sheet or a media preview showing instead, tickInterval_ is
  // kept, so the ticker can start again as soon as the stack returns.
  const bool wanted =
      isOnScreen_ && tickInterval_.has_value() && content() == PaneContent::instanceStack;
  if (!wanted) {
    ticker_.reset();
    return;
  }
  if (ticker_) {
    // Each tick ends here, so a running ticker is kept and only told the new interval.
    ticker_->setInterval(*tickInterval_);
    return;
  }
  ticker_ = std::make_unique<timers::TimerWallClockTicker>(
      *tickInterval_, [this](kf::Date now) { tick(now); }, services_.clock);
}

}  // namespace kestrow::rendered
