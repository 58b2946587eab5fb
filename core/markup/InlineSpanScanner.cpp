/*
 * Splits a text into inline segments: formatted text, brace spans holding embeds or metadata, and
 * note links. findOpaqueSpans walks the text from left to right and asks the classifiers what each
 * closed brace pair means; segments then drops the spans that lie inside code and sends the text
 * between the others to the inline formatter. The usual classifiers read the text inside the
 * braces as a line of its own with a MarkupParser. The entry points share this scan and differ in
 * the classifiers they plug in.
 */
#include "core/markup/InlineSpanScanner.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "core/formatting/InlineFormatter.h"
#include "core/markup/ContentMigrationEmbed.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace fmt = formatting;

// A type added to ItemType falls to the default and holds no spans until it is listed here.
bool holdsInlineSpans(ItemType type) {
  switch (type) {
    case ItemType::heading:
    case ItemType::task:
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::bullet:
    case ItemType::numbered:
    case ItemType::footnoteDefinition:
    case ItemType::callout:
    case ItemType::plainText:
      return true;
    default:
      return false;
  }
}

// Counterpart of itemType below; the two switches must stay in step, or an embed would not map
// back to the type it came from.
std::optional<fmt::InlineEmbedType> inlineEmbedType(ItemType type) {
  switch (type) {
    case ItemType::code:
      return fmt::InlineEmbedType::code;
    case ItemType::media:
      return fmt::InlineEmbedType::media;
    case ItemType::math:
      return fmt::InlineEmbedType::math;
    case ItemType::timer:
      return fmt::InlineEmbedType::timer;
    default:
      return std::nullopt;
  }
}

ItemType itemType(fmt::InlineEmbedType type) {
  switch (type) {
    case fmt::InlineEmbedType::code:
      return ItemType::code;
    case fmt::InlineEmbedType::media:
      return ItemType::media;
    case fmt::InlineEmbedType::math:
      return ItemType::math;
    case fmt::InlineEmbedType::timer:
      return ItemType::timer;
  }
  // A value that matches no case above falls back to code, so each path returns a type.
  return ItemType::code;
}

namespace InlineSpanScanner {

namespace {

kf::TextView slice(kf::TextView text, int64_t from, int64_t to) {
  return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

// Where each brace and each "[[" of a text closes, found in linear time so that a line full of
// unclosed openers cannot make the scan quadratic.
class Closers {
 public:
  explicit Closers(kf::TextView text) : text_(text) {
    // Without an opening brace the table stays empty, which brace() takes to mean that nothing
    // closes.
    if (text.find(u'{') == kf::TextView::npos) return;
    // Counting depth from an opening brace up to the closing brace that brings it back to 0 is
    // exactly matching with a stack (backslashes are not special).
    braceClose_.assign(text.size(), -1);
    // Holds the positions of braces still open. In "{a{b}" the brace at 2 is popped by the one at
    // 4, while the brace at 0 is never popped and keeps -1. A closing brace with nothing open is
    // skipped.
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == u'{') {
        open.push_back(k);
      } else if (text[k] == u'}' && !open.empty()) {
        braceClose_[open.back()] = static_cast<int64_t>(k);
        open.pop_back();
      }
    }
  }

  // The position of the brace that closes the one at `at`, or none.
  [[nodiscard]] std::optional<int64_t> brace(int64_t at) const {
    if (braceClose_.empty() || braceClose_[static_cast<std::size_t>(at)] < 0) return std::nullopt;
    return braceClose_[static_cast<std::size_t>(at)];
  }

  // The position of the first "]]" at or after `from`, or none. Searches start at increasing
  // positions; once one fails, every later one fails too.
  [[nodiscard]] std::optional<int64_t> brackets(int64_t from) {
    if (from >= noBracketsFrom_) return std::nullopt;
    const auto at = text_.find(u"]]", static_cast<std::size_t>(from));
    if (at == kf::TextView::npos) {
      noBracketsFrom_ = from;
      return std::nullopt;
    }
    return static_cast<int64_t>(at);
  }

