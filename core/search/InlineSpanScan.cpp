/*
 * Finds note links and brace groups in one left-to-right pass over a text, then drops those that
 * lie inside code spans. `opaqueSpans` drives this: its `Scanner` collects the spans, offering
 * each closed brace group first to `classifyMetadata` and then to `classifyEmbed`. Code ranges are
 * worked out only afterwards, on a copy of the text in which the collected spans are masked, so
 * the scan has to be complete by then. The two classifiers can also be called on their own and
 * take the text between the braces, without the braces.
 */
#include "core/search/InlineSpanScan.h"

#include <algorithm>
#include <memory>

#include "core/formatting/InlineFormatter.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Whitespace.h"

namespace kestrow::search::InlineSpanScan {

namespace {

using formatting::InlineEmbedType;
using formatting::InlineSegment;
using markup::ItemType;

const markup::MarkupParser& sharedDefaultParser() {
  // Built on the first call, which the language makes safe when threads race for it, and kept
  // until the program ends, so the returned reference stays valid.
  static const std::shared_ptr<markup::MarkupParser> parser =
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  return *parser;
}

// Types without an inline form give nothing, which is how `classifyEmbed` turns down other kinds
// of line.
std::optional<InlineEmbedType> embedType(ItemType type) {
  switch (type) {
    case ItemType::code:
      return InlineEmbedType::code;
    case ItemType::media:
      return InlineEmbedType::media;
    case ItemType::math:
      return InlineEmbedType::math;
    case ItemType::timer:
      return InlineEmbedType::timer;
    default:
      return std::nullopt;
  }
}

// "target#fragment|label": the label is what follows the first "|", the fragment what follows
// the first "#" before it; all three trimmed of spaces and tabs, the optional ones absent when
// empty.
formatting::NoteLinkSpan noteLinkSpan(kf::TextView inner, kf::Range sourceRange) {
  formatting::NoteLinkSpan link{.sourceRange = sourceRange};
  kf::TextView targetPart = inner;
  if (const auto bar = inner.find(u'|'); bar != kf::TextView::npos) {
    kf::Text label = kf::trimmed(inner.substr(bar + 1));
    if (!label.empty()) link.displayText = std::move(label);
    targetPart = inner.substr(0, bar);
  }
  // Only the part before the bar is searched, so a "#" in the label stays there: "a|b#c" gives
  // target "a", label "b#c" and no fragment.
  if (const auto hash = targetPart.find(u'#'); hash != kf::TextView::npos) {
    kf::Text fragment = kf::trimmed(targetPart.substr(hash + 1));
    if (!fragment.empty()) link.fragment = std::move(fragment);
    targetPart = targetPart.substr(0, hash);
  }
  // Unlike the label and the fragment, the target may end up empty: "#x" gives an empty target
  // with fragment "x".
  link.target = kf::trimmed(targetPart);
  return link;
}

// The position of the brace closing the one at `open`, counting nesting; npos when unclosed.
size_t closingBrace(kf::TextView text, size_t open) {
  // The brace at `open` is already counted. In "{a{b}c}" the depth goes to 2 at position 2, back
  // to 1 at 4 and to 0 at 6, which is returned.
  int depth = 1;
  for (size_t j = open + 1; j < text.size(); ++j) {
    if (text[j] == u'{') ++depth;
    if (text[j] == u'}' && --depth == 0) return j;
  }
  return kf::TextView::npos;
}

// Borrows the text and the parser, so it must not outlive the call that made it. `brace` and
// `bracket` return a position past `i`, which makes `run` terminate, and past the whole span when
// they record one, which keeps spans ordered and apart.
struct Scanner {
  kf::TextView text;
  const markup::MarkupParser& parser;
  markup::ItemTypeSet lockedTypes;
  bool blocksDisabled;
  std::vector<InlineSegment> spans;

  // Returns where the scan goes on after the brace at `i`.
  size_t brace(size_t i) {
    if (i + 1 >= text.size()) return i + 1;
    const size_t j = closingBrace(text, i);
    if (j == kf::TextView::npos) return i + 1;
    const kf::TextView inner = text.substr(i + 1, j - i - 1);
    const kf::Range range{.location = int64_t(i), .length = int64_t(j - i + 1)};
    // Metadata wins when both readings succeed. That can happen with a leading ":", which is read
    // through `parser` here but with the default prefixes in `classifyEmbed`.
    if (auto metadata = classifyMetadata(inner, parser, lockedTypes, blocksDisabled)) {
      spans.push_back({formatting::InlineMetadataSpan{
          .pairs = std::move(metadata->pairs), .scope = metadata->scope, .sourceRange = range}});
      return j + 1;
    }
    if (auto embed = classifyEmbed(inner, parser, lockedTypes, blocksDisabled)) {
      formatting::InlineContent content{.rawText = embed->content};
      if (!embed->content.empty()) {
        content.segments.push_back({InlineSegment::Literal{embed->content}});
      }
      spans.push_back({formatting::InlineEmbedSpan{.type = embed->type,
                                                   .content = std::move(content),
                                                   .languageHint = embed->languageHint,
                                                   .sourceRange = range}});
      return j + 1;
    }
    // Only the opening brace is passed over, so a link or a smaller brace group inside a rejected
    // one is still found.
    return i + 1;
  }

  size_t bracket(size_t i) {
    const size_t n = text.size();
    // The shortest link is "[[]]", four units, so `i + 3` must still be a valid position.
    if (i + 1 >= n || text[i + 1] != u'[' || i + 3 >= n) return i + 1;
    // The first "]]" closes the link, with no nesting: "[[a[[b]]" is one link with target "a[[b".
    for (size_t k = i + 2; k + 1 < n; ++k) {
      if (text[k] == u']' && text[k + 1] == u']') {
        const kf::Range range{.location = int64_t(i), .length = int64_t(k + 2 - i)};
        spans.push_back({noteLinkSpan(text.substr(i + 2, k - i - 2), range)});
        return k + 2;
      }
    }
    return i + 1;
  }

