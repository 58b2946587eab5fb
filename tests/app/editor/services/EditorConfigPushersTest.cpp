/*
 * Checks how stored settings become the records the page receives, and when they are sent. A
 * pusher is given a provider that reads the current settings; once started, it asks that provider
 * when the store changes and hands the result to a recorder in the page's place. Configuration and
 * shortcuts go out on every change, appearance only when it differs from the last one. The final
 * test stores a user's shortcut and builds the binding list from the store and the defaults
 * together.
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
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "tests/app/editor/services/PageCallRecorder.h"

namespace kestrow::editor {
namespace {

using markup::ItemType;
using markup::PrefixMapping;

// The tests make their pushers as locals, so each pusher is gone before the store it listens to
// and the page it writes to.
class EditorConfigPushersTest : public ::testing::Test {
 protected:
  kf::FakeMainLoopClock mainThread;
  kf::Defaults settings{"", {}};  // in memory
  std::shared_ptr<testing::PageCallRecorder> page = std::make_shared<testing::PageCallRecorder>();
};

TEST_F(EditorConfigPushersTest, anEmptyStoreGivesTheDefaultConfiguration) {
  const EditorConfig config = currentEditorConfig(settings, false, nullptr);
  EXPECT_FALSE(config.listContinuationDisabled);
  EXPECT_FALSE(config.blocksDisabled);
  EXPECT_FALSE(config.showLineNumbers);
  EXPECT_FALSE(config.disableScrollAnimation);
  EXPECT_FALSE(config.captureBarMode);
  EXPECT_TRUE(config.syntaxHintsEnabled);
  EXPECT_EQ(config.scrolloffFraction, 0.075);
  EXPECT_EQ(config.defaultTableFormat, "kestrow");
  EXPECT_TRUE(config.lockedTypes.empty());
  EXPECT_EQ(config.indentSize, 2);
  EXPECT_EQ(config.strings, EditorStrings::defaults());
}

TEST_F(EditorConfigPushersTest, lockedTypesAreSortedTextFormsOfTheDisabledPrefixes) {
  const auto disabled = [] {
    return markup::ItemTypeSet{ItemType::writeTo, ItemType::footnoteDefinition, ItemType::bullet};
  };
  // The set is filled in another order than expected here, so the result must be sorted by text.
  // The text form is not always the enumerator's name: footnoteDefinition gives
  // "footnote-definition".
  EXPECT_EQ(currentEditorConfig(settings, false, disabled).lockedTypes,
            (std::vector<std::string>{"bullet", "footnote-definition", "writeTo"}));
}

TEST_F(EditorConfigPushersTest, theCaptureBarNamesItsDestinationOnlyInCaptureBarMode) {
  int asked = 0;
  // Makes a title provider that counts its calls, so a test can tell a title that was ignored from
  // one that was never asked for.
  const auto titled = [&](std::optional<kf::Text> title) {
    return [&asked, title] {
      ++asked;
      return title;
    };
  };
  // One character over the longest title that is kept whole in this test's expectation: 41
  // characters come back as 40.
  const kf::Text long41(41, u'a');
  const EditorConfig main = currentEditorConfig(settings, false, nullptr, titled(u"Inbox"));
  EXPECT_EQ(asked, 0) << "the title is not asked for outside the capture bar";
  EXPECT_EQ(main.strings, EditorStrings::defaults());

  const EditorConfig inbox = currentEditorConfig(settings, true, nullptr, titled(u"Inbox"));
  EXPECT_TRUE(inbox.captureBarMode);
  EXPECT_EQ(inbox.strings.captureBarDestinationTitle, kf::Text(u"Inbox"));
  EXPECT_NE(inbox.strings.captureBarPlaceholder.find(u"Inbox"), kf::Text::npos);
  EXPECT_EQ(inbox.strings.editorAriaLabel, EditorStrings::defaults().editorAriaLabel);

  const EditorConfig longer = currentEditorConfig(settings, true, nullptr, titled(long41));
  // The middle is cut out and both ends stay: 20 characters, the ellipsis and 19 characters make
  // 40. The placeholder must carry this shortened title too, not the full one.
  const kf::Text shortened = kf::Text(20, u'a') + u"\u2026" + kf::Text(19, u'a');
  EXPECT_EQ(longer.strings.captureBarDestinationTitle, shortened);
  EXPECT_NE(longer.strings.captureBarPlaceholder.find(shortened), kf::Text::npos);

  // Capture bar mode alone must not alter the strings: with no title to show, they stay equal to
  // the defaults.
  for (const auto& none : {std::optional<kf::Text>(), std::optional<kf::Text>(u"")}) {
    const EditorConfig config = currentEditorConfig(settings, true, nullptr, titled(none));
    EXPECT_EQ(config.strings, EditorStrings::defaults());
  }
}

TEST_F(EditorConfigPushersTest, configAndShortcutsResendOnEveryChangeAppearanceOnlyWhenItChanged) {
  EditorConfigPusher config(
      page, [this] { return currentEditorConfig(settings, false, nullptr); }, settings);
  int bindingsAsked = 0;
  EditorKeyboardShortcutsPusher keys(
      page,
      [&] {
        ++bindingsAsked;
        return std::vector<EditorShortcutBinding>{{.commandId = "toggleBold", .key = "Mod-b"}};
      },
      settings);
  EditorAppearancePusher appearance(
      page, [this] { return editorAppearance(settings); }, settings);
  // Each pusher is started twice. A second subscription would double the sizes checked below after
  // the first change.
  for (int i = 0; i < 2; ++i) {
    config.start();
    keys.start();
    appearance.start();
  }
  EXPECT_TRUE(page->configs.empty());
  // Nothing has been sent yet, but the default appearance already counts as the page's, and later
  // ones are compared with it.
  EXPECT_EQ(appearance.lastPushed(), EditorAppearance{});

  // A key that none of the records use still triggers a push of configuration and shortcuts, since
  // those two do not compare before sending.
  settings.set("unrelated", kf::PlistValue(int64_t{1}));
  EXPECT_EQ(page->configs.size(), 1u);
  EXPECT_EQ(page->shortcuts.size(), 1u);
  EXPECT_TRUE(page->appearances.empty()) << "font and paper unchanged";

  settings.set("showLineNumbers", kf::PlistValue(true));
  ASSERT_EQ(page->configs.size(), 2u);
  EXPECT_TRUE(page->configs.back().showLineNumbers);

  settings.set("editorFontSize", kf::PlistValue(std::string("big")));
  EXPECT_TRUE(page->appearances.empty()) << "a text size reads as 16, which the page has";
  settings.set("editorFontSize", kf::PlistValue(18.0));
  ASSERT_EQ(page->appearances.size(), 1u);
  EXPECT_EQ(page->appearances[0].fontSize, 18);
  settings.set("editorPaperStyle", kf::PlistValue(std::string("grid")));
  EXPECT_EQ(page->appearances.size(), 2u);

  // Five values were set after start, the unusable font size included, so both unconditional
  // pushers sent five times. Appearance sent twice, for size 18 and for the grid paper.
  EXPECT_EQ(config.pushCount(), 5);
  EXPECT_EQ(keys.pushCount(), 5);
  EXPECT_EQ(bindingsAsked, 5);
  EXPECT_EQ(appearance.pushCount(), 2);
}

TEST_F(EditorConfigPushersTest, aReleasedPusherIgnoresLaterChanges) {
  auto pusher = std::make_unique<EditorConfigPusher>(
      page, [this] { return currentEditorConfig(settings, false, nullptr); }, settings);
  pusher->start();
  // Destroying the pusher has to end its subscription. Otherwise the next change would call into a
  // freed object.
  pusher.reset();
  settings.set("showLineNumbers", kf::PlistValue(true));
  EXPECT_TRUE(page->configs.empty());
}

// Every key types a letter, so every combination has a name in the page's notation.
class LetterKeyLayout final : public shortcuts::KeyLayout {
 public:
  // The remainder keeps the result between 'a' and 'z' for any code: 0 and 26 both give "a". Two
  // codes can therefore share a name.
  [[nodiscard]] std::optional<std::string> translatedKeyName(uint16_t code) const override {
    return std::string(1, static_cast<char>('a' + code % 26));
  }
  [[nodiscard]] std::optional<std::string> acceleratorKeyName(uint16_t code) const override {
    return translatedKeyName(code);
  }
  [[nodiscard]] std::optional<std::string> shortcutLabel(uint16_t code, uint32_t) const override {
    return translatedKeyName(code);
  }
};

TEST_F(EditorConfigPushersTest, bindingsFollowTheUserOverTheDefaults) {
  using shortcuts::AppAction;
  // Static, because the layout is installed by address and must outlive its use as the current
  // one.
  static const LetterKeyLayout layout;
  shortcuts::setCurrentKeyLayout(&layout);
  // Puts the current layout back to null on every way out of the test, a failed ASSERT included,
  // so later tests do not see this one.
  struct Restore {
    ~Restore() { shortcuts::setCurrentKeyLayout(nullptr); }
  } restore;
  shortcuts::ShortcutStore store(settings);
  // Taken before a binding is stored, so it still holds the default keys to compare with after the
  // change.
  const auto defaultsOnly = mainEditorShortcutBindings(store);
  EXPECT_EQ(editorBindingActions().size(), 38u);
  EXPECT_EQ(editorBindingActions().front(), AppAction::insertLineBelow);
  EXPECT_EQ(editorBindingActions().back(), AppAction::scrollRenderedDown);
  EXPECT_EQ(formattingActions().size(), 11u);

  // Gives no value for a command without a binding, which keeps a missing entry apart from a key.
  const auto keyOf = [](const std::vector<EditorShortcutBinding>& list, std::string_view id) {
    for (const auto& binding : list) {
      if (binding.commandId == id) return std::optional<std::string>(binding.key);
    }
    return std::optional<std::string>();
  };
  const AppAction removed = AppAction::toggleBold;
  const AppAction rebound = AppAction::toggleItalic;
  ASSERT_TRUE(shortcuts::defaultCombo(removed)) << "the fixture needs a default to take away";
  // Without this, the comparison of the two keys below could pass with both of them missing.
  ASSERT_TRUE(keyOf(defaultsOnly, "toggleBold"));

  const shortcuts::KeyCombo custom = *shortcuts::defaultCombo(removed);
  store.setBinding(custom, rebound);  // takes the combination from toggleBold
  const auto bindings = editorShortcutBindings(formattingActions(), store);
  EXPECT_FALSE(keyOf(bindings, "toggleBold")) << "a removed default gives no entry";
  EXPECT_EQ(keyOf(bindings, "toggleItalic"), keyOf(defaultsOnly, "toggleBold"))
      << "the custom key, not the default";
  EXPECT_EQ(bindings.front().commandId, "toggleItalic") << "list order is kept";
}

}  // namespace
}  // namespace kestrow::editor