 private:
  // Only a view, so the scanned text must outlive this object.
  kf::TextView text_;
  std::vector<int64_t> braceClose_;
  int64_t noBracketsFrom_ = std::numeric_limits<int64_t>::max();
};

// The segment a classified brace span stands for, or none when neither classifier accepts it.
std::optional<fmt::InlineSegment> braceSegment(kf::TextView braceText, kf::Range range,
                                               const EmbedClassifier& classifyEmbed,
                                               const MetadataClassifier& classifyMetadata) {
  // Metadata is asked first, so a text that both classifiers would accept becomes metadata. Either
  // callback may be empty, and an empty one accepts nothing.
  if (classifyMetadata) {
    if (auto metadata = classifyMetadata(braceText)) {
      return fmt::InlineSegment{fmt::InlineMetadataSpan{.pairs = std::move(metadata->pairs),
                                                        .scope = std::move(metadata->scope),
                                                        .sourceRange = range}};
    }
  }
  if (!classifyEmbed) return std::nullopt;
  auto embed = classifyEmbed(braceText);
  if (!embed) return std::nullopt;
  // The embed's text is kept twice: raw, and as one literal segment that is not parsed for markup.
  // An empty text gets no segment.
  fmt::InlineContent content{.rawText = embed->content};
  if (!embed->content.empty()) {
    content.segments.push_back({fmt::InlineSegment::Literal{embed->content}});
  }
  return fmt::InlineSegment{fmt::InlineEmbedSpan{.type = embed->type,
                                                 .content = std::move(content),
                                                 .languageHint = std::move(embed->languageHint),
                                                 .sourceRange = range}};
}

// The test for an empty character matters for callers that pass a mapped prefix: an empty one
// would otherwise equal the start of an empty text.
bool startsWithCharacter(kf::TextView text, kf::TextView character) {
  return !character.empty() && kf::prefixChars(text, 1) == character;
}

void appendFormatted(std::vector<fmt::InlineSegment>& out, kf::TextView text) {
  // A text without markers is one literal run of itself, as its parse would give: read so, it
  // needs no parse, and a long note's lines make and drop no cache entry each among the segments
  // they keep.
  if (fmt::InlineFormatter::isOwnDisplayText(text)) {
    if (!text.empty()) out.push_back({fmt::InlineSegment::Literal{kf::Text(text)}});
    return;
  }
  const auto parsed = fmt::InlineFormatter::cachedParse(text);
  auto segments = fmt::InlineContent::segmentsFromSpans(*parsed);
  std::move(segments.begin(), segments.end(), std::back_inserter(out));
}

}  // namespace

// Built on first use; the static pointer keeps the parser alive, so the returned reference can be
// held after the call.
const MarkupParser& sharedDefaultParser() {
  static const std::shared_ptr<MarkupParser> parser =
      MarkupParser::create(PrefixMapping::defaultMapping());
  return *parser;
}

// Cuts from the outside in: the first "|" splits off the shown text, then the first "#" before it
// splits off the fragment. "Plan#Week 2|next week" gives target "Plan", fragment "Week 2" and
// shown text "next week". A "#" after the bar stays in the shown text.
fmt::NoteLinkSpan noteLinkSpan(kf::TextView inner, kf::Range sourceRange) {
  fmt::NoteLinkSpan link{.sourceRange = sourceRange};
  kf::TextView targetPart = inner;
  if (const auto bar = inner.find(u'|'); bar != kf::TextView::npos) {
    kf::Text shown = kf::trimmed(inner.substr(bar + 1));
    // A blank shown text or fragment is left unset, yet its separator is still cut: "Plan|" gives
    // just the target "Plan".
    if (!shown.empty()) link.displayText = std::move(shown);
    targetPart = inner.substr(0, bar);
  }
  if (const auto hash = targetPart.find(u'#'); hash != kf::TextView::npos) {
    kf::Text fragment = kf::trimmed(targetPart.substr(hash + 1));
    if (!fragment.empty()) link.fragment = std::move(fragment);
    targetPart = targetPart.substr(0, hash);
  }
  link.target = kf::trimmed(targetPart);
  return link;
}

