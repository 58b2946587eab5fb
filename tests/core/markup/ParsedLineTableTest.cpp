/*
 * Compares two ways of parsing a whole text: one returns a vector of lines, the other a table read
 * by index. A shared check runs both with the same arguments under several settings, then compares
 * the lines, the single-field accessors and the block parser's output. The tests feed it generated
 * prefix combinations, line-ending cases, corpus notes and generated work logs. The expected side
 * is itself parser output, so the check proves agreement between the routes, while separate
 * assertions pin down exact results.
 */
#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/ParsedLineTable.h"
#include "platform/base/Fs.h"
#include "platform/base/Lines.h"
#include "tests/support/CorpusNotes.h"

namespace {

namespace markup = kestrow::markup;
using markup::ItemType;
using markup::ItemTypeSet;
using markup::MarkupParser;
using markup::ParsedLineTable;
using markup::PrefixMapping;

using kestrow::corpus::corpusDir;

// One combination of parser switches; the name goes into the failure trace. Fields left out of an
// initializer mean nothing is disabled.
struct Settings {
  const char* name;
  ItemTypeSet disabled;
  bool blocksDisabled = false;
};

const std::array<Settings, 4>& settingsToTry() {
  static const std::array<Settings, 4> settings{{
      {.name = "defaults"},
      {.name = "blocks disabled", .blocksDisabled = true},
      {.name = "code, math, callout and move disabled",
       .disabled = {ItemType::code, ItemType::math, ItemType::callout, ItemType::move}},
      {.name = "task, completion and escape disabled, blocks disabled",
       .disabled = {ItemType::task, ItemType::completion, ItemType::escape},
       .blocksDisabled = true},
  }};
  return settings;
}

// The table must give, line by line, what the owning route gives for the same text; its cheap
// accessors must agree with the lines it gives, and the block parser must pair its lines as it
// pairs the owned ones.
void expectSameAsOwningRoute(const MarkupParser& parser, kf::TextView text) {
  for (const Settings& settings : settingsToTry()) {
    SCOPED_TRACE(settings.name);
    const auto expected = parser.parseText(text, settings.disabled, settings.blocksDisabled);
    const ParsedLineTable table =
        parser.parseTable(text, settings.disabled, settings.blocksDisabled);
    // The sizes must match before the loop, because it indexes both sides up to the expected size.
    ASSERT_EQ(table.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
      const auto line = table.line(index);
      if (line != expected[index]) {
        ADD_FAILURE() << "line " << index << ": " << kf::toUtf8(expected[index].rawText);
        // The first differing line ends the whole check, including the remaining settings, so one
        // fault does not print a failure for every later line.
        return;
      }
      // This point is reached only when the complete lines agree, so a failure below lies in an
      // accessor and not in the parsing.
      EXPECT_EQ(table.rawText(index), expected[index].rawText);
      EXPECT_EQ(table.type(index), expected[index].type);
      EXPECT_EQ(table.content(index), expected[index].content);
      EXPECT_EQ(table.indentLevel(index), expected[index].indentLevel);
      EXPECT_EQ(table.isBlockDelimiter(index), expected[index].isBlockDelimiter);
      // The accessor tells just whether a hint exists, so presence is compared here; the hint
      // itself is covered by the comparison of whole lines.
      EXPECT_EQ(table.hasLanguageHint(index), expected[index].languageHint.has_value());
      EXPECT_EQ(table.calloutId(index), expected[index].calloutId);
    }
    EXPECT_EQ(table.lines(), expected);
    EXPECT_EQ(markup::BlockParser::processTable(table, settings.disabled, settings.blocksDisabled),
              markup::BlockParser::process(expected, settings.disabled, settings.blocksDisabled));
  }
}

// A default mapping with two callouts, a non-ASCII task prefix (looked up outside the ASCII
// table) and the escape character.
PrefixMapping mappingWithCallouts() {
  auto mapping = PrefixMapping::fromRawValue(
      u"{\"callout:question\":\"?\",\"callout:idea\":\"\u00a1\",\"task\":\"\u2022\","
      u"\"escape\":\"\\\\\"}");
  EXPECT_TRUE(mapping.has_value());
  // A mapping that fails to decode has already been reported above; the default lets the test run
  // on without reading an empty optional.
  return mapping.value_or(PrefixMapping::defaultMapping());
}

// Every prefix character in every shape the grammar tells apart: bare, doubled, glued to a
// word, with names, clauses, inner prefixes, indentation and unusual whitespace.
kf::Text linesOfEveryShape() {
  const kf::TextView prefixes = u"+-*/#$=:>!?<`~%^&|@\\\u2022\u00a1.xA1";
  kf::Text text;
  // Every line gets its own newline, so the finished text ends in one and splits into one more,
  // empty, line at the end.
  const auto add = [&text](kf::TextView line) {
    text += line;
    text += u'\n';
  };
  // "%" in the shapes is a placeholder for the prefix under test: with "+", the shape "%%swift
  // name" becomes "++swift name".
  for (char16_t c : prefixes) {
    const kf::Text p(1, c);
    for (kf::TextView shape : {u"%",
                               u"%%",
                               u"% x",
                               u"%% name",
                               u"%%swift",
                               u"%%swift name",
                               u"%%repeat",
                               u"%%(x)",
                               u"%swift let",
                               u"%repeat 25m",
                               u"%notion key=value",
                               u"% a @ b",
                               u"% a @ ",
                               u"% @ b",
                               u"%% a @ b",
                               u"% + x @ y",
                               u"% ++ x @ y",
                               u"% > x",
                               u"% \\+ x",
                               u"%\u00a0x",
                               u"% x\r",
                               u"  % x",
                               u"\t\t% x",
                               u"%%%",
                               u"%\u0301 x",
                               u"% \U0001F44D\U0001F3FD",
                               u"\u3000% x"}) {
      kf::Text line(shape);
      // The search resumes after the replaced position. Starting again from the front would never
      // end when the prefix is "%" itself.
      for (std::size_t at = line.find(u'%'); at != kf::Text::npos; at = line.find(u'%', at + 1)) {
        line[at] = c;
      }
      add(line);
    }
    // Every prefix also meets every other one, and itself, as an inner prefix, single and doubled:
    // "+ # words @ place" and "+ ## words @ place".
    for (char16_t inner : prefixes) {
      add(p + u' ' + kf::Text(1, inner) + u" words @ place");
      add(p + u' ' + kf::Text(2, inner) + u" words @ place");
    }
  }
  add(u"");
  // Lines with no prefix from the list: blanks, vertical tab with form feed, and a letter followed
  // by a carriage return.
  add(u"   ");
  add(u"\v\f");
  add(u"a\r");
  return text;
}

TEST(ParsedLineTable, givesWhatTheOwningRouteGivesForLinesOfEveryShape) {
  const kf::Text text = linesOfEveryShape();
  {
    SCOPED_TRACE("default mapping");
    // The parser is a temporary that lives until this call returns, which is as long as the check
    // needs its reference.
    expectSameAsOwningRoute(*MarkupParser::create(PrefixMapping::defaultMapping()), text);
  }
  const auto parser = MarkupParser::create(mappingWithCallouts());
  {
    SCOPED_TRACE("mapping with callouts");
    expectSameAsOwningRoute(*parser, text);
  }
  // The shapes reach every field the table encodes.
  const auto lines = parser->parseText(text, {}, false);
  // Two routes that both leave a field unset would agree as well. These checks make sure that at
  // least one line really sets each field named here.
  const auto some = [&lines](auto predicate) {
    return std::any_of(lines.begin(), lines.end(), predicate);
  };
  using markup::ParsedLine;
  // "idea" is bound to a non-ASCII character, so this also shows that callouts are found outside
  // the ASCII range.
  EXPECT_TRUE(some([](const ParsedLine& l) { return l.calloutId == kf::Text(u"idea"); }));
  EXPECT_TRUE(some([](const ParsedLine& l) { return l.moveDestination.has_value(); }));
  EXPECT_TRUE(some([](const ParsedLine& l) { return l.scopeLocation.has_value(); }));
  EXPECT_TRUE(some([](const ParsedLine& l) { return l.languageHint.has_value(); }));
  EXPECT_TRUE(some([](const ParsedLine& l) { return l.isNamedBlockOpener && l.isEscaped; }));
  EXPECT_TRUE(some([](const ParsedLine& l) {
    return l.completionTarget && l.directiveScope == markup::DirectiveScope::block;
  }));
  EXPECT_TRUE(some([](const ParsedLine& l) { return l.type == ItemType::task; }));
}

TEST(ParsedLineTable, splitsAsParseTextDoes) {
  const auto parser = MarkupParser::create(PrefixMapping::defaultMapping());
  struct Case {
    const char16_t* text;
    std::size_t lines;
  };
  // Each newline adds a line, so a text has one line more than it has newlines: "a\r\n+ b\n" has
  // two and gives 3 lines.
  for (const Case& c : {Case{.text = u"", .lines = 1}, Case{.text = u"\n", .lines = 2},
                        Case{.text = u"+ a", .lines = 1}, Case{.text = u"a\r\n+ b\n", .lines = 3},
                        Case{.text = u"\n\n\n", .lines = 4}}) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(parser->parseTable(c.text, {}, false).size(), c.lines);
    expectSameAsOwningRoute(*parser, c.text);
  }
  const ParsedLineTable table = parser->parseTable(u"a\r\n  + b \u00a0 c", {}, false);
  // The raw text keeps the carriage return, while the content has a space in its place.
  EXPECT_EQ(table.rawText(0), u"a\r");
  EXPECT_EQ(table.content(0), u"a ");
  // Indentation and prefix are gone from the content, but the run of three whitespace characters
  // between the words is not collapsed.
  EXPECT_EQ(table.content(1), u"b   c");
}

