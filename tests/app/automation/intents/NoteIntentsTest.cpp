/*
 * Runs the intents offered to other apps against the fixture's store and service, from the
 * permission check to the files they leave behind. An intent is refused by the policy before it
 * acts; otherwise it works through NoteAutomationService, whose errors come back as an
 * IntentFailure with a case name and a message. The entity query, the type options and the
 * shortcuts are tested on their own: the first reads the store, the second the defaults, and the
 * last are compared with the desktop entry. Tests that need reads or writes call allowAll() first,
 * as nothing is permitted by default.
 */
#include <fstream>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/intents/NoteIntents.h"
#include "app/editor/NoteSessionState.h"
#include "app/shell/AutomationPolicy.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "platform/base/TextCompare.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using Keys = shell::AutomationPolicy;
using markup::ItemType;

// Wires NoteIntents to the fixture's policy, defaults, service and clock. Permissions are left
// unset, so that a test starts out refused.
class NoteIntentsTest : public testing::AutomationFixture {
 protected:
  void SetUp() override {
    AutomationFixture::SetUp();
    policy = std::make_unique<shell::AutomationPolicy>(defaults.get());
    intents = std::make_unique<NoteIntents>(NoteIntents::Services{
        .policy = policy.get(),
        .defaults = defaults.get(),
        .service = [this] {
          // The fixture owns the service, so the shared pointer gets a deleter that does nothing;
          // an ordinary one would delete the service a second time.
          return std::shared_ptr<NoteAutomationService>(service.get(),
                                                        [](NoteAutomationService*) {});
        },
        .now = [this] { return clock.now(); }});
  }
  // Stores both permissions; the master switch is separate and can still refuse everything.
  void allowAll() {
    defaults->set(std::string(Keys::allowReadsKey), true);
    defaults->set(std::string(Keys::allowWritesKey), true);
  }
  // Taken from the default mapping, so the expected texts don't depend on how a prefix is spelled.
  [[nodiscard]] kf::Text prefix(ItemType type) const {
    return markup::PrefixMapping::defaultMapping().prefixForType(type);
  }
  [[nodiscard]] std::string prefix8(ItemType type) const { return kf::toUtf8(prefix(type)); }

  // Declared before intents, which keeps a raw pointer to it: members are destroyed in reverse
  // order, so the policy goes last.
  std::unique_ptr<shell::AutomationPolicy> policy;
  std::unique_ptr<NoteIntents> intents;
};

TEST_F(NoteIntentsTest, refusedSettingsStopEveryIntentBeforeItActs) {
  write("Plan", "# Plan\n");
  list(u"Plan");
  // Nothing stored: both kinds are refused.
  const auto created = testing::runToEnd(intents->createNote(u"Idea", u"x", std::nullopt));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().errorCase, "WritesDisabled");
  // The refusal has to come before the write: no file may be left behind.
  EXPECT_FALSE(read("Idea"));
  const auto searched = intents->searchNotes(u"plan");
  ASSERT_FALSE(searched);
  EXPECT_EQ(searched.error(),
            (IntentFailure{"ReadsDisabled",
                           "Read actions from other apps are disabled in Kestrow privacy "
                           "settings."}));
  // A refused search must not leave its query waiting for the browser either.
  EXPECT_FALSE(service->pendingBrowseQuery.get());
  EXPECT_FALSE(intents->entityQuery());
  // The master switch refuses even what is allowed.
  allowAll();
  // Both permissions are stored at this point, so the refusals below can come from this switch
  // alone.
  policy->setAllAutomationDisabled(true);
  const auto listed = intents->listNotes(std::nullopt);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().errorCase, "AutomationDisabled");
  EXPECT_FALSE(intents->deleteNote(u"Plan"));
  EXPECT_TRUE(read("Plan"));
}

