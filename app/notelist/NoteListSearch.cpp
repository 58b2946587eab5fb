/*
 * Filters the note list by the search text and supplies the line shown under each hit. The text is
 * parsed into a query whose metadata terms are tested first, then each free-text term is matched
 * against title, tags, aliases and finally the note's lines. Raw texts are loaded on demand, and
 * snippets are remembered by note; clearSearch drops both.
 */
#include <set>
#include <variant>

#include "app/notelist/NoteListViewModel.h"
#include "core/markup/SearchQuery.h"
#include "core/search/FuzzyMatcher.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::notelist {

namespace {

// A free-text term of the query, plain or negated.
struct TextTerm {
  search::FuzzyMatcher::AdaptiveQuery matcher;
  bool negated = false;
};

// Keeps just the free-text terms, each with its matcher built once for all notes. Metadata terms
// are left to SearchQuery::matches.
std::vector<TextTerm> textTerms(const markup::SearchQuery& query) {
  std::vector<TextTerm> terms;
  for (const auto& term : query.terms) {
    const auto unwrapped = term.unwrapped();
    const auto* freeText = std::get_if<markup::SearchTerm::FreeText>(&unwrapped.term.value());
    if (freeText == nullptr || freeText->text.empty()) continue;
    terms.push_back(TextTerm{.matcher = search::FuzzyMatcher::AdaptiveQuery(freeText->text),
                             .negated = unwrapped.negated});
  }
  return terms;
}

}  // namespace

bool NoteListViewModel::termMatchesNote(const search::FuzzyMatcher::AdaptiveQuery& term,
                                        const editor::Note& note,
                                        const markup::MetadataValues& metadata) const {
  // The cheap fields first; the note's lines only when they fail.
  if (term.matches(note.title)) return true;
  for (const auto& tag : metadata.tags()) {
    if (term.matches(tag)) return true;
  }
  for (const auto& alias : metadata.aliases()) {
    if (term.matches(alias)) return true;
  }
  search::SearchableText* text = searchableText(note.vaultPath);
  // A note whose text is not at hand counts as not matching, which a negated term accepts.
  return text != nullptr && term.matchesSomeLine(*text);
}

std::vector<editor::Note> NoteListViewModel::filteredNotes() {
  // Without an active search the whole list goes back as it is, and no texts are loaded.
  if (!isSearching.get() || searchQuery.get().empty()) return notes_.get();
  ++listPasses_;
  loadRawTextsIfNeeded();
  const markup::SearchQuery query = markup::SearchQuery::parse(searchQuery.get());
  const std::vector<TextTerm> terms = textTerms(query);
  // Read once, so that every note is judged against the same moment.
  const kf::Date now = clock_->now();
  std::vector<editor::Note> result;
  const MetadataReading reading = metadataReading();
  for (const auto& note : notes_.get()) {
    const markup::MetadataValues metadata = metadataFor(note, reading);
    if (!query.matches(metadata, now)) continue;
    bool holds = true;
    for (const auto& term : terms) {
      // Drops the note in two cases: a plain term that misses (false == false) and a negated term
      // that hits (true == true). Every term has to hold.
      if (termMatchesNote(term.matcher, note, metadata) == term.negated) {
        holds = false;
        break;
      }
    }
    if (holds) result.push_back(note);
  }
  return result;
}

// Null when there is no search, no loaded text or no matching line.
std::optional<NoteListViewModel::Snippet> NoteListViewModel::searchSnippet(
    const editor::Note& note) {
  if (!isSearching.get() || searchQuery.get().empty()) return std::nullopt;
  loadRawTextsIfNeeded();
  const kf::Text* text = cachedRawText(note.vaultPath);
  if (text == nullptr) return std::nullopt;
  // A row is drawn again whenever the list or its highlight changes: the lines of its note are
  // matched once per search text and note date.
  if (snippetQuery_ != searchQuery.get()) {
    snippetLines_.clear();
    snippetQuery_ = searchQuery.get();
  }
  auto memo = snippetLines_.find(note.vaultPath);
  if (memo == snippetLines_.end() || memo->second.updatedAt != note.updatedAt) {
    // A result without matches is stored too, so a note without a hit is not scanned again on each
    // redraw.
    memo =
        snippetLines_
            .insert_or_assign(note.vaultPath,
                              Dated<std::optional<Snippet>>{note.updatedAt, matchingLines(*text)})
            .first;
  }
  const std::optional<Snippet>& found = memo->second.value;
  if (!found) return std::nullopt;
  // The prefix is stripped on each call and not remembered, so a changed prefix mapping shows
  // without matching again.
  return Snippet{.line = snippetLine(found->line, prefixMapping()),
                 .matchingLines = found->matchingLines};
}

std::optional<NoteListViewModel::Snippet> NoteListViewModel::matchingLines(
    kf::TextView text) const {
  // The search text as typed, not its terms.
  const search::FuzzyMatcher::AdaptiveQuery matcher(searchQuery.get());
  std::optional<kf::TextView> first;
  int64_t count = 0;
  for (const kf::TextView line : search::FuzzyMatcher::nonEmptyLines(text)) {
    if (!matcher.matches(line)) continue;
    if (!first) first = line;
    ++count;
  }
  if (!first) return std::nullopt;
  return Snippet{.line = kf::Text(*first), .matchingLines = count};
}

// Drops a leading prefix character and the one space after it. If "-" is a prefix, "- milk"
// becomes "milk", while "-milk" and a lone "-" stay whole.
kf::Text NoteListViewModel::snippetLine(kf::TextView line, const markup::PrefixMapping& mapping) {
  std::set<kf::Text> prefixCharacters;
  for (const auto& [key, prefix] : mapping.mapping()) {
    // The escape character is added separately below, through its own accessor.
    if (key == u"escape" || prefix.empty()) continue;
    prefixCharacters.insert(
        prefix.substr(0, static_cast<size_t>(kf::nextGraphemeBoundary(prefix, 0))));
  }
  if (auto escape = mapping.escapeCharacter()) prefixCharacters.insert(std::move(*escape));
  kf::Text trimmed = kf::trimmed(line);
  // Measured in graphemes, so a prefix made of several code units, such as an emoji, is compared
  // whole.
  const auto firstEnd = static_cast<size_t>(kf::nextGraphemeBoundary(trimmed, 0));
  if (firstEnd < trimmed.size() && trimmed[firstEnd] == u' ' &&
      prefixCharacters.contains(trimmed.substr(0, firstEnd))) {
    return trimmed.substr(firstEnd + 1);
  }
  return trimmed;
}

void NoteListViewModel::clearSearch() {
  // Switched off before the text is emptied, so an observer of either change already gets the
  // unfiltered list.
  isSearching.set(false);
  searchQuery.set(kf::Text());
  // The next search reads the files anew.
  cachedRawTexts_.clear();
  snippetLines_.clear();
  rawTextsCurrent_ = false;
}

}  // namespace kestrow::notelist
