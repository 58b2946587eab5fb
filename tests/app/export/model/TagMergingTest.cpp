/*
 * Checks how a note's own tags and the tags set on a destination become one comma-separated
 * string. Parsing splits the configured text and trims its pieces, and merging then picks the
 * sources by mode and removes repeats. The last test pins the raw strings of the enums.
 */
#include <vector>

#include <gtest/gtest.h>

#include "app/export/model/TagMerging.h"

namespace kestrow::exporting {
namespace {

TEST(TagMerging, parsesConfiguredTags) {
  EXPECT_EQ(parseConfiguredTags(u"a , , b,"), (std::vector<kf::Text>{u"a", u"b"}));
  // Spaces and tabs are trimmed but a newline is not, so the last piece survives as a tag. Repeats
  // also stay at this stage.
  EXPECT_EQ(parseConfiguredTags(u"x,\tx ,\n"), (std::vector<kf::Text>{u"x", u"x", u"\n"}));
  EXPECT_EQ(parseConfiguredTags(std::nullopt), std::vector<kf::Text>{});
  EXPECT_EQ(parseConfiguredTags(u""), std::vector<kf::Text>{});
}

TEST(TagMerging, combinesByMode) {
  struct Case {
    TagMergeMode mode;
    std::vector<kf::Text> noteTags;
    std::optional<kf::Text> configured;
    kf::Text expected;
  };
  // The first spelling wins when tags differ only in case, and note tags come before configured
  // ones. Case matching does not equate ß with SS, so STRASSE stays beside Straße while straße is
  // removed. Replace gives an empty string for a note with no tags, without falling back on the
  // configured ones.
  for (const Case& c : std::vector<Case>{
           {TagMergeMode::merge, {u"Work", u"work"}, u"WORK, home", u"Work,home"},
           {TagMergeMode::merge, {u" #a b ", u""}, std::nullopt, u"#a b"},
           {TagMergeMode::merge, {u"Straße"}, u"STRASSE,straße", u"Straße,STRASSE"},
           {TagMergeMode::replace, {}, u"x,y", u""},
           {TagMergeMode::replace, {u"n"}, u"x", u"n"},
           {TagMergeMode::configuredOnly, {u"n"}, std::nullopt, u""},
           {TagMergeMode::configuredOnly, {u"n"}, u"c, C", u"c"},
       }) {
    EXPECT_EQ(mergeTags(c.mode, c.noteTags, c.configured), c.expected);
  }
}

TEST(TagMerging, rawValuesRoundTrip) {
  for (TagMergeMode mode : allTagMergeModes) {
    EXPECT_EQ(tagMergeModeFromRawValue(rawValue(mode)), mode);
  }
  EXPECT_EQ(rawValue(TagMergeMode::configuredOnly), "configuredOnly");
  EXPECT_EQ(tagMergeModeFromRawValue("Merge"), std::nullopt);
  EXPECT_EQ(exportTransportFromRawValue("urlScheme"), ExportTransport::urlScheme);
  EXPECT_EQ(exportTransportFromRawValue("URLScheme"), std::nullopt);
  EXPECT_EQ(exportFormatFromRawValue("html"), ExportFormat::html);
}

}  // namespace
}  // namespace kestrow::exporting
