/*
 * Checks how a DisplayPreference is decoded from JSON, encoded back, hashed, compared and built
 * from stored settings. The JSON tests go through one helper that reports a failed decoding yet
 * hands back an empty preference, so that the test runs on. The settings test writes into a
 * temporary folder that its fixture makes before the test and removes after it.
 */
#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/rendered/DisplayPreference.h"
#include "platform/base/Defaults.h"
#include "platform/base/Hasher.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/PlistValue.h"

namespace kestrow::rendered {
namespace {

using List = std::vector<kf::Text>;

DisplayPreference decoded(std::string_view text) {
  auto json = kf::parseJson(text);
  EXPECT_TRUE(json.has_value()) << text;
  auto preference = decodeDisplayPreference(*json);
  EXPECT_TRUE(preference.has_value()) << text;
  return preference.value_or(DisplayPreference{});
}

TEST(DisplayPreference, missingKeysTakeTheirDefaultsButEmptyListsStayEmpty) {
  // With no keys at all, the uplifted and downcasted lists take their built-in entries while the
  // other three stay empty.
  const auto fromEmpty = decoded("{}");
  EXPECT_EQ(fromEmpty,
            (DisplayPreference{.upliftedCategories = {u"task", u"highlight", u"quotation"},
                               .downcastedCategories = {u"footnote-definition"}}));
  // A null counts as a missing key, and a key the decoder doesn't know is passed over without
  // failing.
  EXPECT_EQ(decoded(R"({"upliftedCategories": null, "other": 3})"), fromEmpty);

  const DisplayPreference empty;
  const auto json = encodeDisplayPreference(empty);
  EXPECT_EQ(kf::writeJson(json).value_or(""),
            R"({"collapsedSections":[],"hiddenCategories":[],"categoryOrder":[],)"
            R"("upliftedCategories":[],"downcastedCategories":[]})");
  // The fallback differs from the expected value, so a failed decoding can't pass for a round
  // trip. An empty list that is written out must not come back as the built-in list.
  EXPECT_EQ(decodeDisplayPreference(json).value_or(fromEmpty), empty);

  const DisplayPreference full{.collapsedSections = {u"Intro", u"Intro\u001F1"},
                               .hiddenCategories = {u"callout:warn"},
                               .categoryOrder = {u"bullet", u"task"},
                               .upliftedCategories = {u"task"},
                               .downcastedCategories = {}};
  EXPECT_EQ(decodeDisplayPreference(encodeDisplayPreference(full)).value_or(empty), full);
}

TEST(DisplayPreference, aKeyOfTheWrongTypeFailsTheDecoding) {
  // In turn: a text where a list belongs, a number inside a list, an object where a list belongs,
  // and a list as the whole document.
  for (const char* text : {R"({"hiddenCategories": "task"})", R"({"categoryOrder": [1]})",
                           R"({"downcastedCategories": {}})", "[]"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(decodeDisplayPreference(*kf::parseJson(text)).has_value());
  }
}

TEST(DisplayPreference, hashAndEqualityFollowListOrder) {
  const DisplayPreference a{.upliftedCategories = {u"task", u"highlight"}};
  const DisplayPreference b{.upliftedCategories = {u"highlight", u"task"}};
  // The counts keep lists apart: one list ["ab"] is not two lists ["a"], ["b"].
  const DisplayPreference c{.collapsedSections = {u"a"}, .hiddenCategories = {u"b"}};
  const DisplayPreference d{.collapsedSections = {u"a", u"b"}};
  // Each call starts a hasher with the same key, so the hashes can differ only through what the
  // preference feeds in.
  auto hashOf = [](const DisplayPreference& preference) {
    kf::Hasher hasher(kf::SipKey{});
    preference.hash(hasher);
    return hasher.finish();
  };
  EXPECT_NE(a, b);
  EXPECT_NE(hashOf(a), hashOf(b));
  EXPECT_NE(hashOf(c), hashOf(d));
  EXPECT_EQ(hashOf(a), hashOf(DisplayPreference(a)));
}

class DisplayPreferenceSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("kestrow-display-pref-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(DisplayPreferenceSettings, readsListsAndTheirJsonTextAndIgnoresAnythingElse) {
  kf::Defaults settings("test", folder_);
  const auto builtIn = DisplayPreference::userDefault(settings);
  EXPECT_EQ(builtIn, (DisplayPreference{.upliftedCategories = {u"task", u"highlight", u"quotation"},
                                        .downcastedCategories = {u"footnote-definition"}}));

  settings.set("defaultHiddenCategories", kf::PlistArray{"bullet"});
  settings.set("defaultUpliftedCategories", std::string(R"(["callout:warn"])"));
  settings.set("defaultCategoryOrder", std::string("task"));
  // One entry that is no text spoils the whole list: "math" isn't kept, and the built-in
  // downcasted list is read instead.
  settings.set("defaultDowncastCategories", kf::PlistArray{"math", 3});
  const auto read = DisplayPreference::userDefault(settings);
  EXPECT_EQ(read.hiddenCategories, List{u"bullet"});
  EXPECT_EQ(read.upliftedCategories, List{u"callout:warn"});
  EXPECT_EQ(read.categoryOrder, List{}) << "a single text is not a list";
  EXPECT_EQ(read.downcastedCategories, builtIn.downcastedCategories);
  EXPECT_TRUE(read.collapsedSections.empty());
}

}  // namespace
}  // namespace kestrow::rendered
