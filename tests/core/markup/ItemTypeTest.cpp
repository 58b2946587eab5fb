/*
 * Pins the facts attached to ItemType: raw values, JSON form, default prefixes, sort order, block
 * traits and labels. Raw values are what travels in JSON, so the first two tests fix their
 * spelling and what unknown text turns into. The prefix test compares the defaults known to
 * ItemType with those of PrefixMapping, two sources that must agree. The last test covers
 * ItemTypeSet.
 */
#include <gtest/gtest.h>

#include "core/markup/ItemType.h"
#include "core/markup/ItemTypeJson.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/JsonWriter.h"

namespace {

using kestrow::markup::ItemType;
namespace markup = kestrow::markup;

TEST(ItemType, rawValuesRoundTripAndUnknownTextDecodesAsPlainText) {
  for (ItemType type : markup::allItemTypes()) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(type)));
    // The strict lookup and the lenient decoder agree on known values; they part on unknown ones,
    // where the lookup gives nullopt and the decoder plainText.
    EXPECT_EQ(markup::itemTypeFromRawValue(markup::rawValue(type)), type);
    EXPECT_EQ(markup::decodeItemType(markup::rawValue(type)), type);
  }
  EXPECT_EQ(markup::rawValue(ItemType::footnoteDefinition), u"footnote-definition");
  EXPECT_EQ(markup::decodeItemType(u"footnote-definition"), ItemType::footnoteDefinition);
  // The enumerator's own spelling, a different case and empty text are unknown alike, because the
  // match is exact.
  for (kf::TextView unknown : {u"footnoteDefinition", u"Task", u""}) {
    SCOPED_TRACE(kf::toUtf8(unknown));
    EXPECT_EQ(markup::decodeItemType(unknown), ItemType::plainText);
    EXPECT_EQ(markup::itemTypeFromRawValue(unknown), std::nullopt);
  }
}

TEST(ItemType, travelsInJsonAsItsRawValue) {
  const auto decode = [](std::string_view json) {
    // and_then skips the decode if the text is not valid JSON, so the parse error comes through.
    return kf::parseJson(json).and_then(
        [](const kf::Json& value) { return kf::JsonDecode<ItemType>::decode(value, ""); });
  };
  EXPECT_EQ(decode("\"footnote-definition\""), ItemType::footnoteDefinition);
  EXPECT_EQ(decode("\"footnoteDefinition\""), ItemType::plainText);
  EXPECT_EQ(decode("\"Task\""), ItemType::plainText);
  // An unknown string falls back to plainText, but a number in place of a string is an error.
  ASSERT_FALSE(decode("3"));
  EXPECT_EQ(decode("3").error().code, kf::JsonError::Code::wrongType);
  EXPECT_EQ(kf::writeJson(markup::toJson(ItemType::footnoteDefinition)), "\"footnote-definition\"");
  EXPECT_EQ(kf::writeJson(markup::toJson(ItemType::writeTo)), "\"writeTo\"");
}

TEST(ItemType, defaultPrefixesAreTheDefaultMappingsCharacters) {
  const auto& mapping = markup::PrefixMapping::defaultMapping();
  for (ItemType type : markup::PrefixMapping::configurableTypes()) {
    SCOPED_TRACE(kf::toUtf8(markup::rawValue(type)));
    EXPECT_EQ(markup::prefixInMapping(type, mapping), markup::defaultPrefix(type));
  }
  // callout and plainText have no character in the default mapping, which shows as empty text.
  EXPECT_EQ(markup::prefixInMapping(ItemType::callout, mapping), u"");
  EXPECT_EQ(markup::prefixInMapping(ItemType::plainText, mapping), u"");
  // A copy, since mapping refers to the shared default that must stay unchanged.
  markup::PrefixMapping withoutTask = mapping;
  ASSERT_TRUE(withoutTask.setPrefixForType(u"|", ItemType::task));
  EXPECT_EQ(markup::prefixInMapping(ItemType::task, withoutTask), u"|");
}

