/*
 * Finds the items a capture adds by comparing the combined nodes with the baseline, then words a
 * sentence for the last of them. itemHint builds a set of keys from the baseline, collects the
 * combined items whose key is not in it, and passes the last one to itemSentence, which picks the
 * wording by item type. unitCount then measures the whole addition with a block counted once, and
 * from two units on plusMoreHint appends the number of the others. If nothing was added, or the
 * last item has no sentence, there is no hint.
 */
#include <set>
#include <tuple>
#include <vector>

#include "app/capture/preview/MatchPreviewEngine.h"
#include "core/markup/CalloutDefinition.h"
#include "platform/base/CaseFold.h"
#include "platform/base/CharClass.h"
#include "platform/base/L10n.h"
#include "platform/base/MainThread.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

// The hint of a capture that adds items: the sentence of the last item it adds, per item type.
namespace kestrow::capture {

using document::ItemSnapshot;
using markup::ItemType;

namespace {

// An item of the note keeps its line in both resolutions; it is the same item while its type
// and text stay. Views into the baseline, which outlives the set.
using ItemHintKey = std::tuple<int64_t, ItemType, kf::TextView>;

ItemHintKey itemHintKeyOf(const ItemSnapshot& item) {
  return {item.lineNumber, item.type, item.contentText};
}

// Metadata lines count even when the resolver ignores them: they still change the note.
bool isItemHintCandidate(const ItemSnapshot& item) {
  return !item.isIgnored || item.type == ItemType::metadata;
}

kf::Text curlyQuoted(kf::TextView text) { return u"\u201C" + kf::Text(text) + u"\u201D"; }

// The stored definition's name, else the built-in default name of its id, else the id.
kf::Text calloutDisplayName(kf::TextView calloutId, const markup::CalloutStore* calloutStore) {
  // The id itself is shown both without a store and for an id the store does not know. The
  // built-in name is consulted only for a stored definition whose name is empty.
  if (calloutStore == nullptr) return kf::Text(calloutId);
  const std::optional<markup::CalloutDefinition> definition =
      calloutStore->definitionForId(calloutId);
  if (!definition) return kf::Text(calloutId);
  if (!definition->name.empty()) return definition->name;
  kf::Text builtIn = markup::CalloutDefinition::builtInDefaultName(definition->id);
  return builtIn.empty() ? kf::Text(calloutId) : builtIn;
}

// A missing or empty id gives the sentence without a name. Otherwise the article depends on the
// display name rather than the id, so the name has to be resolved first.
kf::Text calloutSentence(const ItemSnapshot& item, const markup::CalloutStore* calloutStore,
                         const kf::Text& quotedContent) {
  if (!item.calloutId || item.calloutId->empty()) {
    return kf::trf("Adds a callout %@", "Capture-bar hint", quotedContent);
  }
  const kf::Text name = calloutDisplayName(*item.calloutId, calloutStore);
  if (MatchPreviewEngine::indefiniteArticle(name) == u"an") {
    return kf::trf("Adds an %@ callout %@",
                   "Capture-bar hint; the first placeholder is the callout's name (English picks "
                   "this key when the name starts with a vowel sound)",
                   curlyQuoted(name), quotedContent);
  }
  return kf::trf("Adds a %@ callout %@",
                 "Capture-bar hint; the first placeholder is the callout's name", curlyQuoted(name),
                 quotedContent);
}

// For a timer, languageHint carries the mode keyword. The cycle count is filled in only in
// repeating mode and only if the keyword yields one, so in other cases timerHint receives no
// count.
kf::Text timerSentence(const ItemSnapshot& item) {
  using markup::TimerModeVocabulary;
  std::optional<kf::TextView> hint;
  if (item.languageHint) hint = *item.languageHint;
  const markup::TimerMode mode = TimerModeVocabulary::modeForKeyword(hint);
  std::optional<int64_t> cycles;
  if (mode == markup::TimerMode::repeating) {
    if (const std::optional<int> count = TimerModeVocabulary::repeatCount(hint)) cycles = *count;
  }
  return MatchPreviewEngine::timerHint(item.contentText, mode, cycles);
}

}  // namespace

// Skips digits, punctuation and symbols before the first letter, and returns nothing for text
// without letters.
std::optional<char32_t> firstLetterScalar(kf::TextView text) {
  for (int64_t offset = 0; offset < static_cast<int64_t>(text.size());) {
    const char32_t scalar = kf::scalarAt(text, offset);
    if (kf::isLetterScalar(scalar)) return scalar;
    // Text is UTF-16, where a scalar above 0xFFFF takes two units. A step of one would land in the
    // middle of the pair.
    offset += scalar > 0xFFFF ? 2 : 1;
  }
  return std::nullopt;
}

// Goes by the first letter, compared in lower case: Idea gives i and so an, Note gives n and so a.
// A word without letters takes a.
kf::TextView MatchPreviewEngine::indefiniteArticle(kf::TextView word) {
  const std::optional<char32_t> letter = firstLetterScalar(word);
  if (!letter) return u"a";
  kf::Text single;
  kf::appendScalar(single, *letter);
  const kf::Text lower = kf::lowerDefault(single);
  const bool isVowel =
      lower == u"a" || lower == u"e" || lower == u"i" || lower == u"o" || lower == u"u";
  return isVowel ? u"an" : u"a";
}

// Counts what the capture adds as a reader would see it: three lines sharing one block group plus
// a task are four items but two units.
int64_t MatchPreviewEngine::unitCount(const Nodes& items) {
  std::set<kf::TextView> blocks;
  int64_t count = 0;
  for (const ItemSnapshot& item : items) {
    // The insert fails for a group that was already seen, which skips the block's later lines. A
    // block item without a group id is counted by itself. The set holds views into items, which
    // outlives it.
    if (item.isBlock && item.blockGroupId && !blocks.insert(*item.blockGroupId).second) continue;
    ++count;
  }
  return count;
}

MatchPreview MatchPreviewEngine::itemHint(const Nodes& baseline, const Nodes& combined,
                                          const markup::CalloutStore* calloutStore) {
  kf::assertMain();
  // The baseline passes through the same filter as the combined nodes below. If metadata were let
  // in on one side only, lines already in the note would look added.
  std::set<ItemHintKey> known;
  for (const ItemSnapshot& item : baseline) {
    if (isItemHintCandidate(item)) known.insert(itemHintKeyOf(item));
  }
  Nodes added;
  for (const ItemSnapshot& item : combined) {
    if (isItemHintCandidate(item) && !known.contains(itemHintKeyOf(item))) added.push_back(item);
  }
  if (added.empty()) return MatchPreview::none();
  // The last item in the order of combined is the one described. The check above guarantees that
  // there is one.
  kf::Text sentence = itemSentence(added.back(), calloutStore);
  // A directive or find line last in a mixed capture has no sentence, nor do the items before
  // it: a bare "+ 2 more" would say nothing.
  if (sentence.empty()) return MatchPreview::none();
  const int64_t units = unitCount(added);
  // The unit already described is taken off: four added items that form two units give + 1 more,
  // and a single block gets no suffix however many lines it has.
  if (units >= 2) sentence = plusMoreHint(sentence, units - 1);
  return MatchPreview::matched(std::move(sentence));
}

// Both English forms read the same, as in Adds a divider + 2 more, but they are passed as a plural
// pair so that a translation can tell them apart.
kf::Text MatchPreviewEngine::plusMoreHint(kf::TextView sentence, int64_t more) {
  return kf::appStrings.trp(
      "%2$@ + %1$lld more", "%2$@ + %1$lld more",
      "Capture-bar hint; the first placeholder is another hint sentence; plural on the count", more,
      sentence);
}

// Empty text means that the type has no sentence, and itemHint turns that into no hint. Nesting
// changes the wording of bullets and numbered items only.
kf::Text MatchPreviewEngine::itemSentence(const ItemSnapshot& item,
                                          const markup::CalloutStore* calloutStore) {
  const kf::Text q = quoted(item.contentText);
  const bool nested = item.indentLevel > 0;
  switch (item.type) {
    case ItemType::heading:
      return kf::trf("Adds a heading %@", "Capture-bar hint", q);
    case ItemType::task:
      return kf::trf("Adds a task %@", "Capture-bar hint", q);
    case ItemType::highlight:
      return kf::trf("Adds a highlight %@", "Capture-bar hint", q);
    case ItemType::quotation:
      return kf::trf("Adds a quotation %@", "Capture-bar hint", q);
    case ItemType::bullet:
      return nested ? kf::trf("Adds a nested bullet %@", "Capture-bar hint", q)
                    : kf::trf("Adds a bullet %@", "Capture-bar hint", q);
    case ItemType::numbered:
      return nested ? kf::trf("Adds a nested numbered item %@", "Capture-bar hint", q)
                    : kf::trf("Adds a numbered item %@", "Capture-bar hint", q);
    case ItemType::code:
      return codeHint(item, q);
    case ItemType::media:
      return mediaHint(item.contentText);
    case ItemType::math:
      return mathHint(item, q);
    case ItemType::timer:
      return timerSentence(item);
    case ItemType::table:
      // A table without a name, or with an empty one, gets the general sentence instead of an
      // empty pair of quotes.
      if (item.blockName && !item.blockName->empty()) {
        return kf::trf("Adds a row to the %@ table",
                       "Capture-bar hint; the placeholder is a table's name",
                       quoted(*item.blockName));
      }
      return kf::tr("Adds a table row", "Capture-bar hint");
    case ItemType::comment:
      return kf::trf("Adds an editor-only comment %@", "Capture-bar hint", q);
    case ItemType::horizontalRule: {
      // The label is trimmed before the test, so a divider followed only by whitespace counts as
      // unlabelled.
      const kf::TextView label = kf::trimmedView(item.contentText);
      if (label.empty()) return kf::tr("Adds a divider", "Capture-bar hint");
      return kf::trf("Adds a divider %@",
                     "Capture-bar hint; the placeholder is the divider's label", quoted(label));
    }
    case ItemType::metadata:
      return metadataHint(item.contentText);
    case ItemType::footnoteDefinition:
      return kf::trf("Adds a footnote %@", "Capture-bar hint", q);
    case ItemType::callout:
      return calloutSentence(item, calloutStore, q);
    case ItemType::escape:
      return kf::trf("Adds literal text %@",
                     "Capture-bar hint for an escaped line, kept literal rather than parsed as "
                     "markup",
                     q);
    case ItemType::plainText:
      return kf::trf("Adds plain text %@", "Capture-bar hint", q);
    // Listed one by one with no default case, so a new item type has to be given a case here or it
    // also ends in the empty return below.
    case ItemType::completion:
    case ItemType::removal:
    case ItemType::move:
    case ItemType::writeTo:
    case ItemType::find:
      break;
  }
  return {};
}

}  // namespace kestrow::capture
