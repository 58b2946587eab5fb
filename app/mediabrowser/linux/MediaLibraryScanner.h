#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/shell/VaultLifecycleCoordinator.h"
#include "app/window/MainWindowActions.h"
#include "core/markup/PrefixMapping.h"

// The media browser's library load for one main window: fills the window's model from its
// bound vault, and lets the model's "Delete All" read the notes of every vault an open window
// has bound. Main thread.
namespace kestrow::mediabrowser {

class MediaLibraryScanner final : public window::MediaBrowserScanning {
 public:
  // `boundVault` answers the window's current vault services (none while it has no vault).
  MediaLibraryScanner(std::shared_ptr<MediaBrowserViewModel> model,
                      std::function<std::optional<shell::Dependencies>()> boundVault);
  ~MediaLibraryScanner() override;
  MediaLibraryScanner(const MediaLibraryScanner&) = delete;
  MediaLibraryScanner& operator=(const MediaLibraryScanner&) = delete;

  kf::Task<void> scan(shell::Dependencies deps, markup::PrefixMapping mapping) override;

  // The vaults of every live scanner's window, each once.
  [[nodiscard]] static std::vector<media::MediaReferenceVault> openVaults();

 private:
  std::shared_ptr<MediaBrowserViewModel> model_;
  std::function<std::optional<shell::Dependencies>()> boundVault_;
  // The window's prefix mapping as its last load used it.
  markup::PrefixMapping mapping_ = markup::PrefixMapping::defaultMapping();
};

}  // namespace kestrow::mediabrowser
