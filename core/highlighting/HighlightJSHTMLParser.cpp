/*
 * Recovers class spans from highlighted HTML by streaming it through GMarkup. The callbacks share
 * one ParserDelegate: start and end tags push and pop class names, while each text run advances a
 * cursor that counts UTF-16 units of decoded text. A run inside a named element becomes a span
 * starting at the cursor. Positions therefore hold only while the decoded text matches the code
 * from its first character on.
 */
#include "core/highlighting/HighlightJSHTMLParser.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <glib.h>

namespace kestrow::highlighting::HighlightJSHTMLParser {

namespace {

constexpr const char* rootElement = "r";

struct ParserDelegate {
  std::vector<HighlightJSClassSpan> results;
  // One name per open element; empty for an element without a highlight.js class.
  std::vector<std::string> stack;
  int64_t cursor = 0;
  int64_t sourceLength = 0;
};

// UTF-16 code units of well-formed UTF-8 (GMarkup has checked it).
int64_t utf16Length(const char* text, gsize length) {
  int64_t units = 0;
  for (gsize i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Continuation bytes (10xxxxxx) add nothing, so a two-byte "é" counts 1, while a four-byte
    // character counts 1 here and 1 more below.
    if ((byte & 0xC0) != 0x80) ++units;
    if (byte >= 0xF0) ++units;  // outside the BMP: a surrogate pair
  }
  return units;
}

std::string highlightJSClass(std::string_view classes) {
  size_t start = 0;
  while (start < classes.size()) {
    size_t end = classes.find(' ', start);
    if (end == std::string_view::npos) end = classes.size();
    const auto part = classes.substr(start, end - start);
    // The first match wins: "foo hljs-title hljs-x" gives "hljs-title". A double space only yields
    // an empty part, which does not match.
    if (part.starts_with("hljs-")) return std::string(part);
    start = end + 1;
  }
  return {};
}

void startElement(GMarkupParseContext*, const gchar* name, const gchar** attributeNames,
                  const gchar** attributeValues, gpointer data, GError**) {
  if (std::strcmp(name, rootElement) == 0) return;
  auto& delegate = *static_cast<ParserDelegate*>(data);
  std::string_view classes;
  for (size_t i = 0; attributeNames[i] != nullptr; ++i) {
    if (std::strcmp(attributeNames[i], "class") == 0) classes = attributeValues[i];
  }
  // Pushed even when empty, so that the pop in endElement removes this element's entry and not its
  // parent's.
  delegate.stack.push_back(highlightJSClass(classes));
}

void endElement(GMarkupParseContext*, const gchar* name, gpointer data, GError**) {
  if (std::strcmp(name, rootElement) == 0) return;
  auto& delegate = *static_cast<ParserDelegate*>(data);
  if (!delegate.stack.empty()) delegate.stack.pop_back();
}

void characters(GMarkupParseContext*, const gchar* text, gsize length, gpointer data, GError**) {
  auto& delegate = *static_cast<ParserDelegate*>(data);
  const int64_t count = utf16Length(text, length);
  if (count == 0) return;
  const int64_t start = delegate.cursor;
  // Advanced before the class check, since unclassed text also takes up room in the code; skipping
  // it would shift later spans left.
  delegate.cursor += count;
  const auto named = std::find_if(delegate.stack.rbegin(), delegate.stack.rend(),
                                  [](const std::string& name) { return !name.empty(); });
  if (named == delegate.stack.rend()) return;
  // With sourceLength 10, a run of 5 from 8 is cut to 2; one from 12 gives min(5, -2), raised to 0
  // and dropped.
  const int64_t spanLength = std::max<int64_t>(0, std::min(count, delegate.sourceLength - start));
  if (spanLength == 0) return;
  delegate.results.push_back(
      {.range = {.location = start, .length = spanLength}, .className = *named});
}

struct ContextFree {
  void operator()(GMarkupParseContext* context) const { g_markup_parse_context_free(context); }
};

}  // namespace

std::vector<HighlightJSClassSpan> parse(std::string_view html, int64_t sourceLength) {
  static const GMarkupParser parser{.start_element = startElement,
                                    .end_element = endElement,
                                    .text = characters,
                                    .passthrough = nullptr,
                                    .error = nullptr};
  std::string wrapped;
  // GMarkup refuses text outside an element, hence the root; the 7 extra bytes are its two tags.
  wrapped.reserve(html.size() + 7);
  wrapped.append("<r>").append(html).append("</r>");

  ParserDelegate delegate{.sourceLength = sourceLength};
  std::unique_ptr<GMarkupParseContext, ContextFree> context(
      g_markup_parse_context_new(&parser, GMarkupParseFlags{}, &delegate, nullptr));
  GError* error = nullptr;
  // The end call, which catches elements left open, runs only after a successful parse, so `error`
  // is set at most once.
  const bool parsed = g_markup_parse_context_parse(context.get(), wrapped.data(),
                                                   static_cast<gssize>(wrapped.size()), &error) &&
                      g_markup_parse_context_end_parse(context.get(), &error);
  if (error != nullptr) g_error_free(error);
  if (!parsed) return {};
  return std::move(delegate.results);
}

}  // namespace kestrow::highlighting::HighlightJSHTMLParser
