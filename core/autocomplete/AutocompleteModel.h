#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "core/markup/ItemType.h"
#include "core/markup/ParsedLine.h"
#include "platform/base/Text.h"

// The values the autocomplete engine and its suggestion sources exchange with the editor.
// Every range is in UTF-16 units over the whole note text (line start plus column).
namespace kestrow::autocomplete {

// What an accepted suggestion is, as the list shows it.
struct SuggestionKind {
  struct Media {
    std::optional<kf::Text> thumbnailPath;
    bool operator==(const Media&) const = default;
  };
  struct FuzzyTarget {
    markup::ItemType itemType = markup::ItemType::task;
    bool operator==(const FuzzyTarget&) const = default;
  };
  // The cases without a payload are distinct empty types so that the variant tells them apart.
  template <int Tag>
  struct Plain {
    bool operator==(const Plain&) const = default;
  };
  using NoteLink = Plain<0>;
  using CodeLanguage = Plain<1>;
  using TimerMode = Plain<2>;
  using TimerInstant = Plain<3>;
  using MathAggregator = Plain<4>;
  using MathFunction = Plain<5>;
  using MathUnit = Plain<6>;
  using MathConstant = Plain<7>;
  using TableFormulaName = Plain<8>;
  using MetadataKey = Plain<9>;
  using MetadataValue = Plain<10>;

  using Value = std::variant<Media, FuzzyTarget, NoteLink, CodeLanguage, TimerMode, TimerInstant,
                             MathAggregator, MathFunction, MathUnit, MathConstant, TableFormulaName,
                             MetadataKey, MetadataValue>;
  Value value;

  bool operator==(const SuggestionKind&) const = default;
};

// One candidate offered by a source.
struct Suggestion {
  kf::Text insertText;
  kf::Text displayLabel;
  std::optional<kf::Text> secondaryText;  // absent and empty differ
  SuggestionKind kind;
  double score = 0;

  bool operator==(const Suggestion&) const = default;
};

enum class FuzzyDirective : uint8_t { completion, removal, move };

// `destination`: after " @ " of a move or write-to; `location`: after " @ " of a completion,
// removal or find.
enum class DirectiveHeadingClause : uint8_t { destination, location };

enum class TableFormulaCompletionTarget : uint8_t { columnOrFunction, rowKey };

// The coarse class of a trigger: what the user switches on and off.
enum class TriggerKind : uint8_t {
  media,
  inlineMediaEmbed,
  wikiLink,
  directiveHeading,
  taskCompletion,
  removal,
  move,
  codeLanguage,
  timerMode,
  mathAggregator,
  mathSymbol,
  metadataKey,
  metadataValue,
};
inline constexpr std::size_t triggerKindCount = 13;

// Every kind, in declaration order.
const std::array<TriggerKind, triggerKindCount>& allTriggerKinds();
// The case name.
kf::TextView rawValue(TriggerKind kind);
// Exact, case-sensitive match of a case name.
std::optional<TriggerKind> triggerKindFromRawValue(kf::TextView raw);

// What the user is typing at the caret. `query` runs from the start of the token to the caret;
// `replacementRange` starts where the query starts and may run past the caret to the token's
// end.
struct TriggerContext {
  struct Media {
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const Media&) const = default;
  };
  // `needsClosing`: the link's "]]" still has to come with the accepted suggestion.
  struct WikiLink {
    kf::Text query;
    kf::Range replacementRange;
    bool needsClosing = false;
    bool operator==(const WikiLink&) const = default;
  };
  // `target`: the note name before "#", trimmed; absent when empty.
  struct WikiLinkHeading {
    std::optional<kf::Text> target;
    kf::Text query;
    kf::Range replacementRange;
    bool needsClosing = false;
    bool operator==(const WikiLinkHeading&) const = default;
  };
  // `needsClosing`: the embed's "}" still has to come with the accepted suggestion.
  struct InlineMediaEmbed {
    kf::Text query;
    kf::Range replacementRange;
    bool needsClosing = false;
    bool operator==(const InlineMediaEmbed&) const = default;
  };
  // `typeFilter` is always absent for completion directives.
  struct FuzzyTarget {
    FuzzyDirective directive = FuzzyDirective::completion;
    std::optional<markup::ItemType> typeFilter;
    markup::DirectiveScope scope = markup::DirectiveScope::item;
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const FuzzyTarget&) const = default;
  };
  struct DirectiveHeading {
    DirectiveHeadingClause clause = DirectiveHeadingClause::location;
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const DirectiveHeading&) const = default;
  };
  struct CodeLanguage {
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const CodeLanguage&) const = default;
  };
  struct TimerMode {
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const TimerMode&) const = default;
  };
  struct TimerInstantNow {
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const TimerInstantNow&) const = default;
  };
  struct MathAggregator {
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const MathAggregator&) const = default;
  };
  struct MathSymbol {
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const MathSymbol&) const = default;
  };
  // `tableOpenerLine`: zero-based line of the enclosing table block's opener.
  struct TableFormula {
    TableFormulaCompletionTarget target = TableFormulaCompletionTarget::columnOrFunction;
    kf::Text query;
    kf::Range replacementRange;
    int64_t tableOpenerLine = 0;
    bool operator==(const TableFormula&) const = default;
  };
  struct MetadataKey {
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const MetadataKey&) const = default;
  };
  // `key`: the reserved key's canonical name, whatever alias or letter case was typed.
  struct MetadataValue {
    kf::Text key;
    kf::Text query;
    kf::Range replacementRange;
    bool operator==(const MetadataValue&) const = default;
  };

  using Value = std::variant<Media, WikiLink, WikiLinkHeading, InlineMediaEmbed, FuzzyTarget,
                             DirectiveHeading, CodeLanguage, TimerMode, TimerInstantNow,
                             MathAggregator, MathSymbol, TableFormula, MetadataKey, MetadataValue>;
  Value value;

  bool operator==(const TriggerContext&) const = default;

  // The class the editor's on/off switches go by: a table formula counts as a math symbol and
  // a timer instant as a timer mode, so switching those off silences them too.
  [[nodiscard]] TriggerKind kind() const;
  [[nodiscard]] const kf::Text& query() const;
  [[nodiscard]] kf::Range replacementRange() const;
};

}  // namespace kestrow::autocomplete

// Hashes the raw value text.
template <>
struct std::hash<kestrow::autocomplete::TriggerKind> {
  std::size_t operator()(kestrow::autocomplete::TriggerKind kind) const noexcept {
    return std::hash<kf::TextView>{}(kestrow::autocomplete::rawValue(kind));
  }
};