TEST(ItemType, sortOrderIsAPermutationInTheDocumentedSequence) {
  const ItemType sequence[] = {ItemType::heading,
                               ItemType::task,
                               ItemType::highlight,
                               ItemType::quotation,
                               ItemType::callout,
                               ItemType::bullet,
                               ItemType::numbered,
                               ItemType::code,
                               ItemType::math,
                               ItemType::timer,
                               ItemType::table,
                               ItemType::media,
                               ItemType::plainText,
                               ItemType::escape,
                               ItemType::completion,
                               ItemType::removal,
                               ItemType::horizontalRule,
                               ItemType::comment,
                               ItemType::move,
                               ItemType::writeTo,
                               ItemType::find,
                               ItemType::metadata,
                               ItemType::footnoteDefinition};
  // The ranks 0 to 22 match the array's 23 entries; a new type needs both the array and this bound
  // extended, or the loop will not cover it.
  for (int rank = 0; rank < 23; ++rank) EXPECT_EQ(markup::defaultSortOrder(sequence[rank]), rank);
}

TEST(ItemType, blockCategoriesAndPredicates) {
  EXPECT_EQ(markup::blockCategory(ItemType::task), markup::BlockCategory::container);
  EXPECT_EQ(markup::blockCategory(ItemType::table), markup::BlockCategory::composite);
  EXPECT_FALSE(markup::isBlockable(ItemType::metadata));
  EXPECT_TRUE(markup::isBlockable(ItemType::plainText));
  int blockable = 0;
  for (ItemType type : markup::allItemTypes()) blockable += markup::isBlockable(type) ? 1 : 0;
  // The count catches a type whose answer changed without being named in a check of its own.
  EXPECT_EQ(blockable, 15);
  EXPECT_EQ(markup::wrappingStyle(ItemType::escape), markup::WrappingStyle::block);
  EXPECT_EQ(markup::wrappingStyle(ItemType::table), markup::WrappingStyle::perLine);
  // The wider predicate includes comment and the narrower one does not, so the two are not
  // interchangeable.
  EXPECT_TRUE(markup::carriesInlineSpansOrComment(ItemType::comment));
  EXPECT_FALSE(markup::carriesInlineSpans(ItemType::comment));
  EXPECT_FALSE(markup::isSearchableContent(ItemType::timer));
  EXPECT_TRUE(markup::isSearchableContent(ItemType::completion));
  EXPECT_EQ(markup::reducedContentType(ItemType::media), ItemType::plainText);
  EXPECT_EQ(markup::reducedContentType(ItemType::heading), std::nullopt);
  EXPECT_EQ(markup::contentTypeOrNone(ItemType::find), std::nullopt);
  EXPECT_EQ(markup::leafSignatureTypes().size(), 5U);
}

TEST(ItemType, captureLabelsCapitalizeUnlocalizedRawValues) {
  // The first letter is raised and the rest lowered, so writeTo becomes Writeto. escape has a
  // label of its own, Literal.
  EXPECT_EQ(markup::captureButtonLabel(ItemType::writeTo), u"Writeto");
  EXPECT_EQ(markup::captureButtonLabel(ItemType::horizontalRule), u"Horizontalrule");
  EXPECT_EQ(markup::captureButtonLabel(ItemType::heading), u"Heading");
  EXPECT_EQ(markup::captureButtonLabel(ItemType::escape), u"Literal");
  EXPECT_EQ(markup::exportGroupHeading(ItemType::task), u"Tasks");
  EXPECT_EQ(markup::exportGroupHeading(ItemType::bullet), std::nullopt);
}

TEST(ItemTypeSet, listsMembersInDeclarationOrder) {
  // Built with math first but listed with code first: members follows the enum's order, not the
  // order of insertion.
  markup::ItemTypeSet set{ItemType::math, ItemType::code};
  EXPECT_EQ(set.members(), (std::vector<ItemType>{ItemType::code, ItemType::math}));
  set.erase(ItemType::code);
  EXPECT_FALSE(set.contains(ItemType::code));
  EXPECT_EQ(set.size(), 1U);
}

}  // namespace
