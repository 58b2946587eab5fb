/*
 * Makes a tag fit for export in two passes: spaces are swapped for the chosen replacement, then a
 * filter over whole scalars removes what a tag may not hold.
 */
#include "core/interchange/TagSpaceHandling.h"

#include "platform/base/CharClass.h"
#include "platform/base/Unicode.h"

namespace kestrow::interchange {

namespace {

bool isTagScalar(char32_t scalar) {
  return kf::isLetterScalar(scalar) || kf::isDecimalDigit(scalar) || scalar == U'-' ||
         scalar == U'/' || scalar == U'_';
}

kf::TextView spaceReplacement(TagSpaceHandling handling) {
  switch (handling) {
    case TagSpaceHandling::replaceWithDash:
      return u"-";
    case TagSpaceHandling::replaceWithUnderscore:
      return u"_";
    case TagSpaceHandling::drop:
      return u"";
  }
  return u"";
}

}  // namespace

kf::Text filterTagCharacters(kf::TextView text) {
  kf::Text result;
  result.reserve(text.size());
  for (const char32_t scalar : kf::scalars(text)) {
    if (isTagScalar(scalar)) kf::appendScalar(result, scalar);
  }
  return result;
}

std::optional<kf::Text> sanitize(TagSpaceHandling handling, kf::TextView tag) {
  const kf::TextView replacement = spaceReplacement(handling);
  kf::Text spaced;
  spaced.reserve(tag.size());
  // Going by code unit is enough here, since U+0020 is never half of a surrogate pair.
  for (const char16_t unit : tag) {
    if (unit == u' ') {
      spaced += replacement;
    } else {
      spaced.push_back(unit);
    }
  }
  // The filter must run second: it removes spaces, so none would be left to replace. A tag of one
  // space gives "-" with replaceWithDash and nothing with drop.
  kf::Text filtered = filterTagCharacters(spaced);
  if (filtered.empty()) return std::nullopt;
  return filtered;
}

}  // namespace kestrow::interchange
