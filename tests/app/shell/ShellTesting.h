/*
 * Gives the shell tests a temporary home and fakes for the editor, rename, link and window
 * interfaces. A ShellFolders object redirects the application's folders into a fresh directory for
 * as long as it lives and builds vaults and environments below it, so it has to be created before
 * the code that looks those folders up. The editor and rename fakes write into one Journal owned
 * by the test, which makes the order of calls across several objects comparable. The other fakes
 * keep plain public lists and counters.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

#include "app/shell/AppEnvironment.h"
#include "app/shell/AppServices.h"
#include "app/shell/WindowSystem.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/Paths.h"

namespace kestrow::shell::testing {

// A temporary folder that stands in for every folder the application writes to.
class ShellFolders {
 public:
  ShellFolders()
      : root_(makeRoot()),
        support_(kf::Folder::applicationSupport, root_ / "support"),
        cache_(kf::Folder::cache, root_ / "cache"),
        config_(kf::Folder::config, root_ / "config"),
        temporary_(kf::Folder::temporary, root_ / "tmp") {
    // Only these two are made in advance; the cache and config folders are redirected but not
    // created here.
    std::filesystem::create_directories(root_ / "support");
    std::filesystem::create_directories(root_ / "tmp");
    kf::Defaults::setStorageFolder(root_ / "config");
  }
  ~ShellFolders() {
    // The error_code form keeps a failed removal from throwing out of the destructor. The
    // overrides are still in force at this point, because members are destroyed after the body.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  // A copy would remove the same folder a second time, while the first object still uses it.
  ShellFolders(const ShellFolders&) = delete;
  ShellFolders& operator=(const ShellFolders&) = delete;

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }
  [[nodiscard]] std::filesystem::path support() const { return root_ / "support"; }

  // A vault folder under the root, with its fixed folders.
  [[nodiscard]] std::shared_ptr<vault::VaultManager> vault(const std::string& name) const {
    // Each call makes a new manager with its own echo tracker, even for a name used before, so
    // callers that must share one have to pass it along.
    auto manager = std::make_shared<vault::VaultManager>(
        root_ / name, std::make_shared<vault::WriteEchoTracker>());
    (void)manager->ensureFolders();
    return manager;
  }

  [[nodiscard]] std::shared_ptr<AppEnvironment> environment(
      const std::string& vaultName = "Vault") {
    return AppEnvironment::create(vault(vaultName), markup::PrefixMapping::defaultMapping());
  }

 private:
  static std::filesystem::path makeRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-shell-XXXXXX");
    // mkdtemp writes the unique name over the X's, so it needs the string's own buffer and not a
    // constant.
    return ::mkdtemp(pattern.data());
  }

  // Must stay the first member: the overrides below are initialised from it.
  std::filesystem::path root_;
  kf::ScopedFolderOverride support_;
  kf::ScopedFolderOverride cache_;
  kf::ScopedFolderOverride config_;
  kf::ScopedFolderOverride temporary_;
};

// Writes into a shared journal what each fake is asked to do, so tests can check the order.
using Journal = std::vector<std::string>;

class FakeUrlHandler final : public UrlActionHandling {
 public:
  void handle(const std::string& url) override { urls.push_back(url); }
  void openFiles(const std::vector<std::filesystem::path>& files) override {
    // One entry per call, so two files in one request can be told from two requests of one file.
    openedBatches.push_back(files);
  }
  std::vector<std::string> urls;
  std::vector<std::vector<std::filesystem::path>> openedBatches;
};

class FakeEditor final : public EditorSession {
 public:
  FakeEditor(Journal& journal, std::string name, WindowId window,
             std::optional<std::string> writeError = std::nullopt)
      : journal_(journal), name_(std::move(name)), window_(window), writeError_(writeError) {}

  std::optional<kf::Text> noteVaultPath() const override { return kf::toUtf16(name_); }
  WindowId window() const override { return window_; }
  kf::Expected<void, std::string> flushPendingChanges() override {
    // Logged before the error is returned, so a flush that fails still has its place in the order.
    journal_.push_back("flush " + name_);
    if (writeError_) return kf::unexpected(*writeError_);
    return {};
  }
  void recordSessionState() override { journal_.push_back("record " + name_); }

 private:
  // Held by reference, so the test's journal has to outlive the fake.
  Journal& journal_;
  std::string name_;
  WindowId window_;
  std::optional<std::string> writeError_;
};

class FakeRenameService final : public PendingRenameFlushing {
 public:
  explicit FakeRenameService(Journal& journal) : journal_(journal) {}
  void flushPendingPropagation() override { journal_.push_back("rename"); }

 private:
  Journal& journal_;
};

class FakeWindowSystem final : public WindowSystem {
 public:
  std::vector<MainWindow> mainWindows() const override { return windows; }
  void present(WindowId window) override { presented.push_back(window); }
  bool showMainWindow() override {
    ++showRequests;
    // With opensWindowOnRequest at 2, the first request returns false and the second adds window
    // 99 and returns true. Later requests succeed too, each adding another entry.
    if (opensWindowOnRequest > 0 && showRequests >= opensWindowOnRequest) {
      windows.push_back({.id = 99, .isVisible = true});
      return true;
    }
    return false;
  }
  void closeMainWindows() override {
    ++closeRequests;
    // The windows go at once, so mainWindows() is empty right after the request.
    windows.clear();
  }
  void activateUnlessBackground() override { ++activations; }

  std::vector<MainWindow> windows;
  // The request that makes a window (1 is the first); 0: requests never do.
  int opensWindowOnRequest = 0;
  std::vector<WindowId> presented;
  int showRequests = 0;
  int closeRequests = 0;
  int activations = 0;
};

}  // namespace kestrow::shell::testing