// The spans come back in text order and do not overlap, because the index jumps past the end of
// each accepted one. The cursor walk in segments depends on both.
std::vector<OpaqueSpan> findOpaqueSpans(kf::TextView text, const EmbedClassifier& classifyEmbed,
                                        const MetadataClassifier& classifyMetadata) {
  std::vector<OpaqueSpan> spans;
  Closers closers(text);
  const auto n = static_cast<int64_t>(text.size());
  int64_t i = 0;
  while (i < n) {
    const char16_t unit = text[static_cast<std::size_t>(i)];
    if (unit == u'\\') {
      // The backslash takes the next unit with it, so an escaped "{" or "[" opens nothing. This
      // hides openers only: the brace table still counts the skipped unit.
      i += i + 1 < n ? 2 : 1;
    } else if (unit == u'{' && i + 1 < n) {
      const auto close = closers.brace(i);
      // The range covers both braces, hence the + 1: a pair at 2 and 6 has length 5, while the
      // classifiers see just the 3 units between them.
      const kf::Range range{.location = i, .length = close ? *close - i + 1 : 0};
      auto segment =
          close ? braceSegment(slice(text, i + 1, *close), range, classifyEmbed, classifyMetadata)
                : std::nullopt;
      if (!segment) {
        ++i;  // rejected or unclosed: braces inside are scanned again
        continue;
      }
      spans.push_back({.sourceRange = range, .segment = std::move(*segment)});
      i = *close + 1;
    } else if (unit == u'[' && i + 3 < n && text[static_cast<std::size_t>(i) + 1] == u'[') {
      // The first "]]" ends the link, without matching nested brackets: "[[a[[b]]" is one link
      // with the inner text "a[[b". No classifier is asked, so a closed pair is accepted whatever
      // it holds, even nothing.
      const auto close = closers.brackets(i + 2);
      if (!close) {
        ++i;
        continue;
      }
      // The close position is that of the first "]", so 2 is added to take in both.
      const kf::Range range{.location = i, .length = *close + 2 - i};
      spans.push_back(
          {.sourceRange = range, .segment = {noteLinkSpan(slice(text, i + 2, *close), range)}});
      i = *close + 2;
    } else {
      ++i;
    }
  }
  return spans;
}

std::vector<fmt::InlineSegment> segments(kf::TextView text, const EmbedClassifier& classifyEmbed,
                                         const MetadataClassifier& classifyMetadata) {
  std::vector<fmt::InlineSegment> out;
  if (text.empty()) return out;
  std::vector<OpaqueSpan> spans = findOpaqueSpans(text, classifyEmbed, classifyMetadata);

  if (!spans.empty()) {
    // Code spans win over the opaque spans inside them. Masking the spans keeps their brackets
    // and backticks from confusing the formatter's search for code spans.
    kf::Text masked(text);
    for (const OpaqueSpan& span : spans) {
      // One "x" per unit keeps the length unchanged, so code ranges found in the masked text are
      // also positions in the real one.
      std::fill_n(masked.begin() + span.sourceRange.location, span.sourceRange.length, u'x');
    }
    // A masked text without markers has no code span (and needs no parse).
    const std::vector<kf::Range> codeRanges =
        fmt::InlineFormatter::isOwnDisplayText(masked)
            ? std::vector<kf::Range>()
            : fmt::InlineFormatter::cachedParse(masked)->inputCodeRanges();
    // A removed span's text is not lost: it falls into the gap between its neighbours and is
    // formatted there as part of the code around it. A span that lies only partly in a code range
    // stays.
    std::erase_if(spans, [&](const OpaqueSpan& span) {
      return std::ranges::any_of(codeRanges, [&](const kf::Range& code) {
        return span.sourceRange.location >= code.location && span.sourceRange.end() <= code.end();
      });
    });
  }

  // Marks the end of what has been output. For "a {x} b" with the braces accepted, it goes from 0
  // to 5, giving "a ", the span's segment and " b". Each gap is formatted by itself, so emphasis
  // opened before a span cannot close after it.
  int64_t cursor = 0;
  for (OpaqueSpan& span : spans) {
    if (cursor < span.sourceRange.location) {
      appendFormatted(out, slice(text, cursor, span.sourceRange.location));
    }
    out.push_back(std::move(span.segment));
    cursor = span.sourceRange.end();
  }
  if (cursor < std::ssize(text)) appendFormatted(out, slice(text, cursor, std::ssize(text)));
  return out;
}

