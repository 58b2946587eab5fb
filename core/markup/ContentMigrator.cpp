/*
 * Rewrites a note from the retired question and looping-timer prefixes to their successors, one
 * rule set after another. Each pass checks the retired prefix for collisions, derives a mapping
 * that recognises it, reads the whole note with that mapping and edits lines according to their
 * items. That mapping serves only to find lines; the result carries the caller's mapping, which
 * changes only when questions become callouts. Items are matched to lines by index, so both are
 * kept together from one split of the note. The first error ends the migration without a partial
 * result.
 */
#include "core/markup/ContentMigrator.h"

#include <algorithm>
#include <map>
#include <memory>

#include "core/markup/BlockParser.h"
#include "core/markup/ContentMigrationEmbed.h"
#include "core/markup/InlineSpanScanner.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/L10n.h"
#include "platform/base/Lines.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

using Error = ContentMigrationError;
using Result = kf::Expected<ContentMigrationResult, ContentMigrationError>;

constexpr kf::TextView questionCalloutId = u"question";
// The callout id a legacy question prefix is parked under while its lines are found; it never
// reaches a result.
constexpr kf::TextView retiredQuestionCalloutId = u"_kestrow-retired-question";

// A note cut at every line feed, read by a fresh parser over `mapping` with nothing disabled and
// blocks enabled, with each line's item (a blank line inside a block has none).
struct ReadNote {
  std::vector<kf::Text> lines;
  std::vector<std::optional<ProcessedItem>> items;
};

// All lines are parsed together because an item's block state depends on the lines around it. The
// items are then filed by line number, so `items[i]` describes `lines[i]` and both vectors have
// the same length.
ReadNote readNote(kf::TextView content, const PrefixMapping& mapping) {
  ReadNote note;
  const std::vector<kf::TextView> views = kf::splitLinesLf(content);
  note.lines.assign(views.begin(), views.end());
  const auto parser = MarkupParser::create(mapping);
  const std::vector<ParsedLine> parsed = parser->parse(std::span(views), ItemTypeSet{}, false);
  note.items.resize(note.lines.size());
  for (ProcessedItem& item : BlockParser::process(parsed, ItemTypeSet{}, false)) {
    // Guards the index below: an item numbered outside the note is skipped. If two items name the
    // same line, the first one is kept.
    if (item.lineNumber < 0 || item.lineNumber >= std::ssize(note.items)) continue;
    auto& slot = note.items[static_cast<std::size_t>(item.lineNumber)];
    if (!slot) slot = std::move(item);
  }
  return note;
}

// One line's characters, for edits at its first non-blank character.
class LineCharacters {
 public:
  // Keeps only a view, so the line must outlive this object. The indexes taken by the methods
  // count graphemes, not UTF-16 units, so a prefix character made of several units still compares
  // as one.
  explicit LineCharacters(kf::TextView line) : line_(line), ranges_(kf::graphemeRanges(line)) {}

  // The first character that is not a space or tab; none on a blank line.
  [[nodiscard]] std::optional<std::size_t> firstNonBlank() const {
    for (std::size_t i = 0; i < ranges_.size(); ++i) {
      if (!isBlank(i)) return i;
    }
    return std::nullopt;
  }
  // False past the end, so callers can ask about the character after the prefix without checking
  // the length.
  [[nodiscard]] bool is(std::size_t i, kf::TextView character) const {
    return i < ranges_.size() && text(i) == character;
  }
  // Also false past the end: a line that stops right after its prefix does not count as having a
  // blank there.
  [[nodiscard]] bool isBlank(std::size_t i) const {
    return i < ranges_.size() && kf::isWhitespace(kf::scalarAt(line_, ranges_[i].location));
  }
  // Unlike `is` and `isBlank`, this and `after` do not check the index; it must be that of an
  // existing character.
  [[nodiscard]] kf::Text before(std::size_t i) const {
    return kf::Text(line_.substr(0, static_cast<std::size_t>(ranges_[i].location)));
  }
  [[nodiscard]] kf::Text after(std::size_t i) const {
    return kf::Text(line_.substr(static_cast<std::size_t>(ranges_[i].end())));
  }

 private:
  [[nodiscard]] kf::TextView text(std::size_t i) const {
    return line_.substr(static_cast<std::size_t>(ranges_[i].location),
                        static_cast<std::size_t>(ranges_[i].length));
  }

  kf::TextView line_;
  // One range per grapheme, in line order, as offsets into `line_`.
  std::vector<kf::Range> ranges_;
};

