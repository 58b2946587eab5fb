#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrow::highlighting {

// Finds the folders that hold a grammar's query files. A query bundle is a folder named
// "<B>.bundle" (or "<B>") with a "queries" folder inside.
namespace QueryBundleLocator {

// Where bundles are looked for.
struct SearchRoots {
  // The folder the application's bundles are installed in (kf::resourcesFolder()).
  std::filesystem::path loadedBundles;
  // The folder of the program's own code (the executable's folder).
  std::filesystem::path codeFolder;
};

// The resources folder and the executable's folder, read at each call.
[[nodiscard]] SearchRoots defaultRoots();

// The first candidate whose queries folder holds a readable "highlights.scm"; failing that the
// first candidate that exists, whose queries may be incomplete; failing that none. Candidates,
// in order: <loadedBundles>/<B>.bundle or <loadedBundles>/<B>,
// <codeFolder>/Contents/Resources/<B>.bundle, <codeFolder>/<B>.bundle,
// <codeFolder>/../<B>.bundle.
[[nodiscard]] std::optional<std::filesystem::path> locate(std::string_view bundleName,
                                                          const SearchRoots& roots);

// "queries" inside the bundle, else "Contents/Resources/queries", else none.
[[nodiscard]] std::optional<std::filesystem::path> queriesFolder(
    const std::filesystem::path& bundle);

// Whether `file` is a regular file this process can read.
[[nodiscard]] bool isReadableFile(const std::filesystem::path& file);

}  // namespace QueryBundleLocator

}  // namespace kestrow::highlighting
