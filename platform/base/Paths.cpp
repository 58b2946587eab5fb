/*
 * Resolves a folder to a path: a process-wide override wins, otherwise the answer comes from
 * GLib's user folders or the executable's location. The overrides sit in one mutex-guarded table,
 * which a scoped override reads when it starts and writes back when it ends. No resolved path is
 * kept, so a changed override shows at the next call.
 */
#include "platform/base/Paths.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include <glib.h>

namespace kf {
namespace {

struct Overrides {
  std::mutex mutex;
  // One slot per Folder value, indexed by the enumerator's number, so a new Folder needs a larger
  // array. nullopt means not redirected.
  std::array<std::optional<std::filesystem::path>, 5> paths;
};

Overrides& overrides() {
  static Overrides instance;
  return instance;
}

// Returns a copy made under the lock and releases it before folderPath goes on. The mutex is not
// recursive, and underXdg may come back here through temporaryFolder.
std::optional<std::filesystem::path> currentOverride(Folder folder) {
  auto& state = overrides();
  std::lock_guard lock(state.mutex);
  return state.paths[static_cast<size_t>(folder)];
}

std::filesystem::path underXdg(const char* base, const char* name) {
  // GLib answers from $XDG_*_HOME or the home folder; an empty answer means there is no
  // usable home, and the temporary folder stands in.
  if (base == nullptr || *base == '\0') return temporaryFolder() / name;
  return std::filesystem::path(base) / name;
}

std::filesystem::path defaultResources() {
  if (const char* env = std::getenv("KESTROW_RESOURCES_DIR"); env != nullptr && *env != '\0') {
    return env;
  }
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::path("share") / "kestrow";
  // With the executable at /opt/k/bin/app, two parent steps give /opt/k and the result is
  // /opt/k/share/kestrow.
  return (exe.parent_path().parent_path() / "share" / "kestrow").lexically_normal();
}

}  // namespace

std::filesystem::path folderPath(Folder folder) {
  if (auto path = currentOverride(folder)) return *path;
  switch (folder) {
    case Folder::applicationSupport:
      return underXdg(g_get_user_data_dir(), "Kestrow");
    case Folder::config:
      return underXdg(g_get_user_config_dir(), "kestrow");
    case Folder::cache:
      return underXdg(g_get_user_cache_dir(), "Kestrow");
    case Folder::temporary:
      return g_get_tmp_dir();
    case Folder::resources:
      return defaultResources();
  }
  return g_get_tmp_dir();
}

std::filesystem::path applicationSupportFolder() { return folderPath(Folder::applicationSupport); }
std::filesystem::path configFolder() { return folderPath(Folder::config); }
std::filesystem::path cacheFolder() { return folderPath(Folder::cache); }
std::filesystem::path temporaryFolder() { return folderPath(Folder::temporary); }
std::filesystem::path resourcesFolder() { return folderPath(Folder::resources); }

void overrideFolder(Folder folder, std::optional<std::filesystem::path> path) {
  auto& state = overrides();
  std::lock_guard lock(state.mutex);
  state.paths[static_cast<size_t>(folder)] = std::move(path);
}

// The old setting is read before the body overwrites it. Nested scopes on one folder must end in
// reverse order to restore correctly.
ScopedFolderOverride::ScopedFolderOverride(Folder folder, std::filesystem::path path)
    : folder_(folder), previous_(currentOverride(folder)) {
  overrideFolder(folder, std::move(path));
}

ScopedFolderOverride::~ScopedFolderOverride() { overrideFolder(folder_, std::move(previous_)); }

}  // namespace kf
