// Arbitrary bytes as the stored "shortcutBindings" and "shortcutUpgradeClears" values: they
// fail to decode, or what they give is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/shortcuts/ShortcutBindings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::shortcuts;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto bindings = decodeShortcutBindings(text)) {
    const auto written = encodeShortcutBindings(*bindings);
    if (!written) std::abort();  // action names and numbers always have a JSON form
    const auto reread = decodeShortcutBindings(*written);
    if (!reread || !(*reread == *bindings)) std::abort();
  }
  if (const auto clears = decodeUpgradeClears(text)) {
    const auto written = encodeUpgradeClears(*clears);
    if (!written) std::abort();
    const auto reread = decodeUpgradeClears(*written);
    if (!reread || !(*reread == *clears)) std::abort();
  }
  return 0;
}
