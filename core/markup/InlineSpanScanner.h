#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/formatting/InlineFormatResult.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

class MarkupParser;

// The embed types in the markup vocabulary and back: code, media, math and timer are the only
// types a brace span can embed.
std::optional<formatting::InlineEmbedType> inlineEmbedType(ItemType type);
ItemType itemType(formatting::InlineEmbedType type);

// Running-text types hold note links, brace embeds and inline metadata; the others (code, math,
// directives, …) are read for emphasis only.
bool holdsInlineSpans(ItemType type);

// Turns one item text into its inline segments: note links ("[[Note#Heading|shown]]"), brace
// embeds ("{= 2 * 21}", "{: 25m}") and brace metadata ("{$ due=2024-05-01}") are found first as
// opaque spans, then the inline formatter styles the text between them, so emphasis never pairs
// across a span and a code span swallows the spans inside it. Stateless apart from one shared
// default parser; every function may run on any thread (the parsers' line caches and the
// formatter's parse cache are thread-safe).
namespace InlineSpanScanner {

// Brace text (between the braces) → a classification, or nothing. An empty metadata classifier
// means no brace is metadata.
using EmbedClassifier =
    std::function<std::optional<formatting::InlineEmbedClassification>(kf::TextView)>;
using MetadataClassifier =
    std::function<std::optional<formatting::InlineMetadataClassification>(kf::TextView)>;

// One note link, embed or metadata span: its UTF-16 range in the text, brackets or braces
// included, and the segment that stands for it.
struct OpaqueSpan {
  kf::Range sourceRange;
  formatting::InlineSegment segment;

  bool operator==(const OpaqueSpan&) const = default;
};

// The text's segments, in text order; none for an empty text.
std::vector<formatting::InlineSegment> segments(kf::TextView text,
                                                const EmbedClassifier& classifyEmbed,
                                                const MetadataClassifier& classifyMetadata);

// `segments` with `classifyEmbed` of `parser`, `lockedTypes` and `blocksDisabled` as the embed
// classifier. The document builder, table cells and find-and-replace use this form.
std::vector<formatting::InlineSegment> segmentsUsingFormatCache(
    kf::TextView text, const MetadataClassifier& classifyMetadata, const MarkupParser& parser,
    ItemTypeSet lockedTypes, bool blocksDisabled);

// `segmentsUsingFormatCache` with the metadata classifier of `parser`, `lockedTypes` and
// `blocksDisabled`, where each brace text is read once by the grammar and never through the
// parser's line cache, which it neither reads nor fills. For callers that scan every item of a
// note, whose brace texts would only cycle through the cache's bound; the segments are the same.
std::vector<formatting::InlineSegment> segmentsReadingBracesUncached(kf::TextView text,
                                                                     const MarkupParser& parser,
                                                                     ItemTypeSet lockedTypes,
                                                                     bool blocksDisabled);

// `segments` with the content migrator's embed classifier (timer embeds only, parsed by
// `parser`); for the content migrator.
std::vector<formatting::InlineSegment> segmentsForMigration(
    kf::TextView text, const MetadataClassifier& classifyMetadata, const MarkupParser& parser);

// A brace text read as a one-line item of `parser`: a code, media, math or timer line that is
// neither escaped, a block delimiter nor a named-block opener. A text starting with ":" is read
// by the shared default parser, so timer embeds are always written with ":" (and a timer line
// of another prefix is no embed). "=2 * 21", plain text to the grammar, is still a math embed
// while math is not locked.
std::optional<formatting::InlineEmbedClassification> classifyEmbed(kf::TextView braceText,
                                                                   const MarkupParser& parser,
                                                                   ItemTypeSet lockedTypes,
                                                                   bool blocksDisabled);

// A brace text read as a one-line metadata item whose every ";"-separated segment is
// "key=value" with a non-empty key; its scope is the word glued to the metadata prefix.
std::optional<formatting::InlineMetadataClassification> metadataPairsOfLine(
    kf::TextView braceText, const MarkupParser& parser, ItemTypeSet lockedTypes,
    bool blocksDisabled);

// The two classifiers bound to `parser` (kept alive by the closures), for callers that hold a
// parser for longer than one call (the export context, the document builder).
EmbedClassifier embedClassifier(std::shared_ptr<const MarkupParser> parser, ItemTypeSet lockedTypes,
                                bool blocksDisabled);
MetadataClassifier metadataClassifier(std::shared_ptr<const MarkupParser> parser,
                                      ItemTypeSet lockedTypes, bool blocksDisabled);

// The scan itself: spans in text order, never overlapping. A backslash skips the next code unit;
// "[[…]]" is always a note link (even empty); a balanced "{…}" is a span when a classifier
// accepts its text, else the scan resumes just inside it.
std::vector<OpaqueSpan> findOpaqueSpans(kf::TextView text, const EmbedClassifier& classifyEmbed,
                                        const MetadataClassifier& classifyMetadata);

// The link written as "[[inner]]" at `sourceRange`: the display text follows the first "|", the
// fragment the first "#" before it; all three are trimmed of spaces and tabs, and the optional
// ones are absent when empty.
formatting::NoteLinkSpan noteLinkSpan(kf::TextView inner, kf::Range sourceRange);

// A parser over the default prefix mapping, built on first use and kept for the process.
const MarkupParser& sharedDefaultParser();

}  // namespace InlineSpanScanner

}  // namespace kestrow::markup
