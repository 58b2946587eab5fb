// Arbitrary bytes as ".kestrow/smartFolders.json": they fail to decode, or the folders they
// give are written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/vault/SmartFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::vault::SmartFolderStore;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto store = SmartFolderStore::decode(text);
  if (!store) return 0;
  // A lone surrogate escape decodes but has no UTF-8 form to write.
  const auto written = store->encode();
  if (!written) return 0;
  const auto reread = SmartFolderStore::decode(*written);
  if (!reread || !(*reread == *store)) std::abort();
  return 0;
}