TEST_F(NoteIntentsTest, createdAndAddedTextsTakeTheTypesPrefix) {
  allowAll();
  const auto created = testing::runToEnd(intents->createNote(u"Idea", u"a\nb\nc", u"Task"));
  ASSERT_TRUE(created) << created.error().message;
  EXPECT_EQ(created->id, u"Idea");
  // A new note gets the prefix once, before the first line, even if the text has several lines.
  EXPECT_EQ(read("Idea"), prefix8(ItemType::task) + " a\nb\nc");

  write("Plan", "");
  list(u"Plan");
  ASSERT_TRUE(testing::runToEnd(intents->appendText(u"Plan", u"a\nb\nc", u"Task")));
  const std::string task = prefix8(ItemType::task);
  // Appended text of several lines is enclosed instead: the prefix stands on a line of its own
  // above and below it. The empty note gets no line break in front.
  EXPECT_EQ(read("Plan"), task + "\na\nb\nc\n" + task);
  // One line after the prefix; an unknown type leaves the text as it is.
  ASSERT_TRUE(testing::runToEnd(intents->appendText(u"Plan", u"d", u"Task")));
  ASSERT_TRUE(testing::runToEnd(intents->appendText(u"Plan", u"e", u"Nonsense")));
  // The text so far doesn't end in a line break, so each addition brings one in front: first the
  // prefix with d, then the bare e.
  EXPECT_EQ(read("Plan"), task + "\na\nb\nc\n" + task + "\n" + task + " d\ne");
}

