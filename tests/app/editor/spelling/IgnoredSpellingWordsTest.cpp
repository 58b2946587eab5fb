/*
 * Checks how a vault's list of ignored words changes, is saved, reaches the spell checker and is
 * announced. The fixture joins the model to a recording checker, a notification counter and, if
 * asked, a store in a temporary folder; tests then compare the model's state, the file read back
 * and the recorded calls. One added word goes to the checker alone, while a removal or a seeding
 * hands over the whole list.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/spelling/IgnoredSpellingWords.h"
#include "platform/base/Log.h"
#include "tests/app/vault/TestSupport.h"

namespace kestrow::editor {
namespace {

using vault::SpellingIgnoreState;
using vault::SpellingIgnoreStore;
using vault::testing::TempFolder;

// Keeps the two calls apart, so a test can tell a single added word from a replaced list.
class RecordingSeeding final : public SpellCheckerIgnoreSeeding {
 public:
  std::vector<kf::Text> ignored;
  std::vector<std::vector<kf::Text>> lists;
  void ignore(kf::TextView word) override { ignored.emplace_back(word); }
  void setIgnoredWords(const std::vector<kf::Text>& words) override { lists.push_back(words); }
};

// Goes through add, as no other way in would prove the same rules. The order of the words doesn't
// matter: {b, a} and {a, b} compare equal.
SpellingIgnoreState stateOf(std::initializer_list<kf::Text> words) {
  SpellingIgnoreState state;
  for (const kf::Text& word : words) state = SpellingIgnoreState::add(word, state);
  return state;
}

// The model reports to seeding and notifications, so both are declared before it and outlive it.
struct Fixture {
  explicit Fixture(bool withStore, std::initializer_list<kf::Text> words = {}) {
    if (withStore) store = std::make_shared<SpellingIgnoreStore>(url(), nullptr);
    // Words are saved before the model is made, because the model reads the store when it is
    // constructed. With no words nothing is saved and no file exists.
    if (store && words.size() > 0) {
      EXPECT_TRUE(store->save(stateOf(words)).has_value());
    }
    model.emplace(store, seeding, [this] { ++notifications; });
    // Without a store there is nothing to read at construction, so the words are set directly.
    if (!store) model->updateState(stateOf(words));
  }
  [[nodiscard]] std::filesystem::path url() const {
    return vault.path() / ".kestrow" / "spelling.json";
  }
  // Nullopt means that no file exists, which differs from a file holding an empty list.
  [[nodiscard]] std::optional<SpellingIgnoreState> onDisk() const {
    if (!std::filesystem::exists(url())) return std::nullopt;
    return store->load();
  }

  TempFolder vault;
  std::shared_ptr<SpellingIgnoreStore> store;
  RecordingSeeding seeding;
  int notifications = 0;
  std::optional<IgnoredSpellingWords> model;
};

TEST(IgnoredSpellingWords, ignoresNewWordsOnlyAndTellsTheCheckerAndTheVault) {
  struct Case {
    const char* name;
    bool withStore;
    std::initializer_list<kf::Text> before;
    kf::Text word;
    bool changes;
  };
  // Fields left out are empty or false, so a case without .changes expects no effect at all.
  const Case cases[] = {
      {.name = "new word",
       .withStore = true,
       .before = {u"alpha"},
       .word = u"beta",
       .changes = true},
      {.name = "leading space kept", .withStore = true, .word = u" beta", .changes = true},
      {.name = "already ignored", .withStore = true, .before = {u"beta"}, .word = u"beta"},
      {.name = "only spaces", .withStore = true, .word = u"   "},
      {.name = "only a newline", .withStore = true, .word = u"\n"},
      {.name = "empty", .withStore = true, .word = u""},
      {.name = "no vault bound", .withStore = false, .word = u"beta", .changes = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(c.withStore, c.before);
    const SpellingIgnoreState before = fixture.model->state();
    // For the blank words the list starts empty and this is nullopt, so the later comparison also
    // shows that no file was made.
    const auto diskBefore = c.withStore ? fixture.onDisk() : std::nullopt;
    int stateEvents = 0;
    // Connected after the fixture is built, so events from setting up the words aren't counted.
    fixture.model->stateChanged.connect([&] { ++stateEvents; });

    fixture.model->ignore(c.word);

    if (!c.changes) {
      EXPECT_EQ(fixture.model->state(), before);
      EXPECT_TRUE(fixture.seeding.ignored.empty());
      EXPECT_EQ(fixture.notifications, 0);
      EXPECT_EQ(stateEvents, 0);
      if (c.withStore) {
        EXPECT_EQ(fixture.onDisk(), diskBefore);
      }
      continue;
    }
    EXPECT_TRUE(fixture.model->state().words.contains(c.word));
    EXPECT_EQ(fixture.seeding.ignored, std::vector<kf::Text>{c.word});
    EXPECT_TRUE(fixture.seeding.lists.empty());
    EXPECT_EQ(fixture.notifications, 1);
    EXPECT_EQ(stateEvents, 1);
    if (c.withStore) {
      EXPECT_EQ(fixture.onDisk(), fixture.model->state());
    } else {
      // With no store, not even the folder may appear.
      EXPECT_FALSE(std::filesystem::exists(fixture.vault.path() / ".kestrow"));
    }
  }
}

TEST(IgnoredSpellingWords, stoppingReseedsTheWholeSortedList) {
  Fixture fixture(true, {u"zeta", u"Beta", u"alpha"});
  fixture.model->stopIgnoring(u"gamma");  // not in the list
  EXPECT_TRUE(fixture.seeding.lists.empty());
  EXPECT_EQ(fixture.notifications, 0);

  fixture.model->stopIgnoring(u"zeta");
  ASSERT_EQ(fixture.seeding.lists.size(), 1u);
  // Capitals sort first: B is 0x42 and a is 0x61, so "Beta" comes before "alpha".
  EXPECT_EQ(fixture.seeding.lists[0], (std::vector<kf::Text>{u"Beta", u"alpha"}));
  EXPECT_EQ(fixture.notifications, 1);
  EXPECT_EQ(fixture.onDisk(), stateOf({u"Beta", u"alpha"}));

  fixture.model->stopIgnoring(u"Beta");
  fixture.model->stopIgnoring(u"alpha");
  // One list for zeta and one each for Beta and alpha. The last is empty and must still be sent,
  // or the checker would go on ignoring "alpha".
  ASSERT_EQ(fixture.seeding.lists.size(), 3u);
  EXPECT_EQ(fixture.seeding.lists.back(), std::vector<kf::Text>{});
  EXPECT_EQ(fixture.onDisk(), SpellingIgnoreState::empty());
  EXPECT_EQ(fixture.notifications, 3);
}

TEST(IgnoredSpellingWords, startsFromTheStoreAndSeedsOnlyWhenAsked) {
  Fixture fixture(true, {u"b", u"a"});
  EXPECT_EQ(fixture.model->state(), stateOf({u"a", u"b"}));
  EXPECT_TRUE(fixture.seeding.lists.empty());
  // Making the model hands nothing to the checker; this call does, and it notifies as well.
  fixture.model->seedSpellChecker();
  EXPECT_EQ(fixture.seeding.lists, (std::vector<std::vector<kf::Text>>{{u"a", u"b"}}));
  EXPECT_EQ(fixture.notifications, 1);

  int stateEvents = 0;
  fixture.model->stateChanged.connect([&] { ++stateEvents; });
  // The same words in an equal state raise no event; a different list does.
  fixture.model->updateState(stateOf({u"a", u"b"}));
  EXPECT_EQ(stateEvents, 0);
  fixture.model->updateState(stateOf({u"c"}));
  EXPECT_EQ(stateEvents, 1);
}

TEST(IgnoredSpellingWords, aFailedSaveIsLoggedAndTheWordStillIgnored) {
  TempFolder vault;
  // A file where the vault's state folder should be: the save cannot create it.
  vault::testing::put(vault.path() / ".kestrow", "not a folder");
  auto store =
      std::make_shared<SpellingIgnoreStore>(vault.path() / ".kestrow" / "spelling.json", nullptr);
  RecordingSeeding seeding;
  int notifications = 0;
  IgnoredSpellingWords model(store, seeding, [&] { ++notifications; });
  // Capturing starts once the model is made, so the single entry below comes from the failed save.
  kf::LogCapture logs;
  model.ignore(u"beta");
  EXPECT_TRUE(model.state().words.contains(u"beta"));
  EXPECT_EQ(seeding.ignored, std::vector<kf::Text>{u"beta"});
  EXPECT_EQ(notifications, 1);
  ASSERT_EQ(logs.entries().size(), 1u);
  EXPECT_EQ(logs.entries()[0].category, "IgnoredSpellingWords");
  EXPECT_EQ(logs.messages()[0], "Failed to persist spelling.json: <private>");
}

}  // namespace
}  // namespace kestrow::editor