// A line whose first non-blank characters are the legacy prefix twice, cut around them.
struct DoubledPrefix {
  kf::Text before;
  kf::Text after;
};

std::optional<DoubledPrefix> doubledPrefix(kf::TextView line, kf::TextView prefix) {
  const LineCharacters chars(line);
  const auto i = chars.firstNonBlank();
  if (!i || !chars.is(*i, prefix) || !chars.is(*i + 1, prefix)) return std::nullopt;
  return DoubledPrefix{.before = chars.before(*i), .after = chars.after(*i + 1)};
}

// `mapping` with `key` set to `prefix`, for reading retired lines. The validating setter is
// tried first; it also refuses when some other entry of the mapping is invalid (a missing type),
// which says nothing about the retired prefix. Callers have made sure no entry uses `prefix`, so
// a prefix that is a valid prefix character is then assigned directly; such a mapping only
// reads the note and never reaches a result.
template <typename Setter>
std::optional<PrefixMapping> readingMapping(const PrefixMapping& mapping, kf::TextView key,
                                            kf::TextView prefix, Setter set) {
  PrefixMapping reading = mapping;
  if (set(reading)) return reading;
  if (!PrefixMapping::isValidPrefixCharacter(prefix)) return std::nullopt;
  // Starts again from the caller's entries, not from the copy the refused setter was given. An
  // entry already under `key` is replaced, so the type or callout is then read by the retired
  // prefix alone.
  PrefixMapping::Entries entries = mapping.mapping();
  entries.insert_or_assign(kf::Text(key), kf::Text(prefix));
  return PrefixMapping(std::move(entries));
}

// Records whoever holds the prefix. For a custom callout both the item type and the callout id are
// filled in, which is why `localizedDescription` looks at the id first.
Error collision(Error::Kind kind, kf::TextView prefix, const PrefixMapping& mapping) {
  return {.kind = kind,
          .legacyPrefix = kf::Text(prefix),
          .itemType = mapping.itemTypeForPrefix(prefix),
          .calloutId = mapping.calloutIdForPrefix(prefix)};
}

Error unavailable(ItemType type) {
  return {.kind = Error::Kind::unavailableTargetPrefix, .itemType = type};
}

// Chooses the callout id question lines are found under, and the mapping that finds them.
kf::Expected<std::pair<kf::Text, PrefixMapping>, Error> questionReading(
    const QuestionMigrationRuleSet& rules, const PrefixMapping& mapping) {
  const kf::TextView prefix = rules.legacyPrefix;
  // The prefix already belongs to the successor, as it does in the mapping a callout migration
  // returns. Accepting it lets that migration run again on its own result. For the plain and
  // highlight targets the same mapping is a collision.
  if (rules.target == QuestionMigrationTarget::callout &&
      mapping.calloutIdForPrefix(prefix) == questionCalloutId) {
    return std::pair{kf::Text(questionCalloutId), mapping};
  }
  // A prefix of any custom callout reads as the callout type here.
  if (mapping.itemTypeForPrefix(prefix)) {
    return kf::unexpected(collision(Error::Kind::prefixCollision, prefix, mapping));
  }
  // Parking the prefix under its own id keeps the retired lines apart from those of a real
  // callout, including one with the id "question".
  auto reading = readingMapping(
      mapping, kf::Text(calloutKeyPrefix) + kf::Text(retiredQuestionCalloutId), prefix,
      [&](PrefixMapping& m) { return m.setCalloutPrefix(prefix, retiredQuestionCalloutId); });
  if (!reading) {
    // No owner is known at this point, so the type and callout id stay empty and the description
    // falls back to its general "already assigned" wording.
    return kf::unexpected(
        Error{.kind = Error::Kind::prefixCollision, .legacyPrefix = kf::Text(prefix)});
  }
  return std::pair{kf::Text(retiredQuestionCalloutId), std::move(*reading)};
}

// The rewritten question line (none: the line is removed), and whether it counts.
struct QuestionEdit {
  std::optional<kf::Text> line;
  bool counted = false;
};