std::vector<fmt::InlineSegment> segmentsUsingFormatCache(kf::TextView text,
                                                         const MetadataClassifier& classifyMetadata,
                                                         const MarkupParser& parser,
                                                         ItemTypeSet lockedTypes,
                                                         bool blocksDisabled) {
  // The lambda refers to the arguments by reference and must not outlive this call;
  // embedClassifier makes the kind that can be kept.
  const EmbedClassifier embed = [&](kf::TextView braceText) {
    return classifyEmbed(braceText, parser, lockedTypes, blocksDisabled);
  };
  return segments(text, embed, classifyMetadata);
}

std::vector<fmt::InlineSegment> segmentsForMigration(kf::TextView text,
                                                     const MetadataClassifier& classifyMetadata,
                                                     const MarkupParser& parser) {
  // Braces that are not metadata go to the migration's own classifier, which takes neither locked
  // types nor a block setting.
  const EmbedClassifier embed = [&](kf::TextView braceText) {
    return migrationEmbedClassifier(braceText, parser);
  };
  return segments(text, embed, classifyMetadata);
}

namespace {

// The embed `line`, read from `braceText`, stands for; `parser` is the scan's own parser.
std::optional<fmt::InlineEmbedClassification> embedOfLine(kf::TextView braceText,
                                                          const ParsedLine& line,
                                                          const MarkupParser& parser,
                                                          ItemTypeSet lockedTypes) {
  if (line.type == ItemType::plainText) {
    // "=2 * 21": the grammar wants a space after the prefix, an embed does not.
    const kf::Text mathPrefix = parser.prefixMapping().prefixForType(ItemType::math);
    // Math that is locked or has no prefix leaves the braces as text. The content is what follows
    // the prefix, here "2 * 21"; a prefix with only blanks after it fails the next test.
    if (lockedTypes.contains(ItemType::math) || mathPrefix.empty() ||
        !startsWithCharacter(braceText, kf::prefixChars(mathPrefix, 1)) ||
        kf::charCount(braceText) < 2) {
      return std::nullopt;
    }
    kf::Text content = kf::trimmed(kf::dropChars(braceText, 1));
    if (content.empty()) return std::nullopt;
    return fmt::InlineEmbedClassification{.type = fmt::InlineEmbedType::math,
                                          .content = std::move(content)};
  }
  // A timer line read through another mapped prefix is refused, so ":" is the one spelling of a
  // timer embed.
  if (line.type == ItemType::timer && !startsWithCharacter(braceText, u":")) return std::nullopt;
  const auto type = inlineEmbedType(line.type);
  // A line can have an embeddable type and still be escaped or part of a block's frame; such a
  // line does not stand for an inline item.
  if (!type || line.isEscaped || line.isBlockDelimiter || line.isNamedBlockOpener) {
    return std::nullopt;
  }
  return fmt::InlineEmbedClassification{
      .type = *type, .content = line.content, .languageHint = line.languageHint};
}

// The metadata pairs `line`, read from a brace text, stands for.
std::optional<fmt::InlineMetadataClassification> metadataOfLine(const ParsedLine& line) {
  if (line.type != ItemType::metadata || line.isEscaped || line.isBlockDelimiter ||
      line.isNamedBlockOpener) {
    return std::nullopt;
  }
  const kf::Text content = kf::trimmed(line.content);
  auto pieces = MetadataValues::splitSegments(content);
  // When the split gives no pieces, the whole content is tried as a single pair.
  if (!pieces || pieces->empty()) pieces = std::vector<kf::Text>{content};

  fmt::InlineMetadataClassification result{.scope = line.languageHint};
  for (const kf::Text& piece : *pieces) {
    const kf::Text segment = kf::trimmed(piece);
    // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c", and "a=" gives an empty
    // value. One piece without "=" or without a key rejects the whole brace text, so a partial
    // list is never returned.
    const auto equals = segment.find(u'=');
    if (segment.empty() || equals == kf::Text::npos) return std::nullopt;
    kf::Text key = kf::trimmed(kf::TextView(segment).substr(0, equals));
    if (key.empty()) return std::nullopt;
    result.pairs.push_back(
        {.key = std::move(key), .value = kf::trimmed(kf::TextView(segment).substr(equals + 1))});
  }
  return result;
}

// A timer embed is written with ":" and read by the default parser, whatever `parser` maps.
const MarkupParser& embedReaderOf(kf::TextView braceText, const MarkupParser& parser) {
  return startsWithCharacter(braceText, u":") ? sharedDefaultParser() : parser;
}

}  // namespace