  void run() {
    size_t i = 0;
    while (i < text.size()) {
      switch (text[i]) {
        case u'\\':
          // The unit after a backslash is skipped and so cannot open a span: in "\[[a]]" the
          // second "[" is followed by "a", and no link results.
          i += i + 1 < text.size() ? 2 : 1;
          break;
        case u'{':
          i = brace(i);
          break;
        case u'[':
          i = bracket(i);
          break;
        default:
          ++i;
      }
    }
  }
};

// Every span is masked before the code spans are found, so that a backtick inside a link or an
// embed cannot open a code span.
std::vector<kf::Range> codeRangesAroundSpans(kf::TextView text,
                                             const std::vector<InlineSegment>& spans) {
  // Each masked unit is replaced by exactly one other, so ranges found in the copy hold for `text`
  // as well.
  kf::Text masked(text);
  for (const InlineSegment& span : spans) {
    const kf::Range range = *span.spanSourceRange();
    std::fill_n(masked.begin() + range.location, range.length, u'x');
  }
  return formatting::InlineFormatter::cachedParse(masked)->inputCodeRanges();
}

}  // namespace

std::optional<formatting::InlineEmbedClassification> classifyEmbed(
    kf::TextView braceText, const markup::MarkupParser& parser, markup::ItemTypeSet lockedTypes,
    bool blocksDisabled) {
  if (braceText.empty()) return std::nullopt;
  const bool colon = braceText.front() == u':';
  const markup::MarkupParser& reader = colon ? sharedDefaultParser() : parser;
  const markup::ParsedLine line =
      reader.parseCachedLine(braceText, -1, lockedTypes, blocksDisabled);
  // A timer counts as an embed only in its ":" form, even if `parser` has another prefix for it.
  if (line.type == ItemType::timer && !colon) return std::nullopt;
  if (line.type == ItemType::plainText) {
    // Plain text gets a second reading as math. Only the first unit of the prefix is compared and
    // one unit is cut off: were the prefix "%", "%x" would give the content "x".
    const kf::Text mathPrefix = parser.prefixMapping().prefixForType(ItemType::math);
    if (lockedTypes.contains(ItemType::math) || mathPrefix.empty() ||
        braceText.front() != mathPrefix.front() || braceText.size() < 2) {
      return std::nullopt;
    }
    kf::Text content = kf::trimmed(braceText.substr(1));
    if (content.empty()) return std::nullopt;
    return formatting::InlineEmbedClassification{.type = InlineEmbedType::math,
                                                 .content = std::move(content)};
  }
  const auto type = embedType(line.type);
  if (!type || line.isEscaped || line.isBlockDelimiter || line.isNamedBlockOpener) {
    return std::nullopt;
  }
  return formatting::InlineEmbedClassification{
      .type = *type, .content = line.content, .languageHint = line.languageHint};
}

std::optional<formatting::InlineMetadataClassification> classifyMetadata(
    kf::TextView braceText, const markup::MarkupParser& parser, markup::ItemTypeSet lockedTypes,
    bool blocksDisabled) {
  const markup::ParsedLine line =
      parser.parseCachedLine(braceText, -1, lockedTypes, blocksDisabled);
  if (line.type != ItemType::metadata || line.isEscaped || line.isBlockDelimiter ||
      line.isNamedBlockOpener) {
    return std::nullopt;
  }
  const kf::Text content = kf::trimmed(line.content);
  formatting::InlineMetadataClassification result{.scope = line.languageHint};
  size_t start = 0;
  // With `<=`, an empty segment at the end is visited too and rejects the whole text: after "a=1;"
  // `start` is 4, equal to the size, and the segment has no "=".
  while (start <= content.size()) {
    size_t end = content.find(u';', start);
    if (end == kf::Text::npos) end = content.size();
    const kf::Text segment = kf::trimmed(kf::TextView(content).substr(start, end - start));
    // The first "=" divides key from value, so "a=b=c" gives the value "b=c". A value may be
    // empty, a key may not.
    const size_t equals = segment.find(u'=');
    if (equals == kf::Text::npos) return std::nullopt;
    kf::Text key = kf::trimmed(kf::TextView(segment).substr(0, equals));
    if (key.empty()) return std::nullopt;
    result.pairs.push_back(
        {.key = std::move(key), .value = kf::trimmed(kf::TextView(segment).substr(equals + 1))});
    start = end + 1;
  }
  return result;
}

std::vector<formatting::InlineSegment> opaqueSpans(kf::TextView text,
                                                   const markup::MarkupParser& parser,
                                                   markup::ItemTypeSet lockedTypes,
                                                   bool blocksDisabled) {
  Scanner scanner{
      .text = text, .parser = parser, .lockedTypes = lockedTypes, .blocksDisabled = blocksDisabled};
  scanner.run();
  if (scanner.spans.empty()) return {};
  const std::vector<kf::Range> codeRanges = codeRangesAroundSpans(text, scanner.spans);
  std::erase_if(scanner.spans, [&](const InlineSegment& span) {
    const kf::Range range = *span.spanSourceRange();
    return std::any_of(codeRanges.begin(), codeRanges.end(), [&](kf::Range code) {
      // Both ends must lie within the code range: for code from 0 to 10, a span from 2 to 8 is
      // dropped and one from 8 to 12 stays.
      return range.location >= code.location && range.end() <= code.end();
    });
  });
  return scanner.spans;
}

}  // namespace kestrow::search::InlineSpanScan
