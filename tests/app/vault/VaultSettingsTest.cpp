/*
 * Checks how vault settings and the two stored folder locations survive damaged, missing or
 * outdated data. Settings pass through VaultSettings::decode, and loadVaultSettings turns a failed
 * decode into defaults plus a log line, while saveVaultSettings writes a fixed layout and tells
 * the echo tracker about it. The configuration tests store a bookmark in Defaults, change the
 * folder behind it and load again, watching whether the stored bytes were replaced. A bookmark
 * that no longer resolves yields no configuration but is left in place. The last test covers the
 * materializer, which reports local even for a path that does not exist.
 */
#include <gtest/gtest.h>

#include "app/vault/MediaStorageConfiguration.h"
#include "app/vault/UbiquityMaterializer.h"
#include "app/vault/VaultConfiguration.h"
#include "app/vault/VaultSettings.h"
#include "app/vault/VaultStateFile.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Bookmark.h"
#include "platform/base/CurrentLocale.h"
#include "platform/base/Defaults.h"
#include "tests/app/vault/TestSupport.h"

namespace {

using kestrow::vault::MathInputConvention;
using kestrow::vault::StateFileFormat;
using kestrow::vault::VaultConfiguration;
using kestrow::vault::VaultSettings;
using kestrow::vault::VaultStateFile;
using kestrow::vault::WriteEchoTracker;
using kestrow::vault::testing::contents;
using kestrow::vault::testing::put;
using kestrow::vault::testing::TempFolder;

// Decoding is lenient about keys and strict about values. A key that is absent keeps its default
// and an unknown one such as "future" is ignored, but one value of the wrong type rejects the
// whole file, not just that key.
TEST(VaultSettings, decodesPresentKeysAndFailsTheWholeFileOnAWrongType) {
  VaultSettings seeded;
  seeded.tutorialSeeded = true;
  VaultSettings noHidden;
  noHidden.defaultHiddenCategories = {};
  VaultSettings custom;
  custom.defaultHiddenCategories = {u"task"};
  custom.defaultCategoryOrder = {u"quotation", u"task"};
  custom.mathInputConvention = MathInputConvention::commaDecimal;
  custom.mathInputConventionAutomatic = true;
  struct Case {
    const char* json;
    // Left empty in a row whose JSON must be refused.
    std::optional<VaultSettings> expected;
  };
  // A null list counts as an empty list. The refused rows hold a number inside a string list, a
  // string in place of a list, a convention name that does not exist, the number 1 for a boolean,
  // a top level that is not an object, and text that is not JSON.
  const Case cases[] = {
      {.json = "{}", .expected = VaultSettings::defaults()},
      {.json = R"({"tutorialSeeded": true})", .expected = seeded},
      {.json = R"({"defaultHiddenCategories": null, "future": [1]})", .expected = noHidden},
      {.json = R"({"defaultHiddenCategories": []})", .expected = noHidden},
      {.json = R"({"defaultHiddenCategories": ["task"], "defaultCategoryOrder": ["quotation",
          "task"], "mathInputConvention": "commaDecimal", "mathInputConventionAutomatic": true})",
       .expected = custom},
      {.json = R"({"defaultHiddenCategories": [1]})"},
      {.json = R"({"defaultUpliftedCategories": "task"})"},
      {.json = R"({"mathInputConvention": "comma"})"},
      {.json = R"({"tutorialSeeded": 1})"},
      {.json = "[]"},
      {.json = "not json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto decoded = VaultSettings::decode(c.json);
    // Stops here on a mismatch, because the comparison below dereferences the decoded value.
    ASSERT_EQ(decoded.has_value(), c.expected.has_value());
    if (c.expected) {
      EXPECT_EQ(*decoded, *c.expected);
    }
  }
}

