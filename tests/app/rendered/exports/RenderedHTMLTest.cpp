/*
 * Checks the exact HTML of whole notes, from note text through sync and rebuild to renderedHTML.
 * The main table covers list grouping, tasks, blocks, tables, math and escaping. Separate tests
 * cover find replacements, callout emphasis and the setting for remote media. Whole strings are
 * compared in most places, so a changed line break or attribute order counts as a failure.
 */
#include <gtest/gtest.h>

#include "app/rendered/exports/RenderedHTML.h"
#include "core/document/ItemNode.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::rendered {
namespace {

using Policy = interchange::FootnoteLoweringPolicy;

// Footnotes pass through unchanged here, so lowering has no part in these results.
std::string htmlOf(kf::TextView note, const RenderedExportContext& context = test::testContext()) {
  const test::LoadedNote loaded = test::loadNote(note);
  return kf::toUtf8(renderedHTML(*loaded.instance, Policy::passthrough(), context));
}

TEST(RenderedHTML, smallNotes) {
  struct Case {
    const char* name;
    const char16_t* note;
    // Expected text is UTF-8 because htmlOf returns that, while the notes stay UTF-16 as the
    // loader takes them.
    const char* expected;
  };
  // In the task row, "- Buy milk" completes the task with the same text and gives no item of its
  // own. In the table row the header sets two columns, so the third cell of "1 | 2 | 3" is dropped
  // and "4" is filled up with an empty cell. In the last markup row a double quote is written as
  // %22 inside the address but as &quot; in the alternative text.
  const Case cases[] = {
      {"three bullets are one list", u"* one\n* two\n* three",
       "<ul>\n<li>one</li>\n<li>two</li>\n<li>three</li>\n</ul>"},
      {"a link preview between items keeps the list", u"* one\n* https://example.org\n* three",
       "<ul>\n<li>one</li>\n<li>https://example.org</li>\n<li>three</li>\n</ul>"},
      {"a named block closes the list and a new one opens after it",
       u"* a\n** Block\nx\ny\n**\n* c",
       "<ul>\n<li>a</li>\n</ul>\n<h2>Block</h2>\n<ul>\n<li>x</li>\n<li>y</li>\n</ul>\n<ul>\n"
       "<li>c</li>\n</ul>"},
      {"tasks: completed struck out and checked, open plain", u"+ Buy milk\n+ Eggs\n- Buy milk",
       "<h2>Tasks</h2>\n<ul>\n<li style=\"text-decoration:line-through;color:#999;\"><input "
       "type=\"checkbox\" checked disabled> Buy milk</li>\n<li><input type=\"checkbox\" disabled> "
       "Eggs</li>\n</ul>"},
      {"bullet indent becomes padding", u"* flat\n    * deep",
       "<ul>\n<li>flat</li>\n<li style=\"padding-left:40px;\">deep</li>\n</ul>"},
      {"quotation plain, highlight strong", u"\" said\n! hot",
       "<h2>Important</h2>\n<blockquote><strong>hot</strong></blockquote>\n<h2>Quote</h2>\n"
       "<blockquote>said</blockquote>"},
      {"numbered items carry no ordinal", u"% a\n% b", "<ol>\n<li>a</li>\n<li>b</li>\n</ol>"},
      {"math items", u"= 2+2\n= 2+",
       "<p class=\"kw-calc\">2+2 = 4</p>\n<p class=\"kw-calc\">2+ <span "
       "style=\"color:red\">(Unexpected end of expression)</span></p>"},
      {"a table fits its rows to the columns", u"&&\na | b\n1 | 2 | 3\n4\n&&",
       "<table>\n<thead><tr><th>a</th><th>b</th></tr></thead>\n<tbody>\n"
       "<tr><td>1</td><td>2</td></tr>\n<tr><td>4</td><td></td></tr>\n</tbody></table>"},
      {"a named block in a summary group gets an h3", u"++ Groceries\napples\n++",
       "<h2>Tasks</h2>\n<h3>Groceries</h3>\n<ul>\n<li><input type=\"checkbox\" disabled> "
       "apples</li>\n</ul>"},
      {"sections, rules and escaping", u"# A & B <\"c\">\n~\n``html\n<b>&</b>\n``\n@ a\"b.png",
       "<h1>A &amp; B &lt;&quot;c&quot;&gt;</h1>\n<hr>\n<pre><code class=\"language-html\">"
       "&lt;b&gt;&amp;&lt;/b&gt;</code></pre>\n<img src=\"file:///vault/kestrow-media/a%22b.png\" "
       "alt=\"a&quot;b.png\" />"},
      {"comments, metadata and timers give nothing", u"/ c\n$ k: v\n: 5m", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The output ends without a line break, and a note with nothing to show gives an empty string
    // and not an empty paragraph.
    EXPECT_EQ(htmlOf(c.note), c.expected);
  }
}

TEST(RenderedHTML, itemsAreWrittenWithTheFindReplacementsApplied) {
  // The directive comes after the text it changes and still applies to it, and it writes no
  // paragraph of its own.
  EXPECT_EQ(htmlOf(u"Buy milk\n, milk | cream"), "<p>Buy cream</p>");
}

TEST(RenderedHTML, calloutDefinitionsDecideEmphasis) {
  ExportSettings settings = test::testSettings();
  // The loop restyles the quotation's definition too, which is what lets the test show that
  // quotations ignore it.
  for (markup::CalloutDefinition& definition : settings.calloutDefinitions) {
    definition.fontWeight = u"medium";
    definition.isItalic = true;
  }
  // A medium, italic definition wraps "<em>" around "<strong>"; the quotation definition never
  // adds emphasis whatever it says.
  EXPECT_EQ(htmlOf(u"! hot\n\" said", test::testContext(settings)),
            "<h2>Important</h2>\n<blockquote><em><strong>hot</strong></em></blockquote>\n"
            "<h2>Quote</h2>\n<blockquote>said</blockquote>");
}

TEST(RenderedHTML, webMediaStayLinksWhileRemoteMediaAreOff) {
  // The note covers three forms: a web picture as its own item, a local picture, and a web picture
  // inside running text.
  const kf::Text note = u"@ https://x.org/p.png\n@ pic.png\nsee {@ https://x.org/q.png}";
  // Rendering with the default settings first shows that both web pictures do become images, so
  // their absence below is due to the setting.
  const std::string allowed = htmlOf(note);
  EXPECT_NE(allowed.find("<img src=\"https://x.org/p.png\""), std::string::npos);
  EXPECT_NE(allowed.find("<img src=\"https://x.org/q.png\""), std::string::npos);

  ExportSettings settings = test::testSettings();
  settings.allowRemoteMedia = false;
  const std::string blocked = htmlOf(note, test::testContext(settings));
  // The search stops at "http", so it also matches https and covers both web pictures. The whole
  // output is printed when the check fails.
  EXPECT_EQ(blocked.find("src=\"http"), std::string::npos) << blocked;
  // The address is not lost: it serves as both the target and the text of a link.
  EXPECT_NE(blocked.find("<a href=\"https://x.org/p.png\">https://x.org/p.png</a>"),
            std::string::npos);
  // Local pictures are still images.
  EXPECT_NE(blocked.find("<img src=\"file:///vault/kestrow-media/pic.png\""), std::string::npos);
}

}  // namespace
}  // namespace kestrow::rendered
