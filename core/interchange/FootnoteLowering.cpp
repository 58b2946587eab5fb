/*
 * Rewrites a note's footnotes for destinations that do not read sentinels. Adapters turn parsed
 * lines and tree items into the same borrowed view, so the planning code knows neither kind. The
 * plan maps sentinels to ordinals, decides for each item whether it stays, goes or gets new text,
 * gathers the definition bodies and formats them as a closing section. The header's template then
 * applies that plan through the adapter, matching fates to items by index.
 */
#include "core/interchange/FootnoteLowering.h"

#include <deque>
#include <string>
#include <utility>
#include <variant>

#include "core/document/ItemNode.h"
#include "core/formatting/FootnoteRenderer.h"
#include "platform/base/L10n.h"

namespace kestrow::interchange {

using markup::ItemType;
using markup::ProcessedItem;
using Fate = FootnoteLoweringPlan::Fate;
using NoteItem = FootnoteLoweringPlan::NoteItem;

kf::Text FootnoteLoweringPolicy::localizedNotesHeading() {
  return kf::coreStrings.tr(
      "Footnotes", "Heading for the footnote notes section appended to exported documents");
}

FootnoteItemView FootnoteLowerable<ProcessedItem>::read(const ProcessedItem& item) {
  // Text, group and sentinels all point into the item, so the view must not outlive it.
  return {.type = item.type,
          .text = item.content,
          .lineNumber = item.lineNumber,
          .blockGroupId = item.blockGroupId() ? std::optional<kf::TextView>(*item.blockGroupId())
                                              : std::nullopt,
          .sentinels = item.inlineSentinels(),
          .isInert = item.isBlockDelimiter};
}

ProcessedItem FootnoteLowerable<ProcessedItem>::withLoweredContent(const ProcessedItem& item,
                                                                   kf::Text text) {
  // The sentinels are offsets into the old text and would point at wrong places in the new one, so
  // they go before the content is replaced.
  ProcessedItem copy = item.withInlineSentinels({});
  copy.content = std::move(text);
  copy.foldedWords.reset();
  copy.setResolution(std::nullopt, std::nullopt);
  return copy;
}

ProcessedItem FootnoteLowerable<ProcessedItem>::footnoteSynthetic(ItemType type, kf::Text text,
                                                                  int64_t lineNumber,
                                                                  int64_t indentLevel) {
  // Fields not named here keep their defaults, so the new line belongs to no block and has no
  // sentinels.
  return {.type = type,
          .directiveScope = markup::DirectiveScope::item,
          .indentLevel = static_cast<int32_t>(indentLevel),
          .content = std::move(text),
          .lineNumber = lineNumber};
}

using NodeAdapter = FootnoteLowerable<document::ItemPtr>;

FootnoteItemView NodeAdapter::read(const Item& item) {
  // Bound by reference, because the view below borrows the group's text.
  const auto& group = item->blockGroupId();
  return {.type = item->type(),
          .text = item->contentRawText(),
          .lineNumber = item->lineNumber(),
          .blockGroupId = group ? std::optional<kf::TextView>(*group) : std::nullopt,
          .sentinels = item->contentSentinels(),
          .isInert = item->isExcludedFromFootnotes()};
}

NodeAdapter::Item NodeAdapter::withLoweredContent(const Item& item, kf::Text text) {
  return item->withPlainText(std::move(text));
}

NodeAdapter::Item NodeAdapter::footnoteSynthetic(ItemType type, kf::Text text, int64_t lineNumber,
                                                 int64_t indentLevel) {
  return document::ItemNode::makeLoweredItem(type, std::move(text), lineNumber, indentLevel);
}

namespace FootnoteLowering {

namespace {

// Decimal digits are ASCII, so each byte widens to exactly one UTF-16 unit.
kf::Text decimal(int64_t number) {
  const std::string digits = std::to_string(number);
  return kf::Text(digits.begin(), digits.end());
}

kf::Text replacingLineFeeds(kf::TextView text, kf::TextView replacement) {
  kf::Text result;
  result.reserve(text.size());
  for (const char16_t unit : text) {
    if (unit == u'\n') {
      result += replacement;
    } else {
      result.push_back(unit);
    }
  }
  return result;
}

kf::Text joinedLines(const std::vector<kf::Text>& lines) {
  kf::Text result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) result.push_back(u'\n');
    result += lines[i];
  }
  return result;
}

// The text a sentinel of ordinal `n` becomes (n < 1: no definition answers it).
kf::Text sentinelReplacement(const FootnoteLoweringPolicy& policy, int64_t n) {
  // Ordinal 2 becomes "[^2]"; an ordinal below 1 becomes "[^?]", which keeps the reference visible
  // though no definition answers it.
  if (std::holds_alternative<FootnoteLoweringPolicy::GfmReference>(policy.value)) {
    return n >= 1 ? u"[^" + decimal(n) + u"]" : kf::Text(u"[^?]");
  }
  if (std::holds_alternative<FootnoteLoweringPolicy::SuperscriptWithNotesSection>(policy.value)) {
    return formatting::FootnoteRenderer::marker(n);
  }
  // Under the remaining policies the sentinel vanishes from the text.
  return {};
}

kf::Text loweredText(const FootnoteItemView& item, const std::map<SentinelKey, int64_t>& ordinals,
                     const FootnoteLoweringPolicy& policy) {
  return formatting::FootnoteRenderer::replaceSentinels(
      item.text, item.sentinels, [&](size_t index) {
        // The key is built from the item's line and the sentinel's offset, the same two values the
        // pairs carry. A sentinel that no pair names counts as 0, like one without a definition.
        const auto found = ordinals.find({item.lineNumber, item.sentinels[index].charOffset});
        return sentinelReplacement(policy, found == ordinals.end() ? 0 : found->second);
      });
}

// The plan and the body collector must share this test: what the first removes from the body is
// what the second reads. An inert definition is left in place and gives no note.
bool isLiveDefinition(const FootnoteItemView& item) {
  return item.type == ItemType::footnoteDefinition && !item.isInert;
}

}  // namespace

