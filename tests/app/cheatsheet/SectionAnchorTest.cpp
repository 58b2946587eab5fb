/*
 * Checks how sections of the sheet are identified, ordered, hashed and titled. A SectionAnchor is
 * either one of the fixed kinds or a custom callout with an id, and sectionAnchorFor leads from an
 * item type to its anchor. Equality, hash and position have to agree, since anchors are used as
 * keys of an unordered set. The title tests set the current locale for their own scope, because
 * the titles depend on it.
 */
#include <unordered_set>

#include <gtest/gtest.h>

#include "app/cheatsheet/SectionAnchor.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Hasher.h"

namespace kestrow::cheatsheet {
namespace {

using markup::ItemType;
using Kind = SectionAnchor::Kind;

// Rebuilds the expected hash step by step: the position first, then the id if there is one. The
// order matters, and so does testing for presence and not for content: an empty id is still
// combined, whereas a fixed section combines nothing after its position.
uint64_t hashOf(int position, std::optional<kf::TextView> id = std::nullopt) {
  kf::Hasher hasher;
  hasher.combineInt(position);
  if (id) hasher.combineText(*id);
  return hasher.finish();
}

TEST(SectionAnchor, customCalloutsCompareByIdAndNeverEqualAFixedSection) {
  const SectionAnchor a = SectionAnchor::customCallout(u"a");
  EXPECT_EQ(a, SectionAnchor::customCallout(u"a"));
  EXPECT_NE(a, SectionAnchor::customCallout(u"b"));
  // Goes through the whole list of fixed kinds, so one that is added to it later is covered too.
  for (Kind kind : fixedSectionKinds()) EXPECT_NE(a, SectionAnchor(kind));
  EXPECT_EQ(SectionAnchor(Kind::math), SectionAnchor(Kind::math));
  EXPECT_NE(SectionAnchor(Kind::math), SectionAnchor(Kind::table));
  // An empty id is still a custom callout.
  EXPECT_NE(SectionAnchor::customCallout(u""), SectionAnchor(Kind::headings));
}

TEST(SectionAnchor, hashesItsPositionAndACustomCalloutsId) {
  // A fixed section's position is its index in fixedSectionKinds, and its hash covers that number
  // alone.
  for (size_t position = 0; position < fixedSectionKinds().size(); ++position) {
    const SectionAnchor anchor(fixedSectionKinds()[position]);
    EXPECT_EQ(anchor.position(), static_cast<int>(position));
    EXPECT_EQ(anchor.hashValue(), hashOf(static_cast<int>(position)));
  }
  // Custom callouts share position 19, so the id is what tells their hashes apart.
  EXPECT_EQ(SectionAnchor::customCallout(u"a").hashValue(), hashOf(19, u"a"));
  // Four entries leave three: the second "a" equals the first and is dropped. The last entry is a
  // bare Kind that converts to an anchor implicitly.
  const std::unordered_set<SectionAnchor> targets{
      SectionAnchor::customCallout(u"a"), SectionAnchor::customCallout(u"b"),
      SectionAnchor::customCallout(u"a"), Kind::headings};
  EXPECT_EQ(targets.size(), 3u);
}

TEST(SectionAnchor, fixedSectionsRunInSheetOrder) {
  const auto& kinds = fixedSectionKinds();
  EXPECT_EQ(kinds.front(), Kind::headings);
  EXPECT_EQ(kinds[13], Kind::escape);
  EXPECT_EQ(kinds.back(), Kind::multiLineBlocks);
  for (size_t index = 0; index < kinds.size(); ++index) {
    // The enum's numeric values must follow the list. Moving a kind in one of them and not in the
    // other fails here.
    EXPECT_EQ(static_cast<size_t>(kinds[index]), index);
  }
}

// Several types may share a section, as task, completion and removal do, while plain text has
// none.
TEST(SectionAnchor, everyItemTypeButPlainTextHasASection) {
  const struct {
    ItemType type;
    std::optional<Kind> anchor;
  } cases[] = {
      {ItemType::heading, Kind::headings},
      {ItemType::task, Kind::tasks},
      {ItemType::completion, Kind::tasks},
      {ItemType::removal, Kind::tasks},
      {ItemType::highlight, Kind::callouts},
      {ItemType::quotation, Kind::callouts},
      {ItemType::callout, Kind::callouts},
      {ItemType::bullet, Kind::lists},
      {ItemType::numbered, Kind::lists},
      {ItemType::code, Kind::code},
      {ItemType::media, Kind::media},
      {ItemType::math, Kind::math},
      {ItemType::timer, Kind::timers},
      {ItemType::table, Kind::table},
      {ItemType::move, Kind::move},
      {ItemType::writeTo, Kind::writeTo},
      {ItemType::comment, Kind::commentsAndBreaks},
      {ItemType::horizontalRule, Kind::commentsAndBreaks},
      {ItemType::find, Kind::find},
      {ItemType::metadata, Kind::metadata},
      {ItemType::footnoteDefinition, Kind::footnote},
      {ItemType::escape, Kind::escape},
      {ItemType::plainText, std::nullopt},
  };
  // Ties the table to the number of item types, so a new type fails here until it gets a row.
  ASSERT_EQ(std::size(cases), markup::itemTypeCount);
  for (const auto& test : cases) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(test.type)));
    const auto anchor = sectionAnchorFor(test.type);
    // Compares presence before value. After it, a set `anchor` means that the expected one is set
    // too, and both can be dereferenced.
    ASSERT_EQ(anchor.has_value(), test.anchor.has_value());
    if (anchor) {
      EXPECT_EQ(*anchor, SectionAnchor(*test.anchor));
    }
  }
}

TEST(SectionTitles, nameWhatIsLeftEnabled) {
  // Fixes the language for this test, since the word that joins two names comes from the current
  // locale.
  const kf::ScopedCurrentLocale english("en_US");
  const struct {
    // A title names the parts that are still enabled, and joins them only when both are. Comments
    // and rules have a fallback: with both disabled the title is "Rules", not empty.
    markup::ItemTypeSet disabled;
    kf::TextView callouts;
    kf::TextView comments;
  } cases[] = {
      {{}, u"Highlights and Quotes", u"Comments and Rules"},
      {{ItemType::highlight}, u"Quotes", u"Comments and Rules"},
      {{ItemType::quotation}, u"Highlights", u"Comments and Rules"},
      {{ItemType::comment}, u"Highlights and Quotes", u"Rules"},
      {{ItemType::horizontalRule}, u"Highlights and Quotes", u"Comments"},
      {{ItemType::comment, ItemType::horizontalRule}, u"Highlights and Quotes", u"Rules"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.disabled.bits());
    EXPECT_EQ(calloutsTitle(test.disabled), test.callouts);
    EXPECT_EQ(commentsAndRulesTitle(test.disabled), test.comments);
  }
}

// Only the joining word changes with the locale: "and" becomes "und", while the two names stay as
// they are.
TEST(SectionTitles, joinInTheCurrentLanguage) {
  const kf::ScopedCurrentLocale german("de_DE");
  EXPECT_EQ(calloutsTitle({}), u"Highlights und Quotes");
}

}  // namespace
}  // namespace kestrow::cheatsheet