kf::Expected<QuestionEdit, Error> editQuestionLine(const kf::Text& line, const ProcessedItem& item,
                                                   const QuestionMigrationRuleSet& rules,
                                                   const PrefixMapping& mapping) {
  const auto target = rules.target;
  const bool blockContent = item.isBlock && !item.isBlockDelimiter;
  // With the callout target the text stays, because the same prefix goes on to mark the successor;
  // only the mapping and the store change, and the count stays 0. Lines between two delimiters
  // stay for all targets.
  if (target == QuestionMigrationTarget::callout || blockContent) return QuestionEdit{line, false};
  if (item.isBlockDelimiter && target == QuestionMigrationTarget::plain) {
    return QuestionEdit{std::nullopt, true};
  }
  std::optional<kf::Text> highlight;
  if (target == QuestionMigrationTarget::highlight) {
    // Looked up only once a line needs it, so a note without question lines migrates to highlight
    // even when that type has no prefix.
    highlight = mapping.prefixCharacterForType(ItemType::highlight);
    if (!highlight) return kf::unexpected(unavailable(ItemType::highlight));
  }
  const kf::TextView prefix = rules.legacyPrefix;
  if (item.isBlockDelimiter) {
    const auto doubled = doubledPrefix(line, prefix);
    if (!doubled) return QuestionEdit{line, true};
    return QuestionEdit{doubled->before + *highlight + *highlight + doubled->after, true};
  }
  const LineCharacters chars(line);
  const auto i = chars.firstNonBlank();
  // The parser's item decides that this is a question line; this test only finds where to cut. If
  // the prefix is not the first non-blank character, the text stays but the line still counts.
  if (!i || !chars.is(*i, prefix)) return QuestionEdit{line, true};
  if (target == QuestionMigrationTarget::highlight) {
    return QuestionEdit{chars.before(*i) + *highlight + chars.after(*i), true};
  }
  kf::Text rest = chars.after(*i);
  // Drops just the one space that separated prefix and text: "  ? why" becomes "  why", and a
  // second space would be kept.
  if (rest.starts_with(u' ')) rest.erase(0, 1);  // a tab stays
  return QuestionEdit{chars.before(*i) + rest, true};
}

kf::Text joined(const std::vector<kf::Text>& lines) { return kf::joinLines(lines); }

// The line with every "{; …}" timer embed (no mode) turned into "{:repeat …}".
kf::Text rewriteLoopingEmbeds(const kf::Text& line, const MarkupParser& embedParser) {
  std::vector<kf::Range> ranges;
  for (const auto& segment : InlineSpanScanner::segmentsForMigration(line, {}, embedParser)) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (embed == nullptr || embed->type != formatting::InlineEmbedType::timer ||
        embed->languageHint) {
      continue;
    }
    const kf::Range range = embed->sourceRange;
    const kf::TextView source = kf::TextView(line).substr(static_cast<std::size_t>(range.location),
                                                          static_cast<std::size_t>(range.length));
    // The space is required, so "{;5m}" is left alone. It also guarantees that the unit after the
    // brace is the ";" replaced below.
    if (source.starts_with(u"{; ")) ranges.push_back(range);
  }
  std::ranges::sort(ranges, std::ranges::greater{}, &kf::Range::location);
  kf::Text rewritten = line;
  for (const kf::Range& range : ranges) {
    // Turns "{; 5m}" into "{:repeat 5m}". The ":" is fixed here, whatever timer prefix the mapping
    // has, while `rewriteTimerLine` uses the mapping's own.
    rewritten.replace(static_cast<std::size_t>(range.location) + 1, 1, u":repeat");
  }
  return rewritten;
}

// Lists the line types whose text is searched for embeds. Timer is not among them, so a timer line
// keeps its braces as they are.
bool carriesRewrittenEmbeds(ItemType type) {
  static constexpr ItemTypeSet types{
      ItemType::heading,   ItemType::task,     ItemType::highlight,          ItemType::quotation,
      ItemType::bullet,    ItemType::numbered, ItemType::footnoteDefinition, ItemType::callout,
      ItemType::plainText, ItemType::table};
  return types.contains(type);
}

// The opening (smallest) delimiter line of each block group.
std::map<kf::Text, int64_t> openingLines(const ReadNote& note) {
  std::map<kf::Text, int64_t> openers;
  for (const auto& item : note.items) {
    if (!item || !item->isBlockDelimiter || !item->blockGroupId()) continue;
    auto [at, inserted] = openers.emplace(*item->blockGroupId(), item->lineNumber);
    if (!inserted) at->second = std::min(at->second, item->lineNumber);
  }
  return openers;
}

// What all lines of one pass have in common. The members are views and references, so the struct
// must not outlive the `migrateLoopingTimers` call that builds it.
struct TimerRewrite {
  kf::TextView legacyPrefix;
  kf::TextView timerPrefix;
  const std::map<kf::Text, int64_t>& openers;
  const MarkupParser& embedParser;
};