TEST_F(NoteIntentsTest, aTakenTitleIsNeverReplaced) {
  allowAll();
  write("Idea", "kept");
  // The title is taken both as a file and as an entry in the store.
  list(u"Idea");
  const auto created = testing::runToEnd(intents->createNote(u"Idea", u"new", std::nullopt));
  ASSERT_TRUE(created);
  // The caller learns the name actually used from the id, here with a number added.
  EXPECT_EQ(created->id, u"Idea (2)");
  EXPECT_EQ(read("Idea"), "kept");
  EXPECT_EQ(read("Idea (2)"), "new");
  // No title: the fallback one, and no text: an empty file.
  const auto untitled = testing::runToEnd(intents->createNote(std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(untitled);
  // Read through the returned id, so the test doesn't depend on the wording of the fallback title.
  // The file has to exist, though it is empty.
  EXPECT_EQ(read(kf::toUtf8(untitled->id)), "");
}

TEST_F(NoteIntentsTest, serviceErrorsBecomeTheIntentsOwn) {
  allowAll();
  write("Folder/Plan", "# Plan\nbody\n");
  list(u"Folder/Plan");
  // The HTML export knows notes by vault path only; the copy resolves titles too.
  const auto html = intents->exportNoteAsHTML(u"Folder/Plan");
  ASSERT_TRUE(html);
  EXPECT_NE(kf::toUtf8(*html).find("<h1>Plan</h1>"), std::string::npos);
  EXPECT_NE(kf::toUtf8(*html).find("body"), std::string::npos);
  EXPECT_EQ(intents->exportNoteAsHTML(u"Plan").error(),
            (IntentFailure{"NoteNotFound", "Note not found"}));
  // Replaces the clipboard with a function that reports success, so the result rests on finding
  // and converting the note.
  service->setAppleNotesClipboardWriter(
      [](const kf::Text&, const std::string&, const std::string&) { return true; });
  // Plan is only the title of Folder/Plan. The same argument failed for the export above but works
  // here, and the title comes back.
  EXPECT_EQ(intents->copyNoteForAppleNotes(u"Plan"), kf::Text(u"Plan"));

  EXPECT_EQ(intents->openNote(u"Gone").error().errorCase, "NoteNotFound");
  EXPECT_EQ(testing::runToEnd(intents->appendText(u"Gone", u"x", std::nullopt)).error().errorCase,
            "NoteNotFound");
  // An empty text counts as a missing parameter, even though the note exists.
  EXPECT_EQ(testing::runToEnd(intents->appendText(u"Plan", u"", std::nullopt)).error().message,
            "Missing required parameter: text");
  // No session state has been set in this test, so the note is found but has no timers.
  const auto timers = intents->applyTimers(u"Folder/Plan", std::nullopt, TimerControl::start);
  ASSERT_FALSE(timers);
  EXPECT_EQ(timers.error().message,
            "No timers are being tracked for that note. Open it in Kestrow once, then retry.");
}

TEST_F(NoteIntentsTest, aTimerIntentGivesHowManyTimersChangedNoneIncluded) {
  allowAll();
  list(u"Cook");
  const auto state = editor::NoteSessionState::create(std::nullopt, clock);
  service->setNoteSessionState(state);
  const editor::NoteSessionState::TimerKey running{
      .vaultPath = "Cook", .lineNumber = 1, .content = "pasta 10m"};
  state->timerStartDates.modify([&](auto& starts) { starts[running] = clock.now(); });
  EXPECT_EQ(intents->applyTimers(u"Cook", 2, TimerControl::pause), int64_t{1});
  // Nothing left to pause is a success with the value 0, not an error.
  EXPECT_EQ(intents->applyTimers(u"Cook", 2, TimerControl::pause), int64_t{0});
  EXPECT_EQ(intents->applyTimers(u"Gone", std::nullopt, TimerControl::start).error().errorCase,
            "NoteNotFound");
}

TEST_F(NoteIntentsTest, theQueryFindsSuggestsAndMatchesNotes) {
  // A query has to cope with a store that isn't there: it gives empty lists and no default.
  NoteEntityQuery none([]() -> vault::VaultStore* { return nullptr; });
  EXPECT_TRUE(none.suggestedEntities().empty());
  EXPECT_TRUE(none.entitiesFor({u"Plan"}).empty());
  EXPECT_FALSE(none.defaultResult());

  // Twelve notes in all, two more than are suggested. The second argument sets their order, with
  // the highest first.
  for (int n = 0; n < 11; ++n) list(u"Note " + kf::toUtf16(std::to_string(n)), n);
  list(u"Caf\u00e9 plans", 20);
  NoteEntityQuery query([this] { return store.get(); });
  // Results follow the order of the request and leave out unknown ids. The decomposed spelling
  // finds the note, which comes back under its stored, composed id.
  const auto found = query.entitiesFor({kf::nfd(u"Caf\u00e9 plans"), u"Unknown", u"Note 3"});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].id, u"Caf\u00e9 plans");
  EXPECT_EQ(found[1].id, u"Note 3");
  const auto suggested = query.suggestedEntities();
  ASSERT_EQ(suggested.size(), 10u);
  EXPECT_EQ(suggested.front().id, u"Caf\u00e9 plans");
  // Café plans and Note 10 down to Note 2 make ten; Note 1 and Note 0 fall off the end.
  EXPECT_EQ(suggested.back().id, u"Note 2");
  EXPECT_EQ(query.defaultResult()->id, u"Caf\u00e9 plans");
  const auto matching = query.entitiesMatching(u"PLAN");
  ASSERT_EQ(matching.size(), 1u);
  EXPECT_EQ(matching[0].title, u"Caf\u00e9 plans");
  // Matches Note 1 and Note 10, regardless of case.
  EXPECT_EQ(query.entitiesMatching(u"note 1").size(), 2u);
}

