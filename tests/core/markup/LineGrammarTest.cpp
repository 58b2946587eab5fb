/*
 * Pins the grammar that turns one line of text into a ParsedLine. The grammar tests hand
 * expectLines tables of lines with expected results, which it parses and compares. The tables go
 * from single-line items through rules, blocks and directives to disabled types and a custom
 * prefix mapping. A line that fits no form is not an error but comes back as a plain paragraph.
 * The last test probes looksLikePrefixedItem, which needs a mapping but no parser object.
 */
#include <gtest/gtest.h>

#include "core/markup/LineGrammar.h"
#include "core/markup/MarkupParser.h"

namespace {

namespace markup = kestrow::markup;
using markup::DirectiveScope;
using markup::ItemType;
using markup::ItemTypeSet;
using markup::ParsedLine;
using markup::PrefixMapping;

// The expected value can leave out rawText and lineNumber, as expectLines fills them in.
struct Case {
  kf::TextView line;
  ParsedLine expected;
};

// Runs each line through the grammar and compares every field; `rawText` is always the line.
void expectLines(const markup::LineGrammar& grammar, std::initializer_list<Case> cases,
                 ItemTypeSet disabled = {}, bool blocksDisabled = false) {
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.line));
    ParsedLine expected = c.expected;
    expected.rawText = kf::Text(c.line);
    // The same 7 goes into parse below, so the check shows that the number is passed through.
    expected.lineNumber = 7;
    EXPECT_EQ(grammar.parse(c.line, 7, disabled, blocksDisabled), expected);
  }
}

const markup::LineGrammar& defaultGrammar() {
  static const markup::LineGrammar grammar(PrefixMapping::defaultMapping());
  return grammar;
}

ParsedLine plain(kf::TextView content, int indent = 0) {
  // type and the flags keep ParsedLine's defaults, which is the result for a line that fits no
  // form.
  return {.content = kf::Text(content), .indentLevel = indent};
}

TEST(LineGrammar, readsSingleLineItemsAndTheirIndentLevels) {
  // Two spaces or one tab make a level, an odd space is dropped (3 spaces give 1), and the level
  // stops at 5. The indented task still gets level 0. The prefix needs an ordinary space and
  // content after it: "+buy", a lone + and a + followed by a tab are plain. A no-break space and a
  // carriage return turn into spaces, so the line ending in a carriage return keeps a trailing
  // space.
  expectLines(
      defaultGrammar(),
      {
          {u"    + buy milk", {.type = ItemType::task, .content = u"buy milk", .indentLevel = 0}},
          {u"    * item", {.type = ItemType::bullet, .content = u"item", .indentLevel = 2}},
          {u"\t* item", {.type = ItemType::bullet, .content = u"item", .indentLevel = 1}},
          {u"   % step", {.type = ItemType::numbered, .content = u"step", .indentLevel = 1}},
          {u"              * deep",
           {.type = ItemType::bullet, .content = u"deep", .indentLevel = 5}},
          {u"+buy", plain(u"+buy")},
          {u"+", plain(u"+")},
          {u"! careful", {.type = ItemType::highlight, .content = u"careful"}},
          {u"\" said", {.type = ItemType::quotation, .content = u"said"}},
          {u"@ photo.png", {.type = ItemType::media, .content = u"photo.png"}},
          {u"& a | b", {.type = ItemType::table, .content = u"a | b"}},
          {u"/ aside", {.type = ItemType::comment, .content = u"aside"}},
          {u"$ key=value", {.type = ItemType::metadata, .content = u"key=value"}},
          {u"  = 2 + 2", {.type = ItemType::math, .content = u"2 + 2", .indentLevel = 1}},
          {u"=2", plain(u"=2")},
          {u", milk", {.type = ItemType::find, .content = u"milk"}},
          {u"^ note", {.type = ItemType::footnoteDefinition, .content = u"note"}},
          {u"^", plain(u"^")},
          {u"hello", plain(u"hello")},
          {u"", plain(u"")},
          {u"      ", plain(u"", 3)},
          {u"+ a\u00A0b", {.type = ItemType::task, .content = u"a b"}},
          {u"+ end\r", {.type = ItemType::task, .content = u"end "}},
          {u"+\tx", plain(u"+\tx")},
          {u"\u00E9t\u00E9", plain(u"\u00E9t\u00E9")},
      });
}