// Handles block delimiters, single timer lines and lines that may hold embeds, in that order;
// other lines come back unchanged. With ";" retired and ":" as the timer prefix, an opener ";;
// Rest" named "Rest" becomes "::repeat Rest", its closer ";;" becomes "::", and "; 5m" becomes
// ":repeat 5m".
kf::Text rewriteTimerLine(const kf::Text& line, const ProcessedItem& item,
                          const TimerRewrite& rewrite) {
  const kf::Text t(rewrite.timerPrefix);
  if (item.type == ItemType::timer && item.isBlockDelimiter && item.blockGroupId()) {
    const auto opener = rewrite.openers.find(*item.blockGroupId());
    const bool opening = opener != rewrite.openers.end() && opener->second == item.lineNumber;
    kf::Text replacement = t + t;
    // Only the opener carries the mode and the name; the closer is the bare doubled prefix.
    if (opening) {
      replacement += u"repeat";
      if (item.blockName() && !item.blockName()->empty()) replacement += u" " + *item.blockName();
    }
    // Whatever followed the doubled prefix is dropped: the name comes back from the item.
    const auto doubled = doubledPrefix(line, rewrite.legacyPrefix);
    return doubled ? doubled->before + replacement : line;
  }
  if (item.type == ItemType::timer && !item.isBlock) {
    const LineCharacters chars(line);
    const auto i = chars.firstNonBlank();
    // The prefix must be followed by a blank. That blank is consumed and a space written in its
    // place, so a tab there becomes a space.
    if (!i || !chars.is(*i, rewrite.legacyPrefix) || !chars.isBlank(*i + 1)) return line;
    return chars.before(*i) + t + u"repeat " + chars.after(*i + 1);
  }
  // Lines inside blocks come here too and are searched if their type is listed. The inner lines of
  // a timer block are of no listed type when they read as timers, and so stay.
  if (!item.isBlockDelimiter && carriesRewrittenEmbeds(item.type)) {
    return rewriteLoopingEmbeds(line, rewrite.embedParser);
  }
  return line;
}

// The parser looping-timer embeds are read with: the defaults, with ";" as the timer prefix.
const MarkupParser& loopingEmbedParser() {
  // Built on first use and kept from then on, which is what lets the function return a reference.
  // It depends neither on the user's mapping nor on the rules, so embeds are read with ";" even
  // when the rules name another legacy prefix.
  static const std::shared_ptr<MarkupParser> parser = [] {
    PrefixMapping mapping = PrefixMapping::defaultMapping();
    [[maybe_unused]] const bool set = mapping.setPrefixForType(u";", ItemType::timer);
    return MarkupParser::create(std::move(mapping));
  }();
  return *parser;
}

}  // namespace

kf::TextView rawValue(QuestionMigrationTarget target) {
  switch (target) {
    case QuestionMigrationTarget::plain:
      return u"plain";
    case QuestionMigrationTarget::highlight:
      return u"highlight";
    case QuestionMigrationTarget::callout:
      return u"callout";
  }
  // Reached only by a value that is none of the three enumerators.
  return u"plain";
}

// Inverts `rawValue` by trying each target, so the names are spelled in one place. The match is
// exact: "Plain" gives nothing.
std::optional<QuestionMigrationTarget> questionMigrationTargetFromRawValue(kf::TextView raw) {
  for (auto target : {QuestionMigrationTarget::plain, QuestionMigrationTarget::highlight,
                      QuestionMigrationTarget::callout}) {
    if (rawValue(target) == raw) return target;
  }
  return std::nullopt;
}