TEST(ParsedLineTable, leavesTheCacheAlone) {
  const auto parser = MarkupParser::create(PrefixMapping::defaultMapping());
  (void)parser->parseTable(u"+ a\n+ a\n# b", {}, false);
  // The text repeats a line, which would show up in the counters if the table route looked lines
  // up in the cache or stored them there.
  EXPECT_EQ(parser->cacheStatistics(), MarkupParser::CacheCounters{});
  EXPECT_EQ(parser->cacheLiveCount(), 0);
}

TEST(ParsedLineTable, givesWhatTheOwningRouteGivesOnTheCorpusNotes) {
  const auto parser = MarkupParser::create(PrefixMapping::defaultMapping());
  int notes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpusDir + "/notes")) {
    if (entry.path().extension() != ".kestrow") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto text = kf::readTextFile(entry.path());
    ASSERT_TRUE(text.has_value());
    expectSameAsOwningRoute(*parser, *text);
    ++notes;
  }
  // The lower bound stops the test from passing when the folder holds few or no matching notes.
  EXPECT_GE(notes, 20);
}

TEST(ParsedLineTable, givesWhatTheOwningRouteGivesOnGeneratedNotes) {
  const auto parser = MarkupParser::create(PrefixMapping::defaultMapping());
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto note = kestrow::corpus::generatedWorkLog(3000, seed);
    // Without a generated note there is nothing to compare, so the test is reported as skipped and
    // not as passed.
    if (!note) GTEST_SKIP() << "python3 is not available to run the note generator";
    expectSameAsOwningRoute(*parser, kf::toUtf16(*note));
  }
}

}  // namespace
