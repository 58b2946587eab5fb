#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/EditorCollaborators.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/vault/VaultSettings.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
class NoteModel;
class NoteSessionState;
}  // namespace kestrow::editor

namespace kestrow::rendered {

// The live rendered notes of one window: at most `capacity` render instances, one per vault
// path, least recently activated first. At most one is active, the one the pane shows; only it
// holds the window's note model, while every instance gets the window's session state and the
// vault's settings. Switching back to a recent note reuses its instance with its sections,
// caches and scroll state; the least recently activated one is evicted beyond the capacity,
// after its scroll position was saved.
//
// The host owns its instances; releasing the host releases them without unloading. Main thread.
class NoteRenderHost final : public editor::NoteRenameParticipant {
 public:
  // `capacity` must be at least 1 (4 for a main window, 1 for a reference window).
  explicit NoteRenderHost(int64_t capacity);
  NoteRenderHost(const NoteRenderHost&) = delete;
  NoteRenderHost& operator=(const NoteRenderHost&) = delete;

  [[nodiscard]] int64_t capacity() const { return capacity_; }

  // Called with every instance the host creates, before its first load: the window wires the
  // instance's own collaborators there (the pane, table cells, settings sources).
  std::function<void(NoteRenderInstance&)> instanceSetup;

  kf::Property<std::optional<kf::Text>> activeVaultPath;
  // Most recently activated last.
  kf::Property<std::vector<NoteRenderInstancePtr>> aliveInstances;
  // The open vault's settings, handed to every instance; set through `setVaultSettings`.
  [[nodiscard]] const std::optional<vault::VaultSettings>& vaultSettings() const {
    return vaultSettings_.get();
  }
  // Emitted when `vaultSettings` really changed.
  [[nodiscard]] sigc::signal<void()>& vaultSettingsChanged() { return vaultSettings_.changed(); }

  // The alive instance of the active path, if any.
  [[nodiscard]] NoteRenderInstancePtr activeRenderInstance() const;

  // Shows the note at `vaultPath`: reloads it when it is already active, else saves the scroll
  // position of the active instance, reuses or creates the note's instance, makes it active and
  // evicts the least recently activated instances beyond the capacity.
  void activateRenderInstance(const kf::Text& vaultPath, const RenderDependencies& deps,
                              std::optional<NoteRenderInstance::ScrollRestore> restore);

  // Publishes the vault's math convention process-wide and hands the settings to every
  // instance; observers hear only a real change.
  void setVaultSettings(std::optional<vault::VaultSettings> settings);
  void setSessionState(std::weak_ptr<editor::NoteSessionState> state);
  void setNoteModel(std::weak_ptr<editor::NoteModel> model);

  // Saves each instance's scroll position, unloads it and empties the host.
  void unloadAllInstances();
  // Unloads every instance but the active one, each after its scroll position was saved. With
  // no active note every instance is released, its scroll position saved first.
  void dropInactiveInstances();

  // Instances of `oldPath` go on under `newPath` without a rebuild.
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

 private:
  // Saves the scroll position and empties the instance.
  static void retire(NoteRenderInstance& instance);
  void handOutNoteModel();
  void moveToEnd(size_t index);
  void evictBeyondCapacity();

  int64_t capacity_;
  kf::Property<std::optional<vault::VaultSettings>> vaultSettings_;
  std::weak_ptr<editor::NoteSessionState> sessionState_;
  std::weak_ptr<editor::NoteModel> noteModel_;
};

}  // namespace kestrow::rendered
