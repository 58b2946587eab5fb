// Arbitrary bytes as a stored display preference: decoding either fails or gives a value that
// encodes to JSON which decodes back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/rendered/DisplayPreference.h"
#include "platform/base/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto json = kf::parseJson(text);
  if (!json) return 0;
  const auto preference = kestrow::rendered::decodeDisplayPreference(*json);
  if (!preference) return 0;
  const auto written = kf::writeJson(kestrow::rendered::encodeDisplayPreference(*preference));
  if (!written) std::abort();
  const auto reread = kf::parseJson(*written);
  if (!reread) std::abort();
  const auto again = kestrow::rendered::decodeDisplayPreference(*reread);
  if (!again || !(*again == *preference)) std::abort();
  return 0;
}
