#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/PreviewSession.h"
#include "app/window/MainWindowActions.h"
#include "platform/base/Observable.h"
#include "platform/base/Task.h"
#include "platform/base/Uuid.h"

namespace kestrow::rendered {

class NoteRenderInstance;

// An import the preview window could not do, shown in its alert; a new one for every failure.
struct ImportFailure {
  kf::Uuid id;
  std::string message;
  bool operator==(const ImportFailure&) const = default;
};

// The decisions of the preview window of a file outside the vault, apart from its widgets: the
// session it finds for its token (none: the unavailable state), the render instance it builds
// from the session's document, the import into the vault and the window controls revealed from
// the top-left corner. Made with `create`; tasks hold it weakly. Main thread.
class PreviewContentModel : public std::enable_shared_from_this<PreviewContentModel> {
 public:
  static constexpr double titleBarHoverDelay = 0.3;
  static constexpr double titleBarHoverZoneHeight = 38;
  static constexpr double titleBarHoverZoneWidth = 100;
  static constexpr const char* notInitializedMessage = "App is still initializing.";

  struct Services {
    // Borrowed, outliving the model; none: no session is ever found.
    shell::PreviewSessionRegistry* registry = nullptr;
    // The automation's importer at the time of asking; none (or an empty function) while the
    // program has none.
    std::function<shell::NoteFileImporting*()> automation;
    // Closes the window.
    std::function<void()> dismiss;
    // Gives a new render instance its collaborators before it renders.
    std::function<void(NoteRenderInstance&)> configureInstance;
  };

  [[nodiscard]] static std::shared_ptr<PreviewContentModel> create(shell::PreviewSessionToken token,
                                                                   Services services);
  ~PreviewContentModel();
  PreviewContentModel(const PreviewContentModel&) = delete;
  PreviewContentModel& operator=(const PreviewContentModel&) = delete;

  [[nodiscard]] const shell::PreviewSessionToken& token() const { return token_; }
  // Present in the live state.
  [[nodiscard]] const std::optional<shell::PreviewSession>& session() const { return session_; }
  [[nodiscard]] const std::shared_ptr<NoteRenderInstance>& previewInstance() const {
    return previewInstance_;
  }

  // The window is shown: takes the token's session from the registry once and renders its
  // items under its display preference; without one the state stays unavailable.
  void loadPreviewSession();
  // The window closed: the token's session leaves the registry (the view's state stays).
  void releasePreviewSession();
  // The toolbar's import: the file becomes a vault note, which opens in a main window, and
  // the window closes; a failure (or no importer yet) sets `importError` and keeps the window.
  void importPreview();
  // One hover check with the pointer where the window last saw it (none: not over the window):
  // in the corner, the controls show after `titleBarHoverDelay`; outside, a pending show is
  // cancelled and the controls hide.
  void updateTitleBarHover(const std::optional<window::TitleBarPointer>& pointer);

  kf::Property<std::optional<ImportFailure>> importError;
  kf::Property<bool> isTitleBarHovering{false};
  // Emitted when the state changes from unavailable to live.
  sigc::signal<void()> sessionLoaded;

 private:
  PreviewContentModel(shell::PreviewSessionToken token, Services services);

  shell::PreviewSessionToken token_;
  Services services_;
  std::optional<shell::PreviewSession> session_;
  std::shared_ptr<NoteRenderInstance> previewInstance_;
  kf::TaskHandle titleBarShowTask_;
};

}  // namespace kestrow::rendered