std::map<SentinelKey, int64_t> ordinalsBySentinel(std::span<const search::FootnotePair> pairs) {
  std::map<SentinelKey, int64_t> ordinals;
  for (const search::FootnotePair& pair : pairs) {
    // A negative line marks a pair that has a definition but no sentinel, so there is no place in
    // the text to number.
    if (pair.sentinelLineNumber < 0) continue;
    ordinals[{pair.sentinelLineNumber, pair.sentinelCharOffset}] =
        pair.definitionLineNumber ? pair.sentinelOrdinal : 0;
  }
  return ordinals;
}

NoteBodies collectNoteBodies(std::span<const FootnoteItemView> items,
                             std::span<const search::FootnotePair> pairs) {
  // Pairs without a sentinel are kept here, unlike in the ordinal table: they are how an
  // unreferenced definition becomes known. If several pairs name one definition line, the last one
  // sets its ordinal.
  std::map<int64_t, int64_t> ordinalByDefinitionLine;
  for (const search::FootnotePair& pair : pairs) {
    if (pair.definitionLineNumber)
      ordinalByDefinitionLine[*pair.definitionLineNumber] = pair.sentinelOrdinal;
  }
  std::map<int64_t, std::vector<kf::Text>> notes;
  std::deque<std::vector<kf::Text>> orphans;  // keeps `target` valid as it grows
  // The lines of the definition being read; null when it is dropped or none is open.
  std::vector<kf::Text>* target = nullptr;
  // The group of the open definition. It stays set even when that definition is dropped, so that
  // its remaining lines are dropped with it.
  std::optional<kf::TextView> group;
  for (const FootnoteItemView& item : items) {
    // Any other item closes the open definition, so a group id that reappears later is looked up
    // afresh.
    if (!isLiveDefinition(item)) {
      target = nullptr;
      group.reset();
      continue;
    }
    if (item.blockGroupId && group && *item.blockGroupId == *group) {
      if (target) target->emplace_back(item.text);
      continue;
    }
    group = item.blockGroupId;
    const auto found = ordinalByDefinitionLine.find(item.lineNumber);
    if (found == ordinalByDefinitionLine.end()) {
      target = nullptr;
    } else if (found->second > 0) {
      // Map nodes do not move on insertion, so the pointer stays valid while other notes are
      // added. Definitions with the same ordinal are appended to one note.
      target = &notes[found->second];
      target->emplace_back(item.text);
    } else {
      orphans.push_back({kf::Text(item.text)});
      target = &orphans.back();
    }
  }
  NoteBodies bodies;
  for (const auto& [ordinal, lines] : notes) bodies.notes.emplace(ordinal, joinedLines(lines));
  for (const auto& lines : orphans) bodies.orphans.push_back(joinedLines(lines));
  return bodies;
}

