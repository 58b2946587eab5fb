#include "core/markup/LineLexer.h"

#include <algorithm>

#include "core/markup/MarkupParser.h"
#include "core/markup/MarkupText.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

// UTF-16 length of the whitespace characters that open the line.
std::size_t leadingWhitespaceLength(kf::TextView line) {
  std::size_t offset = 0;
  while (offset < line.size()) {
    const kf::TextView cluster = text::clusterAt(line, offset);
    if (!kf::isWhitespaceCharacter(cluster)) break;
    offset += cluster.size();
  }
  return offset;
}

struct PrefixLengths {
  std::size_t word = 0;              // the prefix word
  std::size_t wordAndSeparator = 0;  // and the one whitespace character after it
};

// The prefix word is read from the text whatever the type: for an escaped line written
// without a space it is the escape character together with the first word.
PrefixLengths prefixLengths(kf::TextView trimmedLine) {
  std::size_t end = 0;
  while (end < trimmedLine.size()) {
    const kf::TextView cluster = text::clusterAt(trimmedLine, end);
    if (kf::isWhitespaceCharacter(cluster)) {
      return {.word = end, .wordAndSeparator = end + cluster.size()};
    }
    end += cluster.size();
  }
  return {.word = end, .wordAndSeparator = end};
}

LineLexResult::Kind outsideKind(const ParsedLine& parsed) {
  if (parsed.isEscaped) return LineLexResult::Escape{};
  if (isDirectiveType(parsed.type)) {
    return LineLexResult::ActionLine{.type = parsed.type, .target = parsed.completionTarget};
  }
  switch (parsed.type) {
    case ItemType::horizontalRule:
      return LineLexResult::HorizontalRule{};
    case ItemType::plainText:
      return LineLexResult::PlainText{};
    case ItemType::heading:
      return LineLexResult::Heading{};
    default:
      return LineLexResult::SingleLineItem{.type = parsed.type};
  }
}

// Kind and state at end, from the parsed line and the state at start. Blocks do not nest:
// inside one, only the bare delimiter of its own type closes it.
void classify(LineLexResult& result, const ParsedLine& parsed, bool multiLineBlocksDisabled) {
  if (const BlockState::InBlock* open = result.stateAtStart.block()) {
    const bool closes = !multiLineBlocksDisabled && parsed.isBlockDelimiter &&
                        parsed.type == open->type && !parsed.languageHint;
    if (closes) {
      result.kind = LineLexResult::BlockDelimiter{.type = open->type};
      result.stateAtEnd = BlockState::none();
    } else {
      result.kind = LineLexResult::BlockContent{.type = open->type, .isNamed = open->isNamed};
      result.stateAtEnd = result.stateAtStart;
    }
    return;
  }
  if (!multiLineBlocksDisabled && parsed.isBlockDelimiter) {
    result.kind = LineLexResult::BlockDelimiter{.type = parsed.type, .hint = parsed.languageHint};
    result.stateAtEnd = BlockState::inBlock(parsed.type, false, parsed.languageHint);
    return;
  }
  if (!multiLineBlocksDisabled && parsed.isNamedBlockOpener && isBlockable(parsed.type)) {
    result.kind = LineLexResult::BlockDelimiter{
        .type = parsed.type, .name = parsed.content, .hint = parsed.languageHint};
    result.stateAtEnd = BlockState::inBlock(parsed.type, true, parsed.languageHint);
    return;
  }
  result.kind = outsideKind(parsed);
  result.stateAtEnd = BlockState::none();
}

}  // namespace

BlockState BlockState::inBlock(ItemType type, bool isNamed, std::optional<kf::Text> hint) {
  BlockState state;
  state.value = InBlock{.type = type, .isNamed = isNamed, .hint = std::move(hint)};
  return state;
}

LineLexResult LineLexer::lex(kf::TextView line, const BlockState& stateAtStart,
                             const PrefixMapping& mapping, ItemTypeSet disabled,
                             bool multiLineBlocksDisabled) {
  // A parser of its own, so that the result never depends on another caller's cache.
  return lex(line, stateAtStart, *MarkupParser::create(mapping), disabled, multiLineBlocksDisabled);
}

LineLexResult LineLexer::lex(kf::TextView line, const BlockState& stateAtStart,
                             const MarkupParser& parser, ItemTypeSet disabled,
                             bool multiLineBlocksDisabled) {
  const auto location = static_cast<int64_t>(leadingWhitespaceLength(line));
  const kf::TextView trimmedLine = kf::trimmedView(line);
  LineLexResult result{.kind = LineLexResult::Empty{},
                       .stateAtStart = stateAtStart,
                       .stateAtEnd = stateAtStart,
                       .prefixRange = {.location = location, .length = 0},
                       .contentRange = {.location = location, .length = 0}};
  if (trimmedLine.empty()) return result;

  const ParsedLine parsed = parser.parseCachedLine(line, 0, disabled, multiLineBlocksDisabled);

  PrefixLengths lengths;
  if (parsed.type != ItemType::plainText || parsed.isEscaped) lengths = prefixLengths(trimmedLine);
  const auto total = static_cast<int64_t>(trimmedLine.size());
  const auto word = static_cast<int64_t>(lengths.word);
  const auto separator = static_cast<int64_t>(lengths.wordAndSeparator);
  result.prefixRange = {.location = location, .length = word};
  result.contentRange = {.location = location + separator,
                         .length = std::max<int64_t>(total - separator, 0)};
  result.indentLevel = parsed.indentLevel;
  classify(result, parsed, multiLineBlocksDisabled);
  return result;
}

}  // namespace kestrow::markup
