/*
 * Tests the parser switches and the prefix mapping kept in a defaults store. The fixture owns the
 * store and records the key of each change it announces, which lets a test tell a real write from
 * a call that changed nothing. Settings objects are built over that store, so a second object can
 * show what the first one wrote.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/Text.h"

namespace {

namespace markup = kestrow::markup;

// A store in a folder that is never written: nothing here synchronizes.
class ParseSettingsTest : public testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run at the same time apart.
  ParseSettingsTest()
      : defaults_("parse-settings", std::filesystem::temp_directory_path() /
                                        ("kestrow-parse-settings-" + std::to_string(::getpid()))) {
    defaults_.changed.connect([this](const std::string& key) { writtenKeys_.push_back(key); });
  }

  kf::Defaults defaults_;
  std::vector<std::string> writtenKeys_;
};

TEST_F(ParseSettingsTest, aFreshStoreHasEverySwitchOff) {
  const markup::ParseSettings settings(defaults_);
  EXPECT_EQ(settings.flags(), markup::ParseFlags{});
  EXPECT_EQ(markup::readParseFlags(defaults_), markup::ParseFlags{});
}

TEST_F(ParseSettingsTest, readsTheStoredPrefixMappingOrTheDefault) {
  EXPECT_EQ(markup::storedPrefixMapping(defaults_), markup::PrefixMapping::defaultMapping());
  // A stored value that cannot be decoded gives the default mapping instead of an error.
  for (const char* stored : {"", "{not json"}) {
    SCOPED_TRACE(stored);
    defaults_.set("prefixMapping", kf::PlistValue(std::string(stored)));
    EXPECT_EQ(markup::storedPrefixMapping(defaults_), markup::PrefixMapping::defaultMapping());
  }
  markup::PrefixMapping changed = markup::PrefixMapping::defaultMapping();
  ASSERT_TRUE(changed.setPrefixForType(u"'", markup::ItemType::task));
  defaults_.set("prefixMapping", kf::PlistValue(kf::toUtf8(changed.rawValue())));
  EXPECT_EQ(markup::storedPrefixMapping(defaults_), changed);
}

TEST_F(ParseSettingsTest, writesAndAnnouncesOnlyRealChanges) {
  markup::ParseSettings settings(defaults_);
  int changes = 0;
  settings.onChange.connect([&changes] { ++changes; });

  // The switch is already off, so this must neither notify listeners nor write the key.
  settings.setCompletionDeletesTask(false);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(writtenKeys_.empty());

  settings.setCompletionDeletesTask(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(writtenKeys_, std::vector<std::string>{"completionDeletesTask"});
  EXPECT_EQ(defaults_.storedBool("completionDeletesTask"), true);

  settings.setMultiLineBlocksDisabled(true);
  EXPECT_EQ(settings.flags(),
            (markup::ParseFlags{.blocksDisabled = true, .completionDeletesTask = true}));
  // A new object over the same store has to read the same flags, which shows that the setters
  // wrote them through and did not just keep them in memory.
  EXPECT_EQ(markup::ParseSettings(defaults_).flags(), settings.flags());
}

}  // namespace