TEST(VaultSettings, anUndecodableFileGivesAllDefaultsWithOneLogLine) {
  TempFolder vault;
  const auto url = vault.path() / ".kestrow" / "settings.json";
  const VaultStateFile file(url, StateFileFormat::unversioned, nullptr);
  const kf::Logger log("VaultManager");
  struct Case {
    const char* name;
    std::optional<std::string> bytes;
    bool logs;
  };
  // A missing file is a normal state and stays silent. In the last row tutorialSeeded is valid,
  // yet the bad convention discards it as well: the result must equal the defaults, where it is
  // not set.
  const Case cases[] = {
      {.name = "missing", .bytes = std::nullopt, .logs = false},
      {.name = "empty object", .bytes = "{}", .logs = false},
      {.name = "unknown convention",
       .bytes = R"({"tutorialSeeded": true, "mathInputConvention": "comma"})",
       .logs = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the file of the previous row; removing a path that is not there is no error, so the
    // first row passes too.
    std::filesystem::remove(url);
    if (c.bytes) put(url, *c.bytes);
    // Created anew for each row, so that the message count covers a single load.
    kf::LogCapture capture;
    EXPECT_EQ(loadVaultSettings(file, log), VaultSettings::defaults());
    const auto messages = capture.messages();
    ASSERT_EQ(messages.size(), c.logs ? 1u : 0u);
    if (c.logs) {
      EXPECT_TRUE(messages[0].starts_with("Failed to decode vault settings: "));
    }
  }
}

// The comparison is byte for byte, so key order, spacing and escaping are all part of the format.
// Only two fields are set here; the other five keys must still be written, with their default
// values.
TEST(VaultSettings, saveWritesAllSevenKeysSortedAndRecordsTheWrite) {
  TempFolder vault;
  const auto url = vault.path() / ".kestrow" / "settings.json";
  kf::FakeClock clock;
  auto tracker = std::make_shared<WriteEchoTracker>(clock);
  const VaultStateFile file(url, StateFileFormat::unversioned, tracker);
  VaultSettings settings;
  settings.tutorialSeeded = true;
  settings.defaultCategoryOrder = {u"a/b"};
  ASSERT_TRUE(saveVaultSettings(file, settings, kf::Logger("VaultManager")));
  // In this raw string the backslash is literal: the slash in "a/b" is written as two characters.
  // An empty list keeps a blank line between its brackets.
  const std::string expected = R"({
  "defaultCategoryOrder" : [
    "a\/b"
  ],
  "defaultDowncastCategories" : [
    "footnote-definition"
  ],
  "defaultHiddenCategories" : [

  ],
  "defaultUpliftedCategories" : [
    "task",
    "highlight",
    "quotation"
  ],
  "mathInputConvention" : "canonical",
  "mathInputConventionAutomatic" : false,
  "tutorialSeeded" : true
})";
  EXPECT_EQ(contents(url), expected);
  // The tracker is asked with the exact bytes on disk, so the save has to record what it really
  // wrote.
  EXPECT_TRUE(tracker->isEcho(url, std::string_view(expected)));
  EXPECT_EQ(loadVaultSettings(file, kf::Logger("VaultManager")), settings);
}

TEST(VaultSettings, theConventionInForceFollowsTheLocaleOnlyWhenAutomatic) {
  struct Case {
    MathInputConvention stored;
    bool automatic;
    bool localeUsesComma;
    MathInputConvention inForce;
  };
  // With automatic on, the locale decides and the stored value is ignored: canonical with a comma
  // locale gives commaDecimal, and commaDecimal without one gives canonical. With automatic off,
  // the stored value holds whatever the locale is.
  const Case cases[] = {
      {MathInputConvention::canonical, true, true, MathInputConvention::commaDecimal},
      {MathInputConvention::commaDecimal, true, false, MathInputConvention::canonical},
      {MathInputConvention::commaDecimal, false, false, MathInputConvention::commaDecimal},
      {MathInputConvention::canonical, false, true, MathInputConvention::canonical},
  };
  for (const auto& c : cases) {
    VaultSettings settings;
    settings.mathInputConvention = c.stored;
    settings.mathInputConventionAutomatic = c.automatic;
    EXPECT_EQ(settings.conventionInForce(c.localeUsesComma), c.inForce);
  }
  {
    // The inner block ends this override before the American one begins, so the two do not
    // overlap.
    kf::ScopedCurrentLocale german("de_DE");
    EXPECT_TRUE(VaultSettings::localeUsesDecimalComma());
  }
  kf::ScopedCurrentLocale american("en_US");
  EXPECT_FALSE(VaultSettings::localeUsesDecimalComma());

  // Equality has to take tutorialSeeded into account, or the comparisons with defaults() in the
  // tests above could pass on a wrong value.
  VaultSettings seeded;
  seeded.tutorialSeeded = true;
  EXPECT_NE(seeded, VaultSettings::defaults());
}

