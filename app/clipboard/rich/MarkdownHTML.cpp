/*
 * Turns Markdown into HTML line by line, carrying only one piece of state, whether a code block is
 * open. Each line is matched against an ordered chain of prefixes and the first match decides its
 * element, so the more specific tests stand before the general ones. Text is escaped before it is
 * placed between tags, and the finished pieces are joined at the end. Table and quotation lines
 * rely on the shared line rules.
 */
#include "app/clipboard/rich/MarkdownHTML.h"

#include <vector>

#include "app/clipboard/rich/CopyMarkdownLines.h"
#include "core/formatting/InlineHtml.h"
#include "platform/base/Lines.h"
#include "platform/base/Whitespace.h"

namespace kestrow::clipboard {

namespace {

kf::Text escaped(kf::TextView text) { return formatting::htmlEscaped(text); }

kf::Text tagged(kf::TextView tag, kf::TextView text) {
  return u"<" + kf::Text(tag) + u">" + escaped(text) + u"</" + kf::Text(tag) + u">";
}

}  // namespace

// The text is escaped before the tags are added, as escaping afterwards would turn the tags
// themselves into text. "***a***" gives "<em><strong>a</strong></em>".
kf::Text quoteLineHTML(kf::TextView text) {
  const copy_markdown::Quotation quotation = copy_markdown::quotation(text);
  kf::Text out = escaped(quotation.text);
  if (quotation.isBold) out = u"<strong>" + out + u"</strong>";
  if (quotation.isItalic) out = u"<em>" + out + u"</em>";
  return out;
}

kf::Text markdownToHTML(kf::TextView markdown) {
  std::vector<kf::Text> lines;
  bool inCode = false;
  for (const kf::TextView line : kf::splitLinesLf(markdown)) {
    const kf::TextView trimmed = kf::trimmedView(line);
    // The fence test precedes the others so that a fence can close the block it is in; while a
    // block is open, any text after the closing backticks is dropped.
    if (trimmed.starts_with(u"```")) {
      if (inCode) {
        lines.emplace_back(u"</code></pre>");
      } else {
        // All that follows the three backticks is taken as the language, so "```cpp" gives the
        // class "language-cpp".
        const kf::TextView language = trimmed.substr(3);
        lines.push_back(language.empty()
                            ? kf::Text(u"<pre><code>")
                            : u"<pre><code class=\"language-" + escaped(language) + u"\">");
      }
      inCode = !inCode;
    } else if (inCode) {
      // The untrimmed line is used here, because indentation is part of the code.
      lines.push_back(escaped(line));
    } else if (trimmed.starts_with(u"### ")) {
      lines.push_back(tagged(u"h3", trimmed.substr(4)));
    } else if (trimmed.starts_with(u"## ")) {
      lines.push_back(tagged(u"h2", trimmed.substr(3)));
    } else if (trimmed.starts_with(u"# ")) {
      lines.push_back(tagged(u"h1", trimmed.substr(2)));
    } else if (trimmed.starts_with(u"- [x] ")) {
      // Both task tests must come before the plain "- " test, which would otherwise match and
      // leave "[x] " in the text. A bare "- [x]" has lost its trailing space to trimming, so it
      // does become a plain item reading "[x]".
      lines.push_back(u"<li><input type=\"checkbox\" checked disabled> " +
                      escaped(trimmed.substr(6)) + u"</li>");
    } else if (trimmed.starts_with(u"- [ ] ")) {
      lines.push_back(u"<li><input type=\"checkbox\" disabled> " + escaped(trimmed.substr(6)) +
                      u"</li>");
    } else if (trimmed.starts_with(u"- ")) {
      lines.push_back(tagged(u"li", trimmed.substr(2)));
    } else if (trimmed.starts_with(u"> ")) {
      lines.push_back(u"<blockquote>" + quoteLineHTML(trimmed.substr(2)) + u"</blockquote>");
    } else if (copy_markdown::isTableSeparatorRow(trimmed)) {
      // Tested before the table row below, which would otherwise show "|---|" as a row of dashes.
      continue;
    } else if (copy_markdown::isTableRow(trimmed)) {
      kf::Text row = u"<tr>";
      // Each cell is escaped on its own: "|a|b|" gives "<tr><td>a</td><td>b</td></tr>".
      for (const kf::Text& cell : copy_markdown::tableCells(trimmed)) row += tagged(u"td", cell);
      lines.push_back(row + u"</tr>");
    } else if (!trimmed.empty()) {
      lines.push_back(tagged(u"p", trimmed));
    }
  }
  if (inCode) lines.emplace_back(u"</code></pre>");
  kf::Text out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += u'\n';
    out += lines[i];
  }
  return out;
}

}  // namespace kestrow::clipboard