TEST(LineGrammar, readsRulesHeadingsTimersAndCodeLines) {
  // One space after the prefix is taken off and more stays, so two spaces after # leave one in the
  // content; a rule's label is trimmed instead. A word joined to the prefix becomes the hint if
  // the type accepts it: repeat3 is a timer hint, pomodoro is not. Content must follow the hint,
  // so a backtick with swift alone is plain. A backslash works with a space after it or directly
  // before an item's prefix.
  expectLines(
      defaultGrammar(),
      {
          {u"~", {.type = ItemType::horizontalRule}},
          {u"~ Later ", {.type = ItemType::horizontalRule, .content = u"Later"}},
          {u"~~", plain(u"~~")},
          {u"## Title", {.type = ItemType::heading, .content = u"Title"}},
          {u"#  Title", {.type = ItemType::heading, .content = u" Title"}},
          {u"##Title", plain(u"##Title")},
          {u"#", plain(u"#")},
          {u":repeat 25m", {.type = ItemType::timer, .content = u"25m", .languageHint = u"repeat"}},
          {u":repeat3 5m", {.type = ItemType::timer, .content = u"5m", .languageHint = u"repeat3"}},
          {u": 10m", {.type = ItemType::timer, .content = u"10m"}},
          {u":", plain(u":")},
          {u":pomodoro 25m", plain(u":pomodoro 25m")},
          {u":alarm", plain(u":alarm")},
          {u":25m", plain(u":25m")},
          {u"`swift let x = 1",
           {.type = ItemType::code, .content = u"let x = 1", .languageHint = u"swift"}},
          {u"  `c++ int x;",
           {.type = ItemType::code, .content = u"int x;", .languageHint = u"c++"}},
          {u"` plain code", {.type = ItemType::code, .content = u"plain code"}},
          {u"`swift", plain(u"`swift")},
          {u"`sw(ift x", plain(u"`sw(ift x")},
          {u"$notion key=value",
           {.type = ItemType::metadata, .content = u"key=value", .languageHint = u"notion"}},
          {u"  $wiki a=b",
           {.type = ItemType::metadata, .content = u"a=b", .languageHint = u"wiki"}},
          {u"$5", plain(u"$5")},
          {u"$notion", plain(u"$notion")},
          {u"\\ + not a task",
           {.type = ItemType::escape, .content = u"+ not a task", .isEscaped = true}},
          {u"\\+ x", {.type = ItemType::escape, .content = u"+ x", .isEscaped = true}},
          {u"\\", plain(u"\\")},
      });
}

