// Arbitrary bytes as the stored "exportDestinations" text: it is no list, or the list it gives
// writes back to a text that reads as the same list, unreadable elements kept; an export's
// write-back into it changes only the one field of the one destination.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/export/model/ExportDestinationStore.h"
#include "platform/base/Defaults.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::exporting;
  using kestrow::fuzz::check;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto store = ExportDestinationStore::fromText(text);
  if (!store) return 0;
  const std::string written = store->text();
  const auto reread = ExportDestinationStore::fromText(written);
  check(reread.has_value(), "the written list reads", written);
  check(reread->text() == written, "the written list writes back the same", written);
  check(reread->destinations() == store->destinations(), "the destinations read back", written);
  check(reread->unreadableCount() == store->unreadableCount(), "unreadable elements are kept",
        written);

  const std::vector<ExportDestination> destinations = store->destinations();
  if (destinations.empty()) return 0;
  static kf::Defaults defaults("fuzz", kestrow::fuzz::scratchFolder());
  defaults.set(std::string(ExportDestinationStore::defaultsKey), kf::PlistValue(std::string(text)));
  ExportDestination changed = destinations.back();
  changed.includeMedia = !changed.includeMedia;
  changed.displayName += u"!";
  ExportDestinationStore::updateDestination(changed, ExportDestinationChange::includeMedia,
                                            defaults);
  const ExportDestinationStore after = ExportDestinationStore::load(defaults);
  std::vector<ExportDestination> expected = destinations;
  for (ExportDestination& destination : expected) {
    // The first destination with that uuid takes the change.
    if (destination.uuid == changed.uuid) {
      destination.includeMedia = changed.includeMedia;
      break;
    }
  }
  check(after.destinations() == expected, "only includeMedia changed", written);
  check(after.unreadableCount() == store->unreadableCount(), "the update keeps unreadable ones");
  return 0;
}
