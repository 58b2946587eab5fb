/*
 * Turns links and embed content into what an exporter shows, through the caller's callback when
 * one is set and a built-in fallback otherwise. `inlineSpanRanges` asks `mayHoldInlineSpans`
 * before it scans, while `segments` goes straight to the scanner, so its callers make that cheap
 * test themselves if they want it. No method here changes the context's fields.
 */
#include "core/formatting/InlineExportContext.h"

#include "core/formatting/TextConcat.h"
#include "platform/base/Url.h"

namespace kestrow::formatting {

namespace {

// The URL-query characters without the ones that would end or split a query item ("&", "+",
// "=", "?", "#") and the parentheses, which break Markdown link destinations.
constexpr kf::UrlAllowedCharacters noteLinkAllowed = kf::urlQueryAllowed.removing("&+=?#()");

kf::Text encodedForNoteLink(kf::TextView text) {
  const auto encoded = kf::percentEncoded(text, noteLinkAllowed);
  return encoded ? kf::toUtf16(*encoded) : kf::Text(text);
}

// `what` must not be empty, or the search would match forever. Each search resumes behind the
// inserted text, so a replacement containing `what` is not replaced again.
void replaceAll(kf::Text& text, kf::TextView what, kf::TextView with) {
  for (size_t at = text.find(what); at != kf::Text::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

bool mayHoldInlineSpans(kf::TextView text) {
  return text.find(u"[[") != kf::TextView::npos || text.find(u'{') != kf::TextView::npos;
}

kf::Text InlineExportContext::kestrowHref(kf::TextView name, std::optional<kf::TextView> heading) {
  kf::Text href = concat({u"kestrow://open?name=", encodedForNoteLink(name)});
  if (heading && !heading->empty()) href += concat({u"&heading=", encodedForNoteLink(*heading)});
  return href;
}

kf::Text InlineExportContext::mdLinkDestination(kf::TextView url) {
  if (url.find_first_of(u"() ") == kf::TextView::npos) return kf::Text(url);
  kf::Text escaped(url);
  // Escaping comes before the wrapping, whose own two brackets must stay literal: "a (1)<b"
  // becomes "<a (1)%3Cb>".
  replaceAll(escaped, u"<", u"%3C");
  replaceAll(escaped, u">", u"%3E");
  return concat({u"<", escaped, u">"});
}

std::vector<InlineSegment> InlineExportContext::segments(kf::TextView text) const {
  // Calling an empty std::function would throw std::bad_function_call.
  if (!scanSegments) return {};
  return scanSegments(text, classifyEmbed, classifyMetadata);
}

std::vector<kf::Range> InlineExportContext::inlineSpanRanges(kf::TextView text) const {
  std::vector<kf::Range> ranges;
  if (!mayHoldInlineSpans(text)) return ranges;
  for (const InlineSegment& segment : segments(text)) {
    // Segments without a source range are text runs and are skipped.
    if (const auto range = segment.spanSourceRange()) ranges.push_back(*range);
  }
  return ranges;
}

kf::Text InlineExportContext::hrefOf(const NoteLinkSpan& link) const {
  if (noteLinkHref) return noteLinkHref(link.target, link.fragment);
  return kestrowHref(link.target,
                     link.fragment ? std::optional<kf::TextView>(*link.fragment) : std::nullopt);
}

kf::Text InlineExportContext::mediaSourceOf(kf::TextView content) const {
  return mediaSource ? mediaSource(content) : kf::Text(content);
}

kf::Text InlineExportContext::mathResultOf(kf::TextView content) const {
  return evaluateMath ? evaluateMath(content) : kf::Text(content);
}

kf::Text InlineExportContext::timerTextOf(kf::TextView content) const {
  return formatTimer ? formatTimer(content) : kf::Text(content);
}

}  // namespace kestrow::formatting
