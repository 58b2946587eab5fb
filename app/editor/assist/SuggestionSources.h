#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "app/editor/services/DisplayContentByLine.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/autocomplete/DirectiveHeadingIndex.h"
#include "core/markup/ItemType.h"
#include "core/markup/ProcessedItem.h"
#include "core/search/FuzzyMatcher.h"
#include "platform/base/Text.h"

// Suggestion sources that read the open note and the vault: targets of completion, removal and
// move directives, note titles for links and headings. Matching is word-based and fuzzy; texts
// are first turned into the display text a reader sees unless inline formatting is off.
// Main thread only, like the autocomplete requests they answer.
namespace kestrow::editor::assist {

// What the request dispatcher knows of the open note.
struct FuzzyTargetSnapshot {
  std::vector<markup::ProcessedItem> items;
  // Shared with the view model; null reads as empty.
  SharedDisplayContent displayContentByLine;
  bool inlineFormattingDisabled = false;

  static FuzzyTargetSnapshot empty() { return {}; }
  [[nodiscard]] const PlacedDisplayContent& displays() const {
    return displayContentByLine ? *displayContentByLine : *noDisplayContent();
  }
};

// The text `text` shows as: inline markers removed, unless inline formatting is off.
[[nodiscard]] kf::Text plainText(kf::TextView text, bool inlineFormattingDisabled);

// The line of the last horizontal rule above `line`; -1 when there is none.
[[nodiscard]] int64_t lastHorizontalRuleLine(const std::vector<markup::ProcessedItem>& items,
                                             int64_t line);

struct FuzzyTargetSource {
  struct NamedBlock {
    markup::ItemType type = markup::ItemType::task;
    kf::Text name;
    bool allConsumed = false;
    bool operator==(const NamedBlock&) const = default;
  };

  // From this many items on, a word index pre-selects the items that can match.
  static constexpr size_t indexThreshold = 129;

  search::FuzzyMatcher matcher;

  // The items matching `query`, best first, as positions in `items`.
  [[nodiscard]] std::vector<search::FuzzyMatcher::RankedMatch> rankedItems(
      kf::TextView query, const std::vector<markup::ProcessedItem>& items, int64_t limit,
      const PlacedDisplayContent& displayContentByLine, bool inlineFormattingDisabled) const;

  // One ranked item as a suggestion: the text its line shows, else its content.
  [[nodiscard]] autocomplete::Suggestion suggestion(
      const markup::ProcessedItem& item, const PlacedDisplayContent& displayContentByLine) const;

  // Named blocks between the scope start and the directive line that the directive can still
  // act on: a block whose items were all removed (or, for a completion or move, completed)
  // above the directive is not offered.
  [[nodiscard]] std::vector<autocomplete::Suggestion> namedBlockSuggestions(
      kf::TextView query, const std::vector<markup::ProcessedItem>& items,
      markup::ItemTypeSet allowedTypes, bool forRemoval, int64_t scopeStartLine,
      int64_t directiveLine, int64_t limit, bool inlineFormattingDisabled) const;
};

struct NoteTitleSource {
  struct Candidate {
    kf::Text title;
    kf::Text vaultPath;
  };

  search::FuzzyMatcher matcher;

  // Titles for a note link; "]]" is appended when the link still needs closing.
  [[nodiscard]] std::vector<autocomplete::Suggestion> suggestions(
      kf::TextView query, const std::vector<Candidate>& candidates, bool closeBrackets,
      int64_t limit) const;
};

struct NoteHeadingSource {
  search::FuzzyMatcher matcher;

  // Headings of a linked note, each once (compared trimmed, composed and lower-cased).
  [[nodiscard]] std::vector<autocomplete::Suggestion> suggestions(
      kf::TextView query, const std::vector<kf::Text>& headings, bool closeBrackets,
      int64_t limit) const;

  // Headings of the open note for a directive's heading clause, each display text once; fills
  // up to `limit` even when the best matches share display texts.
  [[nodiscard]] std::vector<autocomplete::Suggestion> directiveHeadingSuggestions(
      kf::TextView query,
      const std::vector<autocomplete::DirectiveHeadingIndex::Candidate>& candidates,
      const PlacedDisplayContent& displayContentByLine, bool inlineFormattingDisabled,
      int64_t limit) const;
};

}  // namespace kestrow::editor::assist
