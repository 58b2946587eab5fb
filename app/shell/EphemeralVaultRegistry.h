#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/LaunchConfig.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"

namespace kestrow::vault {
class VaultManager;
}

namespace kestrow::shell {

// The ephemeral vaults of this run: each registered folder is deleted, with everything in it,
// when the application terminates in order (the shell posts `willTerminateNotification`), and
// a marker "<instance id>.path" holding the folder's path lets another process find it by the
// run's identifier while it lives. A crashed run leaves both behind. Owned by a std::shared_ptr
// (its termination observer holds it weakly). Main thread only.
class EphemeralVaultRegistry : public std::enable_shared_from_this<EphemeralVaultRegistry> {
 public:
  // Posted on kf::NotificationCenter::shared() by the shell as the application terminates.
  static constexpr std::string_view willTerminateNotification = "ApplicationWillTerminate";
  // The marker folder's name inside the cache folder.
  static constexpr std::string_view markerFolderName = "kestrow-ephemeral";

  struct Entry {
    std::filesystem::path vaultURL;
    std::optional<std::filesystem::path> markerURL;
    bool operator==(const Entry&) const = default;
  };

  // The process-wide registry, made on first use and never destroyed.
  [[nodiscard]] static const std::shared_ptr<EphemeralVaultRegistry>& shared();

  // Observes `center` (the shared one unless a test hands its own) once something registers.
  explicit EphemeralVaultRegistry(kf::NotificationCenter* center = nullptr);
  EphemeralVaultRegistry(const EphemeralVaultRegistry&) = delete;
  EphemeralVaultRegistry& operator=(const EphemeralVaultRegistry&) = delete;

  // Records `vaultURL` for deletion at termination and, for an identifier fit for file names,
  // writes its marker (replacing one of the same identifier; failures ignored). Another
  // identifier gets no marker and a log line. Installs the termination observer once.
  void registerVault(const std::filesystem::path& vaultURL,
                     const std::optional<std::string>& instanceID);

  // Deletes every registered folder (symbolic links inside are removed, never followed) and
  // marker, in registration order, and empties the list. A folder that cannot be deleted is
  // logged and stays; its marker goes all the same. The marker folder stays.
  void cleanUp();

  [[nodiscard]] const std::vector<Entry>& registered() const { return registered_; }
  [[nodiscard]] bool observerInstalled() const { return observerInstalled_; }

  // The marker of `instanceID`: the cache folder, "kestrow-ephemeral", "<id>.path".
  [[nodiscard]] static std::filesystem::path markerURL(std::string_view instanceID);

 private:
  void installObserver();

  kf::Logger logger_{"EphemeralVault"};
  std::vector<Entry> registered_;
  bool observerInstalled_ = false;
  kf::NotificationCenter* center_ = nullptr;
  kf::ObserverToken terminationObserver_;
};

// The launch's vault manager (`VaultManager::makeForLaunch` for `config`), an ephemeral vault
// registered with the shared registry.
[[nodiscard]] kf::Expected<std::unique_ptr<vault::VaultManager>, kf::FsError>
makeVaultManagerForLaunch(const LaunchConfig& config);

}  // namespace kestrow::shell
