/*
 * Checks how stored settings become the editor's configuration and appearance records. Each table
 * case fills a store, then edits a copy of the default record with just the fields those settings
 * should change, so comparing whole records also catches a field that moved by mistake. The
 * remaining tests pass the mode and locked types in directly, and read the font and paper
 * settings.
 */
#include <functional>

#include <gtest/gtest.h>

#include "app/editor/bridge/EditorSettingsRecords.h"
#include "platform/base/Defaults.h"

namespace kestrow::editor {
namespace {

// A store that lives in memory only.
std::unique_ptr<kf::Defaults> storeWith(const kf::PlistDictionary& values) {
  auto store = std::make_unique<kf::Defaults>("", "/nonexistent");
  for (const auto& [key, value] : values) store->set(key, value);
  return store;
}

TEST(EditorSettingsRecords, readsTheBehaviourSettingsWithTheirDefaults) {
  struct Case {
    const char* name;
    kf::PlistDictionary settings;
    // Left empty when the settings must change nothing, as for the padding mode "slight" or the
    // number 0 where a Boolean is wanted.
    std::function<void(EditorConfig&)> expect;  // applied to the empty store's record
  };
  const Case cases[] = {
      {.name = "empty store", .settings = {}, .expect = [](EditorConfig&) {}},
      {.name = "typewriter padding",
       .settings = {{"cursorPaddingMode", "typewriter"}},
       .expect = [](EditorConfig& c) { c.scrolloffFraction = 0.5; }},
      {.name = "no padding",
       .settings = {{"cursorPaddingMode", "none"}},
       .expect = [](EditorConfig& c) { c.scrolloffFraction = 0; }},
      {.name = "slight padding", .settings = {{"cursorPaddingMode", "slight"}}, .expect = {}},
      {.name = "hints stored as a number stay on",
       .settings = {{"syntaxHintsEnabled", 0}},
       .expect = {}},
      {.name = "hints switched off",
       .settings = {{"syntaxHintsEnabled", false}},
       .expect = [](EditorConfig& c) { c.syntaxHintsEnabled = false; }},
      {.name = "unknown table format",
       .settings = {{"defaultTableFormat", "Markdown"}},
       .expect = {}},
      {.name = "known table format",
       .settings = {{"defaultTableFormat", "tsv"}},
       .expect = [](EditorConfig& c) { c.defaultTableFormat = "tsv"; }},
      {.name = "switches",
       .settings = {{"listContinuationDisabled", true},
                    {"multiLineBlocksDisabled", true},
                    {"showLineNumbers", true},
                    {"devDisableScrollAnimation", true}},
       .expect =
           [](EditorConfig& c) {
             c.listContinuationDisabled = true;
             // The stored key is multiLineBlocksDisabled, while the record calls the field
             // blocksDisabled.
             c.blocksDisabled = true;
             c.showLineNumbers = true;
             c.disableScrollAnimation = true;
           }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorConfig expected{.strings = EditorStrings::defaults()};
    // The expected record starts from the same defaults as the result, so a changed default would
    // go unnoticed without these three checks.
    ASSERT_EQ(expected.scrolloffFraction, 0.075);
    ASSERT_TRUE(expected.syntaxHintsEnabled);
    ASSERT_EQ(expected.defaultTableFormat, "kestrow");
    // Calling an empty std::function throws, so a case without one skips this step.
    if (c.expect) c.expect(expected);
    EXPECT_EQ(editorConfig(*storeWith(c.settings), false, {}), expected);
  }
}

TEST(EditorSettingsRecords, sortsLockedTypesAndKeepsTheMode) {
  // The types are given out of alphabetical order, so the sorted result differs from what is
  // written here.
  const EditorConfig config = editorConfig(*storeWith({}), true, {"task", "bullet"});
  EXPECT_EQ(config.lockedTypes, (std::vector<std::string>{"bullet", "task"}));
  EXPECT_TRUE(config.captureBarMode);
  EXPECT_EQ(config.indentSize, 2);
}

TEST(EditorSettingsRecords, readsTheAppearance) {
  EXPECT_EQ(editorAppearance(*storeWith({})),
            (EditorAppearance{.fontFamily = "", .fontSize = 16, .paperStyle = "none"}));
  // A size stored as text falls back to 16, as if it were not set; a number such as 18.5 keeps its
  // fraction.
  EXPECT_EQ(editorAppearance(*storeWith({{"editorFontSize", "large"}})).fontSize, 16);
  EXPECT_EQ(
      editorAppearance(*storeWith(
          {{"editorFontFamily", "Serif"}, {"editorFontSize", 18.5}, {"editorPaperStyle", "grid"}})),
      (EditorAppearance{.fontFamily = "Serif", .fontSize = 18.5, .paperStyle = "grid"}));
}

}  // namespace
}  // namespace kestrow::editor
