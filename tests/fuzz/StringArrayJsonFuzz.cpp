// Arbitrary bytes as a stored list of the markup settings: reading never fails, and what it
// reads is written back as JSON that reads as the same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings/markup/StringArrayJson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = kestrow::settings::decodeStringArray(text);
  const auto written = kestrow::settings::encodeStringArray(list);
  if (kestrow::settings::decodeStringArray(written) != list) std::abort();
  return 0;
}
