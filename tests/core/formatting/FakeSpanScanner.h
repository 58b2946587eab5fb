/*
 * Splits inline text into segments and supplies an export context whose callbacks return
 * recognisable marker strings. scanSpans() walks the text once, turns links and classified brace
 * spans into segments, and passes the stretches between them to appendFormatted(). fakeContext()
 * ties it together: its classifiers decide what a brace span is, and scanSpans() itself is
 * installed as the context's scanner.
 */
#pragma once

#include <algorithm>

#include "core/formatting/InlineExportContext.h"
#include "core/formatting/InlineFormatter.h"

// A stand-in for the markup layer's inline span scanner, enough for the renderers: "[[...]]" is a
// note link ("target#fragment|label"), a brace span is what the context's classifiers say, and
// each stretch between spans is formatted on its own, as the real scanner does.
namespace kestrow::formatting::testing {

// Emits the formatter's runs in text order, with literals for the unstyled text between them.
// `cursor` is the end of what has been emitted, in offsets of the parsed text and not of `gap`.
inline void appendFormatted(std::vector<InlineSegment>& out, kf::TextView gap) {
  const auto parsed = InlineFormatter::parse(gap);
  const kf::Text& text = parsed->text();
  auto formats = parsed->formats();
  // The loop below moves only forward, so runs must come by location; runs that start together
  // keep the parser's order.
  std::stable_sort(formats.begin(), formats.end(), [](const auto& a, const auto& b) {
    return a.range.location < b.range.location;
  });
  int64_t cursor = 0;
  const auto slice = [&](int64_t from, int64_t to) {
    return text.substr(size_t(from), size_t(to - from));
  };
  for (const auto& format : formats) {
    // Where runs overlap the earlier one wins: after 0 to 5, a run from 3 to 7 gives only 5 to 7,
    // and one from 2 to 4 is skipped. No character is emitted twice.
    const int64_t start = std::max(cursor, format.range.location);
    if (start >= format.range.end()) continue;
    if (start > cursor) out.push_back({InlineSegment::Literal{slice(cursor, start)}});
    kf::Text run = slice(start, format.range.end());
    switch (format.style) {
      case InlineStyle::italic:
        out.push_back({InlineSegment::Italic{run}});
        break;
      case InlineStyle::bold:
        out.push_back({InlineSegment::Bold{run}});
        break;
      case InlineStyle::boldItalic:
        out.push_back({InlineSegment::BoldItalic{run}});
        break;
      case InlineStyle::code:
        out.push_back({InlineSegment::Code{run}});
        break;
    }
    cursor = format.range.end();
  }
  if (cursor < std::ssize(text))
    out.push_back({InlineSegment::Literal{slice(cursor, std::ssize(text))}});
}

// The label is cut off before the fragment is looked for, so a hash in the label stays there:
// \"a#b|c#d\" gives target \"a\", fragment \"b\" and label \"c#d\".
inline NoteLinkSpan noteLink(kf::TextView inner, kf::Range range) {
  NoteLinkSpan link{.sourceRange = range};
  kf::TextView targetPart = inner;
  if (const auto bar = inner.find(u'|'); bar != kf::TextView::npos) {
    link.displayText = kf::Text(inner.substr(bar + 1));
    targetPart = inner.substr(0, bar);
  }
  if (const auto hash = targetPart.find(u'#'); hash != kf::TextView::npos) {
    link.fragment = kf::Text(targetPart.substr(hash + 1));
    targetPart = targetPart.substr(0, hash);
  }
  link.target = kf::Text(targetPart);
  return link;
}

inline std::vector<InlineSegment> scanSpans(kf::TextView text,
                                            const InlineExportContext::EmbedClassifier& embed,
                                            const InlineExportContext::MetadataClassifier& meta) {
  std::vector<InlineSegment> out;
  // Start of the text not yet emitted; `i` runs ahead of it looking for the next span.
  size_t cursor = 0;
  size_t i = 0;
  const auto flushTo = [&](size_t end) {
    if (end > cursor) appendFormatted(out, text.substr(cursor, end - cursor));
  };
  while (i < text.size()) {
    const kf::Range here{.location = int64_t(i)};
    if (text.substr(i, 2) == u"[[") {
      const auto close = text.find(u"]]", i + 2);
      // An unclosed link ends the scan: the rest is formatted as plain text, even if a complete
      // brace span follows. An unclosed brace does the same.
      if (close == kf::TextView::npos) break;
      flushTo(i);
      // The range counts from the start of `text` and includes the brackets. In \"x[[ab]]\" i is 1
      // and close is 5, so the inner text has 2 units and the range is 1 with length 6.
      out.push_back({noteLink(text.substr(i + 2, close - i - 2),
                              {.location = here.location, .length = int64_t(close + 2 - i)})});
      cursor = i = close + 2;
    } else if (text[i] == u'{') {
      // The first closing brace ends the span, so brace spans don't nest.
      const auto close = text.find(u'}', i);
      if (close == kf::TextView::npos) break;
      const kf::TextView inner = text.substr(i + 1, close - i - 1);
      const kf::Range range{.location = here.location, .length = int64_t(close + 1 - i)};
      // Metadata is asked first and wins if both classifiers accept. A classifier that is not set
      // accepts nothing.
      if (auto m = meta ? meta(inner) : std::nullopt) {
        flushTo(i);
        out.push_back(
            {InlineMetadataSpan{.pairs = m->pairs, .scope = m->scope, .sourceRange = range}});
        cursor = i = close + 1;
      } else if (auto e = embed ? embed(inner) : std::nullopt) {
        flushTo(i);
        out.push_back({InlineEmbedSpan{.type = e->type,
                                       .content = {.rawText = e->content},
                                       .languageHint = e->languageHint,
                                       .sourceRange = range}});
        cursor = i = close + 1;
      } else {
        // Steps past the brace alone, leaving it in the pending text, so a link inside
        // unclassified braces is still found: \"{x [[n]]}\" gives \"{x \", the link and \"}\".
        ++i;
      }
    } else {
      ++i;
    }
  }
  // Emits the tail, or everything since the last span when the loop broke off early.
  flushTo(text.size());
  return out;
}

// "{= …}" math, "{@ …}" media, "{` …}" code, "{: …}" timer; "{$ k=v; …}" metadata.
inline InlineExportContext fakeContext() {
  InlineExportContext context;
  context.classifyEmbed = [](kf::TextView inner) -> std::optional<InlineEmbedClassification> {
    // Needs a mark, a space and at least one more character; the length test also has to come
    // before inner[1] is read.
    if (inner.size() < 3 || inner[1] != u' ') return std::nullopt;
    const kf::Text content(inner.substr(2));
    switch (inner[0]) {
      case u'=':
        return InlineEmbedClassification{.type = InlineEmbedType::math, .content = content};
      case u'@':
        return InlineEmbedClassification{.type = InlineEmbedType::media, .content = content};
      case u'`':
        return InlineEmbedClassification{.type = InlineEmbedType::code, .content = content};
      case u':':
        return InlineEmbedClassification{.type = InlineEmbedType::timer, .content = content};
      default:
        return std::nullopt;
    }
  };
  context.classifyMetadata = [](kf::TextView inner) -> std::optional<InlineMetadataClassification> {
    if (!inner.starts_with(u"$ ") || inner.find(u'=') == kf::TextView::npos) return std::nullopt;
    // One pair comes out, split at the first equals sign: \"$ a=1; b=2\" gives key \"a\" and value
    // \"1; b=2\". The prefix fills the first two places, so eq is at least 2 and the key's length
    // can't go below zero.
    const auto eq = inner.find(u'=');
    return InlineMetadataClassification{.pairs = {{.key = kf::Text(inner.substr(2, eq - 2)),
                                                   .value = kf::Text(inner.substr(eq + 1))}}};
  };
  // Target \"a\" with fragment \"b\" gives \"H(a#b)\", so a test can see both parts in the output.
  context.noteLinkHref = [](kf::TextView target, const std::optional<kf::Text>& fragment) {
    return u"H(" + kf::Text(target) + (fragment ? u"#" + *fragment : u"") + u")";
  };
  context.mediaSource = [](kf::TextView content) { return u"media/" + kf::Text(content); };
  context.evaluateMath = [](kf::TextView content) { return u"=[" + kf::Text(content) + u"]"; };
  context.formatTimer = [](kf::TextView content) { return u"T[" + kf::Text(content) + u"]"; };
  context.scanSegments = scanSpans;
  return context;
}

}  // namespace kestrow::formatting::testing
