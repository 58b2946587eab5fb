#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <sigc++/connection.h>
#include <sigc++/signal.h>

#include "app/settings/markup/DisplaySettingsPanel.h"

namespace kestrow::rendered {
class NoteRenderHost;
class NoteRenderInstance;
}  // namespace kestrow::rendered
namespace kestrow::vault {
class VaultManager;
}

namespace kestrow::settings {

// The markup settings' view of a window's rendered notes: the note active in `host` (read
// afresh each time, since the window may replace its host), the bound vault's settings file
// through `vaultManager`, the application's refresh of the open notes and the process-wide
// math input convention. Main thread.
class RenderedNotesDisplayHost final : public DisplayRenderHost {
 public:
  struct Sources {
    // The window's rendered notes; null while it has none.
    std::function<rendered::NoteRenderHost*()> host;
    // The bound vault's manager; null while none is bound.
    std::function<vault::VaultManager*()> vaultManager;
    // Reloads the open notes, emptying the parse cache first when told to.
    std::function<void(bool emptyParseCache)> refreshOpenNotes;
  };

  explicit RenderedNotesDisplayHost(Sources sources);
  ~RenderedNotesDisplayHost() override;

  bool hasActiveNote() const override;
  std::optional<rendered::DisplayPreference> activePreference() const override;
  void toggleHidden(const kf::Text& key) override;
  void toggleUplifted(const kf::Text& key) override;
  void toggleDowncast(const kf::Text& key) override;
  void setCategoryOrder(std::vector<kf::Text> order) override;
  void writeVaultDefaults(const rendered::DisplayPreference& lists) override;
  void refreshOpenNotes(bool emptyParseCache) override;
  sigc::connection observeActiveNote(std::function<void()> changed) override;
  std::optional<vault::VaultSettings> loadVaultSettings() const override;
  kf::Expected<void, std::string> saveVaultSettings(const vault::VaultSettings& settings) override;
  void updateVaultSettings(const vault::VaultSettings& settings) override;
  void reloadActiveNote() override;
  void setCurrentMathInputConvention(vault::MathInputConvention convention) override;

 private:
  [[nodiscard]] std::shared_ptr<rendered::NoteRenderInstance> active() const;
  // Follows the active note of the host now shown.
  void follow();

  Sources sources_;
  sigc::signal<void()> changed_;
  rendered::NoteRenderHost* followedHost_ = nullptr;
  sigc::connection activePath_;
  sigc::connection preference_;
  kf::Logger logger_{"DisplaySettingsPanel"};
};

}  // namespace kestrow::settings
