/*
 * Tests the mapping between item types, callouts and their prefix characters, along with its JSON
 * form. Decoding is lenient about which characters it accepts, while the setters refuse a bad or
 * taken prefix and leave the mapping as it was. The tests cover both sides, the lookups in either
 * direction, and the rule that the raw value matches the entries after each change. They work on
 * copies of the shared default mapping.
 */
#include <gtest/gtest.h>

#include "core/markup/PrefixMapping.h"

namespace {

namespace markup = kestrow::markup;
using markup::ItemType;
using markup::PrefixMapping;

TEST(PrefixMapping, rawValueIsSortedCompactJsonThatDecodesBack) {
  const PrefixMapping& defaults = PrefixMapping::defaultMapping();
  const kf::Text raw = defaults.rawValue();
  EXPECT_TRUE(raw.starts_with(u"{\"bullet\":\"*\","));
  EXPECT_TRUE(raw.ends_with(u",\"writeTo\":\".\"}"));
  // The slash is written as "\/" in the JSON, so the raw text is pinned down to its escaping.
  EXPECT_NE(raw.find(u"\"comment\":\"\\/\""), kf::Text::npos);
  EXPECT_NE(raw.find(u"\"quotation\":\"\\\"\""), kf::Text::npos);
  EXPECT_EQ(PrefixMapping::fromRawValue(raw), defaults);
  // Equal mappings must have equal hashes, or a decoded copy would not be found in a hashed
  // container.
  EXPECT_EQ(std::hash<PrefixMapping>{}(*PrefixMapping::fromRawValue(raw)),
            std::hash<PrefixMapping>{}(defaults));
}

TEST(PrefixMapping, decodingFillsTypesKeepsCalloutsAndDropsEverythingElse) {
  const auto empty = PrefixMapping::fromRawValue(u"{}");
  ASSERT_TRUE(empty);
  // Types missing from the JSON are filled in with their defaults, but a missing escape character
  // stays missing.
  EXPECT_EQ(empty->mapping().size(), 20U);
  EXPECT_EQ(empty->escapeCharacter(), std::nullopt);
  EXPECT_EQ(empty->prefixForType(ItemType::task), u"+");

  // The "__escape" key is read as the escape character and then dropped from the entries; when
  // "escape" is present too, it wins.
  const auto legacy = PrefixMapping::fromRawValue(u"{\"__escape\":\"|\"}");
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->escapeCharacter(), u"|");
  EXPECT_FALSE(legacy->mapping().contains(u"__escape"));
  const auto both = PrefixMapping::fromRawValue(u"{\"__escape\":\"|\",\"escape\":\";\"}");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->escapeCharacter(), u";");
  EXPECT_FALSE(both->mapping().contains(u"__escape"));

  const auto mixed = PrefixMapping::fromRawValue(
      u"{\"plainText\":\"a\",\"callout\":\"b\",\"other\":\"c\",\"callout:\":\"d\","
      u"\"callout:q\":\"?\",\"task\":\"xy\"}");
  ASSERT_TRUE(mixed);
  // The 20 filled types plus "callout:" and "callout:q" make 22; "plainText", "callout" and
  // "other" are dropped, and "task" is one of the 20.
  EXPECT_EQ(mixed->mapping().size(), 22U);
  EXPECT_EQ(mixed->calloutKeys(), (std::vector<kf::Text>{u"callout:", u"callout:q"}));
  EXPECT_EQ(mixed->prefixForType(ItemType::task), u"xy");
  // Decoding keeps the two-character task prefix as it stands; the separate validity check is what
  // rejects it.
  EXPECT_FALSE(mixed->isValid());

  // JSON that is not an object, or holds a value that is not a string, fails as a whole instead of
  // being partly read.
  for (kf::TextView bad :
       {u"", u"not json", u"[]", u"{\"task\":1}", u"{\"task\":null}", u"\"x\""}) {
    SCOPED_TRACE(kf::toUtf8(bad));
    EXPECT_EQ(PrefixMapping::fromRawValue(bad), std::nullopt);
  }
}

TEST(PrefixMapping, looksUpTypesCalloutsAndTheEscape) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  EXPECT_EQ(mapping.itemTypeForPrefix(u"#"), ItemType::heading);
  EXPECT_EQ(mapping.itemTypeForPrefix(u"\\"), ItemType::escape);
  EXPECT_EQ(mapping.itemTypeForPrefix(u"|"), std::nullopt);
  EXPECT_EQ(mapping.prefixForType(ItemType::callout), u"");
  EXPECT_EQ(mapping.prefixCharacterForType(ItemType::plainText), std::nullopt);
  ASSERT_TRUE(mapping.setCalloutPrefix(u"?", u"question"));
  EXPECT_EQ(mapping.itemTypeForPrefix(u"?"), ItemType::callout);
  EXPECT_EQ(mapping.calloutIdForPrefix(u"?"), u"question");
  EXPECT_EQ(mapping.calloutPrefix(u"question"), u"?");
  EXPECT_TRUE(mapping.prefixesInUseExcludingType(ItemType::task).contains(u"?"));
  EXPECT_FALSE(mapping.prefixesInUseExcludingType(ItemType::task).contains(u"+"));
  // The escape character is not listed among the prefixes in use, although looking up the
  // backslash finds the escape type.
  EXPECT_FALSE(mapping.prefixesInUseExcludingType(ItemType::task).contains(u"\\"));
  EXPECT_FALSE(mapping.prefixesInUseExcludingCallout(u"question").contains(u"?"));
  mapping.removeCalloutPrefix(u"question");
  EXPECT_EQ(mapping.calloutPrefix(u"question"), std::nullopt);

  // Without an escape character the key disappears from the raw value and the backslash no longer
  // leads to a type.
  mapping.setEscapeCharacter(std::nullopt);
  EXPECT_EQ(mapping.rawValue().find(u"escape"), kf::Text::npos);
  EXPECT_EQ(mapping.itemTypeForPrefix(u"\\"), std::nullopt);
}

