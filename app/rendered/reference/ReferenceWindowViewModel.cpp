/*
 * Finds the window's note in the vault's list, publishes what it finds through observed properties
 * and activates the note in the render host. Appearing sets the path, prepares the host, runs a
 * first lookup and then starts a loop that waits on two change signals and looks up again after
 * each wake. The last seen date and preference decide whether a lookup activates the note, while
 * the last seen rename record decides whether a vanished path is followed. Disappearing ends the
 * loop before the host is unloaded.
 */
#include "app/rendered/reference/ReferenceWindowViewModel.h"

#include <utility>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/automation/NoteAutomationService.h"
#include "app/editor/NoteSessionState.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/VaultManager.h"
#include "app/window/host/NoteWindowRenderHost.h"
#include "platform/base/MainThread.h"
#include "platform/base/TextCompare.h"

namespace kestrow::rendered {

namespace {

// Awaitable: suspends the task until the first of `signals` emits (later emissions before the
// next wait are not counted), or until the task is cancelled. The task resumes on a later turn,
// after the change was applied. The waiting slots hold the task weakly: whoever keeps its handle
// keeps it alive.
class FirstSignal {
 public:
  explicit FirstSignal(std::vector<sigc::signal<void()>*> signals)
      : signals_(std::move(signals)), state_(std::make_shared<State>()) {}
  ~FirstSignal() { state_->disconnect(); }
  FirstSignal(const FirstSignal&) = delete;
  FirstSignal& operator=(const FirstSignal&) = delete;

  // An already cancelled task does not suspend at all, so the code after the wait must test for
  // cancellation itself.
  bool await_ready() const { return kf::isCurrentTaskCancelled(); }
  template <kf::detail::InTask Promise>
  void await_suspend(std::coroutine_handle<Promise> suspended) {
    suspend(suspended.promise().job, suspended);
  }
  void await_resume() const noexcept {}

 private:
  // Shared by the signal slots and the cancel hook. Whichever comes first sets `fired`, and the
  // others then do nothing, so the coroutine is resumed at most once per wait.
  struct State {
    bool fired = false;
    std::vector<sigc::connection> connections;
    void disconnect() {
      for (auto& connection : connections) connection.disconnect();
    }
  };

  void suspend(kf::detail::TaskJob* job, std::coroutine_handle<> suspended) {
    std::weak_ptr<kf::detail::TaskJob> weakJob = kf::detail::retainJob(job);
    const std::weak_ptr<State> weakState = state_;
    const auto wake = [weakState, weakJob, suspended] {
      const auto state = weakState.lock();
      if (!state || state->fired) return;
      state->fired = true;
      // If the job is gone, its coroutine handle must not be touched; locking the weak reference
      // also keeps the job alive until the resume is handed over.
      if (auto alive = weakJob.lock()) kf::detail::resumeLater(std::move(alive), suspended);
    };
    for (auto* signal : signals_) state_->connections.push_back(signal->connect(wake));
    // Cancellation has to wake the task too, or it would stay suspended until one of the signals
    // happened to emit.
    kf::detail::setCancelHook(job, [weakState, job, suspended] {
      const auto state = weakState.lock();
      if (!state || state->fired) return;
      state->fired = true;
      kf::detail::resumeLater(job, suspended);
    });
  }

