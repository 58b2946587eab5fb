/*
 * Shows the ignored-words row in a GTK window, over a JSON store in a temporary folder. show()
 * saves the starting words to that store, builds the editor's word list on top of it and hands the
 * list to the row, so words travel from file to list to row. The tests then click the row's
 * buttons or ignore a word through the list, run the main loop with settle(), and compare the row,
 * the file and the fake checker.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/editor/spelling/IgnoredSpellingWords.h"
#include "app/settings/markup/ui/IgnoredWordsSettingsRow.h"
#include "app/vault/SpellingIgnoreStore.h"
#include "tests/app/rendered/pane/ui/PaneTestLoop.h"

namespace kestrow::settings::ui {
namespace {

using rendered::test::settle;
using Words = std::vector<std::string>;

// The spell checker as the list seeds it: the words it was last handed.
class FakeSeeding final : public editor::SpellCheckerIgnoreSeeding {
 public:
  void ignore(kf::TextView word) override { ignored.emplace_back(word); }
  void setIgnoredWords(const std::vector<kf::Text>& words) override { ignored = words; }
  std::vector<kf::Text> ignored;
};

class IgnoredWordsSettingsRowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GTK has to be up before the first fixture is constructed, because window_ is a member and
    // members are built ahead of SetUp().
    gtk_init();
    Gtk::init_gtkmm_internals();
  }
  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override {
    // The window merely parents the row, which row_ owns, so it is detached before it is
    // destroyed.
    window_.unset_child();
    row_.reset();
    std::filesystem::remove_all(folder_);
  }

  IgnoredWordsSettingsRow& show(const std::vector<kf::Text>& words) {
    vault::SpellingIgnoreState state;
    for (const kf::Text& word : words) state = vault::SpellingIgnoreState::add(word, state);
    (void)store_->save(state);
    // The starting words reach the list through the store alone, so the save above has to come
    // first.
    words_ = std::make_unique<editor::IgnoredSpellingWords>(store_, seeding_, [] {});
    row_ = std::make_unique<IgnoredWordsSettingsRow>(*words_, themes::Theme::fallback());
    row_->set_size_request(520, -1);
    window_.set_child(*row_);
    window_.present();
    settle();
    return *row_;
  }
  static void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
  [[nodiscard]] std::vector<kf::Text> onDisk() const {
    const auto words = store_->load().words;
    return {words.begin(), words.end()};
  }

  // Named after the running test, so two tests do not share a folder. It must stay declared before
  // store_, whose initialiser uses it.
  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() /
      ("kestrow-ignored-words-" +
       std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  std::shared_ptr<const vault::SpellingIgnoreStore> store_ =
      std::make_shared<vault::SpellingIgnoreStore>(folder_ / "spelling.json", nullptr);
  FakeSeeding seeding_;
  std::unique_ptr<editor::IgnoredSpellingWords> words_;
  Gtk::Window window_;
  std::unique_ptr<IgnoredWordsSettingsRow> row_;
};

TEST_F(IgnoredWordsSettingsRowTest, noWordShowsNoneAndNothingToOpen) {
  IgnoredWordsSettingsRow& row = show({});
  EXPECT_TRUE(row.noneLabel().get_visible());
  EXPECT_EQ(row.noneLabel().get_text(), "None");
  EXPECT_FALSE(row.manageButton().get_visible());
  EXPECT_TRUE(row.listedWords().empty());
}

TEST_F(IgnoredWordsSettingsRowTest, theListIsSortedAndFollowsRemovalsAndTheEditor) {
  IgnoredWordsSettingsRow& row = show({u"Zeta", u"alpha", u"Alpha"});
  EXPECT_FALSE(row.noneLabel().get_visible());
  ASSERT_TRUE(row.manageButton().get_visible());
  EXPECT_EQ(row.manageButton().get_label(), "Manage (3)");
  click(row.manageButton());
  settle();
  EXPECT_TRUE(row.popover().get_visible());
  // Words differing in case stay separate, and capitals sort first: "A" (0x41), "Z" (0x5A), "a"
  // (0x61).
  EXPECT_EQ(row.listedWords(), (Words{"Alpha", "Zeta", "alpha"}));
  ASSERT_NE(row.removeButton("Zeta"), nullptr);
  EXPECT_EQ(row.removeButton("Zeta")->get_tooltip_text(), "Stop ignoring “Zeta”");

  // Removed while the popover is open: gone from the list, the count and the vault's file.
  click(*row.removeButton("Zeta"));
  settle();
  EXPECT_EQ(row.listedWords(), (Words{"Alpha", "alpha"}));
  EXPECT_EQ(row.manageButton().get_label(), "Manage (2)");
  EXPECT_EQ(onDisk(), (std::vector<kf::Text>{u"Alpha", u"alpha"}));
  // setIgnoredWords() replaces the fake's list while ignore() appends, so going down to 2 takes a
  // fresh handover of the whole list.
  EXPECT_EQ(seeding_.ignored.size(), 2U);

  // A word ignored from the editor takes its sorted place.
  words_->ignore(u"beta");
  settle();
  EXPECT_EQ(row.listedWords(), (Words{"Alpha", "alpha", "beta"}));

  // The button is looked up again for each word once the list has settled. Removing the last word
  // also closes the open popover.
  for (const char* word : {"Alpha", "alpha", "beta"}) {
    click(*row.removeButton(word));
    settle();
  }
  EXPECT_TRUE(row.noneLabel().get_visible());
  EXPECT_FALSE(row.manageButton().get_visible());
  EXPECT_FALSE(row.popover().get_visible());
  EXPECT_TRUE(onDisk().empty());
}

TEST_F(IgnoredWordsSettingsRowTest, aLongListScrollsWithinItsHeight) {
  std::vector<kf::Text> words;
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    words.push_back(kf::toUtf16(std::string(1, letter) + "word"));
  }
  words.push_back(u"an-extraordinarily-long-ignored-word-that-does-not-fit-the-popover-width");
  IgnoredWordsSettingsRow& row = show(words);
  click(row.manageButton());
  settle();
  ASSERT_TRUE(row.popover().get_visible());
  EXPECT_EQ(row.listedWords().size(), words.size());
  // 27 entries, one of them very long, have to fit in a height of 360 and a width of 320 pixels,
  // so the list must scroll instead of stretching the popover.
  EXPECT_LE(row.popover().get_height(), 240 + 120);
  EXPECT_LE(row.popover().get_width(), 280 + 40);
}

}  // namespace
}  // namespace kestrow::settings::ui
