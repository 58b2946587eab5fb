#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/CompactText.h"

// A compact text holds short texts inline and longer ones on the heap; which one must never
// show in what it reads back, in copies, moves or in an assignment from its own units.
namespace kestrow::document {
namespace {

TEST(CompactText, readsBackEveryLengthThroughCopiesAndMoves) {
  const kf::Text texts[] = {
      u"", u"+", u"+ ", u"## ", u"  + ", u"\t\t+ [x] ", kf::Text(300, u'a'), u"\u00e9\U0001F44D"};
  for (const kf::Text& text : texts) {
    SCOPED_TRACE(kf::toUtf8(text));
    CompactText compact(text);
    EXPECT_EQ(compact.view(), text);
    EXPECT_EQ(compact.empty(), text.empty());

    CompactText copy = compact;
    compact.assign(u"xy");
    EXPECT_EQ(copy.view(), text) << "the copy shares the source's units";

    CompactText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);

    CompactText assigned(u"a long text that sits on the heap");
    assigned = moved;
    EXPECT_EQ(assigned.view(), text);
    assigned = CompactText(u"q");
    EXPECT_EQ(assigned.view(), u"q");
  }
}

TEST(CompactText, takesAViewOfItsOwnUnits) {
  for (const kf::Text& text : {kf::Text(u"abc"), kf::Text(u"a longer text")}) {
    SCOPED_TRACE(kf::toUtf8(text));
    CompactText compact(text);
    compact.assign(compact.view());
    EXPECT_EQ(compact.view(), text);
    compact.assign(compact.view().substr(1));
    EXPECT_EQ(compact.view(), text.substr(1));
  }
}

TEST(CompactText, copiesOutliveTheirSourceAndEachOther) {
  for (const kf::Text& text : {kf::Text(u"ab"), kf::Text(u"a text long enough for the heap")}) {
    SCOPED_TRACE(kf::toUtf8(text));
    std::optional<CompactText> source(std::in_place, text);
    CompactText first = *source;
    CompactText second;
    second = first;
    source.reset();
    EXPECT_EQ(first.view(), text);
    first = CompactText(u"other text on the heap");
    EXPECT_EQ(second.view(), text);
    second = second;
    EXPECT_EQ(second.view(), text);
    second.assign(second.view());
    EXPECT_EQ(second.view(), text);
  }
}

// A copied tree is dropped on a worker while the tree it was copied from is read on the main
// thread: the copies of one text are let go of on several threads at once.
TEST(CompactText, copiesDroppedOnSeveralThreadsAtOnceFreeTheirTextOnce) {
  const kf::Text text(200, u'z');
  for (int round = 0; round < 20; ++round) {
    std::vector<CompactText> copies(8, CompactText(text));
    std::vector<std::thread> threads;
    for (CompactText& copy : copies) {
      threads.emplace_back([held = std::move(copy), &text]() mutable {
        for (int k = 0; k < 100; ++k) {
          CompactText again = held;
          EXPECT_EQ(again.view(), text);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
}

}  // namespace
}  // namespace kestrow::document
