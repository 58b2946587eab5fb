/*
 * Renders an item text as HTML in one of two ways. `toHTML` also renders emphasis and code: it
 * uses the scanner's segments when they hold a span and otherwise hands the whole text to
 * `toHTMLLegacy`, which works from the cached parse. `spansOnlyHTML` replaces just the spans and
 * leaves emphasis markers as typed. Both get a span's HTML from `spanHtml`, and text passes
 * through `htmlEscaped` exactly once on its way out, because a second pass would turn "&amp;" into
 * "&amp;amp;".
 */
#include "core/formatting/InlineHtml.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

#include "core/formatting/InlineFormatter.h"
#include "core/formatting/SpanReplacement.h"
#include "core/formatting/TextConcat.h"

namespace kestrow::formatting {

namespace {

struct Tags {
  const char16_t* open;
  const char16_t* close;
};

Tags tagsOf(InlineStyle style) {
  switch (style) {
    case InlineStyle::italic:
      return {u"<em>", u"</em>"};
    case InlineStyle::bold:
      return {u"<strong>", u"</strong>"};
    case InlineStyle::boldItalic:
      return {u"<strong><em>", u"</em></strong>"};
    case InlineStyle::code:
      // Code shares the return below the switch, so the function returns a value on every path.
      break;
  }
  return {u"<code>", u"</code>"};
}

kf::Text tagged(InlineStyle style, kf::TextView text) {
  const Tags tags = tagsOf(style);
  return concat({tags.open, htmlEscaped(text), tags.close});
}

// Writes the scalar as a decimal reference, so U+00E9 becomes "&#233;". The digits are ASCII,
// which makes widening each char to UTF-16 exact.
void appendCharacterReference(kf::Text& output, char32_t scalar) {
  output += u"&#";
  for (const char c : std::to_string(static_cast<uint32_t>(scalar))) output.push_back(char16_t(c));
  output.push_back(u';');
}

// The HTML of a note link, embed or metadata segment; a text run gives nothing (callers handle
// runs themselves).
kf::Text spanHtml(const InlineSegment& segment, const InlineExportContext& context) {
  if (const auto* link = segment.getIf<NoteLinkSpan>()) {
    return concat({u"<a href=\"", htmlEscaped(context.hrefOf(*link)), u"\" class=\"note-link\">",
                   htmlEscaped(link->displayLabel()), u"</a>"});
  }
  if (const auto* embed = segment.getIf<InlineEmbedSpan>()) {
    const kf::Text& content = embed->content.rawText;
    switch (embed->type) {
      case InlineEmbedType::code:
        return tagged(InlineStyle::code, content);
      case InlineEmbedType::media:
        // With media off, the break leads to the return below the switch, which shows the embed's
        // content as plain escaped text.
        if (!context.includeMedia) break;
        return concat({u"<img src=\"", htmlEscaped(context.mediaSourceOf(content)), u"\" alt=\"",
                       htmlEscaped(content), u"\">"});
      case InlineEmbedType::math:
        return htmlEscaped(context.mathResultOf(content));
      case InlineEmbedType::timer:
        return htmlEscaped(context.timerTextOf(content));
    }
    return htmlEscaped(content);
  }
  // Metadata also ends here and adds no HTML, so `spansOnlyHTML` drops its source text from the
  // output.
  return {};
}

bool hasSpan(const std::vector<InlineSegment>& segments) {
  return std::any_of(segments.begin(), segments.end(),
                     [](const InlineSegment& s) { return s.spanSourceRange().has_value(); });
}

kf::Text segmentHtml(const InlineSegment& segment, const InlineExportContext& context) {
  return segment.visit([&](const auto& value) -> kf::Text {
    using T = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<T, InlineSegment::Literal>) return htmlEscaped(value.text);
    if constexpr (std::is_same_v<T, InlineSegment::Bold>) {
      return tagged(InlineStyle::bold, value.text);
    }
    if constexpr (std::is_same_v<T, InlineSegment::Italic>) {
      return tagged(InlineStyle::italic, value.text);
    }
    if constexpr (std::is_same_v<T, InlineSegment::BoldItalic>) {
      return tagged(InlineStyle::boldItalic, value.text);
    }
    if constexpr (std::is_same_v<T, InlineSegment::Code>) {
      return tagged(InlineStyle::code, value.text);
    }
    // The types not matched above are the spans, which need the context and the whole segment
    // rather than a text value.
    return spanHtml(segment, context);
  });
}

}  // namespace

