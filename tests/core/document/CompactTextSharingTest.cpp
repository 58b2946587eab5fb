#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/document/CompactTextSharing.h"

// Under a sharing scope, equal texts share one block; whatever the scope holds or lets go of,
// every text reads back as it was made for as long as it is held, in the scope and after it.
namespace kestrow::document {
namespace {

TEST(CompactTextSharing, equalLongTextsShareOneBlockUnderAScopeOnly) {
  const struct {
    kf::Text text;
    bool sharesInScope;
  } cases[] = {
      {.text = u"", .sharesInScope = false},
      {.text = u"+ ", .sharesInScope = false},
      {.text = u"## ", .sharesInScope = false},
      {.text = u"  + ", .sharesInScope = true},
      {.text = u"\t\t+ [x] ", .sharesInScope = true},
      {.text = u"\u00e9\U0001F44D> ", .sharesInScope = true},
      {.text = kf::Text(500, u'a'), .sharesInScope = true},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(kf::toUtf8(entry.text));
    std::optional<CompactText> first;
    std::optional<CompactText> second;
    {
      const CompactTextSharing sharing(4);
      first = CompactTextSharing::compact(entry.text);
      second = CompactTextSharing::compact(entry.text);
      // Both are held: the same units are the same block.
      EXPECT_EQ(first->view().data() == second->view().data(), entry.sharesInScope);
    }
    EXPECT_EQ(first->view(), entry.text);
    EXPECT_EQ(second->view(), entry.text);
    const CompactText outside = CompactTextSharing::compact(entry.text);
    const CompactText again = CompactTextSharing::compact(entry.text);
    EXPECT_EQ(outside.view(), entry.text);
    if (entry.sharesInScope) {
      EXPECT_NE(outside.view().data(), again.view().data()) << "no scope, no sharing";
    }
  }
}

TEST(CompactTextSharing, textsTheScopeLetGoOfStillReadAsMade) {
  // Far more distinct texts than the scope has slots: most are let go of by the scope while
  // their copies hold them, and a later one of the same units is made again.
  std::vector<kf::Text> texts;
  for (int k = 0; k < 2000; ++k) texts.push_back(u"    + " + kf::toUtf16(std::to_string(k)));
  std::vector<CompactText> held;
  {
    const CompactTextSharing sharing(16);
    for (const kf::Text& text : texts) held.push_back(CompactTextSharing::compact(text));
    for (std::size_t k = 0; k < texts.size(); ++k) {
      EXPECT_EQ(held[k].view(), texts[k]);
      EXPECT_EQ(CompactTextSharing::compact(texts[k]).view(), texts[k]);
    }
  }
  for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(held[k].view(), texts[k]);
}

TEST(CompactTextSharing, theInnermostScopeOfItsOwnThreadShares) {
  const kf::Text text = u"\t\t\t- ";
  const CompactTextSharing outer(16);
  const CompactText inOuter = CompactTextSharing::compact(text);
  {
    const CompactTextSharing inner(16);
    const CompactText inInner = CompactTextSharing::compact(text);
    EXPECT_NE(inInner.view().data(), inOuter.view().data());
    EXPECT_EQ(CompactTextSharing::compact(text).view().data(), inInner.view().data());
  }
  EXPECT_EQ(CompactTextSharing::compact(text).view().data(), inOuter.view().data());

  // Another thread has no scope: its text is its own, and outlives the thread.
  std::optional<CompactText> made;
  std::thread([&] { made = CompactTextSharing::compact(text); }).join();
  EXPECT_EQ(made->view(), text);
  EXPECT_NE(made->view().data(), inOuter.view().data());
}

}  // namespace
}  // namespace kestrow::document
