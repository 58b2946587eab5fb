// Arbitrary bytes as a snapshot archive and as a restore's episode marker: the reader parses or
// refuses them and every entry extracts or fails with a ZIP error, never past its recorded size;
// a marker that decodes is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/snapshots/VaultSnapshotService.h"
#include "app/snapshots/ZipArchiveReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::snapshots::VaultSnapshotService;
  using kestrow::snapshots::ZipArchiveReader;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto reader = ZipArchiveReader::make(std::string(text))) {
    for (const auto& entry : reader->entries()) {
      const auto content = reader->extract(entry);
      if (content && static_cast<int64_t>(content->size()) != entry.uncompressedSize) std::abort();
    }
    (void)VaultSnapshotService::logicalEntries(reader->entries());
  }
  if (const auto episode = VaultSnapshotService::RestoreEpisode::decode(text)) {
    const auto written = episode->encode();
    if (!written) return 0;
    const auto reread = VaultSnapshotService::RestoreEpisode::decode(*written);
    if (!reread || !(*reread == *episode)) std::abort();
  }
  return 0;
}
