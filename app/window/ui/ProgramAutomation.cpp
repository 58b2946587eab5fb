/*
 * Connects the program's windows to the application's automation service, which is looked up
 * through the app delegate and its environment on each use and may not exist yet. Calls travel
 * both ways: windows hand callbacks to the service and take pending vault paths from it, while
 * changes in the service's pending requests are forwarded by signal to the request object the
 * windows share. That forwarding is process-wide state, bound to one service at a time and checked
 * again whenever hooks are requested or a window sets its rendering delegate. Daily notes and note
 * import use the same environment, and importing runs as a coroutine that keeps it alive.
 */
#include "app/window/ui/ProgramAutomation.h"

#include <sigc++/connection.h>

#include "app/automation/NoteAutomationService.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/shell/ImportService.h"
#include "app/shell/NoteFileImporting.h"
#include "app/shell/linux/GtkNoteFilePanels.h"
#include "app/window/URLActionBridge.h"
#include "app/window/ui/ProgramQuickCapture.h"

namespace kestrow::window::ui {

namespace {

// Yields null when the delegate, its environment or the service is missing, so callers test the
// result each time instead of caching it.
std::shared_ptr<automation::NoteAutomationService> applicationAutomationService() {
  const auto delegate = shell::AppDelegate::shared();
  const auto environment = delegate ? delegate->environment() : nullptr;
  return environment ? environment->noteAutomationService() : nullptr;
}

void forwardAutomationRequests(const std::shared_ptr<automation::NoteAutomationService>& service,
                               sigc::connection& selection, sigc::connection& browse);

// Connects the forwarding to the container's service once there is one (a window may be made
// before the container is attached to the delegate).
void forwardRequestsOfTheCurrentService() {
  // Held weakly so that this static does not keep the service alive after its other owners release
  // it.
  static std::weak_ptr<automation::NoteAutomationService> bound;
  static sigc::connection selection;
  static sigc::connection browse;
  // Repeated calls with the same service change nothing, so several windows still share one pair
  // of connections. For example, a call with no service does nothing, the first with service A
  // connects, a second with A is skipped, and one with a later service B connects again.
  if (const auto service = applicationAutomationService(); service && bound.lock() != service) {
    bound = service;
    forwardAutomationRequests(service, selection, browse);
  }
}

class ServiceAutomationHooks final : public AutomationWindowHooks {
 public:
  void setRenderingDelegate(std::weak_ptr<URLActionBridge> bridge) override {
    // Called once the window bound its vault, when the container is surely there.
    forwardRequestsOfTheCurrentService();
    if (const auto service = applicationAutomationService()) {
      service->setRenderingDelegate(std::weak_ptr<automation::RenderingDelegate>(bridge));
      // What the window's editor holds reaches the file before automation changes it.
      service->setFlushOpenNote([bridge](const kf::Text& vaultPath) {
        // The weak capture lets the bridge go away with its owner; once it has, the flush does
        // nothing.
        if (const auto live = bridge.lock()) live->flushNote(vaultPath);
      });
    }
  }
  void setOpenMainWindow(std::function<void()> open) override {
    // Without a service the callback is dropped, not kept for later, so it has to be set again
    // once the service exists.
    if (const auto service = applicationAutomationService()) {
      service->setOpenMainWindow(std::move(open));
    }
  }
  void setOpenPreviewWindow(std::function<void(const std::string& token)> open) override {
    if (const auto service = applicationAutomationService()) {
      service->setOpenPreviewWindow(std::move(open));
    }
  }
  void setNoteSessionState(std::weak_ptr<editor::NoteSessionState> sessionState) override {
    if (const auto service = applicationAutomationService()) {
      service->setNoteSessionState(std::move(sessionState));
    }
  }
  // An empty result means either that nothing is pending or that there is no service; the caller
  // cannot tell which.
  std::optional<kf::Text> takePendingNewWindowVaultPath() override {
    const auto service = applicationAutomationService();
    return service ? service->takePendingNewWindowVaultPath() : std::nullopt;
  }
  std::optional<kf::Text> takePendingSelectVaultPath() override {
    const auto service = applicationAutomationService();
    return service ? service->takePendingSelectVaultPath() : std::nullopt;
  }
};

// Hands the service's window requests to the windows: a note to select wakes them (the one
// that acts takes it through the hooks), a browse query moves into the windows' requests.
void forwardAutomationRequests(const std::shared_ptr<automation::NoteAutomationService>& service,
                               sigc::connection& selection, sigc::connection& browse) {
  // Assigning to a sigc::connection does not disconnect the slot it referred to, so the old ones
  // are cut first; otherwise a previous service would go on forwarding. On a connection that was
  // never made this has no effect.
  selection.disconnect();
  browse.disconnect();
  // The slots are stored in the service's own signals, so capturing a shared pointer would form a
  // cycle and the service would never be freed.
  std::weak_ptr<automation::NoteAutomationService> weak = service;
  selection = service->pendingSelectVaultPath.changed().connect([weak] {
    const auto live = weak.lock();
    // The path is only looked at here, leaving it for the window that takes it. A change to empty
    // wakes nobody.
    if (live && live->pendingSelectVaultPath.get()) {
      programWindowRequests()->selectVaultPathRequested.emit();
    }
  });
  browse = service->pendingBrowseQuery.changed().connect([weak] {
    const auto live = weak.lock();
    if (!live) return;
    // With nothing to take, the windows' own pending query is left as it is and not overwritten
    // with an empty one.
    if (auto query = live->takePendingBrowseQuery()) {
      programWindowRequests()->pendingBrowseQuery.set(std::move(query));
    }
  });
}

class ServiceDailyNotes final : public DailyNoteOpening {
 public:
  kf::Expected<void, std::string> openDailyNote() override {
    const auto delegate = shell::AppDelegate::shared();
    const auto environment = delegate ? delegate->environment() : nullptr;
    if (!environment || !environment->noteAutomationService()) {
      return kf::unexpected(std::string("the note automation is not available yet"));
    }
    // The navigator is passed by address; the local shared pointer keeps its environment alive for
    // the length of the call.
    auto opened =
        environment->noteAutomationService()->openDailyNote(&environment->inAppNavigator());
    if (!opened) return kf::unexpected(opened.error().errorDescription());
    return {};
  }
};

class ServiceNoteImporting final : public NoteImporting {
 public:
  explicit ServiceNoteImporting(std::function<Gtk::Window*()> parent)
      : panels_(std::move(parent)) {}

