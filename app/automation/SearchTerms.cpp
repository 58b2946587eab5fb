/*
 * Turns typed search terms into one match expression: each term is converted to UTF-16, cut at
 * white space, and its words are added as phrases separated by spaces. The terms pla and 2"x give
 * "pla"* "2""x"*.
 */
#include "app/automation/SearchTerms.h"

#include "platform/base/Text.h"

namespace kestrow::automation {

namespace {

// NUL counts as a separator too, so it never ends up inside a phrase.
bool isQuerySpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' ||
         c == u'\0' || c == u'\u00a0' || c == u'\u3000';
}

void appendPhrase(std::string& query, std::u16string_view word) {
  if (!query.empty()) query += ' ';
  query += '"';
  for (const char c : kf::toUtf8(word)) {
    if (c == '"') query += '"';
    query += c;
  }
  query += "\"*";
}

}  // namespace

std::optional<std::string> ftsMatchExpression(std::span<const std::string> terms) {
  std::string query;
  for (const std::string& term : terms) {
    // The round trip replaces bytes that are not UTF-8, which the index's parser would refuse.
    const kf::Text text = kf::toUtf16(term);
    size_t start = 0;
    while (start < text.size()) {
      while (start < text.size() && isQuerySpace(text[start])) ++start;
      size_t end = start;
      while (end < text.size() && !isQuerySpace(text[end])) ++end;
      // Trailing white space leaves end equal to start; the check avoids an empty phrase.
      if (end > start) appendPhrase(query, std::u16string_view(text).substr(start, end - start));
      start = end;
    }
  }
  if (query.empty()) return std::nullopt;
  return query;
}

}  // namespace kestrow::automation
