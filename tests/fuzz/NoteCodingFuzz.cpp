// Arbitrary bytes as a note record: the reader either refuses them or gives a note that, written
// as JSON text and read again, gives the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/editor/NoteCoding.h"
#include "platform/base/JsonWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto parsed = kf::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  const auto note = kestrow::editor::decodeNote(*parsed);
  if (!note) return 0;
  const kf::Json record = kestrow::editor::encodeNote(*note);
  const auto text = kf::writeJson(record);
  if (!text) std::abort();
  const auto reparsed = kf::parseJson(*text);
  if (!reparsed) std::abort();
  const auto again = kestrow::editor::decodeNote(*reparsed);
  if (!again || !(kestrow::editor::encodeNote(*again) == record)) std::abort();
  return 0;
}
