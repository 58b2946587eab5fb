/*
 * Searches the file system for a query bundle by building an ordered list of candidate folders and
 * probing each in turn. defaultRoots supplies the two starting folders, locate combines them with
 * a bundle name, and queriesFolder and isReadableFile decide whether a candidate is complete.
 * Nothing is cached, so each call sees the disk as it is then. File system errors go into error
 * codes and count as absence.
 */
#include "core/highlighting/QueryBundleLocator.h"

#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "platform/base/Paths.h"

namespace kestrow::highlighting::QueryBundleLocator {

namespace fs = std::filesystem;

SearchRoots defaultRoots() {
  std::error_code error;
  const auto exe = fs::read_symlink("/proc/self/exe", error);
  // A link that cannot be read leaves codeFolder empty, which locate takes as having no such root.
  return SearchRoots{.loadedBundles = kf::resourcesFolder(),
                     .codeFolder = error ? fs::path() : exe.parent_path()};
}

bool isReadableFile(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && ::access(file.c_str(), R_OK) == 0;
}

std::optional<fs::path> queriesFolder(const fs::path& bundle) {
  std::error_code error;
  for (const auto& candidate : {bundle / "queries", bundle / "Contents/Resources/queries"}) {
    if (fs::is_directory(candidate, error)) return candidate;
  }
  return std::nullopt;
}

std::optional<fs::path> locate(std::string_view bundleName, const SearchRoots& roots) {
  const std::string name(bundleName);
  const std::string folderName = name + ".bundle";
  std::error_code error;
  std::vector<fs::path> candidates;
  if (!roots.loadedBundles.empty()) {
    // At most one installed bundle answers to the name.
    for (const auto& installed : {roots.loadedBundles / folderName, roots.loadedBundles / name}) {
      // The ".bundle" folder wins over the bare name, and the break keeps the second out of the
      // list even if the first lacks its queries.
      if (fs::is_directory(installed, error)) {
        candidates.push_back(installed);
        break;
      }
    }
  }
  if (!roots.codeFolder.empty()) {
    candidates.push_back(roots.codeFolder / "Contents/Resources" / folderName);
    candidates.push_back(roots.codeFolder / folderName);
    // For the code folder /opt/app/bin and the name "X" this adds /opt/app/X.bundle.
    candidates.push_back(roots.codeFolder.parent_path() / folderName);
  }
  std::optional<fs::path> firstExisting;
  for (const auto& candidate : candidates) {
    if (!fs::exists(candidate, error)) continue;
    // Kept only as a fallback: a later candidate with a readable highlights.scm still wins over
    // it.
    if (!firstExisting) firstExisting = candidate;
    if (auto queries = queriesFolder(candidate);
        queries && isReadableFile(*queries / "highlights.scm")) {
      return candidate;
    }
  }
  return firstExisting;
}

}  // namespace kestrow::highlighting::QueryBundleLocator