// Follows one bookmark through three states of its folder: unchanged, replaced by another folder
// at the same path, and gone. Only the second may write to the defaults.
TEST(VaultConfiguration, refreshesAStaleBookmarkAndKeepsOneThatDoesNotResolve) {
  TempFolder root;
  const auto vault = root.path() / "Vault";
  std::filesystem::create_directory(vault);
  kf::Defaults defaults("com.norv.Kestrow", root.path() / "config");
  EXPECT_FALSE(VaultConfiguration::load(defaults));

  const auto bookmark = kf::createBookmark(vault);
  ASSERT_TRUE(bookmark);
  VaultConfiguration::save(defaults, {.bookmarkData = *bookmark});
  int writes = 0;
  // Connected after the save above, so the counter sees only the writes that load makes itself.
  defaults.changed.connect([&](const std::string& key) {
    EXPECT_EQ(key, "vaultBookmarkData");
    ++writes;
  });

  // Not stale: returned as stored, nothing written.
  auto loaded = VaultConfiguration::load(defaults);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, (VaultConfiguration{.bookmarkData = *bookmark, .resolvedURL = vault}));
  EXPECT_EQ(writes, 0);

  // Replaced at the same path: stale, so a fresh bookmark is stored and returned.
  std::filesystem::rename(vault, root.path() / "Old");
  std::filesystem::create_directory(vault);
  loaded = VaultConfiguration::load(defaults);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->resolvedURL, vault);
  EXPECT_NE(loaded->bookmarkData, *bookmark);
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(defaults.dataForKey("vaultBookmarkData"), loaded->bookmarkData);
  // The stored replacement must itself be fresh, otherwise each later load would write again.
  const auto refreshed = kf::resolveBookmark(loaded->bookmarkData);
  ASSERT_TRUE(refreshed);
  EXPECT_FALSE(refreshed->isStale);

  // Missing: no configuration, and the stored bookmark stays.
  std::filesystem::remove(vault);
  EXPECT_FALSE(VaultConfiguration::load(defaults));
  EXPECT_EQ(writes, 1);
  EXPECT_EQ(defaults.dataForKey("vaultBookmarkData"), loaded->bookmarkData);
}

// The media folder's bookmark lives under its own key and never touches the vault's.
TEST(MediaStorageConfiguration, loadsRefreshesAndKeepsItsOwnKey) {
  using kestrow::vault::MediaStorageConfiguration;
  TempFolder root;
  const auto media = root.path() / "Media";
  std::filesystem::create_directory(media);
  kf::Defaults defaults("com.norv.Kestrow", root.path() / "config");
  EXPECT_FALSE(MediaStorageConfiguration::load(defaults));

  // Bytes that are no bookmark at all are treated like one that does not resolve: nothing is
  // loaded and the stored data is not cleared.
  defaults.set("externalMediaBookmarkData", kf::Data{.bytes = "not"});
  EXPECT_FALSE(MediaStorageConfiguration::load(defaults));
  EXPECT_EQ(defaults.dataForKey("externalMediaBookmarkData"), (kf::Data{.bytes = "not"}));

  const auto bookmark = kf::createBookmark(media);
  ASSERT_TRUE(bookmark);
  MediaStorageConfiguration::save(defaults, {.bookmarkData = *bookmark, .resolvedURL = media});
  // Makes the bookmark stale in the same way as in the vault test, by putting a different folder
  // at the old path.
  std::filesystem::rename(media, root.path() / "Old");
  std::filesystem::create_directory(media);
  const auto loaded = MediaStorageConfiguration::load(defaults);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->resolvedURL, media);
  EXPECT_NE(loaded->bookmarkData, *bookmark);
  EXPECT_EQ(defaults.dataForKey("externalMediaBookmarkData"), loaded->bookmarkData);
  EXPECT_FALSE(defaults.dataForKey("vaultBookmarkData"));
}

// The status does not depend on the path existing, so a caller cannot use it as a test for
// presence.
TEST(UbiquityMaterializer, everyFileIsLocal) {
  const kestrow::vault::UbiquityMaterializer materializer;
  TempFolder root;
  EXPECT_EQ(materializer.downloadStatus(root.path()),
            kestrow::vault::UbiquityMaterializer::DownloadStatus::local);
  EXPECT_EQ(materializer.downloadStatus(root.path() / "missing"),
            kestrow::vault::UbiquityMaterializer::DownloadStatus::local);
}

}  // namespace
