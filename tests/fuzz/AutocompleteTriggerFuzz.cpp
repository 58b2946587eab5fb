// Arbitrary note text and caret through trigger detection. Layout: a flag byte (bit 0: the rest
// is raw UTF-16LE, so lone surrogates reach the rules; bits 1 to 3: which types are locked),
// two bytes of caret offset, then the text. Detection never fails; a trigger's replacement
// range lies inside the caret's line and starts at or before the caret, its query is the text
// from there to the caret, and the snapshot form agrees with the whole-text form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/autocomplete/AutocompleteEngine.h"
#include "core/autocomplete/AutocompleteLineSnapshot.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace {

using kestrow::markup::ItemType;
using kestrow::markup::ItemTypeSet;

const std::array<ItemTypeSet, 8> lockedChoices{
    ItemTypeSet{},
    ItemTypeSet{ItemType::math},
    ItemTypeSet{ItemType::media},
    ItemTypeSet{ItemType::code, ItemType::timer},
    ItemTypeSet{ItemType::completion, ItemType::move},
    ItemTypeSet{ItemType::table, ItemType::metadata},
    ItemTypeSet{ItemType::escape},
    ItemTypeSet{ItemType::math, ItemType::media, ItemType::find},
};

kf::Text decode(const uint8_t* data, size_t size, bool rawUnits) {
  if (!rawUnits) return kf::toUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  kf::Text text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const bool rawUnits = (data[0] & 1) != 0;
  const ItemTypeSet locked = lockedChoices[(data[0] >> 1) & 7];
  const kf::Text text = decode(data + 3, size - 3, rawUnits);
  const auto length = static_cast<int64_t>(text.size());
  // Offsets a little outside the text too: they must give nothing.
  const int64_t caret = (data[1] | (data[2] << 8)) % (length + 3) - 1;

  // One engine for the run, so the parser's line cache carries over between inputs as it
  // does while typing; the provider hands out this input's locked types.
  static ItemTypeSet current;
  static const kestrow::autocomplete::AutocompleteEngine engine(
      kestrow::markup::PrefixMapping::defaultMapping(), [] { return current; });
  current = locked;
  const auto found = engine.detect(text, caret);
  if (caret < 0 || caret > length) {
    if (found) std::abort();
    return 0;
  }
  const auto snapshot = kestrow::autocomplete::AutocompleteLineSnapshot::from(
      text, caret, locked, engine.blockScanner());
  if (!snapshot) std::abort();
  if (engine.detect(*snapshot, caret) != found) std::abort();
  if (!found) return 0;
  const kf::Range range = found->replacementRange();
  const int64_t lineStart = snapshot->lineStartOffset;
  const int64_t lineEnd = lineStart + static_cast<int64_t>(snapshot->lineText.size());
  if (range.location < lineStart || range.length < 0 || range.end() > lineEnd) std::abort();
  if (range.location > caret) std::abort();
  const kf::TextView typed = kf::TextView(text).substr(static_cast<size_t>(range.location),
                                                       static_cast<size_t>(caret - range.location));
  if (found->query() != typed) std::abort();
  return 0;
}
