#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

// The values through which callers use the find-and-replace engine. All ranges are UTF-16 units
// of the text they refer to.
namespace kestrow::search::FindReplaceEngine {

// The item a find directive is tested against.
struct ItemScope {
  std::optional<markup::ItemType> itemType;  // absent for an item without a type
  int64_t lineNumber = 0;
  std::optional<kf::Text> sectionHeading;  // the heading of the section the item stands in
  std::optional<kf::Text> blockName;       // the named block the item stands in

  bool operator==(const ItemScope&) const = default;
};

// The display text of a brace embed; the second argument is the embed's source as written.
using InlineEmbedRenderer =
    std::function<kf::Text(const formatting::InlineEmbedSpan&, kf::TextView rawSource)>;
// The display text of inline metadata; the second argument is the span's source as written.
using InlineMetadataRenderer =
    std::function<kf::Text(const formatting::InlineMetadataSpan&, kf::TextView rawSource)>;

// How an item's display text is derived. An empty renderer stands for the engine's default
// (`defaultInlineEmbedDisplay`, and nothing shown for inline metadata), so a caller cannot make
// the engine call an empty function.
struct EngineSettings {
  bool smartTypography = false;
  formatting::TypographyLocale locale;
  // Inline markers stay literal in display text and in display replacements.
  bool inlineFormattingDisabled = false;
  markup::PrefixMapping prefixMapping;
  markup::ItemTypeSet lockedTypes;
  bool blocksDisabled = false;
  // The ordinal shown for the n-th footnote sentinel of the item.
  std::vector<int64_t> footnoteOrdinals;
  InlineEmbedRenderer inlineEmbedRenderer;
  InlineMetadataRenderer inlineMetadataRenderer;

  // The settings the engine builds for itself: no typography, the current locale's quotes, no
  // locked types, blocks on, no footnote ordinals, the default embed display and no metadata.
  static EngineSettings engineBuilt(markup::PrefixMapping prefixMapping,
                                    bool inlineFormattingDisabled);
};

// One step of the edit script of a display-only resolution.
struct DisplayOperation {
  struct Highlight {
    int64_t directiveLine = 0;
    std::vector<kf::Range> ranges;
    bool operator==(const Highlight&) const = default;
  };
  struct Replace {
    int64_t directiveLine = 0;
    std::vector<kf::Range> ranges;
    kf::Text replacement;         // as the directive wrote it
    kf::Text displayReplacement;  // what takes each range's place in the display
    bool operator==(const Replace&) const = default;
  };

  std::variant<Highlight, Replace> value;

  bool operator==(const DisplayOperation&) const = default;
};

// Each operation's ranges are in the text as it stood when the operation was made: after the
// replacements of the operations before it, before its own. Replay them in order; a replace
// substitutes its ranges from the last to the first.
struct DisplayResolution {
  kf::Text displayText;
  std::vector<DisplayOperation> operations;
  std::set<int64_t> matchedDirectiveLines;

  bool operator==(const DisplayResolution&) const = default;
};

// An item resolved from its source, with its replacements baked into the source where possible.
struct Resolution {
  kf::Text displayText;
  std::vector<kf::Range> replacementDisplayRanges;  // in `displayText`
  kf::Text bakedSource;
  std::vector<kf::Range> replacementSourceRanges;  // in `bakedSource`, none for deletions
  std::set<int64_t> matchedDirectiveLines;
  // Directives applied to the display only; every directive after the first of them is too.
  std::set<int64_t> unbakedDirectiveLines;

  bool operator==(const Resolution&) const = default;
};

// An item offered to `payloadReadingWins`: its content and where it stands.
struct ScopedContent {
  kf::Text content;
  ItemScope scope;
};

// An item of a note as `payloadReadingFindLines` reads it. Borrows its content, so a note's
// items are offered without a copy of each text.
struct NoteLineItem {
  int64_t lineNumber = 0;
  std::optional<markup::ItemType> itemType;
  kf::TextView content;
};

}  // namespace kestrow::search::FindReplaceEngine
