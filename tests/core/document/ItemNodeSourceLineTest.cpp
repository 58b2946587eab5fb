#include <functional>

#include <gtest/gtest.h>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/DocumentSerializer.h"
#include "core/document/ItemNode.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::document {
namespace {

using markup::ItemType;

ItemPtr task(kf::Text text) {
  return ItemNode::make({.id = NodeID{1},
                         .type = ItemType::task,
                         .content = {.rawText = std::move(text)},
                         .range = SourceRange::wholeLine(0)});
}

// A line read as a prefix followed by the item's text keeps only the prefix and borrows the rest
// from the content. Every way the content's text can change must leave the recorded line as it
// was read, and the line is written back only while the item still gives its normalized line.
TEST(ItemNodeSourceLine, theLineAsReadOutlivesEveryChangeOfTheContentText) {
  const SourceLine read{.text = u"+  buy milk", .normalized = u"+ buy milk"};
  const SourceLine readAsNormalized{.text = u"+ buy milk", .normalized = u"+ buy milk"};
  struct Case {
    const char* name;
    SourceLine source;
    std::function<ItemPtr(ItemPtr)> change;
  };
  const std::vector<Case> cases{
      {"set", readAsNormalized,
       [](ItemPtr item) {
         item->setContent({.rawText = u"buy bread"});
         return item;
       }},
      {"modified in place", readAsNormalized,
       [](ItemPtr item) {
         item->modifyContent([](formatting::InlineContent& content) { content.rawText += u"!"; });
         return item;
       }},
      {"edit applied", readAsNormalized,
       [](ItemPtr item) {
         item->applyEdit({.rawText = u"buy"}, ItemType::task, std::nullopt, {}, {}, std::nullopt,
                         markup::DirectiveScope::item, false);
         return item;
       }},
      {"copied with another content", readAsNormalized,
       [](const ItemPtr& item) { return item->withPlainText(u"x"); }},
      {"copied with the same content", readAsNormalized,
       [](const ItemPtr& item) { return item->clone(); }},
      {"typed apart from its normalized line, then set", read,
       [](ItemPtr item) {
         item->setContent({.rawText = u"milk"});
         return item;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = task(u"buy milk");
    source->setSourceLine(c.source);
    const auto changed = c.change(source);
    EXPECT_EQ(changed->sourceLine(), c.source);
    EXPECT_EQ(changed->sourceTextWriting(c.source.normalized, false), c.source.text);
    EXPECT_EQ(changed->sourceTextWriting(u"+ buy milkk", false), std::nullopt);
    EXPECT_EQ(changed->sourceTextWriting(u"+ buy mil", false), std::nullopt);
    // The source of a copy keeps its own line too.
    EXPECT_EQ(source->sourceLine(), c.source);
  }
}

// Saving an unedited note gives back its bytes; after an edit of one line, the other lines are
// still written as typed and the edited one as the tree writes it.
TEST(ItemNodeSourceLine, aNoteIsSavedAsTypedAroundAnEditedLine) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const DocumentBuilder builder(parser);
  const kf::Text text =
      u"+   spaced task\r\n\t+ indented\nplain line  \n```\n  code inside\n```\n+ last";
  auto document = builder.build(text, DocumentID{u"n"});
  const DocumentSerializer serializer{.prefixMapping = parser->prefixMapping()};
  EXPECT_EQ(serializer.serialize(*document), text);

  int edited = 0;
  document->forEachItem([&](ItemNode& item) {
    if (item.content().rawText != u"indented") return;
    item.setContent({.rawText = u"moved"});
    ++edited;
  });
  ASSERT_EQ(edited, 1);
  const kf::Text saved = serializer.serialize(*document);
  EXPECT_NE(saved.find(u"+   spaced task\r\n"), kf::Text::npos) << kf::toUtf8(saved);
  EXPECT_EQ(saved.find(u"indented"), kf::Text::npos) << kf::toUtf8(saved);
  EXPECT_NE(saved.find(u"moved"), kf::Text::npos) << kf::toUtf8(saved);
  EXPECT_NE(saved.find(u"  code inside\n"), kf::Text::npos) << kf::toUtf8(saved);
}

// The normalized line kept where it differs from the line as read and the blank lines above the
// item are stored together: each one's writes leave the other as it was, in clones too.
TEST(ItemNodeSourceLine, theNormalizedLineAndTheBlankLinesAboveStayApart) {
  const SourceLine read{.text = u"+  a", .normalized = u"+ a"};
  const std::vector<kf::Text> blanks{u" ", u"\t"};
  auto item = task(u"a");
  item->setSourceLine(read);
  item->setSourceBlankLinesBefore(blanks);
  item->setSourceBlankLinesBefore({});
  EXPECT_EQ(item->sourceLine(), read);
  EXPECT_EQ(item->sourceTextWriting(u"+ a", false), u"+  a");

  item->setSourceBlankLinesBefore(blanks);
  item->setSourceLine(SourceLine{.text = u"+ a", .normalized = u"+ a"});
  EXPECT_EQ(item->sourceBlankLinesBefore(), blanks);
  item->setSourceLine(read);
  const auto copy = item->clone();
  item->setSourceLine(std::nullopt);
  item->setSourceBlankLinesBefore({});
  EXPECT_EQ(item->sourceLine(), std::nullopt);
  EXPECT_TRUE(item->sourceBlankLinesBefore().empty());
  EXPECT_EQ(copy->sourceLine(), read);
  EXPECT_EQ(copy->sourceBlankLinesBefore(), blanks);
}

// The blank lines above an item read back as written whatever they hold: runs of empty lines
// (short ones are kept as a count), blanks, tabs and lone CRs, beside other line data or none,
// and each write replaces the former lines whichever way either was kept. Clones keep theirs.
TEST(ItemNodeSourceLine, blankLinesAboveReadBackAsWrittenAndOutliveClones) {
  using Lines = std::vector<kf::Text>;
  const Lines none;
  const Lines oneEmpty{u""};
  const Lines fifteenEmpty(15, kf::Text());
  const Lines sixteenEmpty(16, kf::Text());
  const Lines mixed{u"", u" ", u"\t", u"\r", u""};
  const Lines blanks{u" "};
  const std::vector<const Lines*> values{&none,         &oneEmpty, &fifteenEmpty,
                                         &sixteenEmpty, &mixed,    &blanks};
  const SourceLine read{.text = u"+  a", .normalized = u"+ a"};
  for (const bool withOtherLineData : {false, true}) {
    for (const Lines* first : values) {
      for (const Lines* second : values) {
        SCOPED_TRACE(::testing::Message()
                     << withOtherLineData << " " << first->size() << " then " << second->size());
        auto item = task(u"a");
        if (withOtherLineData) {
          item->setTypeData({ItemTypeData::Heading{.level = 2}});
          item->setSourceLine(read);
        }
        item->setSourceBlankLinesBefore(*first);
        EXPECT_EQ(item->sourceBlankLinesBefore(), *first);
        const auto clone = item->clone();
        item->setSourceBlankLinesBefore(*second);
        EXPECT_EQ(item->sourceBlankLinesBefore(), *second);
        EXPECT_EQ(clone->sourceBlankLinesBefore(), *first);
        if (withOtherLineData) {
          EXPECT_EQ(item->typeData(), ItemTypeData{ItemTypeData::Heading{.level = 2}});
          EXPECT_EQ(item->sourceLine(), read);
          EXPECT_EQ(clone->sourceLine(), read);
        }
      }
    }
  }
}

// The normalized line is kept only where it differs from the line as read, an empty one
// included; a later line that reads as its normalized one drops it, in the item alone.
TEST(ItemNodeSourceLine, aNormalizedLineApartFromTheTextReadsBackAsWritten) {
  const std::vector<SourceLine> lines{
      {.text = u"+ a", .normalized = u"+ a"},
      {.text = u"+  a", .normalized = u"+ a"},
      {.text = u"+ a", .normalized = u""},
      {.text = u"", .normalized = u"+ a"},
      {.text = u"\t+ a", .normalized = u"  + a", .isBlockInner = true},
  };
  for (const SourceLine& first : lines) {
    for (const SourceLine& second : lines) {
      SCOPED_TRACE(kf::toUtf8(first.text + u"|" + first.normalized + u" then " + second.text +
                              u"|" + second.normalized));
      auto item = task(u"a");
      item->setSourceLine(first);
      EXPECT_EQ(item->sourceLine(), first);
      EXPECT_EQ(item->sourceTextWriting(first.normalized, first.isBlockInner), first.text);
      const auto clone = item->clone();
      item->setSourceLine(second);
      EXPECT_EQ(item->sourceLine(), second);
      EXPECT_EQ(item->sourceTextWriting(second.normalized, second.isBlockInner), second.text);
      if (second.normalized != first.normalized) {
        EXPECT_EQ(item->sourceTextWriting(first.normalized, second.isBlockInner), std::nullopt);
      }
      EXPECT_EQ(clone->sourceLine(), first);
      EXPECT_EQ(clone->sourceTextWriting(first.normalized, first.isBlockInner), first.text);
    }
  }
}

// Change signals are made for the first observer; a node nobody observed emits into nothing,
// and observing one makes no change of its values.
TEST(ItemNodeSourceLine, observingAnItemChangesNoneOfItsValues) {
  auto observed = task(u"a");
  const auto unobserved = observed->clone();
  int notified = 0;
  observed->isCompletedChanged().connect([&] { ++notified; });
  EXPECT_EQ(observed->runIndex(), unobserved->runIndex());
  EXPECT_EQ(observed->displayContent(), unobserved->displayContent());
  EXPECT_EQ(observed->range(), unobserved->range());
  observed->setIsCompleted(true);
  unobserved->setIsCompleted(true);
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(unobserved->isCompleted());
}

// A copy, or the item after a write, still writes its recorded line only while it has the fields
// that line was made from; a new source line is not taken as written until it is marked.
TEST(ItemNodeSourceLine, copiesKeepTheMarkOfTheRecordedLineOnlyWithTheSameLineFields) {
  const auto marked = [] {
    auto item = task(u"buy milk");
    item->setSourceLine(SourceLine{.text = u"+  buy milk", .normalized = u"+ buy milk"});
    item->markWritesSourceLine();
    return item;
  };
  struct Case {
    const char* name;
    std::function<ItemPtr(const ItemPtr&)> copy;
    bool keepsMark;
  };
  const std::vector<Case> cases{
      {"clone", [](const auto& item) { return item->clone(); }, true},
      {"clone ignored", [](const auto& item) { return item->clone({.isIgnored = true}); }, true},
      {"clone of another type",
       [](const auto& item) { return item->clone({.type = ItemType::bullet}); }, false},
      {"another content", [](const auto& item) { return item->withPlainText(u"x"); }, false},
      {"content of the same text",
       [](const auto& item) {
         item->setContent(formatting::InlineContent::fromFormattedText(u"buy milk", {}));
         return item;
       },
       true},
      {"content of another text",
       [](const auto& item) {
         item->setContent({.rawText = u"buy bread"});
         return item;
       },
       false},
      {"source line set again",
       [](const auto& item) {
         item->setSourceLine(item->sourceLine());
         return item;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto item = marked();
    ASSERT_TRUE(item->writesSourceLine());
    const auto copy = c.copy(item);
    EXPECT_EQ(copy->writesSourceLine(), c.keepsMark);
    EXPECT_EQ(copy->markedSourcePieces(false).has_value(), c.keepsMark);
    EXPECT_FALSE(copy->markedSourcePieces(true).has_value());
  }
  auto unread = task(u"a");
  unread->markWritesSourceLine();
  EXPECT_FALSE(unread->writesSourceLine());
}

}  // namespace
}  // namespace kestrow::document
