/*
 * Reads a priority from several spellings and writes it back in one, so «High» or «1» is read as
 * p1 and written as «p1».
 */
#include "core/markup/MetadataPriority.h"

#include "platform/base/CaseFold.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

std::optional<MetadataPriority> parseMetadataPriority(kf::TextView text) {
  const kf::Text word = kf::lowerDefault(kf::trimmedView(text));
  if (word == u"p1" || word == u"1" || word == u"high") return MetadataPriority::p1;
  if (word == u"p2" || word == u"2" || word == u"medium" || word == u"med") {
    return MetadataPriority::p2;
  }
  if (word == u"p3" || word == u"3" || word == u"low") return MetadataPriority::p3;
  // An unknown word, like an empty or blank text, gives nothing rather than a default level.
  return std::nullopt;
}

kf::Text rawValue(MetadataPriority priority) {
  switch (priority) {
    case MetadataPriority::p1:
      return u"p1";
    case MetadataPriority::p2:
      return u"p2";
    case MetadataPriority::p3:
      return u"p3";
  }
  return u"p3";
}

}  // namespace kestrow::markup