  std::vector<sigc::signal<void()>*> signals_;
  std::shared_ptr<State> state_;
};

// Collects the container's services for rendering. The stores passed by address are not kept alive
// by the result, and the search index is deliberately left null.
shell::Dependencies containerDependencies(const shell::AppEnvironment& container) {
  return shell::Dependencies{.vaultManager = container.vaultManager(),
                             .vaultStore = &container.vaultStore(),
                             .parsedNoteCache = container.parsedNoteCache(),
                             .displayPreferenceStore = &container.displayPreferenceStore(),
                             .linkPreviewStore = &container.linkPreviewStore(),
                             .noteMetadataStore = &container.noteMetadataStore(),
                             .parseSettings = &container.parseSettings(),
                             .noteLinkIndex = container.noteLinkIndex(),
                             .searchIndex = nullptr};
}

}  // namespace

kf::Text ReferenceWindowViewModel::windowTitle(const kf::Text& noteTitle) {
  if (noteTitle.empty()) return u"Reference";
  return noteTitle + u" \u2014 Reference";
}

std::shared_ptr<ReferenceWindowViewModel> ReferenceWindowViewModel::create() {
  // The constructor is private, so std::make_shared could not call it. Shared ownership is
  // required because the tasks are started with weak_from_this().
  return std::shared_ptr<ReferenceWindowViewModel>(new ReferenceWindowViewModel());
}

// The default provider asks the delegate at each call, so a model made before a container exists
// picks it up on a later lookup.
ReferenceWindowViewModel::ReferenceWindowViewModel()
    : environmentProvider([]() -> std::shared_ptr<shell::AppEnvironment> {
        const auto delegate = shell::AppDelegate::shared();
        return delegate ? delegate->environment() : nullptr;
      }) {}

ReferenceWindowViewModel::~ReferenceWindowViewModel() {
  if (observationTask) observationTask.cancel();
  if (titleBarShowTask_) titleBarShowTask_.cancel();
}

std::shared_ptr<shell::AppEnvironment> ReferenceWindowViewModel::environment() const {
  return environmentProvider ? environmentProvider() : nullptr;
}

void ReferenceWindowViewModel::refresh() { refresh(true); }

void ReferenceWindowViewModel::refresh(bool mayFollowRename) {
  kf::assertMain();
  const auto container = environment();
  if (!container) {
    state.set(DisplayState::missing);
    return;
  }
  std::optional<std::filesystem::path> folder;
  if (const auto& manager = container->vaultManager()) folder = manager->vaultURL();
  vaultURL.set(std::move(folder));

  vault::VaultStore& store = container->vaultStore();
  const auto& record = store.lastRename().get();
  // Looked up in NFC, so a path spelled with "e" plus a combining accent matches the same path
  // spelled with the single character "é".
  const auto found = store.byPath().find(kf::nfc(vaultPath.get()));
  if (found == store.byPath().end()) {
    // Only a rename recorded since the window last showed this very note moves the window: an
    // older record of the same path (a note that once lived there) would send it elsewhere.
    const bool followed = mayFollowRename && showedNote_ && record &&
                          record != renameAtLastLookup_ &&
                          kf::nfc(record->from) == kf::nfc(vaultPath.get());
    // Both fields feed the test above, so they are overwritten only after it. From here a repeated
    // lookup that still misses cannot follow the same record again.
    showedNote_ = false;
    renameAtLastLookup_ = record;
    if (followed) {
      const kf::Text from = vaultPath.get();
      const kf::Text to = record->to;
      logger_.info("reference window following rename {} -> {}", kf::toUtf8(from),
                   kf::toUtf8(to));
      renderHost_.noteDidRename(from, to);
      vaultPath.set(to);
      // Forgetting the last seen values makes the next lookup activate the note under its new path
      // even if its date and preference did not change.
      lastSeenUpdatedAt_.reset();
      lastSeenPreference_.reset();
      if (onRename) onRename(to);
      // Passing false limits each lookup to one step: after a rename from A to B, a B that is not
      // in the list gives `missing` and does not start another move.
      refresh(false);
      return;
    }
    state.set(DisplayState::missing);
    return;
  }
  // Copied because the property writes below notify observers, and a change to the list could
  // invalidate the iterator.
  const vault::NoteRef ref = found->second;
  showedNote_ = true;
  renameAtLastLookup_ = record;
  title.set(ref.title);
  createdAt.set(ref.createdAt);
  state.set(DisplayState::live);

  const std::optional<DisplayPreference> preference =
      container->displayPreferenceStore().prefs(vaultPath.get());
  // Title, creation date and state are already updated by now; only activation is skipped. Both
  // remembered values start empty, so the first successful lookup activates and the count becomes
  // 1. The same date with a different preference makes it 2, and an unrelated change in the list
  // leaves it at 2.
  if (lastSeenUpdatedAt_ == ref.updatedAt && lastSeenPreference_ == preference) return;
  lastSeenUpdatedAt_ = ref.updatedAt;
  lastSeenPreference_ = preference;
  ++activationCount_;
  renderHost_.activateRenderInstance(
      vaultPath.get(), window::renderDependencies(containerDependencies(*container)), std::nullopt);
}

void ReferenceWindowViewModel::armObservation() {
  kf::assertMain();
  // Cancelling the earlier loop first keeps a second call from leaving two loops that both
  // refresh.
  if (observationTask) observationTask.cancel();
  observationTask = kf::spawnMain(weak_from_this(), [this]() -> kf::Task<void> {
    while (!kf::isCurrentTaskCancelled()) {
      const auto container = environment();
      // Without a container there is nothing to listen to, so the loop ends; it takes another
      // armObservation() to start it again.
      if (!container) co_return;
      // Held across the wait, so the stores whose signals it listens to stay alive.
      FirstSignal change({&container->vaultStore().generation().changed(),
                          &container->displayPreferenceStore().changed()});
      co_await change;
      // The wait also returns on cancellation, and a refresh then could activate the note after
      // disappear() has unloaded the host.
      if (kf::isCurrentTaskCancelled()) co_return;
      refresh();
    }
  });
}

void ReferenceWindowViewModel::appear(const kf::Text& keyPath) {
  kf::assertMain();
  const auto container = environment();
  if (container) window::openingReferenceWindows().erase(keyPath);
  vaultPath.set(keyPath);
  if (container) {
    if (const auto& manager = container->vaultManager()) {
      // Settings and session state must reach the host before refresh(), which may activate the
      // note straight away.
      renderHost_.setVaultSettings(manager->loadSettings());
    }
    renderHost_.setSessionState(container->noteSessionState());
  }
  refresh();
  armObservation();
}

void ReferenceWindowViewModel::disappear() {
  kf::assertMain();
  // The loop is stopped before unloading so that a pending change cannot bring the note back into
  // the host.
  if (observationTask) observationTask.cancel();
  observationTask = kf::TaskHandle();
  renderHost_.unloadAllInstances();
}

void ReferenceWindowViewModel::editInMainWindow() {
  kf::assertMain();
  const auto container = environment();
  if (!container) return;
  if (const auto& automation = container->noteAutomationService()) {
    // Selects the note in a main window, or opens one when the user closed the last.
    automation->openInMainWindow(vaultPath.get());
    return;
  }
  // Without the automation service, the path is only left as a pending request in the navigator.
  container->inAppNavigator().pendingOpen.set(
      shell::InAppNoteNavigator::OpenRequest{.vaultPath = vaultPath.get(), .fragment = {}});
}

void ReferenceWindowViewModel::updateTitleBarHover(
    const std::optional<window::TitleBarPointer>& pointer) {
  kf::assertMain();
  // An absent pointer counts as outside the zone, so leaving the window takes the same path as
  // moving out of the corner: x = 40 can be inside the 100-wide zone, while no pointer never is.
  const bool inZone = pointer && window::isInTitleBarHoverZone(*pointer, titleBarHoverZoneWidth,
                                                               titleBarHoverZoneHeight);
  window::followTitleBarHover(weak_from_this(), inZone, titleBarHoverDelay, isTitleBarHovering,
                              titleBarShowTask_);
}

// Null when there is no container. The view asks for this once, while building its pane.
std::shared_ptr<editor::NoteSessionState> ReferenceWindowViewModel::sharedSessionState() const {
  const auto container = environment();
  return container ? container->noteSessionState() : nullptr;
}

}  // namespace kestrow::rendered
