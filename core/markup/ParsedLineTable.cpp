/*
 * Parses a text into one compact record per line, which holds offsets in place of copied strings,
 * and rebuilds single fields or a whole `ParsedLine` on request. `read` fills the table; the
 * accessors then slice the line's text, or its normalized text where the grammar made one. A text
 * too long for 32-bit offsets is kept as complete parsed lines in `owned_` instead, and an empty
 * `records_` is how the accessors tell the two forms apart. No accessor checks its index.
 */
#include "core/markup/ParsedLineTable.h"

#include <algorithm>
#include <tuple>

#include "core/markup/LineGrammar.h"
#include "platform/base/Lines.h"

namespace kestrow::markup {

namespace {

// Where `view`, a part of `base`, lies in it; an empty view may point anywhere.
std::pair<uint32_t, uint32_t> placeIn(kf::TextView base, kf::TextView view) {
  // Subtracting the pointers only makes sense inside one buffer, so an empty view gets the fixed
  // place 0 with length 0, which slices back to empty text.
  if (view.empty()) return {0, 0};
  return {static_cast<uint32_t>(view.data() - base.data()), static_cast<uint32_t>(view.size())};
}

}  // namespace

ParsedLineTable ParsedLineTable::read(const LineGrammar& grammar, kf::TextView text,
                                      ItemTypeSet disabled, bool multiLineBlocksDisabled) {
  ParsedLineTable table;
  table.text_ = text;
  // Record offsets are 32 bits wide, and the start of an empty last line equals the text's size,
  // so that size must fit as well.
  if (text.size() >= UINT32_MAX) {
    int64_t number = 0;
    for (kf::TextView line : kf::splitLinesLf(text)) {
      table.owned_.push_back(grammar.parse(line, number++, disabled, multiLineBlocksDisabled));
    }
    table.lineCount_ = table.owned_.size();
    return table;
  }

  // One record more than there are line feeds: "a\nb\n" has two feeds and gives three records, the
  // last one empty. Even an empty text gives one, so `records_` is never empty on this path.
  table.records_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')) + 1);
  // The normalized text of the current line, when it has one; reused from line to line.
  kf::Text scratch;
  std::size_t start = 0;
  while (true) {
    const std::size_t feed = text.find(u'\n', start);
    const std::size_t end = feed == kf::TextView::npos ? text.size() : feed;
    const kf::TextView line = text.substr(start, end - start);
    const LineShape shape = grammar.shape(line, disabled, multiLineBlocksDisabled, scratch);
    // The views in `shape` are measured against the text they point into. This has to happen
    // within the same pass, because the next line reuses `scratch`.
    const kf::TextView base = shape.normalized ? kf::TextView(scratch) : line;

    Record record;
    record.start = static_cast<uint32_t>(start);
    std::tie(record.contentOffset, record.contentLength) = placeIn(base, shape.content);
    record.type = shape.type;
    if (shape.completionTarget) record.target = static_cast<uint8_t>(*shape.completionTarget);
    uint8_t flags = 0;
    if (shape.isEscaped) flags |= escaped;
    if (shape.isBlockDelimiter) flags |= blockDelimiter;
    if (shape.isNamedBlockOpener) flags |= namedBlockOpener;
    if (shape.directiveScope == DirectiveScope::block) flags |= blockScope;
    if (shape.languageHint) {
      flags |= hasHint;
      std::tie(record.hintOffset, record.hintLength) = placeIn(base, *shape.languageHint);
    }
    // A line has at most one " @ " clause: a destination or a location.
    if (shape.moveDestination || shape.scopeLocation) {
      flags |= hasClause;
      if (shape.moveDestination) flags |= clauseIsDestination;
      std::tie(record.clauseOffset, record.clauseLength) =
          placeIn(base, shape.moveDestination ? *shape.moveDestination : *shape.scopeLocation);
    }
    if (shape.normalized) {
      flags |= normalized;
      // The record is not pushed yet, so `records_.size()` is this line's index. Entries are
      // therefore added in ascending index order, which the binary search in `base` needs. The
      // copy has the same characters as `scratch`, so the offsets taken above fit it too.
      table.normalizedTexts_.emplace_back(table.records_.size(), scratch);
    }
    record.flags = flags;
    record.indentLevel = static_cast<uint8_t>(shape.indentLevel);
    if (shape.calloutId != nullptr && shape.calloutId->has_value()) {
      const kf::Text& id = **shape.calloutId;
      auto found = std::find(table.calloutIds_.begin(), table.calloutIds_.end(), id);
      // Each distinct id is stored once. `insert` may reallocate, so its returned iterator
      // replaces the old one before the position is computed.
      if (found == table.calloutIds_.end()) found = table.calloutIds_.insert(found, id);
      // Stored one higher than the position, leaving 0 for a line without a callout: the first id
      // is recorded as 1 and read back from position 0.
      record.callout = static_cast<uint16_t>(found - table.calloutIds_.begin() + 1);
    }
    table.records_.push_back(record);

    // Tested after the push, so the piece behind the last line feed gets its record even when it
    // is empty.
    if (feed == kf::TextView::npos) break;
    start = feed + 1;
  }
  table.lineCount_ = table.records_.size();
  return table;
}

kf::TextView ParsedLineTable::slice(kf::TextView base, uint32_t offset, uint32_t length) {
  return base.substr(offset, length);
}

kf::TextView ParsedLineTable::rawText(std::size_t index) const {
  if (records_.empty()) return owned_[index].rawText;
  const std::size_t start = records_[index].start;
  const std::size_t end =
      index + 1 < records_.size() ? records_[index + 1].start - 1 : text_.size();
  return text_.substr(start, end - start);
}

kf::TextView ParsedLineTable::base(std::size_t index, const Record& record) const {
  if ((record.flags & normalized) == 0) return rawText(index);
  // The search always hits: `read` sets the flag only together with adding an entry for that
  // index.
  const auto found = std::lower_bound(normalizedTexts_.begin(), normalizedTexts_.end(), index,
                                      [](const std::pair<std::size_t, kf::Text>& entry,
                                         std::size_t line) { return entry.first < line; });
  return found->second;
}

ItemType ParsedLineTable::type(std::size_t index) const {
  return records_.empty() ? owned_[index].type : records_[index].type;
}

// For a normalized line the view points into the table's own copy, so it must not outlive the
// table.
kf::TextView ParsedLineTable::content(std::size_t index) const {
  if (records_.empty()) return owned_[index].content;
  const Record& record = records_[index];
  return slice(base(index, record), record.contentOffset, record.contentLength);
}

int ParsedLineTable::indentLevel(std::size_t index) const {
  return records_.empty() ? owned_[index].indentLevel : records_[index].indentLevel;
}

bool ParsedLineTable::isBlockDelimiter(std::size_t index) const {
  return records_.empty() ? owned_[index].isBlockDelimiter
                          : (records_[index].flags & blockDelimiter) != 0;
}

bool ParsedLineTable::hasLanguageHint(std::size_t index) const {
  return records_.empty() ? owned_[index].languageHint.has_value()
                          : (records_[index].flags & hasHint) != 0;
}

std::optional<kf::TextView> ParsedLineTable::calloutId(std::size_t index) const {
  if (records_.empty()) return owned_[index].calloutId;
  const uint16_t callout = records_[index].callout;
  if (callout == 0) return std::nullopt;
  return calloutIds_[callout - 1];
}

ParsedLine ParsedLineTable::line(std::size_t index) const {
  if (records_.empty()) return owned_[index];
  const Record& record = records_[index];
  // The content, hint and clause offsets all count from this text, which may differ from the raw
  // line; `rawText` is taken from the original text separately.
  const kf::TextView text = base(index, record);
  ParsedLine line;
  line.type = record.type;
  line.content = kf::Text(slice(text, record.contentOffset, record.contentLength));
  line.rawText = kf::Text(rawText(index));
  line.lineNumber = static_cast<int64_t>(index);
  if (record.target != noTarget) line.completionTarget = static_cast<ItemType>(record.target);
  line.directiveScope =
      (record.flags & blockScope) != 0 ? DirectiveScope::block : DirectiveScope::item;
  line.isEscaped = (record.flags & escaped) != 0;
  line.isBlockDelimiter = (record.flags & blockDelimiter) != 0;
  line.isNamedBlockOpener = (record.flags & namedBlockOpener) != 0;
  if ((record.flags & hasHint) != 0) {
    line.languageHint = kf::Text(slice(text, record.hintOffset, record.hintLength));
  }
  if ((record.flags & hasClause) != 0) {
    kf::Text clause(slice(text, record.clauseOffset, record.clauseLength));
    // Destination and location share one pair of offsets, and this flag decides which field
    // receives the clause.
    if ((record.flags & clauseIsDestination) != 0) {
      line.moveDestination = std::move(clause);
    } else {
      line.scopeLocation = std::move(clause);
    }
  }
  line.indentLevel = record.indentLevel;
  if (record.callout != 0) line.calloutId = calloutIds_[record.callout - 1];
  return line;
}

// Goes through `line` for each index, so the result holds its own strings and stays valid without
// the table.
std::vector<ParsedLine> ParsedLineTable::lines() const {
  std::vector<ParsedLine> result;
  result.reserve(size());
  for (std::size_t index = 0; index < size(); ++index) result.push_back(line(index));
  return result;
}

}  // namespace kestrow::markup
