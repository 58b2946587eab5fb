/*
 * Turns one code block into token segments by asking the host for HTML, parsing that into class
 * spans and mapping each class to a token. An empty list stands for every way of getting nothing.
 */
#include "core/highlighting/HighlightJSBackend.h"

#include "core/highlighting/CaptureMapper.h"
#include "core/highlighting/HighlightJSContextHost.h"
#include "core/highlighting/HighlightJSHTMLParser.h"

namespace kestrow::highlighting {

const HighlightJSBackend& HighlightJSBackend::shared() {
  static const HighlightJSBackend instance;
  return instance;
}

std::vector<CodeHighlightSegment> HighlightJSBackend::highlight(kf::TextView code,
                                                                const Plan& plan) const {
  if (plan.kind() != Plan::Kind::hljs || code.empty()) return {};
  // The shared host is looked up per call, so a default-constructed backend touches it only once a
  // non-empty `hljs` plan arrives.
  HighlightJSContextHost& host = host_ != nullptr ? *host_ : HighlightJSContextHost::shared();
  const auto html = host.highlight(code, plan.language());
  if (!html) return {};
  std::vector<CodeHighlightSegment> segments;
  for (const auto& span : HighlightJSHTMLParser::parse(*html, static_cast<int64_t>(code.size()))) {
    const auto token = CaptureMapper::codeToken(span.className, CaptureSource::highlightJS);
    if (!token) continue;
    segments.push_back({.range = span.range, .token = *token});
  }
  return segments;
}

}  // namespace kestrow::highlighting
