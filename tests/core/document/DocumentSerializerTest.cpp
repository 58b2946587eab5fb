/*
 * Turns notes into document trees and back into text, and requires the text to come out as it went
 * in. A line nobody edited must come back exactly as read, while an edited one is made anew from
 * the item's fields. Most tests go through built() and noteText(); some put nodes together by hand
 * to set ranges, caches or source lines directly. Hand-written, generated and corpus notes go
 * through the same round trip, and the UTF-8 writer is held to the result of the UTF-16 one.
 */
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/DocumentSerializer.h"
#include "platform/base/Fs.h"
#include "platform/base/JsonReader.h"
#include "tests/support/CorpusNotes.h"
#include "tests/support/TreeTesting.h"

namespace kestrow::document {
namespace {

using markup::ItemType;
using markup::PrefixMapping;

const PrefixMapping& defaults() { return PrefixMapping::defaultMapping(); }

// The parser is created on the first call and then shared: callers get a copy of the same
// shared_ptr, so the many builds of the seed loops do not create a parser each.
std::shared_ptr<markup::MarkupParser> defaultParser() {
  static const auto parser = markup::MarkupParser::create(defaults());
  return parser;
}

std::unique_ptr<DocumentNode> built(
    kf::TextView text, std::shared_ptr<markup::MarkupParser> parser = defaultParser()) {
  return DocumentBuilder(std::move(parser)).build(text, DocumentID{u"test"});
}

kf::Text roundTrip(kf::TextView text,
                   const std::shared_ptr<markup::MarkupParser>& parser = defaultParser()) {
  // The mapping comes from the parser that read the note, not from defaults(). Lines are taken as
  // read only under the mapping they were read with, so writing with another one would test making
  // lines instead of keeping them.
  return built(text, parser)->noteText(parser->prefixMapping());
}

// The text the tree writes when every line counts as rewritten by the system.
kf::Text normalizedText(kf::TextView text) {
  auto document = built(text);
  document->forEachItem([](ItemNode& item) { item.setSourceLine(std::nullopt); });
  // forEachItem hands out items only, and a block keeps the lines of its opener and closer itself.
  // Without this second pass the delimiters would still be written as read and the result would be
  // only partly normalized.
  for (const Node& node : document->children()) {
    if (BlockNode* block = node.block()) {
      block->setSourceOpenLine(std::nullopt);
      block->setSourceCloseLine(std::nullopt);
    }
  }
  return document->noteText(defaults());
}

ItemPtr item(ItemType type, kf::Text text, int64_t line = 0) {
  return ItemNode::make({.id = NodeID{static_cast<uint64_t>(line) + 1},
                         .type = type,
                         .content = {.rawText = std::move(text)},
                         .range = SourceRange::wholeLine(line)});
}

TEST(DocumentSerializer, writesEmptyDocumentsAndGaps) {
  DocumentNode empty(DocumentID{u"e"});
  EXPECT_EQ(empty.noteText(defaults()), u"");
  // Line ends stand between lines, not after them, so two blank lines in an otherwise empty
  // document give one "\n".
  empty.setTrailingBlankLines(2);
  EXPECT_EQ(empty.noteText(defaults()), u"\n");

  DocumentNode two(DocumentID{u"t"},
                   {Node(item(ItemType::task, u"a", 0)), Node(item(ItemType::task, u"b", 3))}, {},
                   NodeIDAllocator());
  EXPECT_EQ(two.noteText(defaults()), u"+ a\n\n\n+ b");
}

TEST(DocumentSerializer, keepsEveryHeadingLevel) {
  for (const kf::Text text : {u"# Title", u"## Title", u"#### Deep title"}) {
    SCOPED_TRACE(kf::toUtf8(text));
    // A plain round trip could pass by repeating the line as read. With the source line cleared,
    // the number of # signs has to come from the level stored in the item.
    EXPECT_EQ(normalizedText(text), text);
  }
}

TEST(DocumentSerializer, keepsTheEscapeOfAWriteToWhoseTextReadsAsAnItem) {
  // After the ". " prefix the text starts with an escaped "+", the task prefix. If the backslash
  // were dropped, the rest would read as a task, so it must survive both in lineText and in a save
  // with no source line to fall back on.
  const kf::Text line = u". \\+ buy milk";
  auto document = built(line);
  ItemNode* writeTo = document->children().front().item();
  ASSERT_NE(writeTo, nullptr);
  ASSERT_EQ(writeTo->type(), ItemType::writeTo);
  EXPECT_EQ(writeTo->lineText(defaults()), line);
  EXPECT_EQ(normalizedText(line), line);
}

TEST(DocumentSerializer, keepsWhatTheUserTypedOnUneditedLines) {
  // These notes hold details that a line made from fields need not bring back: tabs, trailing
  // blanks, no-break spaces, blank lines that contain blanks, and "\r\n" ends. They survive only
  // if unedited lines are written as read.
  const std::vector<kf::Text> notes{
      u"\tindented paragraph\n   three blanks\n- task  \n",
      u"- a\r\n- b\r\n\r\n  - nested\r\n",
      u"text\u00a0with no-break\u00a0\n   \n\t\n",
      u"```swift\r\nlet x = 1  \r\n\r\n```\r\n",
  };
  for (const kf::Text& note : notes) {
    SCOPED_TRACE(kf::toUtf8(note));
    EXPECT_EQ(roundTrip(note), note);
  }
}

TEST(DocumentSerializer, rewritesOnlyTheEditedLine) {
  auto document = built(u"-   first\t\n-  second  ");
  ItemNode* second = document->children().back().item();
  // New content makes the second line differ from the one read, so it is made anew: "-  second  "
  // loses its double blank and its trailing blanks and becomes "- changed". The first line keeps
  // its three blanks and its tab, because the decision is taken line by line.
  second->setContent({.rawText = u"changed"});
  EXPECT_EQ(document->noteText(defaults()), u"-   first\t\n- changed");
}

TEST(DocumentSerializer, writesDirectiveLines) {
  struct Case {
    const char* name;
    ItemPtr node;
    kf::Text expected;
  };
  // Block scope shows as a doubled prefix. For a removal the doubled prefix is that of its
  // completion target, written after the removal's own: "_", then the task's "+" doubled, gives "_
  // ++ Groceries". The empty task expects "+" with no blank after it, since there is no text to
  // set apart.
  auto blockCompletion = item(ItemType::completion, u"Groceries");
  blockCompletion->setDirectiveScope(markup::DirectiveScope::block);
  auto blockRemoval = item(ItemType::removal, u"Groceries");
  blockRemoval->setCompletionTarget(ItemType::task);
  blockRemoval->setDirectiveScope(markup::DirectiveScope::block);
  auto emptyTask = item(ItemType::task, u"");
  auto emptyCallout = item(ItemType::callout, u"");
  const std::vector<Case> cases{
      {.name = "block completion", .node = blockCompletion, .expected = u"-- Groceries"},
      {.name = "block removal of tasks", .node = blockRemoval, .expected = u"_ ++ Groceries"},
      {.name = "empty task", .node = emptyTask, .expected = u"+"},
      {.name = "empty callout", .node = emptyCallout, .expected = u" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.node->emitLine(defaults()), c.expected);
  }
}

TEST(DocumentSerializer, reusesCachedLinesOnlyUnderTheSameMappingAndPosition) {
  auto task = item(ItemType::task, u"a");
  DocumentNode document(DocumentID{u"d"}, {Node(task)}, {}, NodeIDAllocator());
  EXPECT_EQ(document.noteText(defaults()), u"+ a");
  // The generation shows whether a line was made again. It must stay the same over a second save
  // with the same mapping, and change once a save uses another mapping; comparing the text alone
  // could not tell a reused line from an equal one made anew.
  const uint64_t generation = task->cachedEmitGeneration();
  EXPECT_EQ(document.noteText(defaults()), u"+ a");
  EXPECT_EQ(task->cachedEmitGeneration(), generation);

  PrefixMapping::Entries entries = defaults().mapping();
  entries[u"task"] = u"~";
  const PrefixMapping other(entries);
  EXPECT_EQ(document.noteText(other), u"~ a");
  EXPECT_NE(task->cachedEmitGeneration(), generation);

  // The same task object now goes into a block while the mapping stays the same, so only its
  // position has changed. Inside a task block the line is written without a prefix, as "a", and
  // the cached "~ a" would be wrong there.
  auto block = BlockNode::make({.id = NodeID{9},
                                .type = ItemType::task,
                                .openDelimiter = {0, 0},
                                .closeDelimiter = SourcePosition{2, 0},
                                .innerItems = {task},
                                .range = {{0, 0}, {3, 0}}});
  task->setRange(SourceRange::wholeLine(1));
  DocumentNode blocked(DocumentID{u"b"}, {Node(block)}, {}, NodeIDAllocator());
  EXPECT_EQ(blocked.noteText(other), u"~~\na\n~~");
  EXPECT_TRUE(task->cachedEmitIsBlockInner());
}

TEST(DocumentSerializer, writesBlockDelimitersAndAnUnclosedBlock) {
  // No close delimiter is given, so the block is unclosed and closeLine has no value. In the
  // opener the language hint directly follows the delimiter and the name comes after a blank: "``
  // x" without a hint, "``sql demo" with one.
  auto code = BlockNode::make({.id = NodeID{1},
                               .type = ItemType::code,
                               .name = u"x",
                               .openDelimiter = {0, 0},
                               .range = {{0, 0}, {1, 0}}});
  EXPECT_EQ(code->openLine(defaults()), u"`` x");
  EXPECT_EQ(code->closeLine(defaults()), std::nullopt);
  code->setLanguageHint(u"sql");
  code->setName(u"demo");
  EXPECT_EQ(code->openLine(defaults()), u"``sql demo");
}

// Random lines of every item type, blocks, CRLF line ends, tabs and text beyond the BMP.
kf::Text generatedNote(uint32_t seed) {
  static const std::vector<kf::Text> pieces{u"# Heading",
                                            u"### Deep heading",
                                            u"- task",
                                            u"  - nested task",
                                            u"\t- tabbed task",
                                            u"* bullet",
                                            u"1. numbered",
                                            u"! highlight",
                                            u"> quote",
                                            u"` code",
                                            u"```swift",
                                            u"```",
                                            u"= 2 + 2",
                                            u": 25m tea",
                                            u"| a | b |",
                                            u"x Buy milk",
                                            u"+ Buy milk @ Shop",
                                            u"> move @ Later",
                                            u". note @ Inbox",
                                            u". \\+ buy milk",
                                            u"// comment",
                                            u"---",
                                            u"? find | replace",
                                            u"$ key=value",
                                            u"^ footnote",
                                            u"\\- escaped",
                                            u"plain text ",
                                            u"emoji 🎉 and 京都",
                                            u"",
                                            u"   ",
                                            u"**bold** and *it*",
                                            u"[[Note#Intro|see]]",
                                            u"--",
                                            u"----",
                                            u"**",
                                            u"\u00a0no-break"};
  // The qualified name is needed: unqualified, generatedNote would find the function being defined
  // here, which takes only a seed.
  return document::testing::generatedNote(pieces, seed);
}

TEST(DocumentSerializer, rebuildsGeneratedNotesByteForByte) {
  for (uint32_t seed = 0; seed < 300; ++seed) {
    const kf::Text note = generatedNote(seed);
    SCOPED_TRACE(kf::toUtf8(note));
    // The assertion ends the test at the first note that differs, and the trace prints that note,
    // so a failure shows one example instead of up to 300.
    ASSERT_EQ(roundTrip(note), note);
  }
}

// The text the tree writes when no line is taken on trust: a copy whose items have their lines
// as read recorded again, so that each line is made and compared with the line read.
kf::Text savedFromScratch(const DocumentNode& document) {
  // The work is done on a copy because recording the lines again on the document itself would wipe
  // out the very state, lines taken as read and cached lines, that the next save in the test is
  // meant to rely on.
  const auto copy = document.deepCopy();
  copy->forEachItem([](ItemNode& item) {
    item.setSourceLine(item.sourceLine());
    EXPECT_FALSE(item.writesSourceLine());
  });
  return copy->noteText(defaults());
}

// Saves of a note as read, and again after each write to a line's field of every item of a
// kind (saving between the writes, so that unchanged lines are taken as read and changed ones
// are made once and cached): each save equals a save that makes every line.
TEST(DocumentSerializer, savesAfterEditsBetweenSavesEqualASaveMakingEveryLine) {
  struct Case {
    const char* name;
    std::function<void(ItemNode&)> write;
  };
  // Two cases guard against relying on a write having an effect: content of the same text, and the
  // completed flag, which no line shows. For them too the save has to match one that makes every
  // line, whether or not the write drops a cached line.
  const std::vector<Case> cases{
      {"content", [](ItemNode& item) { item.setContent({.rawText = u"new text"}); }},
      {"content of the same text",
       [](ItemNode& item) {
         item.setContent(formatting::InlineContent::fromFormattedText(item.content().rawText, {}));
       }},
      {"content modified",
       [](ItemNode& item) {
         item.modifyContent([](formatting::InlineContent& content) { content.rawText += u"!"; });
       }},
      {"type", [](ItemNode& item) { item.setType(ItemType::bullet); }},
      {"indent", [](ItemNode& item) { item.setIndentLevel(item.indentLevel() + 1); }},
      {"completion target", [](ItemNode& item) { item.setCompletionTarget(ItemType::task); }},
      {"directive scope",
       [](ItemNode& item) { item.setDirectiveScope(markup::DirectiveScope::block); }},
      {"heading level",
       [](ItemNode& item) {
         item.setTypeData(ItemTypeData{.value = ItemTypeData::Heading{.level = 3}});
       }},
      {"language hint", [](ItemNode& item) { item.setOwnLanguageHint(u"sql"); }},
      {"references", [](ItemNode& item) { item.setReferences({}); }},
      {"completed, which no line shows", [](ItemNode& item) { item.setIsCompleted(true); }},
  };
  for (uint32_t seed = 0; seed < 40; ++seed) {
    const kf::Text note = generatedNote(seed);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + "\n" + kf::toUtf8(note));
      const auto document = built(note);
      // The save before the first write matters: it brings the tree into the state of a note
      // already saved, so the writes that follow meet lines that have been through a save.
      ASSERT_EQ(document->noteText(defaults()), note);
      int step = 0;
      // Every third item is changed with a save after each write, then the others are changed
      // together before one last save. Of seven items, 0, 3 and 6 go one by one, then 1, 2, 4 and
      // 5 at once.
      document->forEachItem([&](ItemNode& item) {
        if (step++ % 3 != 0) return;
        c.write(item);
        EXPECT_EQ(document->noteText(defaults()), savedFromScratch(*document));
      });
      // The count has to start again from 0, or the second pass would split the items differently
      // and write to some twice and to others not at all.
      step = 0;
      document->forEachItem([&](ItemNode& item) {
        if (step++ % 3 != 0) c.write(item);
      });
      EXPECT_EQ(document->noteText(defaults()), savedFromScratch(*document));
    }
  }
}

// A line is taken as read only under the mapping it was read with.
TEST(DocumentSerializer, makesEveryLineUnderAnotherMappingThanTheOneRead) {
  PrefixMapping::Entries entries = defaults().mapping();
  entries[u"task"] = u"~";
  const PrefixMapping other(entries);
  // Only the prefix may change under the other mapping: the second blank of "+  b" stays, giving
  // "~  b", and the line between the fences changes as well. The third save, back under the first
  // mapping, shows that the one before did not replace the lines as read.
  const auto document = built(u"+ a\n+  b\n```\n+ c\n```");
  EXPECT_EQ(document->noteText(defaults()), u"+ a\n+  b\n```\n+ c\n```");
  EXPECT_EQ(document->noteText(other), u"~ a\n~  b\n```\n~ c\n```");
  EXPECT_EQ(document->noteText(defaults()), u"+ a\n+  b\n```\n+ c\n```");
}

TEST(DocumentSerializer, writesTheBytesOfItsTextAsUtf8) {
  struct Case {
    const char* name;
    kf::Text note;
  };
  // Lone surrogates are compared with what kf::toUtf8 makes of them, so no particular bytes are
  // fixed here. One literal is written in two parts because a hex escape takes in every hex digit
  // that follows: the "a" would otherwise become part of \xD800.
  std::vector<Case> cases{
      {.name = "ascii", .note = u"# Plans\n+ buy milk\n\n```\ncode\n```"},
      {.name = "two and three bytes", .note = u"- caf\u00e9 \u4eac\u90fd\n> \u00a0quote"},
      {.name = "pairs", .note = u"+ \U0001F389 party\n\U0001F600"},
      {.name = "lone lead at a line end", .note = u"+ a\xD800\nb"},
      {.name = "lone lead at the end", .note = u"text \xD800"},
      {.name = "lone trail", .note = u"\xDC00 x\n- \xDC01"},
      {.name = "lead then no trail",
       .note = u"\xD800"
               u"a \xDBFF\xD800"},
      {.name = "windows line ends", .note = u"- a\r\n\r\n- \u00e9\r\n"},
      {.name = "empty", .note = u""},
      {.name = "blank lines only", .note = u"\n\n \n"},
  };
  // Long ASCII runs fill the byte buffer part-way through a line: what follows the run, a
  // character of several bytes, a pair or a lone lead, lands on either side of its edge.
  for (const int64_t run : {4093, 4094, 4095, 4096, 4097, 8190}) {
    for (const kf::TextView after : {kf::TextView(u"\u00e9z"), kf::TextView(u"\U0001F389z"),
                                     kf::TextView(u"\xD800z"), kf::TextView(u"\u4eac")}) {
      const kf::Text line = kf::Text(static_cast<std::size_t>(run), u'a') + kf::Text(after);
      // The line appears twice, once after "- " and once at the start of a line, so one run ends
      // at different offsets. A run of 4094 ends at offset 4096 in the first line because of the
      // two units before it.
      cases.push_back({.name = "long run", .note = u"- " + line + u"\n" + line});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = built(c.note);
    // The size expected only reserves room: too little, exact or too much, the text is the same.
    for (const std::size_t expected :
         {std::size_t{0}, std::size_t{1}, c.note.size(), c.note.size() * 3 + 100}) {
      SCOPED_TRACE(expected);
      const DocumentSerializer serializer{.prefixMapping = defaults(), .expectedUnits = expected};
      // The first check ties the bytes to the serializer's own text, the next two tie both outputs
      // to the note. Together they tell a wrong conversion from a wrong text.
      EXPECT_EQ(serializer.serializeUtf8(*document), kf::toUtf8(serializer.serialize(*document)));
      EXPECT_EQ(serializer.serializeUtf8(*document), kf::toUtf8(c.note));
      EXPECT_EQ(serializer.serialize(*document), c.note);
    }
  }
  for (uint32_t seed = 0; seed < 100; ++seed) {
    const kf::Text note = generatedNote(seed);
    SCOPED_TRACE(kf::toUtf8(note));
    ASSERT_EQ(DocumentSerializer{.prefixMapping = defaults()}.serializeUtf8(*built(note)),
              kf::toUtf8(note));
  }
}

// A line is written from the text read and the content after it: a pair split between the two
// is still one character.
TEST(DocumentSerializer, writesAPairSplitBetweenTheReadTextAndTheContentAsOneCharacter) {
  auto task = item(ItemType::task, u"\xDC00x");
  // The normalized line equals what the task gives now, so the line counts as unedited. The
  // content starts with the trail \xDC00, which leaves the lead \xD800 at the end of the text
  // before it. Joined they are U+10000, the four bytes F0 90 80 80; converted apart, each half
  // would be a lone surrogate.
  task->setSourceLine(
      SourceLine{.text = u"+ \xD800\xDC00x", .normalized = task->lineText(defaults())});
  DocumentNode document(DocumentID{u"d"}, {Node(task)}, {}, NodeIDAllocator());
  const DocumentSerializer serializer{.prefixMapping = defaults()};
  ASSERT_EQ(serializer.serialize(document), u"+ \xD800\xDC00x");
  EXPECT_EQ(serializer.serializeUtf8(document), "+ \xF0\x90\x80\x80x");
}

TEST(DocumentSerializer, rebuildsTheCorpusNotesByteForByte) {
  const auto parser = kestrow::corpus::corpusParser();
  int notes = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(KESTROW_SOURCE_DIR "/tests/data/corpus/notes")) {
    const auto text = kf::readTextFile(entry.path().string());
    ASSERT_TRUE(text);
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(roundTrip(*text, parser), *text);
    // The same notes with Windows line ends.
    kf::Text crlf;
    // Each "\n" gets a "\r" in front, so "a\nb" becomes "a\r\nb". Nothing else changes, and the
    // result must come back with its carriage returns.
    for (char16_t unit : *text) {
      if (unit == u'\n') crlf += u'\r';
      crlf += unit;
    }
    EXPECT_EQ(roundTrip(crlf, parser), crlf);
    ++notes;
  }
  // With an empty folder the loop would check nothing and still pass, so at least eleven notes
  // must have been read.
  EXPECT_GT(notes, 10);
}

}  // namespace
}  // namespace kestrow::document
