#include "core/resolution/handlers/ParseInnerPrefix.h"

#include "core/resolution/values/ResolutionEntry.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::resolution::ResolutionCore {

using markup::ItemType;

namespace {

// Neither a write-to nor a rule has a block form; their doubled prefix is left in the text,
// where it fails the space test.
bool hasBlockForm(ItemType type) {
  return type != ItemType::writeTo && type != ItemType::horizontalRule;
}

}  // namespace

std::optional<InnerPrefix> parseInnerPrefix(kf::TextView text, const markup::PrefixMapping& mapping,
                                            InnerPrefixForm form) {
  if (text.empty()) return std::nullopt;
  // Characters are grapheme clusters: a prefix followed by a combining mark is another
  // character and matches no prefix.
  kf::GraphemeCursor cursor(text);
  const auto prefixEnd = static_cast<std::size_t>(cursor.next(0));
  const kf::TextView prefix = text.substr(0, prefixEnd);
  const std::optional<ItemType> type = mapping.itemTypeForPrefix(prefix);
  if (!type) return std::nullopt;
  if (form == InnerPrefixForm::singleItem && isActionDirective(*type)) return std::nullopt;

  std::size_t restStart = prefixEnd;
  bool doubled = false;
  if (form == InnerPrefixForm::itemOrBlock && hasBlockForm(*type) && restStart < text.size()) {
    const auto secondEnd = static_cast<std::size_t>(cursor.next(int64_t(restStart)));
    if (text.substr(restStart, secondEnd - restStart) == prefix) {
      doubled = true;
      restStart = secondEnd;
    }
  }

  if (restStart >= text.size()) return std::nullopt;
  const auto spaceEnd = static_cast<std::size_t>(cursor.next(int64_t(restStart)));
  if (text.substr(restStart, spaceEnd - restStart) != u" ") return std::nullopt;
  const kf::TextView rest = text.substr(spaceEnd);
  if (kf::trimmedView(rest).empty()) return std::nullopt;
  return InnerPrefix{.type = *type, .doubled = doubled, .rest = kf::Text(rest)};
}

}  // namespace kestrow::resolution::ResolutionCore
