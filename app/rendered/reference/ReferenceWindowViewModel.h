#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/rendered/DisplayPreference.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/vault/VaultStore.h"
#include "app/window/MainWindowActions.h"
#include "platform/base/Date.h"
#include "platform/base/Log.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
class NoteSessionState;
}  // namespace kestrow::editor

namespace kestrow::shell {
class AppEnvironment;
}  // namespace kestrow::shell

namespace kestrow::rendered {

// What a reference window shows: nothing looked up yet, the note, or "Note Not Available".
enum class DisplayState : uint8_t { loading, live, missing };

// The model of one reference window: a note of the open vault shown read-only through a render
// host of its own (capacity 1), found by its vault path in the vault's note list and followed
// there. A new modification date or display preference shows it again, a rename recorded while
// the window showed the note moves it to the new path, a deletion turns it `missing`. It never
// writes the note. Every service comes from the application's container, asked for through
// `environmentProvider` each time. Made with `create`; its observation task holds it weakly.
// Main thread only.
class ReferenceWindowViewModel : public std::enable_shared_from_this<ReferenceWindowViewModel> {
 public:
  using EnvironmentProvider = std::function<std::shared_ptr<shell::AppEnvironment>()>;
  static constexpr double titleBarHoverDelay = 0.3;
  static constexpr double titleBarHoverZoneHeight = 38;
  static constexpr double titleBarHoverZoneWidth = 100;

  [[nodiscard]] static std::shared_ptr<ReferenceWindowViewModel> create();
  // The window's title, as window lists and the Window menu show it beside the main window's
  // (the note's own title): "Plan — Reference", or "Reference" while no title is known.
  [[nodiscard]] static kf::Text windowTitle(const kf::Text& noteTitle);
  ~ReferenceWindowViewModel();
  ReferenceWindowViewModel(const ReferenceWindowViewModel&) = delete;
  ReferenceWindowViewModel& operator=(const ReferenceWindowViewModel&) = delete;

  // Observed; each notifies only when a write changes it.
  kf::Property<kf::Text> vaultPath;
  kf::Property<kf::Text> title;
  kf::Property<std::optional<kf::Date>> createdAt;
  kf::Property<DisplayState> state{DisplayState::loading};
  kf::Property<std::optional<std::filesystem::path>> vaultURL;
  // Told the new vault path when the model follows a rename.
  std::function<void(const kf::Text& newPath)> onRename;
  // The application delegate's current container by default; none until a main window has
  // attached one.
  EnvironmentProvider environmentProvider;
  // The running observation loop.
  kf::TaskHandle observationTask;

  [[nodiscard]] NoteRenderHost& renderHost() { return renderHost_; }
  // How often the note was (re)activated in the render host.
  [[nodiscard]] int64_t activationCount() const { return activationCount_; }

  // Looks the note up again and brings title, creation date, state, vault URL and the render
  // host up to date; the outcome is the new `state`.
  void refresh();
  // Starts (or restarts) the loop that refreshes after the first change of the vault's note
  // list or of the display preferences, with no timer and no polling.
  void armObservation();

  // The window showed with `keyPath`: the path leaves the set of windows being opened, the
  // model takes it, hands the vault's settings and the shared session state to the host,
  // refreshes and starts observing.
  void appear(const kf::Text& keyPath);
  // The window went away: the loop ends and the host lets its note go.
  void disappear();

  // The toolbar's "Edit in Main Window" (and Ctrl+Return): the note opens in the main window
  // through the note automation, else through the in-app navigator; the window stays open.
  // Nothing without a container.
  void editInMainWindow();

  // One hover check with the pointer where the window last saw it (none: not over the window,
  // or the window is not the active one): resting in the top-left corner shows the window
  // controls after `titleBarHoverDelay`; outside it a pending show is cancelled and they hide.
  void updateTitleBarHover(const std::optional<window::TitleBarPointer>& pointer);
  kf::Property<bool> isTitleBarHovering{false};

  // The main window's session state while it lives (none: the pane keeps its own), so that
  // scroll positions, timers and expansions are shared.
  [[nodiscard]] std::shared_ptr<editor::NoteSessionState> sharedSessionState() const;

 private:
  ReferenceWindowViewModel();
  void refresh(bool mayFollowRename);
  [[nodiscard]] std::shared_ptr<shell::AppEnvironment> environment() const;

  NoteRenderHost renderHost_{1};
  std::optional<kf::Date> lastSeenUpdatedAt_;
  std::optional<DisplayPreference> lastSeenPreference_;
  // Whether the last lookup found the note, and the rename record at that time: only a newer
  // record of the shown path is followed.
  bool showedNote_ = false;
  std::optional<vault::VaultStore::RenameEvent> renameAtLastLookup_;
  int64_t activationCount_ = 0;
  kf::TaskHandle titleBarShowTask_;
  kf::Logger logger_{"ReferenceWindow"};
};

}  // namespace kestrow::rendered
