// Reading and writing the `html` table format.

#include <array>
#include <optional>
#include <utility>

#include "core/markup/TableFormat.h"
#include "platform/base/Regex.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {

namespace {

// The matcher's budget per search, in ICU match-time units. The row and cell patterns are lazy
// scans: over a paste with many "<tr" and no "</tr>" each search restarts at every opening tag and
// runs to the end of the text, quadratic in its length. Past the budget a search reports no
// match, so a huge malformed paste yields the rows read so far instead of hanging the caller. A
// well-formed table needs a few steps per character of one row, far below the budget.
constexpr int32_t htmlMatchTimeLimit = 1000;

std::optional<kf::Regex> compiled(kf::TextView pattern) {
  const kf::RegexOptions options{
      .caseInsensitive = true, .dotAll = true, .timeLimit = htmlMatchTimeLimit};
  auto regex = kf::Regex::compile(pattern, options);
  if (!regex) return std::nullopt;
  return std::move(*regex);
}

// The patterns, compiled once. A pattern that fails to compile is absent, and the text it would
// have read yields nothing.
struct HtmlPatterns {
  std::optional<kf::Regex> tableOpen = compiled(u"<table");
  std::optional<kf::Regex> tableClose = compiled(u"</table>");
  std::optional<kf::Regex> row = compiled(u"<tr[^>]*>(.*?)</tr>");
  std::optional<kf::Regex> cell = compiled(u"<t[dh][^>]*>(.*?)</t[dh]>");
  std::optional<kf::Regex> tag = compiled(u"<[^>]+>");
  std::optional<kf::Regex> lineBreakTag = compiled(u"<br(?:[\\s/][^>]*)?>");
  // HTML's white space: space, tab, line feed, form feed and carriage return.
  std::optional<kf::Regex> whiteSpaceRun = compiled(u"[ \\t\\n\\f\\r]+");
};

const HtmlPatterns& patterns() {
  static const HtmlPatterns instance;
  return instance;
}

kf::TextView slice(kf::TextView text, kf::Range range) {
  return text.substr(static_cast<std::size_t>(range.location),
                     static_cast<std::size_t>(range.length));
}

// Each match's first group, in text order.
std::vector<kf::TextView> firstGroups(const std::optional<kf::Regex>& pattern, kf::TextView text) {
  std::vector<kf::TextView> groups;
  if (!pattern) return groups;
  for (const kf::RegexMatch& match : pattern->allMatches(text)) {
    const kf::Range group = match.group(1);
    groups.push_back(group.isFound() ? slice(text, group) : kf::TextView());
  }
  return groups;
}

void replaceEvery(kf::Text& text, kf::TextView from, kf::TextView to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != kf::Text::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The cell's text as a browser shows it on one line: a "<br>" is a space, other tags are
// removed, each run of white space (line breaks included) is one space, seven entities are
// decoded ("&amp;" last, so "&amp;lt;" decodes once to "&lt;"), and whitespace and newlines are
// trimmed. A table row stays one line of the note, whatever the cells' markup held.
kf::Text cellText(kf::TextView html) {
  const HtmlPatterns& p = patterns();
  kf::Text text = p.lineBreakTag ? p.lineBreakTag->replaceAll(html, u" ") : kf::Text(html);
  if (p.tag) text = p.tag->replaceAll(text, u"");
  if (p.whiteSpaceRun) text = p.whiteSpaceRun->replaceAll(text, u" ");
  static constexpr std::array<std::pair<kf::TextView, kf::TextView>, 7> entities{{
      {u"&nbsp;", u" "},
      {u"&lt;", u"<"},
      {u"&gt;", u">"},
      {u"&quot;", u"\""},
      {u"&#39;", u"'"},
      {u"&apos;", u"'"},
      {u"&amp;", u"&"},
  }};
  for (const auto& [entity, replacement] : entities) replaceEvery(text, entity, replacement);
  return kf::trimmedWhitespaceAndNewlines(text);
}

// The text from the first "<table" through the first "</table>" after it (or the end).
std::optional<kf::TextView> firstTable(kf::TextView text) {
  const HtmlPatterns& p = patterns();
  if (!p.tableOpen) return std::nullopt;
  const auto open = p.tableOpen->firstMatch(text);
  if (!open) return std::nullopt;
  const kf::TextView rest = text.substr(static_cast<std::size_t>(open->range.location));
  if (p.tableClose) {
    if (const auto close = p.tableClose->firstMatch(rest)) {
      return rest.substr(0, static_cast<std::size_t>(close->range.end()));
    }
  }
  return rest;
}

kf::Text escapeHtml(kf::TextView text) {
  kf::Text escaped(text);
  replaceEvery(escaped, u"&", u"&amp;");
  replaceEvery(escaped, u"<", u"&lt;");
  replaceEvery(escaped, u">", u"&gt;");
  return escaped;
}

}  // namespace

TableRows parseHTMLTable(kf::TextView text) {
  TableRows rows;
  const auto table = firstTable(text);
  if (!table) return rows;
  for (kf::TextView rowHtml : firstGroups(patterns().row, *table)) {
    TableRow row;
    for (kf::TextView cellHtml : firstGroups(patterns().cell, rowHtml)) {
      row.push_back(cellText(cellHtml));
    }
    if (!row.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

kf::Text serializeHTMLTable(const TableRows& rows) {
  if (rows.empty()) return u"<table></table>";
  kf::Text html = u"<table>\n<thead><tr>";
  for (const kf::Text& cell : rows.front()) html += u"<th>" + escapeHtml(cell) + u"</th>";
  html += u"</tr></thead>\n<tbody>";
  for (std::size_t i = 1; i < rows.size(); ++i) {
    html += u"\n<tr>";
    for (const kf::Text& cell : rows[i]) html += u"<td>" + escapeHtml(cell) + u"</td>";
    html += u"</tr>";
  }
  html += u"\n</tbody>\n</table>";
  return html;
}

}  // namespace kestrow::markup
