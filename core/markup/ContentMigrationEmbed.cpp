/*
 * Decides whether a brace text is a looping-timer embed by having the line parser read it as
 * though it were a line of its own.
 */
#include "core/markup/ContentMigrationEmbed.h"

#include "core/markup/MarkupParser.h"
#include "platform/base/Unicode.h"

namespace kestrow::markup {

std::optional<formatting::InlineEmbedClassification> migrationEmbedClassifier(
    kf::TextView braceText, const MarkupParser& parser) {
  // Texts with another first character are turned away here, before the cost of a parse.
  if (kf::prefixChars(braceText, 1) != u";") return std::nullopt;
  const ParsedLine line = parser.parseCachedLine(braceText, -1, ItemTypeSet{}, false);
  if (line.type != ItemType::timer || line.isEscaped || line.isBlockDelimiter ||
      line.isNamedBlockOpener) {
    return std::nullopt;
  }
  return formatting::InlineEmbedClassification{.type = formatting::InlineEmbedType::timer,
                                               .content = line.content,
                                               .languageHint = line.languageHint};
}

}  // namespace kestrow::markup