TEST(LineGrammar, readsBlockDelimitersAndNamedOpeners) {
  // A doubled prefix without a name is a block delimiter. Its indent is not recorded, so the
  // four-space case expects level 0.
  const auto delimiter = [](ItemType type, std::optional<kf::Text> hint = std::nullopt) {
    return ParsedLine{.type = type, .isBlockDelimiter = true, .languageHint = std::move(hint)};
  };
  // With a name after it, the same prefix is an opener, which does keep its indent and carries the
  // name as content.
  const auto opener = [](ItemType type, kf::TextView name, int indent,
                         std::optional<kf::Text> hint = std::nullopt) {
    return ParsedLine{.type = type,
                      .content = kf::Text(name),
                      .isNamedBlockOpener = true,
                      .languageHint = std::move(hint),
                      .indentLevel = indent};
  };
  // The space separates hint from name: "``swift Example" has both, "`` Example" a name alone, and
  // a trailing space with nothing after it still leaves a delimiter. Some doubled prefixes are no
  // block: "## Title" stays a heading, and "-- Shopping" is a completion whose scope is a block.
  expectLines(
      defaultGrammar(),
      {
          {u"``", delimiter(ItemType::code)},
          {u"    ``", delimiter(ItemType::code)},
          {u"``swift", delimiter(ItemType::code, u"swift")},
          {u"``swift   ", delimiter(ItemType::code, u"swift")},
          {u"``swift Example", opener(ItemType::code, u"Example", 0, u"swift")},
          {u"`` Example", opener(ItemType::code, u"Example", 0)},
          {u"  `` Example ", opener(ItemType::code, u"Example", 1)},
          {u"`` ", delimiter(ItemType::code)},
          {u"``sw(ift", plain(u"``sw(ift")},
          {u"``swift\tName", plain(u"``swift\tName")},
          {u"++ Groceries", opener(ItemType::task, u"Groceries", 0)},
          {u"++x", plain(u"++x")},
          {u"::repeat2", delimiter(ItemType::timer, u"repeat2")},
          {u"::pomodoro", plain(u"::pomodoro")},
          {u"&&csv Guests", opener(ItemType::table, u"Guests", 0, u"csv")},
          {u"\\\\", {.type = ItemType::escape, .isEscaped = true, .isBlockDelimiter = true}},
          {u"\\\\ Literal",
           {.type = ItemType::escape,
            .content = u"Literal",
            .isEscaped = true,
            .isNamedBlockOpener = true}},
          {u"## Title", {.type = ItemType::heading, .content = u"Title"}},
          {u"-- Shopping",
           {.type = ItemType::completion,
            .content = u"Shopping",
            .directiveScope = DirectiveScope::block}},
      });
  // With blocks disabled the whole line becomes plain, prefix included, instead of falling back to
  // a single-line item.
  expectLines(defaultGrammar(), {{u"++ Groceries", plain(u"++ Groceries")}, {u"``", plain(u"``")}},
              {}, /*blocksDisabled=*/true);
  // Disabling a type takes its block form away too.
  expectLines(defaultGrammar(), {{u"++ Groceries", plain(u"++ Groceries")}}, {ItemType::task});
}

TEST(LineGrammar, readsDirectivesWithTheirTargetsAndClauses) {
  // Text after a spaced @ is the place, but an empty place leaves the @ in the content. Removal
  // and move need a target prefix, so "_ buy milk" is plain, while writeTo can do without one. A
  // move cannot carry a completion. After "_ >" the rest is kept as written, so "@ Home" stays in
  // the content, unlike after "_ -". In a writeTo line a backslash keeps the + as text, and a
  // doubled ++ is not read as a target.
  expectLines(
      defaultGrammar(),
      {
          {u"-", {.type = ItemType::completion}},
          {u"- buy milk @ Shopping",
           {.type = ItemType::completion, .content = u"buy milk", .scopeLocation = u"Shopping"}},
          {u"- buy milk @  ", {.type = ItemType::completion, .content = u"buy milk @"}},
          {u"-x", plain(u"-x")},
          {u"--x", plain(u"--x")},
          {u"_ buy milk", plain(u"_ buy milk")},
          {u"_", plain(u"_")},
          {u"_ + buy milk",
           {.type = ItemType::removal, .content = u"buy milk", .completionTarget = ItemType::task}},
          {u"_ ++ Groceries",
           {.type = ItemType::removal,
            .content = u"Groceries",
            .completionTarget = ItemType::task,
            .directiveScope = DirectiveScope::block}},
          {u"_ - milk @ Home",
           {.type = ItemType::removal,
            .content = u"milk",
            .completionTarget = ItemType::completion,
            .scopeLocation = u"Home"}},
          {u"_ > + milk @ Home",
           {.type = ItemType::removal,
            .content = u"+ milk @ Home",
            .completionTarget = ItemType::move}},
          {u"  > + buy milk @ Shopping",
           {.type = ItemType::move,
            .content = u"buy milk",
            .completionTarget = ItemType::task,
            .moveDestination = u"Shopping",
            .indentLevel = 1}},
          {u"> - buy milk", plain(u"> - buy milk")},
          {u"> ~~ x", plain(u"> ~~ x")},
          {u". call Sam @ Inbox",
           {.type = ItemType::writeTo, .content = u"call Sam", .moveDestination = u"Inbox"}},
          {u". + call Sam @ Inbox",
           {.type = ItemType::writeTo,
            .content = u"call Sam",
            .completionTarget = ItemType::task,
            .moveDestination = u"Inbox"}},
          {u". \\+ literal @ Inbox",
           {.type = ItemType::writeTo, .content = u"+ literal", .moveDestination = u"Inbox"}},
          {u". ++ twice", {.type = ItemType::writeTo, .content = u"++ twice"}},
          {u".", plain(u".")},
          {u". \\", {.type = ItemType::writeTo, .content = u"\\"}},
      });
}

