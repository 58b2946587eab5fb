#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Fs.h"

namespace kestrow::vault {

class VaultManager;

// Copies a vault into another folder: note files, the media folder's entries, the four state
// files and the theme documents. Nothing in the source changes; in the destination a media
// file, state file, theme or note file that is already there is never replaced: a note whose
// destination file holds other bytes is written beside it as "<title> 2" (or the next free
// number), atomically.
// Synchronous on the caller's thread; no coordination, no echo records.
namespace VaultRelocator {

struct Result {
  // Note files copied (under their own title or the next free one).
  int64_t filesCopied = 0;
  // Note files left alone: the destination held the same bytes, or neither could be read.
  int64_t filesSkipped = 0;
  int64_t mediaCopied = 0;
  bool settingsCopied = false;
  bool smartFoldersCopied = false;
  int64_t themesCopied = 0;
  // One message per failed copy, in the order they failed.
  std::vector<std::string> errors;
  bool operator==(const Result&) const = default;
};

// Fails only when the destination's folders cannot be created; nothing has been copied then.
[[nodiscard]] kf::Expected<Result, kf::FsError> relocate(const VaultManager& source,
                                                         const VaultManager& destination);

}  // namespace VaultRelocator

}  // namespace kestrow::vault
