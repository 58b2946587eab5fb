/*
 * Checks the prefix mapping as the page receives it, from the stored text to the list of entries.
 * The stored mapping is read from the settings, with the defaults used for text that cannot be
 * read, and payload turns it into one entry per type in a fixed order, then the callouts, with the
 * escape character held apart. The last test follows the pusher, which sends the whole mapping
 * again after a change but nothing on start.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/bridge/EditorSettingsRecords.h"
#include "app/editor/services/EditorConfigPushers.h"
#include "app/editor/services/EditorPrefixMappingPusher.h"
#include "app/shortcuts/KeyLayout.h"
#include "app/shortcuts/ShortcutStore.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"

namespace kestrow::editor {
namespace {

using markup::ItemType;
using markup::PrefixMapping;

class EditorPrefixMappingPusherTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  kf::Defaults settings{"", {}};  // in memory
  std::shared_ptr<testing::PageCallRecorder> page = std::make_shared<testing::PageCallRecorder>();
};

std::vector<std::string> typesOf(const std::vector<PrefixMappingEntry>& entries) {
  std::vector<std::string> types;
  for (const auto& entry : entries) types.push_back(entry.type);
  return types;
}

TEST_F(EditorPrefixMappingPusherTest, sendsTheTwentyDefaultPrefixesInTypeOrderWhenNothingIsStored) {
  const auto payload = EditorPrefixMappingPusher::payload(markup::storedPrefixMapping(settings));
  EXPECT_EQ(typesOf(payload.entries),
            (std::vector<std::string>{
                "heading",   "task",           "completion", "removal",  "highlight",
                "quotation", "bullet",         "numbered",   "code",     "media",
                "math",      "timer",          "table",      "move",     "writeTo",
                "comment",   "horizontalRule", "find",       "metadata", "footnote-definition"}));
  // The type's text is read back into an item type to look up its default, so this also shows that
  // the names sent can be parsed again.
  for (const auto& entry : payload.entries) {
    SCOPED_TRACE(entry.type);
    EXPECT_EQ(
        entry.character,
        kf::toUtf8(markup::defaultPrefix(*markup::itemTypeFromRawValue(kf::toUtf16(entry.type)))));
  }
  // Stops here if there is no escape character, because the next line reads the value.
  ASSERT_TRUE(payload.escape);
  EXPECT_EQ(*payload.escape, kf::toUtf8(*PrefixMapping::defaultMapping().escapeCharacter()));

  // These range from text that is not JSON to JSON of the wrong shape: a list, and an object whose
  // value is a number. None may leave a partly filled mapping.
  for (const char* stored : {"", "not json", "[1,2]", "{\"task\": 5}"}) {
    SCOPED_TRACE(stored);
    settings.set("prefixMapping", kf::PlistValue(std::string(stored)));
    EXPECT_EQ(markup::storedPrefixMapping(settings), PrefixMapping::defaultMapping());
  }
}

TEST_F(EditorPrefixMappingPusherTest, sendsFirstCharactersLeavesOutEmptyPrefixesAndCalloutsLast) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  auto entries = mapping.mapping();
  // Two characters, of which only the first is sent: "][" gives "]".
  entries[u"task"] = u"][";
  entries[u"bullet"] = u"";
  // This character takes two UTF-16 units, so cutting after the first unit would send half of it.
  entries[u"footnote-definition"] = u"\U0001F4DD";
  entries.erase(u"escape");
  // Built before the callouts go in, so its payload is what the type entries must equal once the
  // callouts are split off.
  const PrefixMapping edited(entries);
  entries[u"callout:question"] = u"?";
  entries[u"callout:aside"] = u"&";
  const PrefixMapping withCallouts(entries);
  settings.set("prefixMapping", kf::PlistValue(kf::toUtf8(withCallouts.rawValue())));

  const auto payload = EditorPrefixMappingPusher::payload(markup::storedPrefixMapping(settings));
  EXPECT_FALSE(payload.escape);
  // The types' entries as without callouts, then one per callout with a prefix, in key order.
  auto typeEntries = payload.entries;
  // Checked before the iterators step back by two, which would be undefined on a shorter list.
  ASSERT_GE(typeEntries.size(), 2u);
  const std::vector<PrefixMappingEntry> callouts(typeEntries.end() - 2, typeEntries.end());
  typeEntries.resize(typeEntries.size() - 2);
  EXPECT_EQ(typeEntries, EditorPrefixMappingPusher::payload(edited).entries);
  // Key order puts callout:aside before callout:question, though they were added the other way
  // round. Both are sent with the plain type "callout", without their names.
  EXPECT_EQ(callouts, (std::vector<PrefixMappingEntry>{{.character = "&", .type = "callout"},
                                                       {.character = "?", .type = "callout"}}));
  const auto types = typesOf(typeEntries);
  // Twenty types less the bullet leaves 19.
  EXPECT_EQ(types.size(), 19u);
  EXPECT_EQ(std::count(types.begin(), types.end(), "bullet"), 0);
  EXPECT_EQ(payload.entries[1].type, "task");
  EXPECT_EQ(payload.entries[1].character, "]");
  EXPECT_EQ(typeEntries.back().character, "\U0001F4DD") << "a whole character, not a unit";
}

TEST_F(EditorPrefixMappingPusherTest, prefixPusherSendsTheWholeMappingOnEveryChangeOnceStarted) {
  EditorPrefixMappingPusher pusher(
      page, [this] { return markup::storedPrefixMapping(settings); }, settings);
  settings.set("unrelated", kf::PlistValue(true));
  EXPECT_TRUE(page->prefixMappings.empty()) << "nothing before start";
  // The payload can be asked for before start and without a push, so a page can be given its first
  // mapping directly.
  EXPECT_EQ(pusher.initialPayload().entries.size(), 20u);
  pusher.start();
  pusher.start();
  EXPECT_TRUE(page->prefixMappings.empty()) << "start sends nothing";
  settings.set("unrelated", kf::PlistValue(false));
  ASSERT_EQ(page->prefixMappings.size(), 1u) << "starting twice subscribes once";
  EXPECT_EQ(pusher.pushCount(), 1);
  EXPECT_EQ(page->prefixMappings[0].entries.size(), 20u);
}

}  // namespace
}  // namespace kestrow::editor