kf::Text ContentMigrationError::localizedDescription() const {
  const auto& strings = kf::coreStrings;
  const bool question = kind == Kind::prefixCollision;
  switch (kind) {
    case Kind::prefixCollision:
    case Kind::loopingTimerPrefixCollision:
      // Tested before the item type because a collision with a custom callout sets both, and the
      // id says more than the bare callout type.
      if (calloutId) {
        return question ? strings.trf(
                              "Legacy question prefix '%1$@' is already assigned to "
                              "custom callout '%2$@'.",
                              "Migration error: prefix, id of the custom callout using it",
                              legacyPrefix, *calloutId)
                        : strings.trf(
                              "Legacy looping-timer prefix '%1$@' is already assigned "
                              "to custom callout '%2$@'.",
                              "Migration error: prefix, id of the custom callout using it",
                              legacyPrefix, *calloutId);
      }
      if (itemType) {
        return question
                   ? strings.trf("Legacy question prefix '%1$@' is already assigned to %2$@.",
                                 "Migration error: prefix, item type using it", legacyPrefix,
                                 rawValue(*itemType))
                   : strings.trf("Legacy looping-timer prefix '%1$@' is already assigned to %2$@.",
                                 "Migration error: prefix, item type using it", legacyPrefix,
                                 rawValue(*itemType));
      }
      return question ? strings.trf("Legacy question prefix '%@' is already assigned.",
                                    "Migration error: prefix already in use", legacyPrefix)
                      : strings.trf("Legacy looping-timer prefix '%@' is already assigned.",
                                    "Migration error: prefix already in use", legacyPrefix);
    case Kind::unavailableTargetPrefix:
      // The type is shown by its raw value, not a translated name; without a type the placeholder
      // is filled with empty text.
      return strings.trf("Migration target %@ has no configured prefix.",
                         "Migration error: the item type (raw value) that has no prefix",
                         itemType ? rawValue(*itemType) : kf::TextView());
  }
  return {};
}

CalloutDefinition ContentMigrator::successorDefinition(
    const std::optional<CalloutDefinition>& legacy) {
  const kf::Text localizedName = kf::coreStrings.tr(
      "Question", "Name created by the question-prefix migrator for its custom callout successor");
  if (!legacy) {
    return {.id = kf::Text(questionCalloutId),
            .name = localizedName,
            .icon = u"questionmark.circle.fill",
            .paletteColorId = u"purple",
            .fontWeight = u"regular",
            .isItalic = true,
            .isBuiltIn = false};
  }
  // Keeps the old callout's look but not its id or built-in flag. Being custom is what stops
  // `CalloutStore::fromRawValue` from dropping it as retired, and a custom callout shows its own
  // name, so an empty one is filled in.
  return {.id = kf::Text(questionCalloutId),
          .name = legacy->name.empty() ? localizedName : legacy->name,
          .icon = legacy->icon,
          .paletteColorId = legacy->paletteColorId,
          .fontWeight = legacy->fontWeight,
          .isItalic = legacy->isItalic,
          .isBuiltIn = false};
}

std::optional<formatting::InlineEmbedClassification> ContentMigrator::migrationEmbedClassifier(
    kf::TextView braceText, const MarkupParser& parser) {
  // The qualifier selects the free function; without it the name would find this member and call
  // itself without end.
  return markup::migrationEmbedClassifier(braceText, parser);
}

Result ContentMigrator::migrate(kf::TextView content, const PrefixMapping& mapping,
                                const CalloutStore& store) const {
  ContentMigrationResult current{
      .content = kf::Text(content), .updatedPrefixMapping = mapping, .updatedCalloutStore = store};
  for (const ContentMigrationRuleSet& rules : ruleSets) {
    // Each pass reads the text, mapping and store left by the one before, so the order of the rule
    // sets matters: a prefix given to the question callout is taken when a later timer pass checks
    // its own. The branch below takes whatever is not a question rule set, so a further kind needs
    // its own.
    const auto pass = [&](const auto& set) -> Result {
      if constexpr (std::is_same_v<std::decay_t<decltype(set)>, QuestionMigrationRuleSet>) {
        return migrateQuestions(current.content, set, current.updatedPrefixMapping,
                                current.updatedCalloutStore);
      } else {
        return migrateLoopingTimers(current.content, set, current.updatedPrefixMapping,
                                    current.updatedCalloutStore);
      }
    };
    Result next = std::visit(pass, rules);
    if (!next) return next;
    // The earlier total is added before `current` is replaced, as it would be lost afterwards. A
    // line changed by two passes counts twice.
    next->changedLineCount += current.changedLineCount;
    current = std::move(*next);
  }
  return current;
}