// The output is pure ASCII: the four markup characters become named entities and everything from
// 0x80 up a numeric reference. Apostrophes stay as they are, so a result placed in an attribute
// needs double quotes around it, as in `spanHtml`.
kf::Text htmlEscaped(kf::TextView text) {
  kf::Text output;
  output.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    switch (unit) {
      case u'"':
        output += u"&quot;";
        continue;
      case u'&':
        output += u"&amp;";
        continue;
      case u'<':
        output += u"&lt;";
        continue;
      case u'>':
        output += u"&gt;";
        continue;
      default:
        break;
    }
    if (unit < 0x80) {
      output.push_back(unit);
    } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      // A surrogate pair makes one reference: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600, written "&#128512;". The extra increment skips the low half, which would
      // otherwise be handled again as a lone surrogate.
      appendCharacterReference(
          output, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // HTML does not allow references to surrogates, so a lone one becomes U+FFFD, the
      // replacement character.
      appendCharacterReference(output, 0xFFFD);
    } else {
      appendCharacterReference(output, unit);
    }
  }
  return output;
}

namespace InlineFormatter {

kf::Text toHTMLLegacy(kf::TextView text) {
  // `display` refers into the shared parse, so `parsed` must live until the output is built.
  const ParseCacheBox parsed = cachedParse(text);
  const kf::Text& display = parsed->text();
  if (parsed->formats().empty()) return htmlEscaped(display);
  // Sorting needs a copy, as the cached result is immutable. The sort is stable, so of two formats
  // starting at the same place the inner one, which closed first, stays in front.
  std::vector<InlineFormat> formats = parsed->formats();
  std::stable_sort(formats.begin(), formats.end(),
                   [](const InlineFormat& a, const InlineFormat& b) {
                     return a.range.location < b.range.location;
                   });
  const auto slice = [&](int64_t from, int64_t to) {
    return kf::TextView(display).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  };
  kf::Text output;
  int64_t cursor = 0;
  for (const InlineFormat& format : formats) {
    // The tags never nest: each format covers only what lies beyond the text already written. "**a
    // *b** c*" shows "a b c" with bold over [0, 3) and italic over [2, 5); italic is cut to [3,
    // 5), giving "<strong>a b</strong><em> c</em>". A format lying wholly inside an earlier one is
    // dropped.
    const int64_t start = std::max(format.range.location, cursor);
    const int64_t end = format.range.end();
    if (start >= end) continue;  // inside text already written
    if (start > cursor) output += htmlEscaped(slice(cursor, start));
    output += tagged(format.style, slice(start, end));
    cursor = end;
  }
  if (cursor < std::ssize(display)) output += htmlEscaped(slice(cursor, std::ssize(display)));
  return output;
}

kf::Text toHTML(kf::TextView text, const InlineExportContext& context) {
  if (!mayHoldInlineSpans(text)) return toHTMLLegacy(text);
  const std::vector<InlineSegment> segments = context.segments(text);
  // A "{" or "[[" need not form a span, so the scan result decides.
  if (!hasSpan(segments)) return toHTMLLegacy(text);
  kf::Text output;
  for (const InlineSegment& segment : segments) output += segmentHtml(segment, context);
  return output;
}

kf::Text spansOnlyHTML(kf::TextView text, const InlineExportContext& context) {
  if (!mayHoldInlineSpans(text)) return htmlEscaped(text);
  std::vector<SpanReplacement> replacements;
  for (const InlineSegment& segment : context.segments(text)) {
    if (const auto range = segment.spanSourceRange()) {
      replacements.push_back({.range = *range, .text = spanHtml(segment, context)});
    }
  }
  if (replacements.empty()) return htmlEscaped(text);
  // The replacements are already HTML; the callback escapes only the source pieces passed to it.
  return applySpanReplacements(text, std::move(replacements),
                               [](kf::TextView piece, bool) { return htmlEscaped(piece); });
}

}  // namespace InlineFormatter

}  // namespace kestrow::formatting
