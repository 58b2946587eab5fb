#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/base/SharedText.h"

namespace kf {
namespace {

TEST(SharedText, readsAndComparesLikeTheTextItHolds) {
  const SharedText milk = kf::Text(u"buy milk");
  const SharedText copy = milk;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(copy.sharesWith(milk));
  EXPECT_EQ(&copy.text(), &milk.text());
  EXPECT_EQ(milk, SharedText(u"buy milk"));
  EXPECT_NE(milk, SharedText(u"buy oat milk"));
  EXPECT_EQ(milk, kf::Text(u"buy milk"));
  EXPECT_EQ(milk, kf::TextView(u"buy milk"));
  EXPECT_EQ(milk.size(), 8U);
  EXPECT_EQ(milk.substr(4), u"milk");
  EXPECT_EQ(milk.find(u"milk"), 4U);
  EXPECT_EQ(milk + u" @ Shop", u"buy milk @ Shop");
  EXPECT_EQ(u"to " + milk, u"to buy milk");

  // The empty text, however it is made, is one value that holds nothing.
  const SharedText none;
  for (const SharedText& empty : {none, SharedText(kf::Text()), SharedText(u"")}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sharesWith(none));
    EXPECT_EQ(empty, none);
    EXPECT_EQ(empty, kf::Text());
    EXPECT_NE(empty, milk);
  }
}

// A text made from one its owner keeps shares that owner and copies nothing, so that entries
// read from one item share its text, and outlives the owner's other holders; a null or empty
// text holds nothing, as every empty text.
TEST(SharedText, sharesTheOwnedTextItIsMadeFrom) {
  auto owned = std::make_shared<const kf::Text>(u"a text long enough to live on the heap");
  std::optional<SharedText> first(SharedText{owned});
  const SharedText second(owned);
  const SharedText copied = *first;
  EXPECT_TRUE(first->sharesWith(second));
  EXPECT_TRUE(copied.sharesWith(second));
  // One hold of the owner for each text made from it: copies share their text's.
  EXPECT_EQ(owned.use_count(), 3);
  EXPECT_EQ(*first, SharedText(*owned));
  EXPECT_FALSE(first->sharesWith(SharedText(*owned)));
  first.reset();
  owned.reset();
  EXPECT_EQ(second, u"a text long enough to live on the heap");
  EXPECT_EQ(copied, second);

  for (const SharedText& empty : {SharedText(std::shared_ptr<const kf::Text>()),
                                  SharedText(std::make_shared<const kf::Text>())}) {
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(empty.sharesWith(SharedText()));
    EXPECT_EQ(empty, kf::Text());
  }
}

}  // namespace
}  // namespace kf