TEST(PrefixMapping, settersRefuseInvalidPrefixesAndLeaveTheMappingUnchanged) {
  const PrefixMapping& defaults = PrefixMapping::defaultMapping();
  // The refused inputs include a letter, a digit, a space, a non-ASCII sign, two characters, the
  // backslash and "+", which the task type already uses.
  for (kf::TextView bad : {u"a", u"7", u" ", u"\u00A7", u"##", u"\\", u"", u"+"}) {
    SCOPED_TRACE(kf::toUtf8(bad));
    PrefixMapping mapping = defaults;
    EXPECT_FALSE(mapping.setPrefixForType(bad, ItemType::heading));
    EXPECT_EQ(mapping, defaults);
  }
  PrefixMapping mapping = defaults;
  EXPECT_FALSE(mapping.setPrefixForType(u"#", ItemType::task));
  EXPECT_TRUE(mapping.setPrefixForType(u"|", ItemType::task));
  EXPECT_EQ(mapping.prefixForType(ItemType::task), u"|");
  // This setter takes neither the escape nor plain text, whichever character is offered; the
  // escape has a setter of its own.
  EXPECT_FALSE(mapping.setPrefixForType(u"?", ItemType::escape));
  EXPECT_FALSE(mapping.setPrefixForType(u"?", ItemType::plainText));

  PrefixMapping callouts = defaults;
  EXPECT_FALSE(callouts.setCalloutPrefix(u"!", u"warning"));
  EXPECT_EQ(callouts, defaults);
  EXPECT_TRUE(callouts.setCalloutPrefix(u"|", u"warning"));
  EXPECT_FALSE(callouts.setCalloutPrefix(u"|", u"other"));
  // Type prefixes are validated without callouts, so a type may take a callout's character.
  EXPECT_TRUE(callouts.setPrefixForType(u"|", ItemType::task));
  // The task and the "warning" callout now share "|", which is a conflict once callouts are taken
  // into account.
  EXPECT_FALSE(callouts.isValidIncludingCallouts());
}

TEST(PrefixMapping, rawValueFollowsEveryChangeAndEveryRefusal) {
  // The raw value a mapping built afresh from the same entries encodes.
  const auto encodedAfresh = [](const PrefixMapping& mapping) {
    // Rebuilding from the entries alone gives a reference value, so a raw value that lagged behind
    // a change would differ from it.
    return PrefixMapping(mapping.mapping()).rawValue();
  };
  EXPECT_EQ(PrefixMapping().rawValue(), u"{}");
  EXPECT_EQ(PrefixMapping().rawValue(), PrefixMapping(PrefixMapping::Entries{}).rawValue());

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*change)(PrefixMapping&);
  };
  const Case cases[] = {
      {"type prefix set", [](PrefixMapping& m) { (void)m.setPrefixForType(u"|", ItemType::task); }},
      {"type prefix refused",
       [](PrefixMapping& m) { (void)m.setPrefixForType(u"#", ItemType::task); }},
      {"callout added", [](PrefixMapping& m) { (void)m.setCalloutPrefix(u"?", u"question"); }},
      {"callout refused", [](PrefixMapping& m) { (void)m.setCalloutPrefix(u"!", u"warning"); }},
      {"callout removed",
       [](PrefixMapping& m) {
         (void)m.setCalloutPrefix(u"?", u"question");
         // The callout is set just before, so that there is something to remove.
         m.removeCalloutPrefix(u"question");
       }},
      {"escape replaced", [](PrefixMapping& m) { m.setEscapeCharacter(u"|"); }},
      {"escape removed", [](PrefixMapping& m) { m.setEscapeCharacter(std::nullopt); }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PrefixMapping mapping = PrefixMapping::defaultMapping();
    test.change(mapping);
    // Refused changes are checked in the same way: the raw value has to match the entries whether
    // or not the call had an effect.
    EXPECT_EQ(mapping.rawValue(), encodedAfresh(mapping));
    EXPECT_EQ(PrefixMapping::fromRawValue(mapping.rawValue()), mapping);
    // A copy has to carry the raw value along with the entries.
    const PrefixMapping copy = mapping;
    EXPECT_EQ(copy.rawValue(), mapping.rawValue());
  }
}

TEST(PrefixMapping, validPrefixCharactersAreAsciiPunctuationWithoutTheBackslash) {
  int valid = 0;
  for (char16_t unit = 0; unit < 128; ++unit) {
    // The view covers the one loop variable, so each ASCII code is tested as a one-character
    // prefix.
    valid += PrefixMapping::isValidPrefixCharacter(kf::TextView(&unit, 1)) ? 1 : 0;
  }
  // ASCII has 32 punctuation characters; without the backslash 31 remain.
  EXPECT_EQ(valid, 31);
  // Carriage return and newline form one user-perceived character but two code units, and are
  // refused.
  EXPECT_FALSE(PrefixMapping::isValidPrefixCharacter(u"\r\n"));
  EXPECT_FALSE(PrefixMapping{}.isValid());
}

}  // namespace
