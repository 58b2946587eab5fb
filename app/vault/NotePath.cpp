#include "app/vault/NotePath.h"

#include "platform/base/TextCompare.h"

namespace kestrow::vault {

kf::Text joinRelativePath(const std::optional<kf::Text>& folder, kf::TextView name) {
  kf::Text composedName = kf::nfc(name);
  // The folder is kept as it is named on disk: a folder " Work" and a folder "Work" are two
  // folders, and the path must lead back to the file it was built from.
  if (!folder || folder->empty()) return composedName;
  kf::Text path = kf::nfc(*folder);
  path += u'/';
  path += composedName;
  return path;
}

SplitPath splitRelativePath(kf::TextView path) {
  kf::Text composed = kf::nfc(path);
  const size_t slash = composed.rfind(u'/');
  if (slash == kf::Text::npos) return {.folder = std::nullopt, .name = std::move(composed)};
  SplitPath split{.folder = std::nullopt, .name = composed.substr(slash + 1)};
  if (slash > 0) split.folder = composed.substr(0, slash);
  return split;
}

}  // namespace kestrow::vault
