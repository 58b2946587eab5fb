/*
 * Pins down which lines belong to the find program: a find line does whatever its content, while a
 * removal does only when its chain of removal prefixes ends in a single find prefix.
 */
#include <gtest/gtest.h>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/display/FindProgramLine.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;

TEST(ResolutionCore, targetsFindDirectiveFollowsItemFormRemovalChains) {
  // The content starts after the line's own prefix, so a removal holding ", milk" stands for the
  // line "_ , milk".
  struct Case {
    ItemType type;
    kf::TextView content;
    bool inProgram;
  };
  // In "_ _ , milk" two removal prefixes are passed over before ", " decides the result; ",milk"
  // fails for want of the space.
  const Case cases[] = {
      {ItemType::find, u"milk | oat milk", true},
      {ItemType::find, u"", true},
      {ItemType::removal, u", milk | oat milk", true},
      {ItemType::removal, u"_ , milk | oat milk", true},
      {ItemType::removal, u"_ _ , milk", true},
      {ItemType::removal, u",, Finds", false},         // a block-form removal
      {ItemType::removal, u"_ ,, Finds", false},       // the chain ends in a block form
      {ItemType::removal, u"__ , milk", false},        // doubled removal prefix
      {ItemType::removal, u"milk | oat milk", false},  // no inner prefix: aims at a task
      {ItemType::removal, u"+ milk", false},
      {ItemType::removal, u"_ + milk", false},
      {ItemType::removal, u",milk", false},
      {ItemType::removal, u"_ ", false},
      {ItemType::completion, u", milk", false},
      {ItemType::move, u", milk", false},
      {ItemType::task, u", milk", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(c.type)) + " \"" + kf::toUtf8(c.content) + "\"");
    EXPECT_EQ(targetsFindDirective(c.type, c.content, markup::PrefixMapping::defaultMapping()),
              c.inProgram);
  }
}

TEST(ResolutionCore, targetsFindDirectiveReadsTheUsersPrefixes) {
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  // Changes a local copy, so the default mapping used by the other test keeps its comma.
  ASSERT_TRUE(mapping.setPrefixForType(u"?", ItemType::find));
  EXPECT_TRUE(targetsFindDirective(ItemType::removal, u"_ ? milk", mapping));
  // The comma no longer marks a find line once "?" has replaced it.
  EXPECT_FALSE(targetsFindDirective(ItemType::removal, u", milk", mapping));
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