std::vector<NoteItem> makeNotesSection(const NoteBodies& bodies,
                                       const FootnoteLoweringPolicy& policy,
                                       int64_t firstLineNumber) {
  std::vector<NoteItem> section;
  int64_t line = firstLineNumber;
  const auto append = [&](ItemType type, kf::Text text) {
    section.push_back({.type = type, .text = std::move(text), .lineNumber = line++});
  };
  // Orphans have no ordinal to show, so both forms of the section start them with this marker.
  const kf::Text orphanPrefix = kf::Text(formatting::FootnoteRenderer::orphanMarker) + u" ";
  if (std::holds_alternative<FootnoteLoweringPolicy::GfmReference>(policy.value)) {
    for (const auto& [ordinal, body] : bodies.notes) {
      // Four spaces keep later lines inside the footnote in GitHub-style Markdown: note 2 with
      // lines a and b gives "[^2]: a", then "b" indented by four.
      append(ItemType::plainText,
             u"[^" + decimal(ordinal) + u"]: " + replacingLineFeeds(body, u"\n    "));
    }
    for (const kf::Text& body : bodies.orphans) {
      append(ItemType::plainText, orphanPrefix + replacingLineFeeds(body, u" "));
    }
  } else if (const auto* superscript =
                 std::get_if<FootnoteLoweringPolicy::SuperscriptWithNotesSection>(&policy.value)) {
    // Without this check a note with no bodies would end in a bare heading.
    if (bodies.notes.empty() && bodies.orphans.empty()) return section;
    append(ItemType::heading, superscript->notesHeading);
    for (const auto& [ordinal, body] : bodies.notes) {
      // The text carries no ordinal; the map's ascending order puts the notes in sequence. Line
      // feeds become spaces so that each note stays a single list line.
      append(ItemType::numbered, replacingLineFeeds(body, u" "));
    }
    for (const kf::Text& body : bodies.orphans) {
      append(ItemType::numbered, orphanPrefix + replacingLineFeeds(body, u" "));
    }
  }
  return section;
}

FootnoteLoweringPlan plan(std::span<const FootnoteItemView> items,
                          std::span<const search::FootnotePair> pairs,
                          const FootnoteLoweringPolicy& policy) {
  FootnoteLoweringPlan result;
  result.items.resize(items.size());
  // The fates were default-built as keep, so returning here leaves the items as they are,
  // definitions included.
  if (std::holds_alternative<FootnoteLoweringPolicy::Passthrough>(policy.value) || pairs.empty()) {
    return result;
  }
  const auto ordinals = ordinalsBySentinel(pairs);
  for (size_t i = 0; i < items.size(); ++i) {
    const FootnoteItemView& item = items[i];
    // Tested before the sentinels, so a definition that itself contains one is dropped and not
    // rewritten in the body.
    if (isLiveDefinition(item)) {
      result.items[i].fate = Fate::drop;
    } else if (!item.sentinels.empty() && !item.isInert) {
      result.items[i] = {.fate = Fate::rewrite, .text = loweredText(item, ordinals, policy)};
    }
  }
  const int64_t firstLine = items.empty() ? 1 : items.back().lineNumber + 1;
  result.notesSection = makeNotesSection(collectNoteBodies(items, pairs), policy, firstLine);
  return result;
}

// The header declares these two instantiations extern, so other sources link to the ones made
// here.
template std::vector<ProcessedItem> lower(const std::vector<ProcessedItem>&,
                                          std::span<const search::FootnotePair>,
                                          const FootnoteLoweringPolicy&);
template std::vector<document::ItemPtr> lower(const std::vector<document::ItemPtr>&,
                                              std::span<const search::FootnotePair>,
                                              const FootnoteLoweringPolicy&);

}  // namespace FootnoteLowering

}  // namespace kestrow::interchange
