// Arbitrary bytes through the JSON reader: it either fails or gives a value that the writer
// turns into text the reader reads back to the same value. The writer prints an integral double
// without ".0" (as the platform's serializer does), so such a double may come back as the
// integer of the same value: typed reads of a double accept either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace {

bool sameValue(const kf::Json& a, const kf::Json& b) {
  if (a.isNumber() && b.isNumber() && a.kind() != b.kind()) {
    const kf::Json& number = a.isDouble() ? a : b;
    const kf::Json& integer = a.isDouble() ? b : a;
    return *number.ifDouble() == static_cast<double>(*integer.ifInteger());
  }
  if (a.kind() != b.kind()) return false;
  if (const auto* array = a.ifArray()) {
    const auto& other = *b.ifArray();
    if (array->size() != other.size()) return false;
    for (std::size_t index = 0; index < array->size(); ++index) {
      if (!sameValue((*array)[index], other[index])) return false;
    }
    return true;
  }
  if (const auto* object = a.ifObject()) {
    const auto& other = *b.ifObject();
    if (object->size() != other.size()) return false;
    for (const auto& member : object->members()) {
      const kf::Json* found = other.find(member.key);
      if (found == nullptr || !sameValue(member.value, *found)) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = kf::parseJson(text);
  if (!parsed) return 0;
  // The writer refuses texts that are not UTF-8 (a lone surrogate escape reads as one).
  const auto written = kf::writeJson(*parsed);
  if (!written) return 0;
  const auto reread = kf::parseJson(*written);
  if (!reread || !sameValue(*reread, *parsed)) std::abort();
  return 0;
}
