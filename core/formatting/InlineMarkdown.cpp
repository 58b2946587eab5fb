/*
 * Rewrites an item text for Markdown or plain text by cutting it at its spans and joining it
 * again. Both entry points take the same path: a text that mayHoldInlineSpans turns down goes
 * whole through the gap callback; otherwise replacementsOf pairs each usable span's source range
 * with its new text, and applySpanReplacements joins these with the transformed gaps. The Lowering
 * value passed down decides how a span is written. No state is kept between calls.
 */
#include "core/formatting/InlineMarkdown.h"

#include <variant>

#include "core/formatting/SpanReplacement.h"
#include "core/formatting/TextConcat.h"

namespace kestrow::formatting::InlineFormatter {

namespace {

enum class Lowering { markdown, plainText };

kf::Text embedText(const InlineEmbedSpan& embed, kf::TextView text,
                   const InlineExportContext& context, Lowering lowering) {
  const kf::Text& content = embed.content.rawText;
  const bool markdown = lowering == Lowering::markdown;
  switch (embed.type) {
    case InlineEmbedType::math:
      if (markdown && context.preserveMathSource) {
        // Cut from the item text rather than taken from the content, so that the braces and prefix
        // survive.
        return kf::Text(text.substr(static_cast<size_t>(embed.sourceRange.location),
                                    static_cast<size_t>(embed.sourceRange.length)));
      }
      return context.mathResultOf(content);
    case InlineEmbedType::timer:
      return context.timerTextOf(content);
    case InlineEmbedType::code:
      if (markdown) return concat({u"`", content, u"`"});
      break;
    case InlineEmbedType::media:
      if (markdown && context.includeMedia) {
        return concat({u"![", mdLinkDisplayEscape(content), u"](",
                       InlineExportContext::mdLinkDestination(context.mediaSourceOf(content)),
                       u")"});
      }
      break;
  }
  // Reached by code embeds in plain text, and by media embeds in plain text or without
  // includeMedia: they show their bare content.
  return content;
}

// One replacement per note link, embed and metadata span of `text`, in segment order. Only spans
// lying inside the text are kept, so reading the span's own source below is always in bounds.
std::vector<SpanReplacement> replacementsOf(kf::TextView text, const InlineExportContext& context,
                                            Lowering lowering) {
  std::vector<SpanReplacement> replacements;
  const auto length = static_cast<int64_t>(text.size());
  for (const InlineSegment& segment : context.segments(text)) {
    const auto range = segment.spanSourceRange();
    // Compared by subtraction so that location plus length cannot overflow. In a text of 10 units,
    // a span at 8 with length 3 is skipped because 3 > 2; a location past the end makes the right
    // side negative and is skipped too.
    if (!range || range->location < 0 || range->length < 0 ||
        range->length > length - range->location) {
      continue;
    }
    kf::Text replacement;
    if (const auto* link = segment.getIf<NoteLinkSpan>()) {
      replacement = lowering == Lowering::plainText
                        ? link->displayLabel()
                        : concat({u"[", mdLinkDisplayEscape(link->displayLabel()), u"](",
                                  context.hrefOf(*link), u")"});
    } else if (const auto* embed = segment.getIf<InlineEmbedSpan>()) {
      replacement = embedText(*embed, text, context, lowering);
    }
    // A metadata span took neither branch, so its replacement is still empty and the span
    // vanishes. Leaving it out of the list would hand its source to the gap transform instead.
    replacements.push_back({.range = *range, .text = std::move(replacement)});
  }
  return replacements;
}

}  // namespace

kf::Text markdownInline(kf::TextView text, const InlineExportContext& context,
                        const MarkdownGapTransform& gapTransform) {
  const auto gap = [&](kf::TextView piece, bool runsToEnd) {
    return gapTransform ? gapTransform(piece, runsToEnd) : kf::Text(piece);
  };
  if (!mayHoldInlineSpans(text)) return gap(text, true);
  auto replacements = replacementsOf(text, context, Lowering::markdown);
  if (replacements.empty()) return gap(text, true);
  return applySpanReplacements(text, std::move(replacements), gap);
}

kf::Text plainTextInline(kf::TextView text, const InlineExportContext& context,
                         const PlainTextGapTransform& gapTransform) {
  const auto gap = [&](kf::TextView piece, bool) {
    return gapTransform ? gapTransform(piece) : kf::Text(piece);
  };
  if (!mayHoldInlineSpans(text)) return gap(text, true);
  auto replacements = replacementsOf(text, context, Lowering::plainText);
  if (replacements.empty()) return gap(text, true);
  return applySpanReplacements(text, std::move(replacements), gap);
}

kf::Text mdLinkDisplayEscape(kf::TextView text) {
  kf::Text escaped;
  escaped.reserve(text.size());
  for (const char16_t unit : text) {
    // The backslash needs escaping as well: otherwise a label's own "\]" would become "\\]", an
    // escaped backslash followed by a live bracket.
    if (unit == u'\\' || unit == u'[' || unit == u']') escaped.push_back(u'\\');
    escaped.push_back(unit);
  }
  return escaped;
}

}  // namespace kestrow::formatting::InlineFormatter
