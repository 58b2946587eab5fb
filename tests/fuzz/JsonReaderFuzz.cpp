// Arbitrary bytes through the JSON reader: it either fails or gives a value that the writer
// turns into text the reader reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = kf::parseJson(text);
  if (!parsed) return 0;
  // The writer refuses texts that are not UTF-8 (a lone surrogate escape reads as one).
  const auto written = kf::writeJson(*parsed);
  if (!written) return 0;
  const auto reread = kf::parseJson(*written);
  if (!reread || !(*reread == *parsed)) std::abort();
  return 0;
}
