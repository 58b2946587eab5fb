/*
 * Turns metadata lines into YAML front matter and compares the text exactly, in both dialects. The
 * fixture supplies a fixed clock and calendar; its encode helper parses the lines and runs the
 * encoder, and body strips the fences so that a table row can hold just the entry. The last two
 * tests call the static quoting functions directly and need no fixture.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/MetadataFrontmatterEncoder.h"
#include "platform/base/Iso8601.h"

namespace {

using namespace kestrow::markup;
using Dialect = MetadataFrontmatterEncoder::Dialect;

class FrontMatter : public testing::Test {
 protected:
  kf::FakeClock clock{*kf::parseIso8601("2026-05-13T10:00:00Z")};
  // The zone decides which day a timestamp is written as: 03:00 UTC on 15 May is 20:00 on the 14th
  // in Los Angeles, which is why the deadline row expects 2026-05-14.
  MetadataDateContext context{
      .clock = &clock,
      .calendar = kf::Calendar::gregorian(*kf::TimeZone::named("America/Los_Angeles"))};

  std::string encode(Dialect dialect, std::vector<kf::Text> lines,
                     std::vector<MetadataPair> extra = {}) const {
    return kf::toUtf8(MetadataFrontmatterEncoder{.dialect = dialect}.encode(
        MetadataValues::parseLines(lines), extra, context));
  }
  // The lines between the fences, without the fences.
  std::string body(Dialect dialect, std::vector<kf::Text> lines) const {
    const std::string text = encode(dialect, std::move(lines));
    // An empty result has no fences, and size() - 5 would wrap around and make substr throw.
    if (text.empty()) return "";
    EXPECT_EQ(text.substr(0, 4), "---\n");
    EXPECT_EQ(text.substr(text.size() - 5), "\n---\n");
    // Four characters of opening fence and five of closing fence, line feeds included, make nine:
    // an 18-character text leaves the 9 of tags: [a].
    return text.substr(4, text.size() - 9);
  }
};

// A known key whose value yields nothing drops out, and with no entry left even the fences go. An
// unknown priority is dropped this way, while an unreadable due date is kept as quoted text in the
// table below.
TEST_F(FrontMatter, writesNothingWithoutLines) {
  for (const Dialect dialect : {Dialect::obsidian, Dialect::standardYAML}) {
    EXPECT_EQ(encode(dialect, {}), "");
    EXPECT_EQ(encode(dialect, {u"tags="}), "");
    EXPECT_EQ(encode(dialect, {u"archived=no"}), "");
    EXPECT_EQ(encode(dialect, {u"priority=urgent"}), "");
  }
}

TEST_F(FrontMatter, writesEachLineByItsRule) {
  struct Case {
    const char16_t* line;
    const char* obsidian;
    const char* standard;
  };
  // The dialects part where obsidian writes plain text, splits cssclasses into a list or turns
  // publish=yes into a boolean, and standardYAML quotes the value instead. Some keys change name
  // on the way: start becomes when, alarm becomes remind, cover becomes image. Inside single
  // quotes an apostrophe is doubled, so it's becomes 'it''s'. Words a YAML reader could take for a
  // boolean or null are quoted in both dialects. archived=off expects an empty body because a
  // false value writes no entry.
  const Case cases[] = {
      {u"tags=work, my tag, #x", "tags: [work, 'my tag', '#x']", "tags: ['work', 'my tag', '#x']"},
      {u"status=done", "status: 'done'", "status: 'done'"},
      {u"source=web", "source: web", "source: 'web'"},
      {u"url=x:y", "url: 'x:y'", "url: 'x:y'"},
      {u"source=yes", "source: 'yes'", "source: 'yes'"},
      {u"source=Null", "source: 'Null'", "source: 'Null'"},
      {u"source=~", "source: '~'", "source: '~'"},
      {u"source=&x", "source: '&x'", "source: '&x'"},
      {u"source=[x]", "source: '[x]'", "source: '[x]'"},
      {u"source=it's", "source: it's", "source: 'it''s'"},
      {u"source='quoted'", "source: '''quoted'''", "source: '''quoted'''"},
      {u"source=\"x\" y", "source: '\"x\" y'", "source: '\"x\" y'"},
      {u"source=\"x\"", "source: '\"x\"'", "source: '\"x\"'"},
      {u"source=`x`", "source: '`x`'", "source: '`x`'"},
      {u"source=-", "source: '-'", "source: '-'"},
      {u"priority=High", "priority: p1", "priority: p1"},
      {u"due=2026-05-15", "due: 2026-05-15", "due: 2026-05-15"},
      {u"due=soon-ish", "due: 'soon-ish'", "due: 'soon-ish'"},
      {u"start=2026-05-15", "when: 2026-05-15", "when: 2026-05-15"},
      {u"deadline=2026-05-15T03:00:00Z", "deadline: 2026-05-14", "deadline: 2026-05-14"},
      {u"alarm=-1h", "remind: '-1h'", "remind: '-1h'"},
      {u"repeat=weekly", "repeat: 'weekly'", "repeat: 'weekly'"},
      {u"cover=img.png", "image: img.png", "image: 'img.png'"},
      {u"archived=Yes", "archived: true", "archived: true"},
      {u"archived=off", "", ""},
      {u"duration=banana", "duration: 'banana'", "duration: 'banana'"},
      {u"location=Home", "location: 'Home'", "location: 'Home'"},
      {u"description=it's", "description: 'it''s'", "description: 'it''s'"},
      {u"CSSClasses=wide, dark", "CSSClasses: [wide, dark]", "CSSClasses: 'wide, dark'"},
      {u"cssclasses= , ", "cssclasses: []", "cssclasses: ','"},
      {u"publish=yes", "publish: true", "publish: 'yes'"},
      {u"publish=maybe", "publish: 'maybe'", "publish: 'maybe'"},
      {u"permalink=my/page", "permalink: my/page", "permalink: 'my/page'"},
      {u"Mood=ok", "Mood: 'ok'", "Mood: 'ok'"},
      // A key is written as it stands, unless unquoted it would be a comment, a broken pair,
      // a boolean key.
      {u"#x=1", "'#x': '1'", "'#x': '1'"},
      {u"a: b=1", "'a: b': '1'", "'a: b': '1'"},
      {u"yes=1", "'yes': '1'", "'yes': '1'"},
      {u"My Key=v", "My Key: 'v'", "My Key: 'v'"},
      // Flow indicators inside a list item would end the list.
      {u"tags=a]b, c{d", "tags: ['a]b', 'c{d']", "tags: ['a]b', 'c{d']"},
      // A line break or control character cannot stand in single quotes (a line break would
      // read back as a space): such text is double-quoted with escapes. A CRLF note's line can
      // hand over a value ending in its carriage return.
      {u"Project=Atlas\r", "Project: \"Atlas\\r\"", "Project: \"Atlas\\r\""},
      {u"source=a\u2028b \"c\" \\", "source: \"a\\Lb \\\"c\\\" \\\\\"",
       "source: \"a\\Lb \\\"c\\\" \\\\\""},
      {u"tags=x\u0001, y\u0085z", "tags: [\"x\\x01\", \"y\\Nz\"]", "tags: [\"x\\x01\", \"y\\Nz\"]"},
      {u"Tab=a\tb", "Tab: 'a\tb'", "Tab: 'a\tb'"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.line));
    EXPECT_EQ(body(Dialect::obsidian, {test.line}), test.obsidian);
    EXPECT_EQ(body(Dialect::standardYAML, {test.line}), test.standard);
  }
}

// Free-form lines are the list "notes"; a note's own "notes" key must not repeat that key (YAML
// readers refuse the block or keep one of the two): its value leads the list.
TEST_F(FrontMatter, putsANotesKeyOfTheNoteAtTheHeadOfTheFreeFormList) {
  EXPECT_EQ(body(Dialect::obsidian, {u"notes=mine", u"call Bob"}), "notes: ['mine', 'call Bob']");
  // Alone, the key keeps a single value; the list form appears once a free-form line joins it.
  EXPECT_EQ(body(Dialect::obsidian, {u"notes=mine"}), "notes: 'mine'");
  // YAML keys are case-sensitive, so Notes and notes can stand side by side without a clash.
  EXPECT_EQ(body(Dialect::standardYAML, {u"Notes=mine", u"call Bob"}),
            "Notes: 'mine'\nnotes: ['call Bob']");
}

TEST_F(FrontMatter, ordersReservedThenCustomThenExtraThenNotes) {
  const std::string text = encode(
      Dialect::obsidian,
      {u"call Bob", u"zeta=1; due=2026-05-15; tags=a", u"it's late", u"Start=2026-05-16; status=x"},
      {{.key = u"exported by", .value = u"kestrow"}});
  // The order comes from the encoder, not from the note: the input gives zeta first, then due,
  // then tags, yet tags, status, due and when lead the block. A semicolon separates pairs within
  // one line.
  EXPECT_EQ(text,
            "---\n"
            "tags: [a]\n"
            "status: 'x'\n"
            "due: 2026-05-15\n"
            "when: 2026-05-16\n"
            "zeta: '1'\n"
            "exported by: 'kestrow'\n"
            "notes: ['call Bob', 'it''s late']\n"
            "---\n");
}

TEST(MetadataFrontmatterEncoder, needsQuotingFollowsYamlPlainScalars) {
  struct Case {
    const char16_t* text;
    bool quoted;
  };
  // A lone - or ? is quoted, but -x may go plain. a]b passes here although the tags row above
  // quotes it, so list items need a stricter check than this function gives.
  const Case cases[] = {
      {u"", true},     {u"a:b", true},   {u"a#b", true},  {u"a b", true}, {u"a\u00A0b", true},
      {u"a\nb", true}, {u"a,b", true},   {u"!x", true},   {u"%x", true},  {u"@x", true},
      {u"'x", true},   {u"\"x", true},   {u"`x", true},   {u"OFF", true}, {u"~", true},
      {u"-", true},    {u"?", true},     {u"x'y", false}, {u"-x", false}, {u"plain", false},
      {u"a]b", false}, {u"über", false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(MetadataFrontmatterEncoder::needsQuoting(test.text), test.quoted);
  }
}

// A custom key goes plain, spaces and all, unless a YAML reader would take it for something
// else than the same text key; the rule is the same in both dialects.
TEST(MetadataFrontmatterEncoder, quotesACustomKeyOnlyWhenYamlWouldMisreadIt) {
  struct Case {
    const char16_t* key;
    const char* line;
  };
  // A colon counts before a space or at the end, a hash at the start or after a space, so a:b and
  // C# go plain. Commas and inner spaces are fine as well, which makes this rule looser than
  // needsQuoting. The key 'x comes out as '''x': an outer quote, the doubled apostrophe, the
  // letter and the closing quote.
  const Case cases[] = {
      {u"My Key", "My Key: 'v'"},
      {u"C#", "C#: 'v'"},
      {u"a:b", "a:b: 'v'"},
      {u"a,b", "a,b: 'v'"},
      {u"key-name", "key-name: 'v'"},
      {u"Über Größe", "Über Größe: 'v'"},
      {u"it's", "it's: 'v'"},
      {u"", "'': 'v'"},
      {u"a: b", "'a: b': 'v'"},
      {u"end:", "'end:': 'v'"},
      {u"a #b", "'a #b': 'v'"},
      {u" lead", "' lead': 'v'"},
      {u"trail\t", "'trail\t': 'v'"},
      {u"#x", "'#x': 'v'"},
      {u"- x", "'- x': 'v'"},
      {u"? x", "'? x': 'v'"},
      {u"[k]", "'[k]': 'v'"},
      {u"&anchor", "'&anchor': 'v'"},
      {u"*alias", "'*alias': 'v'"},
      {u"'x", "'''x': 'v'"},
      {u"... more", "'... more': 'v'"},
      {u"Null", "'Null': 'v'"},
      {u"a\nb", "\"a\\nb\": 'v'"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.key));
    for (const auto dialect : {Dialect::obsidian, Dialect::standardYAML}) {
      EXPECT_EQ(kf::toUtf8(MetadataFrontmatterEncoder::customPairLine(test.key, u"v", dialect)),
                test.line);
    }
  }
}

}  // namespace