  kf::Task<kf::Expected<std::optional<kf::Text>, std::string>> importNote() override {
    const auto delegate = shell::AppDelegate::shared();
    // Held until the import ends: the container outlives the dialog.
    const std::shared_ptr<shell::AppEnvironment> environment =
        delegate ? delegate->environment() : nullptr;
    // No environment gives a successful but empty result, unlike openDailyNote, which reports an
    // error.
    if (!environment) co_return std::optional<kf::Text>();
    // Both the importer and the service that refers to it live in the coroutine frame, so the
    // reference stays valid across the suspension below.
    shell::AutomationFileImporting importer(
        [environment] { return environment->noteAutomationService().get(); });
    shell::ImportService service(panels_, environment->vaultStore(),
                                 [&importer]() -> shell::NoteFileImporting* { return &importer; });
    // The import uses panels_ while suspended, and the coroutine does not own this object, so the
    // caller must keep it alive until the task ends.
    auto imported = co_await service.importNote();
    if (!imported) co_return kf::unexpected(std::move(imported.error().message));
    co_return std::move(*imported);
  }

 private:
  platform::GtkNoteFilePanels panels_;
};

}  // namespace

// Each call makes a new object because each carries its own parent function, whereas the two
// functions below share one stateless instance.
std::shared_ptr<NoteImporting> programNoteImporting(std::function<Gtk::Window*()> parent) {
  return std::make_shared<ServiceNoteImporting>(std::move(parent));
}

std::shared_ptr<DailyNoteOpening> programDailyNotes() {
  static const auto dailyNotes = std::make_shared<ServiceDailyNotes>();
  return dailyNotes;
}

std::shared_ptr<AutomationWindowHooks> programAutomationHooks() {
  static const auto hooks = std::make_shared<ServiceAutomationHooks>();
  // Runs on every call, not just when the static is first built, so a later request can bind a
  // service that was absent or different before.
  forwardRequestsOfTheCurrentService();
  return hooks;
}

}  // namespace kestrow::window::ui