TEST(LineGrammar, disabledTypesBecomePlainParagraphs) {
  // Disabling task also turns directives that name a task into plain text, although removal and
  // move are not disabled themselves. The completion line names no type and still works. escape is
  // in the set as well, yet its line still parses as an escape.
  expectLines(defaultGrammar(),
              {
                  {u"+ buy milk", plain(u"+ buy milk")},
                  {u"_ + buy milk", plain(u"_ + buy milk")},
                  {u"> + buy milk @ X", plain(u"> + buy milk @ X")},
                  {u"- buy milk", {.type = ItemType::completion, .content = u"buy milk"}},
                  {u"\\ + x", {.type = ItemType::escape, .content = u"+ x", .isEscaped = true}},
              },
              {ItemType::task, ItemType::escape});
  expectLines(
      defaultGrammar(),
      {{u"$notion a=b", plain(u"$notion a=b")}, {u"~", plain(u"~")}, {u"# T", plain(u"# T")}},
      {ItemType::metadata, ItemType::horizontalRule, ItemType::heading});
}

TEST(LineGrammar, followsACustomMappingWithCalloutsAndNoEscape) {
  // The mapping moves task to | and gives ? to a callout, so + turns into ordinary text. It lists
  // no escape, so the backslash line is plain, but the _ directive is read although it is not
  // listed either.
  auto mapping = PrefixMapping::fromRawValue(u"{\"callout:question\":\"?\",\"task\":\"|\"}");
  ASSERT_TRUE(mapping);
  const markup::LineGrammar grammar(*mapping);
  expectLines(
      grammar,
      {
          {u"| buy", {.type = ItemType::task, .content = u"buy"}},
          {u"+ buy", plain(u"+ buy")},
          {u"? why", {.type = ItemType::callout, .content = u"why", .calloutId = u"question"}},
          {u"??", {.type = ItemType::callout, .isBlockDelimiter = true, .calloutId = u"question"}},
          {u"\\ + x", plain(u"\\ + x")},
          {u"_ ? why",
           {.type = ItemType::removal, .content = u"why", .completionTarget = ItemType::callout}},
      });
}

TEST(MarkupParser, recognisesTextThatWouldReadAsAnItem) {
  const auto& mapping = PrefixMapping::defaultMapping();
  struct Probe {
    kf::TextView text;
    bool looksPrefixed;
  };
  // Content is not required: # with a space counts, and so does a backslash directly before a
  // prefix character. A prefix without its space does not count, nor does "- milk", which is a
  // directive rather than an item.
  for (const Probe& probe :
       {Probe{u"+ milk", true}, Probe{u"- milk", false}, Probe{u"\\+", true}, Probe{u"\\x", false},
        Probe{u"+milk", false}, Probe{u"", false}, Probe{u"# ", true}}) {
    SCOPED_TRACE(kf::toUtf8(probe.text));
    EXPECT_EQ(markup::MarkupParser::looksLikePrefixedItem(probe.text, mapping),
              probe.looksPrefixed);
  }
}

}  // namespace
