/*
 * Checks how a spelling menu is built for a word, shown at the pointer and acted on when an item
 * is chosen, and how lines are looked up by number. The fixture wires a controller to recording
 * fakes and to a lambda that reads lines from a text the test can change. A test hands the
 * controller a request, which it keeps as pending and may present through the target. The target
 * stores the chooser it was given, so the test can play the user's pick and then read the effects
 * from the fakes. Choices act on the latest request, so a request has to come before any choice
 * that is meant to have an effect.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/editor/spelling/SpellingMenuController.h"
#include "platform/base/NotificationCenter.h"
#include "tests/app/editor/services/RecordingBridge.h"
#include "tests/app/editor/spelling/FakeSpellCheckEngine.h"

namespace kestrow::editor {
namespace {

using Kind = SpellingMenuItem::Kind;
using testing::FakeSpellCheckEngine;
using testing::RecordingBridge;

class RecordingSink final : public SpellingIgnoreSink {
 public:
  std::vector<kf::Text> words;
  // Builds an owned text from the view, so the record doesn't depend on how long the caller's
  // buffer lives.
  void ignore(kf::TextView word) override { words.emplace_back(word); }
};

class FakeTarget final : public SpellingMenuTarget {
 public:
  // What supports() answers from. A test swaps the set before building a menu to change which
  // editing items appear.
  std::set<EditingCommand> supported{EditingCommand::cut, EditingCommand::copy,
                                     EditingCommand::paste};
  struct Shown {
    SpellingMenu menu;
    double x = 0;
    double y = 0;
  };
  std::vector<Shown> shown;
  std::vector<EditingCommand> performed;
  // The chooser of the latest present() call, empty until a menu is shown. Calling it while empty
  // would throw, so a test has to receive a real request first.
  std::function<void(const SpellingMenuItem&)> choose;

  bool supports(EditingCommand command) const override { return supported.contains(command); }
  void perform(EditingCommand command) override { performed.push_back(command); }
  void present(const SpellingMenu& menu, double x, double y,
               std::function<void(const SpellingMenuItem&)> chooser) override {
    shown.push_back({menu, x, y});
    choose = std::move(chooser);
  }
};

SpellingMenuRequestedPayload requestFor(kf::Text word, int64_t line = 1, int64_t from = 0) {
  // Worked out before the return statement moves the word, while its size can still be read.
  const auto to = from + static_cast<int64_t>(word.size());
  return {
      .line = line, .from = from, .to = to, .word = std::move(word), .clientX = 40, .clientY = 12};
}

class SpellingMenuControllerTest : public ::testing::Test {
 protected:
  SpellingMenuControllerTest() {
    // Reads the mirror on each call rather than capturing its content, so a test that assigns a
    // new mirror changes what the controller sees afterwards.
    controller = SpellingMenuController::create(bridge, engine, sink, [this](int64_t line) {
      return lineOfText(kf::TextView(mirror), line);
    });
    controller->setTargetView(target);
    dictionaryObserver = kf::NotificationCenter::shared().addObserver(
        std::string(spellingDictionaryDidChange),
        [this](const kf::Notification&) { ++dictionaryChanges; });
  }

  // Reduces a menu to kinds and titles, so that order and wording compare in one step. The enabled
  // state is left out and has to be checked separately.
  std::vector<std::pair<Kind, kf::Text>> itemsOf(const SpellingMenu& menu) const {
    std::vector<std::pair<Kind, kf::Text>> items;
    for (const auto& item : menu.items) items.emplace_back(item.kind, item.title);
    return items;
  }

  // The fakes are declared before the controller, so they are constructed before it is created and
  // outlive the fixture's pointer to it.
  RecordingBridge bridge;
  std::shared_ptr<FakeSpellCheckEngine> engine = std::make_shared<FakeSpellCheckEngine>();
  RecordingSink sink;
  std::shared_ptr<FakeTarget> target = std::make_shared<FakeTarget>();
  kf::Text mirror = u"teh cat\nsecond wrng line";
  std::shared_ptr<SpellingMenuController> controller;
  int dictionaryChanges = 0;
  // Declared last and so destroyed first, before the counter that its callback increments.
  kf::ObserverToken dictionaryObserver;
};

TEST_F(SpellingMenuControllerTest, buildsGuessesThenSpellingActionsThenEditing) {
  engine->guessesByWord[u"teh"] = {u"the", u"ten", u"tech", u"tea", u"tel", u"tee", u"te"};
  // A word already in the learned set gets an Unlearn item in place of Learn, which the second
  // case relies on.
  engine->learned = {u"kestrow"};
  struct Case {
    const char* name;
    kf::Text word;
    std::set<EditingCommand> supported;
    std::vector<std::pair<Kind, kf::Text>> items;
  };
  const std::set<EditingCommand> all{EditingCommand::cut, EditingCommand::copy,
                                     EditingCommand::paste};
  // The second case leaves out the supported set, so it is empty: the editing items go, and so
  // does the separator before them.
  const Case cases[] = {
      {.name = "seven guesses give five",
       .word = u"teh",
       .supported = all,
       .items = {{Kind::guess, u"the"},
                 {Kind::guess, u"ten"},
                 {Kind::guess, u"tech"},
                 {Kind::guess, u"tea"},
                 {Kind::guess, u"tel"},
                 {Kind::separator, u""},
                 {Kind::learn, u"Learn Spelling"},
                 {Kind::ignore, u"Ignore Spelling"},
                 {Kind::separator, u""},
                 {Kind::editing, u"Cut"},
                 {Kind::editing, u"Copy"},
                 {Kind::editing, u"Paste"}}},
      {.name = "no guesses, learned, no editing commands",
       .word = u"kestrow",
       .items = {{Kind::noGuesses, u"No Guesses Found"},
                 {Kind::separator, u""},
                 {Kind::unlearn, u"Unlearn Spelling"},
                 {Kind::ignore, u"Ignore Spelling"}}},
      {.name = "only paste",
       .word = u"zzz",
       .supported = {EditingCommand::paste},
       .items = {{Kind::noGuesses, u"No Guesses Found"},
                 {Kind::separator, u""},
                 {Kind::learn, u"Learn Spelling"},
                 {Kind::ignore, u"Ignore Spelling"},
                 {Kind::separator, u""},
                 {Kind::editing, u"Paste"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->supported = c.supported;
    SpellingMenu menu = controller->buildMenu(requestFor(c.word));
    EXPECT_EQ(menu.title, u"Spelling");
    EXPECT_EQ(itemsOf(menu), c.items);
    for (const auto& item : menu.items) {
      // The "No Guesses Found" line is the only disabled item. Separators count as enabled here.
      EXPECT_EQ(item.isEnabled, item.kind != Kind::noGuesses);
    }
  }
}

TEST_F(SpellingMenuControllerTest, showsRealRequestsAtThePointerAndSyntheticOnesNever) {
  auto synthetic = requestFor(u"teh");
  // A synthetic request is stored as pending like a real one, but no menu is presented for it.
  synthetic.synthetic = true;
  controller->receive(synthetic);
  EXPECT_TRUE(target->shown.empty());
  EXPECT_EQ(controller->pendingRequest(), synthetic);

  controller->receive(requestFor(u"teh"));
  ASSERT_EQ(target->shown.size(), 1u);
  EXPECT_EQ(target->shown[0].x, 40);
  EXPECT_EQ(target->shown[0].y, 12);

  // A view that is gone shows nothing, but the request is still kept.
  target.reset();
  controller->receive(requestFor(u"wrng", 2, 7));
  EXPECT_EQ(controller->pendingRequest()->word, u"wrng");
}

TEST_F(SpellingMenuControllerTest, replacesTheWordOnlyWhileTheLineStillHoldsIt) {
  controller->chooseSuggestion(u"the");  // no request yet
  EXPECT_TRUE(bridge.replacements.empty());

  controller->receive(requestFor(u"wrng", 2, 7));
  ASSERT_TRUE(target->choose);
  target->choose({.kind = Kind::guess, .title = u"wring"});
  EXPECT_EQ(bridge.replacements, (std::vector<RecordingBridge::Replacement>{{2, 7, 11, u"wring"}}));

  struct Case {
    const char* name;
    kf::Text mirror;
  };
  const Case moved[] = {
      {.name = "typed before the word", .mirror = u"teh cat\nsecond  wrng line"},
      {.name = "word changed", .mirror = u"teh cat\nsecond wrong line"},
      {.name = "line gone", .mirror = u"teh cat"},
  };
  for (const Case& c : moved) {
    SCOPED_TRACE(c.name);
    mirror = c.mirror;
    controller->chooseSuggestion(u"wring");
    // The count stays at the one replacement made above, so a refused choice sends nothing to the
    // bridge.
    EXPECT_EQ(bridge.replacements.size(), 1u);
  }
}

TEST_F(SpellingMenuControllerTest, learnsUnlearnsAndIgnoresTheLatestRequestsWord) {
  // With no request pending there is no word to act on, so neither the engine nor the sink is
  // touched and no notification is posted.
  controller->chooseLearn();
  controller->chooseIgnore();
  EXPECT_TRUE(engine->learned.empty());
  EXPECT_TRUE(sink.words.empty());
  EXPECT_EQ(dictionaryChanges, 0);

  controller->receive(requestFor(u"teh"));
  controller->receive(requestFor(u"wrng", 2, 7));  // replaces the first
  target->choose({.kind = Kind::learn});
  EXPECT_EQ(engine->learned, std::set<kf::Text>{u"wrng"});
  // Learning and unlearning each post one dictionary notification.
  EXPECT_EQ(dictionaryChanges, 1);
  target->choose({.kind = Kind::unlearn});
  EXPECT_TRUE(engine->learned.empty());
  EXPECT_EQ(dictionaryChanges, 2);
  // The sink posts its own notification when its list changes.
  target->choose({.kind = Kind::ignore});
  EXPECT_EQ(sink.words, std::vector<kf::Text>{u"wrng"});
  EXPECT_EQ(dictionaryChanges, 2);
  // An editing item carries its command to the target's perform() and doesn't involve the pending
  // word.
  target->choose({.kind = Kind::editing, .command = EditingCommand::copy});
  EXPECT_EQ(target->performed, std::vector<EditingCommand>{EditingCommand::copy});
}

TEST(LineOfText, findsLinesByOneBasedNumber) {
  struct Case {
    kf::Text text;
    int64_t line;
    std::optional<kf::Text> expected;
  };
  const Case cases[] = {{u"a\nb\n", 1, u"a"},
                        {u"a\nb\n", 3, u""},
                        {u"a\nb\n", 4, std::nullopt},
                        {u"a", 0, std::nullopt},
                        {u"", 1, u""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(lineOfText(kf::TextView(c.text), c.line), c.expected);
    // The shared text overload has to agree with the plain view one on the same cases.
    EXPECT_EQ(lineOfText(kf::SharedText(c.text), c.line), c.expected);
  }
  // Lines that run across a spliced text's edited place: "one\ntW\nnewo\nthree".
  const kf::SharedText spliced =
      kf::SharedText::spliced(kf::SharedText(kf::Text(u"one\ntwo\nthree")), 5, 6, u"W\nnew");
  // Joins the "t" kept before the splice with the "W" that was inserted.
  EXPECT_EQ(lineOfText(spliced, 2), kf::Text(u"tW"));
  // Joins the inserted "new" with the "o" kept after the replaced "w".
  EXPECT_EQ(lineOfText(spliced, 3), kf::Text(u"newo"));
  EXPECT_EQ(lineOfText(spliced, 4), kf::Text(u"three"));
  EXPECT_EQ(lineOfText(spliced, 5), std::nullopt);
}

}  // namespace
}  // namespace kestrow::editor
