#pragma once

#include <filesystem>
#include <optional>

namespace kf {

// The folders the application keeps its files in. Each can be redirected for tests, so that no
// test ever touches the user's real folders.
enum class Folder {
  // $XDG_DATA_HOME/Kestrow: the stores, session state, vault state, snapshots, media.
  applicationSupport,
  // $XDG_CONFIG_HOME/kestrow: the settings suites.
  config,
  // $XDG_CACHE_HOME/Kestrow: caches, the web view's among them.
  cache,
  // g_get_tmp_dir().
  temporary,
  // <exe>/../share/kestrow, or $KESTROW_RESOURCES_DIR when set.
  resources,
};

// The folder's path; the folder itself is not created.
std::filesystem::path folderPath(Folder folder);

std::filesystem::path applicationSupportFolder();
std::filesystem::path configFolder();
std::filesystem::path cacheFolder();
std::filesystem::path temporaryFolder();
std::filesystem::path resourcesFolder();

// Redirects `folder` to `path` for the whole process until reset with nullopt. Thread-safe.
void overrideFolder(Folder folder, std::optional<std::filesystem::path> path);

// Redirects a folder for a scope and restores the previous setting at its end.
class ScopedFolderOverride {
 public:
  ScopedFolderOverride(Folder folder, std::filesystem::path path);
  ~ScopedFolderOverride();
  ScopedFolderOverride(const ScopedFolderOverride&) = delete;
  ScopedFolderOverride& operator=(const ScopedFolderOverride&) = delete;

 private:
  Folder folder_;
  std::optional<std::filesystem::path> previous_;
};

}  // namespace kf
