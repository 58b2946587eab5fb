/*
 * Checks how one ExportDestination is read from JSON, written back and asked for values derived
 * from its fields. Most tests start from minimalJson, which holds no optional key, and either add
 * members to its text or change fields of the decoded value. The last test covers the free
 * functions that take identifiers out of a pasted link.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/export/model/ExportDestination.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::exporting {
namespace {

// Leaving out fileExtension makes decoding fail, so a key may be removed from this text only where
// a failure is wanted.
constexpr std::string_view minimalJson =
    R"({"uuid":"0A1B2C3D-0000-4000-8000-000000000001","id":"obsidian","displayName":"Vault",)"
    R"("transport":"urlScheme","format":"markdown","fileExtension":"md"})";

// Broken JSON and a wrong shape both end as an error of the same result type, so the tests need
// only one check for either.
kf::JsonResult<ExportDestination> decodeText(std::string_view text) {
  auto json = kf::parseJson(text);
  if (!json) return kf::unexpected(json.error());
  return ExportDestination::decode(*json);
}

// Inserts before the closing brace, at size() - 1. The argument may hold several members separated
// by commas, but not be empty, since a comma is put in front of it.
std::string withMember(std::string_view member) {
  std::string text(minimalJson);
  text.insert(text.size() - 1, "," + std::string(member));
  return text;
}

TEST(ExportDestination, missingOptionalKeysTakeTheirDefaults) {
  const auto destination = decodeText(minimalJson);
  ASSERT_TRUE(destination) << destination.error().describe();
  // The fields below were not in the text, so they show the defaults: most switches are on, while
  // completed tasks and the daily note are off.
  EXPECT_EQ(destination->uuid.string(), "0A1B2C3D-0000-4000-8000-000000000001");
  EXPECT_TRUE(destination->includeMedia);
  EXPECT_TRUE(destination->emitMetadata);
  EXPECT_TRUE(destination->groupBySection);
  EXPECT_TRUE(destination->includeBacklink);
  EXPECT_TRUE(destination->autoAlarmOnDue);
  EXPECT_FALSE(destination->includeCompletedTasks);
  EXPECT_FALSE(destination->appendToDailyNote);
  EXPECT_EQ(destination->dailyNoteMode, u"core");
  EXPECT_EQ(destination->dailyNoteFormat, u"YYYY-MM-DD");
  EXPECT_EQ(destination->dailyNotePeriod, u"daily");
  EXPECT_EQ(destination->tagMergeMode, TagMergeMode::merge);
  EXPECT_EQ(destination->vault, std::nullopt);
  EXPECT_EQ(destination->folderBookmark, std::nullopt);
}

TEST(ExportDestination, decodingFailsOnMissingOrWrongValues) {
  std::string withoutExtension(minimalJson);
  // The 21 characters are the member and the comma before it. Taking the comma too keeps the JSON
  // valid, so the failure comes from the missing key and not from the parser.
  withoutExtension.replace(withoutExtension.find(R"(,"fileExtension":"md")"), 21, "");
  EXPECT_FALSE(decodeText(withoutExtension));
  // Each value is wrong in its own way: "Markdown" differs from "markdown" only in case, and 1 is
  // not accepted as a boolean. An optional key with a bad value is an error and does not fall back
  // to its default.
  for (const char* member :
       {R"("tagMergeMode":"bogus")", R"("transport":"ftp")", R"("format":"Markdown")",
        R"("includeMedia":1)", R"("folderBookmark":"not base64!")", R"("vault":5)"}) {
    SCOPED_TRACE(member);
    // A later duplicate key replaces the earlier one.
    EXPECT_FALSE(decodeText(withMember(member)));
  }
  EXPECT_FALSE(decodeText(R"([1])"));
  // A preset identifier naming no preset still reads; null counts as missing.
  const auto unknownPreset = decodeText(withMember(R"("id":"someday","vault":null)"));
  // Stored destinations must stay readable when their preset is unknown. The identifier is kept as
  // it is and the dialect becomes plain.
  ASSERT_TRUE(unknownPreset);
  EXPECT_EQ(unknownPreset->presetId, u"someday");
  EXPECT_EQ(unknownPreset->dialect(), ExportDialect::plain);
}

TEST(ExportDestination, encodesSortedWithoutAbsentOptionalsAndReadsBack) {
  ExportDestination destination = *decodeText(minimalJson);
  destination.folder = u"Inbox/ä";
  // The length is given because the first byte is zero: without it the string would end there and
  // be empty. Two bytes and the five letters of "grant" make 7.
  destination.vaultBookmark = kf::Data{std::string("\x00\xFFgrant", 7)};
  destination.tagMergeMode = TagMergeMode::configuredOnly;
  const auto text = kf::writeJson(destination.json(), {.keyOrder = kf::JsonKeyOrder::sorted});
  ASSERT_TRUE(text);
  // An absent optional is left out and not written as null. The closing quote in the search text
  // keeps "vaultBookmark" from matching.
  EXPECT_EQ(text->find("\"vault\""), std::string::npos);
  EXPECT_NE(text->find(R"("vaultBookmark":"AP9ncmFudA==")"), std::string::npos);
  EXPECT_TRUE(text->starts_with(R"({"appendToDailyNote":false,"autoAlarmOnDue":true,)"));
  // With sorted keys "uuid" comes just before "vaultBookmark", which is last because no vault is
  // set.
  EXPECT_TRUE(text->ends_with(
      R"("uuid":"0A1B2C3D-0000-4000-8000-000000000001","vaultBookmark":"AP9ncmFudA=="})"));
  const auto back = decodeText(*text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, destination);
}

TEST(ExportDestination, derivedFields) {
  ExportDestination destination = *decodeText(minimalJson);
  struct Case {
    const char16_t* presetId;
    bool includeMedia;
    bool hasMediaBookmark;
    bool hasVaultBookmark;
    bool needsGrant;
  };
  // Only the iaWriter row with media on and neither bookmark needs a grant; either bookmark alone
  // is enough. "Obsidian" with a capital names no preset and needs none.
  for (const Case& c :
       {Case{u"obsidian", false, false, false, false}, Case{u"bear", true, false, false, false},
        Case{u"iaWriter", true, false, true, false}, Case{u"iaWriter", true, true, false, false},
        Case{u"iaWriter", true, false, false, true},
        Case{u"Obsidian", true, false, false, false}}) {
    SCOPED_TRACE(kf::toUtf8(c.presetId));
    destination.presetId = c.presetId;
    destination.includeMedia = c.includeMedia;
    destination.mediaFolderBookmark =
        c.hasMediaBookmark ? std::optional(kf::Data{"m"}) : std::nullopt;
    destination.vaultBookmark = c.hasVaultBookmark ? std::optional(kf::Data{"v"}) : std::nullopt;
    EXPECT_EQ(destination.needsMediaFolderGrant(), c.needsGrant);
  }

  // A vault of white space only counts as unset and gives the default Shortcut name, while any
  // other name is trimmed.
  destination.vault = u"  \n ";
  EXPECT_EQ(destination.appleNotesShortcutName(), u"Kestrow to Apple Notes");
  destination.vault = u" To Notes\n";
  EXPECT_EQ(destination.appleNotesShortcutName(), u"To Notes");

  // Preset identifiers are compared with case, so "Bear" is plain although "bear" is not. "craft"
  // has no dialect of its own here.
  for (const auto& [presetId, dialect] :
       std::vector<std::pair<kf::Text, ExportDialect>>{{u"obsidian", ExportDialect::obsidian},
                                                       {u"iaWriter", ExportDialect::iaWriter},
                                                       {u"bear", ExportDialect::bear},
                                                       {u"ulysses", ExportDialect::ulysses},
                                                       {u"notion", ExportDialect::notion},
                                                       {u"Bear", ExportDialect::plain},
                                                       {u"craft", ExportDialect::plain}}) {
    destination.presetId = presetId;
    EXPECT_EQ(destination.dialect(), dialect);
  }
}

TEST(ExportDestination, linkFieldsGiveTheirIdentifiers) {
  struct Case {
    std::optional<kf::Text> text;
    std::optional<kf::Text> spaceId;
    std::optional<kf::Text> location;
  };
  // A bare identifier is trimmed and counts as the space, with no location. In a link a folderId
  // that is not empty wins over blockId, so F is chosen over B, while "folderId=" counts as absent
  // and gives B.
  const std::vector<Case> cases = {
      {u" S1 ", u"S1", std::nullopt},
      {u"craftdocs://open?spaceId=S1&blockId=B", u"S1", u"B"},
      {u"craftdocs://open?blockId=B", std::nullopt, u"B"},
      {u"craftdocs://open?folderId=&blockId=B", std::nullopt, u"B"},
      {u"craftdocs://open?folderId=F&blockId=B&spaceId=", std::nullopt, u"F"},
      {u"craftdocs://open?x=1", std::nullopt, std::nullopt},
      {u"craftdocs://open", std::nullopt, std::nullopt},
      {u"  ", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      // Not a URL by the strict rules: a bare identifier unless it carries "://".
      {u"a|b", u"a|b", std::nullopt},
      {u"x://a|b?spaceId=S", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text.value_or(u"(absent)")));
    // The same text is read twice, because one pasted field can give a space, a location, both or
    // neither.
    EXPECT_EQ(linkQueryValue(c.text, "spaceId"), c.spaceId);
    EXPECT_EQ(craftLocationID(c.text), c.location);
  }
}

}  // namespace
}  // namespace kestrow::exporting