Result ContentMigrator::migrateQuestions(kf::TextView content,
                                         const QuestionMigrationRuleSet& rules,
                                         const PrefixMapping& mapping, const CalloutStore& store) {
  auto reading = questionReading(rules, mapping);
  if (!reading) return kf::unexpected(reading.error());
  // From here on `readingMapping` names the mapping and hides the function template of that name.
  // Both names refer into `reading`, which has to stay alive.
  const auto& [successorId, readingMapping] = *reading;
  const ReadNote note = readNote(content, readingMapping);

  std::vector<kf::Text> lines;
  int64_t changed = 0;
  for (std::size_t i = 0; i < note.lines.size(); ++i) {
    const auto& item = note.items[i];
    // The id is compared as well as the type, so lines of other callouts are copied as they are.
    if (!item || item->type != ItemType::callout || item->calloutId() != successorId) {
      lines.push_back(note.lines[i]);
      continue;
    }
    // Gets the caller's mapping, not the reading one: the lines are already found, and the new
    // prefix must be one the result's mapping knows.
    auto edit = editQuestionLine(note.lines[i], *item, rules, mapping);
    if (!edit) return kf::unexpected(edit.error());
    if (edit->line) lines.push_back(std::move(*edit->line));
    if (edit->counted) ++changed;
  }

  ContentMigrationResult result{.content = joined(lines),
                                .changedLineCount = changed,
                                .updatedPrefixMapping = mapping,
                                .updatedCalloutStore = store};
  if (rules.target != QuestionMigrationTarget::callout) return result;
  // Skipped when the prefix already belongs to the successor. Otherwise the setter may still
  // refuse, and then the whole pass fails.
  if (mapping.calloutPrefix(questionCalloutId) != rules.legacyPrefix &&
      !result.updatedPrefixMapping.setCalloutPrefix(rules.legacyPrefix, questionCalloutId)) {
    return kf::unexpected(collision(Error::Kind::prefixCollision, rules.legacyPrefix, mapping));
  }
  // A "question" definition already in the store is kept with its look; the successor is built
  // only when there is none.
  if (!store.definitionForId(questionCalloutId)) {
    result.updatedCalloutStore.add(successorDefinition(rules.legacyQuestionCallout));
  }
  return result;
}

Result ContentMigrator::migrateLoopingTimers(kf::TextView content,
                                             const LoopingTimerMigrationRuleSet& rules,
                                             const PrefixMapping& mapping,
                                             const CalloutStore& store) {
  const kf::TextView prefix = rules.legacyPrefix;
  const auto timerPrefix = mapping.prefixCharacterForType(ItemType::timer);
  // With one character for both, current and retired timers could not be told apart, so the timer
  // type itself is reported as the prefix's owner.
  if (!mapping.mapping().empty() && timerPrefix == prefix) {
    return kf::unexpected(Error{.kind = Error::Kind::loopingTimerPrefixCollision,
                                .legacyPrefix = kf::Text(prefix),
                                .itemType = ItemType::timer});
  }
  if (mapping.itemTypeForPrefix(prefix) || mapping.calloutIdForPrefix(prefix)) {
    return kf::unexpected(collision(Error::Kind::loopingTimerPrefixCollision, prefix, mapping));
  }
  // In this mapping the timer type has the retired prefix instead of its current one, so an item
  // of type timer below is a looping timer, and lines with the current prefix are not taken for
  // one.
  const auto reading =
      readingMapping(mapping, rawValue(ItemType::timer), prefix,
                     [&](PrefixMapping& m) { return m.setPrefixForType(prefix, ItemType::timer); });
  if (!reading) {
    return kf::unexpected(collision(Error::Kind::loopingTimerPrefixCollision, prefix, mapping));
  }
  // Checked after the collisions, so those are reported first, and before the note is read, so a
  // missing timer prefix fails even for a note without timers.
  if (!timerPrefix) return kf::unexpected(unavailable(ItemType::timer));
  const ReadNote note = readNote(content, *reading);
  const std::map<kf::Text, int64_t> openers = openingLines(note);
  const TimerRewrite rewrite{.legacyPrefix = prefix,
                             .timerPrefix = *timerPrefix,
                             .openers = openers,
                             .embedParser = loopingEmbedParser()};

  std::vector<kf::Text> lines;
  int64_t changed = 0;
  for (std::size_t i = 0; i < note.lines.size(); ++i) {
    const auto& item = note.items[i];
    // A line without an item is copied, and no line is removed in this pass, so the line count
    // stays the same.
    lines.push_back(item ? rewriteTimerLine(note.lines[i], *item, rewrite) : note.lines[i]);
    // Counts by comparing texts, so a timer line that was examined but left alone does not count,
    // unlike in the question pass.
    if (lines.back() != note.lines[i]) ++changed;
  }
  // The caller's mapping and store go back unchanged: the retired prefix was known only to the
  // reading mapping, which ends with this call.
  return ContentMigrationResult{.content = joined(lines),
                                .changedLineCount = changed,
                                .updatedPrefixMapping = mapping,
                                .updatedCalloutStore = store};
}

}  // namespace kestrow::markup
