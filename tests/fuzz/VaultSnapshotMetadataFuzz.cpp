// Arbitrary bytes as a snapshot's metadata file: they fail to decode, or the metadata they give
// is written and read back unchanged (dates in whole seconds, as the file holds them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/snapshots/VaultSnapshotMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::snapshots::VaultSnapshotMetadata;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto metadata = VaultSnapshotMetadata::decode(text);
  if (!metadata) return 0;
  // A lone surrogate escape decodes but has no UTF-8 form to write.
  const auto written = metadata->encode();
  if (!written) return 0;
  const auto reread = VaultSnapshotMetadata::decode(*written);
  if (!reread || !(*reread == *metadata)) std::abort();
  return 0;
}
