#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// What the grammar read in one line, before any text is copied: the fields of a `ParsedLine`
// with its texts as views. The views point into the line, or into the caller's scratch text
// when the line had to be normalized (`normalized`); the callout id points into the grammar.
struct LineShape {
  ItemType type = ItemType::plainText;
  kf::TextView content;
  std::optional<ItemType> completionTarget;
  DirectiveScope directiveScope = DirectiveScope::item;
  bool isEscaped = false;
  bool isBlockDelimiter = false;
  bool isNamedBlockOpener = false;
  bool normalized = false;
  std::optional<kf::TextView> languageHint;
  std::optional<kf::TextView> moveDestination;
  std::optional<kf::TextView> scopeLocation;
  int indentLevel = 0;
  const std::optional<kf::Text>* calloutId = nullptr;

  // The owning line, with `rawText` and `lineNumber` as given.
  [[nodiscard]] ParsedLine toParsedLine(kf::TextView rawText, int64_t lineNumber) const;
};

// The grammar of one line of markup under one prefix mapping: total (every line yields a
// `ParsedLine`, unmatched lines are plain paragraphs) and pure. The mapping's lookups are
// resolved once at construction, since a note parse asks them for every line.
// Callers go through `MarkupParser`, which adds the parse cache.
class LineGrammar {
 public:
  explicit LineGrammar(const PrefixMapping& mapping);

  [[nodiscard]] ParsedLine parse(kf::TextView line, int64_t lineNumber, ItemTypeSet disabled,
                                 bool multiLineBlocksDisabled) const;
  // The same reading without copies. `scratch` holds the normalized text of a line that needs
  // it; it must outlive the views, and may be reused from line to line.
  [[nodiscard]] LineShape shape(kf::TextView line, ItemTypeSet disabled,
                                bool multiLineBlocksDisabled, kf::Text& scratch) const;

  // Leading whitespace in columns (a tab counts two), halved and capped at 5.
  static int indentLevel(kf::TextView line);

  // What a prefix character stands for in the mapping.
  struct PrefixMeaning {
    ItemType type;
    std::optional<kf::Text> calloutId;
  };
  [[nodiscard]] const PrefixMeaning* lookup(kf::TextView character) const;
  // The first character of the type's entry; empty when it has none.
  [[nodiscard]] kf::TextView prefixCharacter(ItemType type) const {
    return prefixCharacters_[static_cast<std::size_t>(type)];
  }
  [[nodiscard]] kf::TextView escapeCharacter() const { return escapeCharacter_; }

 private:
  std::array<kf::Text, itemTypeCount> prefixCharacters_;
  kf::Text escapeCharacter_;
  // Single ASCII prefixes are looked up by unit; anything else in the map.
  std::array<std::optional<PrefixMeaning>, 128> asciiMeanings_;
  std::map<kf::Text, PrefixMeaning, std::less<>> otherMeanings_;
};

}  // namespace kestrow::markup
