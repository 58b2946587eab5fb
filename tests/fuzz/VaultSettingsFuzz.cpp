// Arbitrary bytes as ".kestrow/settings.json": they fail to decode, or the settings they give
// are written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/vault/VaultSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::vault::VaultSettings;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto settings = VaultSettings::decode(text);
  if (!settings) return 0;
  // A lone surrogate escape decodes but has no UTF-8 form to write.
  const auto written = settings->encode();
  if (!written) return 0;
  const auto reread = VaultSettings::decode(*written);
  if (!reread || !(*reread == *settings)) std::abort();
  return 0;
}
