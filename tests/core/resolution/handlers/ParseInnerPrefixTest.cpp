/*
 * Feeds short texts to parseInnerPrefix and compares the item type, the doubled flag and the rest
 * of the text with an expected value. The tests hand their rows to check, which takes the prefix
 * mapping as a parameter, so the default mapping and a changed one go through the same comparison.
 * The form in a row sets what may be accepted: itemOrBlock admits one or two prefix characters,
 * singleItem a single one. A refused text shows as an empty optional.
 */
#include <optional>

#include <gtest/gtest.h>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/handlers/ParseInnerPrefix.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {
namespace {

using markup::ItemType;
using markup::PrefixMapping;
using enum InnerPrefixForm;

// An empty `expected` means that the text must be refused, not that the row leaves the result
// open.
struct Case {
  kf::TextView text;
  InnerPrefixForm form;
  std::optional<InnerPrefix> expected;
};

std::optional<InnerPrefix> found(ItemType type, bool doubled, kf::TextView rest) {
  return InnerPrefix{.type = type, .doubled = doubled, .rest = kf::Text(rest)};
}

void check(const PrefixMapping& mapping, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    // The rows share the assertion lines below, so the trace is what tells a failing row from its
    // neighbours.
    SCOPED_TRACE("\"" + kf::toUtf8(c.text) + "\" " + (c.form == singleItem ? "single" : "block"));
    const std::optional<InnerPrefix> got = parseInnerPrefix(c.text, mapping, c.form);
    // Leaves check when only one side has a value. The lines below test only `got` before reading
    // both sides, so they depend on this; rows after the failing one are not run.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(kf::toUtf8(markup::rawValue(got->type)),
                kf::toUtf8(markup::rawValue(c.expected->type)));
      EXPECT_EQ(got->doubled, c.expected->doubled);
      EXPECT_EQ(kf::toUtf8(got->rest), kf::toUtf8(c.expected->rest));
    }
  }
}

TEST(ParseInnerPrefix, readsOneOrTwoPrefixCharactersFollowedByASpace) {
  check(PrefixMapping::defaultMapping(),
        {
            {u"+ buy milk", itemOrBlock, found(ItemType::task, false, u"buy milk")},
            {u"++ Groceries", itemOrBlock, found(ItemType::task, true, u"Groceries")},
            {u"# Inbox", itemOrBlock, found(ItemType::heading, false, u"Inbox")},
            // Only write-to and rules lack a block form; directive types have one.
            {u"-- Chores", itemOrBlock, found(ItemType::completion, true, u"Chores")},
            {u"_ old task", itemOrBlock, found(ItemType::removal, false, u"old task")},
            {u".. Notes", itemOrBlock, std::nullopt},
            {u"~~ Part two", itemOrBlock, std::nullopt},
            // Only the first space is consumed; the rest keeps its own spaces.
            {u"+  two spaces", itemOrBlock, found(ItemType::task, false, u" two spaces")},
            {u"+ trailing  ", itemOrBlock, found(ItemType::task, false, u"trailing  ")},
            // A line break is not blank in the sense of the trim.
            {u"+ \n", itemOrBlock, found(ItemType::task, false, u"\n")},
            // Three prefix characters: the third one is not a space.
            {u"+++ x", itemOrBlock, std::nullopt},
        });
}

// A text needs a mapped prefix character, then a plain space, then a rest that is not blank. A tab
// cannot stand in for that space, and a rest of spaces, tabs or U+3000 counts as blank. In the
// last two rows U+0301 fuses with the character before it, so first the prefix and then the space
// is no longer recognized.
TEST(ParseInnerPrefix, refusesTextsWithoutAPrefixASpaceOrWords) {
  check(PrefixMapping::defaultMapping(), {
                                             {u"", itemOrBlock, std::nullopt},
                                             {u"+", itemOrBlock, std::nullopt},
                                             {u"++", itemOrBlock, std::nullopt},
                                             {u"+buy", itemOrBlock, std::nullopt},
                                             {u"++Groceries", itemOrBlock, std::nullopt},
                                             {u"+ ", itemOrBlock, std::nullopt},
                                             {u"++   ", itemOrBlock, std::nullopt},
                                             {u"+ \t ", itemOrBlock, std::nullopt},
                                             {u"+ \u3000", itemOrBlock, std::nullopt},
                                             {u"+\tbuy", itemOrBlock, std::nullopt},
                                             {u"q buy milk", itemOrBlock, std::nullopt},
                                             {u"buy milk", itemOrBlock, std::nullopt},
                                             // A combining mark joins the prefix character.
                                             {u"+\u0301 buy", itemOrBlock, std::nullopt},
                                             {u"+ \u0301buy", itemOrBlock, std::nullopt},
                                         });
}

// The form narrows by kind as well as by length: the find and horizontalRule prefixes still pass
// here, while completion and removal, which itemOrBlock accepts, do not.
TEST(ParseInnerPrefix, singleItemRefusesDirectiveTypesAndTheBlockForm) {
  check(PrefixMapping::defaultMapping(),
        {
            {u"- water", singleItem, std::nullopt},
            {u"_ water", singleItem, std::nullopt},
            {u"> water", singleItem, std::nullopt},
            {u". water", singleItem, std::nullopt},
            {u"++ Groceries", singleItem, std::nullopt},
            {u"+ water", singleItem, found(ItemType::task, false, u"water")},
            {u"* milk", singleItem, found(ItemType::bullet, false, u"milk")},
            {u", term | other", singleItem, found(ItemType::find, false, u"term | other")},
            {u"~ Part two", singleItem, found(ItemType::horizontalRule, false, u"Part two")},
        });
}

TEST(ParseInnerPrefix, followsTheUsersMapping) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  // Setting a prefix replaces the type's old one: once "?" stands for task, "+ water" no longer
  // parses. If the mapping refused the change, the rows below would test nothing, hence
  // ASSERT_TRUE.
  ASSERT_TRUE(mapping.setPrefixForType(u"?", ItemType::task));
  check(mapping, {
                     {u"? water", itemOrBlock, found(ItemType::task, false, u"water")},
                     {u"?? Chores", itemOrBlock, found(ItemType::task, true, u"Chores")},
                     {u"+ water", itemOrBlock, std::nullopt},
                 });
}

}  // namespace
}  // namespace kestrow::resolution::ResolutionCore