TEST_F(NoteIntentsTest, typeOptionsFollowTheDisabledPrefixesAndCustomCallouts) {
  // Two custom callouts that differ in one point: idea gets a prefix in the mapping below, bare
  // doesn't.
  const std::string callouts =
      R"([{"fontWeight":"regular","icon":"star","id":"idea","isBuiltIn":false,"isItalic":false,)"
      R"("name":"Idea","paletteColorId":"yellow"},{"fontWeight":"regular","icon":"star",)"
      R"("id":"bare","isBuiltIn":false,"isItalic":false,"name":"Bare","paletteColorId":"red"}])";
  defaults->set(std::string(markup::calloutDefinitionsKey), callouts);
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  auto entries = kf::toUtf8(mapping.rawValue());
  // Position 1 is just behind the opening brace of the JSON object; the trailing comma joins the
  // new entry to the default ones.
  entries.insert(1, R"("callout:idea":"??",)");
  defaults->set("prefixMapping", entries);
  defaults->set("disabledPrefixes", std::string(R"(["code"])"));

  const auto options = TypeOptionsProvider::results(*defaults);
  // Code is missing because its prefix is disabled, and Bare because it has no prefix.
  const std::vector<kf::Text> expected{u"Task",    u"Completion", u"Heading", u"Bullet",
                                       u"Numbered", u"Important", u"Quote",   u"Math",
                                       u"Timer",   u"Table",      u"Media",   u"Idea"};
  EXPECT_EQ(options, expected);

  struct Case {
    std::optional<kf::Text> option;
    std::optional<kf::Text> prefix;
  };
  // Names must match exactly, including case. Text gives an empty prefix, which differs from
  // nullopt for no or an unknown option. Code still resolves: disabling a prefix only takes it off
  // the list of options.
  const Case cases[] = {
      {u"Important", prefix(ItemType::highlight)},
      {u"important", std::nullopt},
      {u"Text", kf::Text()},
      {u"Code", prefix(ItemType::code)},
      {u"Idea", kf::Text(u"??")},
      {u"Bare", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(prefixForTypeOption(c.option, *defaults), c.prefix)
        << kf::toUtf8(c.option.value_or(u"<none>"));
  }
  // A mapping that does not decode gives the default prefixes.
  defaults->set("prefixMapping", std::string("not json"));
  EXPECT_EQ(prefixForTypeOption(kf::Text(u"Task"), *defaults), prefix(ItemType::task));
}

TEST(KestrowShortcutsTest, fivePhrasesSetsEachNamingTheApplicationOnce) {
  const auto& shortcuts = KestrowShortcuts::appShortcuts();
  ASSERT_EQ(shortcuts.size(), 5u);
  EXPECT_EQ(shortcuts[0].phrases.front(), "Create a note in ${applicationName}");
  EXPECT_EQ(shortcuts[4].shortTitle, "Export as HTML");
  for (const KestrowShortcut& shortcut : shortcuts) {
    for (const std::string_view phrase : shortcut.phrases) {
      const auto first = phrase.find(KestrowShortcuts::applicationNameToken);
      ASSERT_NE(first, std::string_view::npos) << phrase;
      // The search resumes one character after the first hit, so any second token in the phrase is
      // found.
      EXPECT_EQ(phrase.find(KestrowShortcuts::applicationNameToken, first + 1),
                std::string_view::npos);
    }
  }
}

TEST(KestrowShortcutsTest, theLaunchersActionsAreThoseWithoutRequiredParameters) {
  // Reads the desktop entry from the source tree. If it can't be opened, entry stays empty and the
  // checks below fail.
  std::ifstream file(std::string(KESTROW_SOURCE_DIR) + "/resources/com.norv.Kestrow.desktop");
  std::stringstream entry;
  entry << file.rdbuf();
  std::string actions;
  for (const KestrowShortcut& shortcut : KestrowShortcuts::appShortcuts()) {
    // Shortcuts without an application action have no counterpart in the launcher.
    if (shortcut.applicationAction.empty()) continue;
    const std::string name(shortcut.applicationAction);
    actions += name + ";";
    // Matches the group as one block, so Name and Exec must follow the header directly, in this
    // order, and the Exec line must end in a line break.
    EXPECT_NE(entry.str().find("[Desktop Action " + name + "]\nName=" +
                               std::string(shortcut.shortTitle) +
                               "\nExec=gapplication action com.norv.Kestrow " + name + "\n"),
              std::string::npos)
        << name;
  }
  // The order counts too: the Actions line has to list the names in the order of appShortcuts(),
  // each followed by a semicolon.
  EXPECT_EQ(actions, "create-note;open-daily-note;search-notes;");
  EXPECT_NE(entry.str().find("\nActions=" + actions + "\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::automation
