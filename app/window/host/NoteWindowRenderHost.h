#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/host/NoteRenderHost.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/window/WindowServices.h"

namespace kestrow::rendered {
class HostSettingsFollower;
struct RenderedExportContext;
class NoteScrollMotion;
class EditorRenderInstancePort;
}  // namespace kestrow::rendered

namespace kestrow::window {

// The window's render host over the rendered notes' own host: the window activates notes by
// their vault path and the vault's services, and the live notes reach the editor through ports
// that hold them weakly (one port per note, so the editor sees the same object each time).
// Keyboard scrolling goes to the motion of the pane that shows the active note, found through
// `scrollMotion` (none while no pane is mounted). Main thread only.
class NoteWindowRenderHost final : public WindowRenderHost {
 public:
  explicit NoteWindowRenderHost(int64_t capacity);
  ~NoteWindowRenderHost() override;
  NoteWindowRenderHost(const NoteWindowRenderHost&) = delete;
  NoteWindowRenderHost& operator=(const NoteWindowRenderHost&) = delete;

  // The rendered notes themselves: the pane mounts over `host().activeRenderInstance()` and
  // follows `activeVaultPath` and `aliveInstances`.
  [[nodiscard]] rendered::NoteRenderHost& host() { return host_; }
  [[nodiscard]] rendered::NoteRenderInstancePtr activeRendered() const {
    return host_.activeRenderInstance();
  }

  // The keyboard motion of the pane now showing the active note; unset or null: keyboard
  // scrolling does nothing.
  std::function<rendered::NoteScrollMotion*()> scrollMotion;
  // Reloads and drops the notes as settings and memory require; set by the window, which
  // made it over `host()`, so it goes with the host.
  std::shared_ptr<rendered::HostSettingsFollower> settingsFollower;
  // The bound vault's folder; none before a vault is bound.
  [[nodiscard]] std::optional<std::filesystem::path> vaultURL() const;

  [[nodiscard]] std::vector<std::shared_ptr<editor::NoteRenderInstance>> aliveInstances()
      const override;
  [[nodiscard]] std::shared_ptr<editor::NoteRenderInstance> activeRenderInstance() const override;
  [[nodiscard]] std::optional<kf::Text> activeVaultPath() const override;
  void setVaultSettings(const vault::VaultSettings& settings) override;
  void reloadActiveFromVault() override;
  [[nodiscard]] kf::Task<void> reloadActiveFromVaultNow() override;
  void reloadActiveFromParsedNote() override;
  void mediaChanged(const std::filesystem::path& path) override;
  void dropInactiveInstances() override;
  void activateRenderInstance(const kf::Text& vaultPath, const shell::Dependencies& deps,
                              const std::optional<ScrollRestore>& restore) override;
  void setSessionState(std::weak_ptr<editor::NoteSessionState> sessionState) override;
  void setNoteModel(std::weak_ptr<editor::NoteModel> noteModel) override;
  void seedScrollRestore(const ScrollRestore& restore) override;
  void captureScrollPositionNow() override;
  [[nodiscard]] std::shared_ptr<const document::DocumentNode> activeDocument() const override;
  [[nodiscard]] markup::MetadataValues activeUserMetadata() const override;
  void hotkeyScroll(double delta) override;
  void beginHoldScroll(int64_t direction) override;
  void endHoldScroll() override;
  [[nodiscard]] std::optional<std::string> renderedMarkdown() const override;
  [[nodiscard]] std::optional<std::string> renderedHTML() const override;
  [[nodiscard]] ExportRenderer activeExportRenderer() const override;
  void setActiveSectionsCollapsed(bool collapsed) override;
  void restartActiveTimers(editor::NoteSessionState& sessionState) override;
  void reresolveActiveNoteLinks() override;
  void refreshActiveMedia() override;
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

 private:
  [[nodiscard]] std::shared_ptr<editor::NoteRenderInstance> portFor(
      const rendered::NoteRenderInstancePtr& instance) const;
  void prunePorts();
  [[nodiscard]] rendered::NoteScrollMotion* motion() const;
  // What exports of the active note read beyond it: the settings now and the vault folder.
  [[nodiscard]] rendered::RenderedExportContext exportContext() const;

  rendered::NoteRenderHost host_;
  // The vault's services the live notes read through plain pointers: kept while the notes may
  // still load.
  std::optional<shell::Dependencies> deps_;
  // The services of vaults left, each with the notes released when it was left.
  struct RetiredServices {
    shell::Dependencies deps;
    std::vector<std::weak_ptr<rendered::NoteRenderInstance>> notes;
  };
  std::vector<RetiredServices> retired_;
  mutable std::map<const rendered::NoteRenderInstance*,
                   std::shared_ptr<rendered::EditorRenderInstancePort>>
      ports_;
  sigc::connection aliveChanged_;
};

// The render instance's restore position for the window's one.
[[nodiscard]] rendered::NoteRenderInstance::ScrollRestore renderedScrollRestore(
    const ScrollRestore& restore);
// What a rendered note reads of the vault, from the window's bound services.
[[nodiscard]] rendered::RenderDependencies renderDependencies(const shell::Dependencies& deps);

}  // namespace kestrow::window
