/*
 * Turns a note's raw values into what its row draws: snippet runs, tag chips, the match count and
 * the status and priority markers. The functions keep no state. `highlightedSnippet` trims the
 * query and picks one of two cutters, one for occurrences anywhere and one for word starts. Both
 * add runs in snippet order through `appendPiece`, unmatched text included, so the runs joined
 * together give the snippet back.
 */
#include "app/notelist/browser/NoteRowContent.h"

#include "core/markup/Tokenizer.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Unicode.h"

namespace kestrow::notelist::browser {

namespace {

// Drops empty runs, so callers can pass the gap before a match without testing whether there is
// one.
void appendPiece(std::vector<SnippetPiece>& pieces, kf::TextView text, bool emphasised) {
  if (text.empty()) return;
  pieces.push_back({.text = kf::Text(text), .isEmphasised = emphasised});
}

// Line breaks stay. The result is a view into the caller's text, empty when the text is all
// blanks.
kf::TextView trimSpacesAndTabs(kf::TextView text) {
  const auto isBlank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<SnippetPiece> substringPieces(kf::TextView snippet, kf::TextView query) {
  std::vector<SnippetPiece> pieces;
  // The ranges are the snippet's own: a match found in the folded form ("ss" for "ß") is mapped
  // back to the characters it came from.
  int64_t position = 0;
  // `position` is the end of the last match, so the matches must come in ascending order without
  // overlap. Snippet "Red red" with query "red" gives "Red" emphasised, " " plain and "red"
  // emphasised; the empty gap before the first match and the empty tail are dropped.
  for (const kf::Range& match : kf::findAllCi(snippet, query)) {
    appendPiece(pieces, snippet.substr(position, match.location - position), false);
    appendPiece(pieces, snippet.substr(match.location, match.length), true);
    position = match.end();
  }
  appendPiece(pieces, snippet.substr(position), false);
  return pieces;
}

// The five characters listed here end a word whatever the tokenizer says of them, so the "do" of
// "to-do" counts as a word start.
bool isSnippetSeparator(kf::TextView character) {
  return character == u"/" || character == u"." || character == u"@" || character == u"_" ||
         character == u"-" || markup::Tokenizer::isSeparator(character);
}

// The UTF-16 length of the shortest start of `word` whose lower-cased form is at least
// `foldedLength` units long: lower-casing may lengthen a character ("İ" gives two units), so
// the emphasis is counted in the word's own characters.
int64_t originalPrefixLength(kf::TextView word, int64_t foldedLength) {
  int64_t lowered = 0;
  for (const kf::Range& character : kf::graphemeRanges(word)) {
    // Tested before the character is added, so the cut falls on a character boundary: for "Test"
    // and a folded length of 2, "T" and "e" bring the sum to 2 and "s" returns its location, 2.
    if (lowered >= foldedLength) return character.location;
    lowered += static_cast<int64_t>(
        kf::lowerPosix(word.substr(character.location, character.length)).size());
  }
  return static_cast<int64_t>(word.size());
}

void appendWordPieces(std::vector<SnippetPiece>& pieces, kf::TextView word,
                      const std::vector<kf::Text>& queryWords) {
  const kf::Text lowered = kf::lowerPosix(word);
  // The first query word that fits decides the cut; trying later ones too would emit the word
  // twice.
  for (const kf::Text& queryWord : queryWords) {
    if (!lowered.starts_with(queryWord)) continue;
    const int64_t length = originalPrefixLength(word, static_cast<int64_t>(queryWord.size()));
    appendPiece(pieces, word.substr(0, length), true);
    appendPiece(pieces, word.substr(length), false);
    return;
  }
  appendPiece(pieces, word, false);
}

std::vector<SnippetPiece> wordPrefixPieces(kf::TextView snippet, kf::TextView query) {
  const std::vector<kf::Text> queryWords = markup::Tokenizer::foldedWords(query);
  // A query that holds no words, such as one trimmed to nothing, leaves the snippet plain.
  if (queryWords.empty()) return {{.text = kf::Text(snippet), .isEmphasised = false}};
  std::vector<SnippetPiece> pieces;
  // -1 means that no word is open. With the query "to", "To-do" gives "To" emphasised, then "-"
  // and "do" plain.
  int64_t wordStart = -1;
  for (const kf::Range& character : kf::graphemeRanges(snippet)) {
    const kf::TextView text = snippet.substr(character.location, character.length);
    if (!isSnippetSeparator(text)) {
      if (wordStart < 0) wordStart = character.location;
      continue;
    }
    if (wordStart >= 0) {
      appendWordPieces(pieces, snippet.substr(wordStart, character.location - wordStart),
                       queryWords);
      wordStart = -1;
    }
    appendPiece(pieces, text, false);
  }
  if (wordStart >= 0) appendWordPieces(pieces, snippet.substr(wordStart), queryWords);
  return pieces;
}

}  // namespace

std::vector<SnippetPiece> highlightedSnippet(kf::TextView snippet,
                                             const std::optional<kf::Text>& query) {
  if (snippet.empty()) return {};
  if (!query || query->empty()) return {{.text = kf::Text(snippet), .isEmphasised = false}};
  const kf::TextView trimmed = trimSpacesAndTabs(*query);
  if (kf::charCount(trimmed) > 2) return substringPieces(snippet, trimmed);
  return wordPrefixPieces(snippet, trimmed);
}

TagChips tagChips(const std::vector<kf::Text>& tags) {
  constexpr size_t limit = 3;
  // Five tags give the first three and "+2"; exactly three give no overflow text.
  if (tags.size() <= limit) return {.shown = tags, .overflowText = std::nullopt};
  return {.shown = std::vector<kf::Text>(tags.begin(), tags.begin() + limit),
          .overflowText = "+" + std::to_string(tags.size() - limit)};
}

std::optional<std::string> matchCountText(std::optional<int64_t> matchCount) {
  if (!matchCount || *matchCount < 2) return std::nullopt;
  return " \u00B7 " + std::to_string(*matchCount) + " matches";
}

std::optional<StatusMarker> statusMarker(const std::optional<kf::Text>& status) {
  if (!status || status->empty()) return std::nullopt;
  return StatusMarker{.color = themes::ReservedKeyPresentation::statusColorField(*status),
                      .tooltip = "Status: " + kf::toUtf8(*status)};
}

PriorityMarker priorityMarker(markup::MetadataPriority priority) {
  const auto color = [priority] {
    switch (priority) {
      case markup::MetadataPriority::p1:
        return themes::ThemeColorField::highlight;
      case markup::MetadataPriority::p2:
        return themes::ThemeColorField::secondary;
      case markup::MetadataPriority::p3:
        return themes::ThemeColorField::tertiary;
    }
    // Reached by a value outside the three cases, as the switch has no default.
    return themes::ThemeColorField::secondary;
  }();
  return {.color = color,
          .tooltip = "Priority: " + kf::toUtf8(kf::upperDefault(markup::rawValue(priority)))};
}

bool isRenameCommitKey(unsigned keyval) {
  // GDK's Return, keypad Enter and ISO Enter.
  return keyval == 0xff0d || keyval == 0xff8d || keyval == 0xfe34;
}

}  // namespace kestrow::notelist::browser