std::optional<fmt::InlineEmbedClassification> classifyEmbed(kf::TextView braceText,
                                                            const MarkupParser& parser,
                                                            ItemTypeSet lockedTypes,
                                                            bool blocksDisabled) {
  const ParsedLine line =
      embedReaderOf(braceText, parser).parseCachedLine(braceText, -1, lockedTypes, blocksDisabled);
  // The caller's parser is passed even when the default one read the line, because the math prefix
  // is looked up in the caller's mapping.
  return embedOfLine(braceText, line, parser, lockedTypes);
}

std::optional<fmt::InlineMetadataClassification> metadataPairsOfLine(kf::TextView braceText,
                                                                     const MarkupParser& parser,
                                                                     ItemTypeSet lockedTypes,
                                                                     bool blocksDisabled) {
  // Reads with the given parser even for a text that starts with ":", unlike classifyEmbed.
  return metadataOfLine(parser.parseCachedLine(braceText, -1, lockedTypes, blocksDisabled));
}

std::vector<fmt::InlineSegment> segmentsReadingBracesUncached(kf::TextView text,
                                                              const MarkupParser& parser,
                                                              ItemTypeSet lockedTypes,
                                                              bool blocksDisabled) {
  // The metadata classifier reads every brace first; the embed classifier then asks about the
  // braces it rejects, so the line it read is kept for that one next question.
  struct LastRead {
    // A view into the scanned text, which lasts as long as this call.
    kf::TextView braceText;
    ParsedLine line;
  };
  std::optional<LastRead> last;
  const MetadataClassifier metadata = [&](kf::TextView braceText) {
    // Stored whether or not the line turns out to be metadata, and overwritten by the next brace,
    // so at most one line is held.
    last = LastRead{.braceText = braceText,
                    .line = parser.parseLine(braceText, -1, lockedTypes, blocksDisabled)};
    return metadataOfLine(last->line);
  };
  const EmbedClassifier embed = [&](kf::TextView braceText) {
    const bool timerSyntax = startsWithCharacter(braceText, u":");
    // The kept line came from the caller's parser. A ":" text must be read by the default one
    // instead, so it is parsed again below.
    if (!timerSyntax && last && last->braceText == braceText) {
      return embedOfLine(braceText, last->line, parser, lockedTypes);
    }
    const MarkupParser& reader = embedReaderOf(braceText, parser);
    return embedOfLine(braceText, reader.parseLine(braceText, -1, lockedTypes, blocksDisabled),
                       parser, lockedTypes);
  };
  return segments(text, embed, metadata);
}

EmbedClassifier embedClassifier(std::shared_ptr<const MarkupParser> parser, ItemTypeSet lockedTypes,
                                bool blocksDisabled) {
  // The callable holds its own share of the parser, so it can be stored and run after the caller
  // has let go of it. The pointer must not be null, as it is dereferenced on each call.
  return [parser = std::move(parser), lockedTypes, blocksDisabled](kf::TextView braceText) {
    return classifyEmbed(braceText, *parser, lockedTypes, blocksDisabled);
  };
}

MetadataClassifier metadataClassifier(std::shared_ptr<const MarkupParser> parser,
                                      ItemTypeSet lockedTypes, bool blocksDisabled) {
  // Shares ownership of the parser as the embed callable does, so the two can be kept or dropped
  // independently.
  return [parser = std::move(parser), lockedTypes, blocksDisabled](kf::TextView braceText) {
    return metadataPairsOfLine(braceText, *parser, lockedTypes, blocksDisabled);
  };
}

}  // namespace InlineSpanScanner

}  // namespace kestrow::markup
