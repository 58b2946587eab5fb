// Arbitrary bytes as a note's title and folder (from the user, from automation or from names
// found on disk): the stem is always a usable single file name, an accepted folder stays
// inside the vault, and a vault path splits back into its parts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/vault/NotePath.h"
#include "app/vault/VaultManager.h"
#include "platform/base/TextCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::vault::VaultManager;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Title, then a NUL byte, then the folder.
  const size_t split = input.find('\0');
  const kf::Text title = kf::toUtf16(input.substr(0, split));
  const std::optional<kf::Text> folder = split == std::string_view::npos
                                             ? std::nullopt
                                             : std::optional(kf::toUtf16(input.substr(split + 1)));

  const kf::Text stem = VaultManager::fileName(title);
  const std::string stemBytes = kf::toUtf8(stem);
  if (stem.empty() || stemBytes.size() > 255 || stem.front() == u'.' ||
      stem.find_first_of(u"/\\:") != kf::Text::npos || stemBytes.find('\0') != std::string::npos) {
    std::abort();
  }

  if (const auto accepted = VaultManager::normalizedFolder(folder)) {
    if (accepted->empty() || accepted->front() == u'/' || accepted->back() == u'/' ||
        accepted->find(u"//") != kf::Text::npos || accepted->front() == u'.' ||
        accepted->find(u"/.") != kf::Text::npos ||
        VaultManager::normalizedFolder(accepted) != accepted) {
      std::abort();
    }
  }

  // A vault path splits back into the composed folder, as it is named on disk, and the
  // composed name.
  if (folder && !folder->empty() && title.find(u'/') == kf::Text::npos) {
    const auto parts =
        kestrow::vault::splitRelativePath(kestrow::vault::joinRelativePath(folder, title));
    if (parts.folder != kf::nfc(*folder) || parts.name != kf::nfc(title)) std::abort();
  }
  return 0;
}
