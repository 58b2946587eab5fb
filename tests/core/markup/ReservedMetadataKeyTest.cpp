/*
 * Pins down the reserved metadata keys: a lookup table with aliases, a reader for yes/no values
 * and a mapping between semantics and their raw names. The tests call static functions and share
 * no state, so they can run in any order. Lookups fold case and follow aliases, while raw names
 * must match exactly.
 */
#include <optional>

#include <gtest/gtest.h>

#include "core/markup/ReservedMetadataKey.h"

namespace {

using kestrow::markup::ReservedMetadataKey;
using Semantic = ReservedMetadataKey::Semantic;

TEST(ReservedMetadataKey, lookupFindsKeysAndAliasesIgnoringCase) {
  struct Case {
    const char16_t* name;
    std::optional<Semantic> semantic;
  };
  const Case cases[] = {
      {u"Alarm", Semantic::remind}, {u"COVER", Semantic::image}, {u"start", Semantic::when},
      {u"Tags", Semantic::tags},    {u"project", std::nullopt},  {u"", std::nullopt},
      {u"When ", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.name));
    const auto record = ReservedMetadataKey::lookup(test.name);
    // Stops the test on a mismatch, so that the dereference of test.semantic below never meets an
    // empty optional.
    ASSERT_EQ(record.has_value(), test.semantic.has_value());
    if (record) {
      EXPECT_EQ(record->semantic, *test.semantic);
    }
  }
}

TEST(ReservedMetadataKey, canonicalKeyMapsAliasesAndLowersOtherNames) {
  struct Case {
    const char16_t* name;
    const char16_t* canonical;
  };
  // Names that are no alias are only lowered, beyond ASCII too: É becomes é, and the empty name
  // stays empty.
  const Case cases[] = {
      {u"Start", u"when"}, {u"REMIND", u"remind"}, {u"Project", u"project"},
      {u"", u""},          {u"CoVeR", u"image"},   {u"ÉTAT", u"état"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.name));
    EXPECT_EQ(kf::toUtf8(ReservedMetadataKey::canonicalKey(test.name)), kf::toUtf8(test.canonical));
  }
}

TEST(ReservedMetadataKey, tableShapeIsFixed) {
  const auto& table = ReservedMetadataKey::all();
  ASSERT_EQ(table.size(), 17U);
  // 20 names fit the 17 keys plus the aliases alarm, cover and start, so a new key or alias
  // changes these counts.
  EXPECT_EQ(ReservedMetadataKey::aliasMap().size(), 20U);
  EXPECT_EQ(ReservedMetadataKey::allNames().size(), 20U);
  EXPECT_EQ(ReservedMetadataKey::aliasMap().at(u"alarm"), u"remind");

  const auto priority = ReservedMetadataKey::lookup(u"priority");
  ASSERT_TRUE(priority.has_value());
  EXPECT_EQ(priority->valueKind, ReservedMetadataKey::ValueKind::enumOf(
                                     {u"p1", u"p2", u"p3", u"high", u"medium", u"low"}));
  for (const auto& record : table) {
    SCOPED_TRACE(kf::toUtf8(record.key));
    EXPECT_NE(record.valueKind.kind, ReservedMetadataKey::ValueKind::Case::integer);
    // Every record's semantic is named like its key: the table and the enum stay in step.
    EXPECT_EQ(ReservedMetadataKey::rawValue(record.semantic), record.key);
  }
}

TEST(ReservedMetadataKey, parseBoolTrimsSpacesButNotLineBreaks) {
  struct Case {
    const char16_t* text;
    std::optional<bool> value;
  };
  // The tab before y is trimmed, the line feed after yes is not, and unreadable text gives no
  // value rather than false.
  const Case cases[] = {
      {u"  Yes ", true},    {u"ON", true},        {u"1", true},
      {u"\ty", true},       {u"0", false},        {u"N", false},
      {u"off", false},      {u"False", false},    {u"yes\n", std::nullopt},
      {u"2", std::nullopt}, {u"t", std::nullopt}, {u"maybe", std::nullopt},
      {u"", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    EXPECT_EQ(ReservedMetadataKey::parseBool(test.text), test.value);
  }
}

TEST(ReservedMetadataKey, semanticRawValuesAreExact) {
  EXPECT_EQ(ReservedMetadataKey::semanticFromRawValue(u"description"), Semantic::description);
  EXPECT_EQ(ReservedMetadataKey::semanticFromRawValue(u"Description"), std::nullopt);
  // An alias is not a raw value: lookup resolves start to when, this function does not.
  EXPECT_EQ(ReservedMetadataKey::semanticFromRawValue(u"start"), std::nullopt);
  ASSERT_EQ(ReservedMetadataKey::allSemantics().size(), 17U);
  EXPECT_EQ(ReservedMetadataKey::allSemantics().back(), Semantic::description);
}

}  // namespace
