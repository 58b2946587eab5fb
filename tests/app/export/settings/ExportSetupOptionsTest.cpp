/*
 * Checks the optional part of a destination's setup screen. The text and table functions are
 * called directly, while the options model runs on ports that the fixture backs with its own
 * Defaults, maps, sets and vectors. A test saves a destination with add(), then open() builds the
 * setup model for its uuid and puts the options model on top. A test send is asynchronous: the
 * port's coroutine waits on a stream until the test sends an answer, with settle() letting pending
 * work run in between. Timed resets are driven by advancing the fake clock.
 */
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/export/credentials/KeychainService.h"
#include "app/export/settings/ExportDestinationSetupModel.h"
#include "app/export/settings/ExportSettingsPanelModel.h"
#include "app/export/settings/ExportSetupOptions.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace kestrow::exporting {
namespace {

using interchange::ExportPreset;

// Gives a UTF-8 name for assertion messages, which show which row of a table or loop failed.
std::string presetName(ExportPreset preset) {
  return kf::toUtf8(kf::Text(interchange::rawValue(preset)));
}

TEST(MoreOptionsContents, followsThePresetTable) {
  struct Case {
    // Optional because the functions under test accept a missing preset. Each row sets it, which
    // the *c.preset in the messages relies on; the missing case is checked after the loop.
    std::optional<ExportPreset> preset;
    const char16_t* summary;
    // The rows fill these by position, so the order matters: obsidian's false, false, true, false,
    // false means tools alone. Metadata has no column because it is expected for every row.
    bool media, taskOptions, tools, note, ulysses;
  };
  for (const Case& c : std::vector<Case>{
           {ExportPreset::obsidian, u"Metadata, callout styles, Advanced URI plugin", false, false,
            true, false, false},
           {ExportPreset::iaWriter, u"Metadata", false, false, false, false, false},
           {ExportPreset::bear, u"Images, metadata", true, false, false, true, false},
           {ExportPreset::ulysses, u"Images, metadata", true, false, false, true, true},
           {ExportPreset::craft, u"Metadata", false, false, false, false, false},
           {ExportPreset::craftAPI, u"Images, metadata", true, false, false, false, false},
           {ExportPreset::appleNotesShortcut, u"Images, metadata", true, false, false, false,
            false},
           {ExportPreset::customFolder, u"Images, metadata", true, false, false, false, false},
           {ExportPreset::notion, u"Images, metadata", true, false, false, false, false},
           {ExportPreset::todoist, u"Completed tasks, grouping, metadata", false, true, false,
            false, false},
           {ExportPreset::things, u"Completed tasks, grouping, metadata", false, true, false, true,
            false},
           {ExportPreset::reminders, u"Completed tasks, grouping, metadata", false, true, false,
            true, false},
       }) {
    const std::string name = kf::toUtf8(c.summary);
    EXPECT_EQ(moreOptionsSummary(c.preset), c.summary);
    const std::optional<MoreOptionsContents> contents = moreOptionsContents(c.preset);
    // Stops the test here when there are no contents, since the lines below dereference them.
    ASSERT_TRUE(contents) << name;
    EXPECT_EQ(contents->media, c.media) << presetName(*c.preset);
    EXPECT_EQ(contents->taskOptions, c.taskOptions) << presetName(*c.preset);
    EXPECT_TRUE(contents->metadata);
    EXPECT_EQ(contents->tools, c.tools) << presetName(*c.preset);
    // Compares just whether there is a note; its wording is not pinned.
    EXPECT_EQ(contents->note.has_value(), c.note) << presetName(*c.preset);
    EXPECT_EQ(contents->ulyssesAuthorize, c.ulysses) << presetName(*c.preset);
  }
  // Without a preset the two functions differ: there is still a summary to show, but no contents.
  EXPECT_EQ(moreOptionsSummary(std::nullopt), u"Metadata");
  EXPECT_EQ(moreOptionsContents(std::nullopt), std::nullopt);
}

TEST(OptionTexts, mediaRowsAndTheLibraryPathCheck) {
  EXPECT_EQ(mediaToggleTitle(ExportPreset::notion), u"Include images in export");
  EXPECT_EQ(mediaToggleTitle(ExportPreset::bear), u"Include media in export");
  EXPECT_TRUE(mediaPresetNote(ExportPreset::customFolder));
  EXPECT_FALSE(mediaPresetNote(ExportPreset::bear));

  // Stands in for the disk and knows a single path, so each result below depends on exactly how
  // the root and the library path are joined.
  const auto exists = [](const std::filesystem::path& path) {
    return path == std::filesystem::path("/root/lib/Docs");
  };
  const std::optional<kf::Text> root = u"/root/lib";
  // The surrounding spaces are trimmed before the lookup and in the message: " x " is reported as
  // "x", because /root/lib/x does not exist here.
  EXPECT_EQ(libraryPathWarning(ExportPreset::iaWriter, u" x ", root, exists),
            u"Library Path \"x\" not found under this root. Image links in exported notes may "
            u"not resolve. Pick the iA Writer library root (the folder that contains the path "
            u"above).");
  EXPECT_EQ(libraryPathWarning(ExportPreset::iaWriter, u"Docs", root, exists), std::nullopt);
  // Joining "/Docs" as it stands would replace the root under std::filesystem's rules, so the
  // leading slash has to go before the lookup of /root/lib/Docs.
  EXPECT_EQ(libraryPathWarning(ExportPreset::iaWriter, u"/Docs", root, exists), std::nullopt);
  // A path of nothing but whitespace counts as not filled in and gives no warning.
  EXPECT_EQ(libraryPathWarning(ExportPreset::iaWriter, u"  \n ", root, exists), std::nullopt);
  // With no root chosen there is nothing to look under, so even a path that exists nowhere stays
  // quiet.
  EXPECT_EQ(libraryPathWarning(ExportPreset::iaWriter, u"x", std::nullopt, exists), std::nullopt);
  EXPECT_EQ(libraryPathWarning(ExportPreset::obsidian, u"x", root, exists), std::nullopt);
}

TEST(OptionTexts, metadataExplanationsUseThePrefixAndMayHaveNone) {
  // An empty prefix leaves its following space in place, hence the leading space and the double
  // spaces in the expected text. With "%" the same text would begin "% tags=".
  EXPECT_EQ(metadataExplanation(ExportPreset::todoist, u""),
            u" tags= become Todoist labels;  due=,  priority=,  deadline= map to native task "
            u"fields.");
  EXPECT_EQ(metadataExplanation(ExportPreset::obsidian, u"%"),
            u"Emits YAML frontmatter (% key=value pairs) at the top of each file.");
  EXPECT_EQ(tagMergeExplanation(TagMergeMode::replace, u"%"),
            u"Only the note's % tags= reach the destination. Configured tags are ignored.");
  EXPECT_EQ(alarmExplanation(u"%"),
            u"When a task has % due= but no % remind=, attach an alarm at the due time so "
            u"Reminders shows a notification.");
  // Goes through all presets, so one that newly offers tag merging fails here until it is added to
  // the condition, and one without a metadata explanation fails too.
  for (const ExportPreset preset : interchange::allExportPresets()) {
    const bool tags = preset == ExportPreset::bear || preset == ExportPreset::ulysses ||
                      preset == ExportPreset::todoist || preset == ExportPreset::things;
    EXPECT_EQ(offersTagMerge(preset), tags) << presetName(preset);
    EXPECT_FALSE(metadataExplanation(preset, u"%").empty()) << presetName(preset);
  }
}

TEST(OptionTexts, aUlyssesTokenCountsOnlyAsText) {
  EXPECT_TRUE(ulyssesConnected({.status = CredentialRead::Status::present, .text = "t"}));
  // A credential that is present but empty does not count as connected.
  EXPECT_FALSE(ulyssesConnected({.status = CredentialRead::Status::present, .text = ""}));
  EXPECT_FALSE(ulyssesConnected({.status = CredentialRead::Status::unreadable}));
  // A default-made read is also what the fixture's port returns for an account it does not know.
  EXPECT_FALSE(ulyssesConnected({}));
}

TEST(CalloutStyleSheet, isWrittenIntoAnOwnerOnlyFolder) {
  // The random part keeps runs from meeting in the same folder. Neither this folder nor the one
  // inside it exists yet, so the function under test has to create both.
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("kestrow-css-" + kf::Uuid::random().string());
  const std::filesystem::path folder = base / "Kestrow";
  const std::optional<std::filesystem::path> file = writeCalloutStyleSheet(folder, "a { }\n");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->filename(), "kestrow-callouts.css");
  std::ifstream in(*file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a { }\n");
  // The struct keyword is needed because stat is also the name of a function.
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: 0700 is read, write and search
  // for the owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  // A link in the folder's place is not written through.
  std::filesystem::create_directories(base / "elsewhere");
  // The link's target is an existing directory, so a check that merely followed the link would
  // accept it.
  std::filesystem::create_directory_symlink(base / "elsewhere", base / "Link");
  EXPECT_EQ(writeCalloutStyleSheet(base / "Link", "b"), std::nullopt);
  std::filesystem::remove_all(base);
}

class ExportSetupOptionsTest : public ::testing::Test {
 protected:
  // The store is loaded and saved through defaults_ on each call, so a setup model sees whatever
  // add() has stored. The lambdas capture this, so the models may not be used after the fixture is
  // gone.
  ExportSetupPorts setupPorts() {
    return {
        .store = {.get = [this] { return ExportDestinationStore::load(defaults_); },
                  .set = [this](const ExportDestinationStore& store) { store.save(defaults_); }},
        .readCredential = [this](const std::string& account) -> CredentialRead {
          const auto found = keys_.find(account);
          if (found == keys_.end()) return {};
          return {.status = CredentialRead::Status::present, .text = found->second};
        },
        .deleteCredential = [this](const std::string& account) { keys_.erase(account); },
        .todoistConnected = [](const kf::Uuid&) { return false; },
        .flag = [this](const std::string& key) { return flags_.contains(key); },
        .setFlag = [this](const std::string& key) { flags_.insert(key); },
    };
  }
  ExportSetupOptionsPorts optionsPorts() {
    return {
        .settings = &defaults_,
        .sendTestNote = [this](ExportDestination destination) -> kf::Task<ExportResult> {
          // Recorded before the wait, so a test can see that a send began whether or not it has
          // been answered.
          sent_.push_back(destination);
          // Suspends here until the test sends through answer_. If the stream ends without a
          // value, the next line turns that into a failure.
          const std::optional<ExportResult> result = co_await answers_.next();
          co_return result.value_or(ExportResult{ExportFailure{}});
        },
        .calloutCSS = [] { return std::string("/* css */"); },
        .writeStyleSheet = [this](const std::string&) { return styleSheet_; },
        .copyToClipboard =
            [this](const std::optional<std::filesystem::path>& file, const std::string& text) {
              // Keeps file and text as a pair, so a copy without a file can be told from one that
              // has it.
              clipboard_.push_back({file, text});
            },
        .readCredential = setupPorts().readCredential,
        .deleteCredential = [this](const std::string& account) { keys_.erase(account); },
        .authorizeUlysses = [this](const kf::Uuid& uuid) { authorized_.push_back(uuid); },
    };
  }
  // Appends without looking for an equal uuid. A changed copy that is to be opened needs a new
  // uuid first, or open() could meet the entry stored earlier.
  ExportDestination add(ExportDestination destination) {
    std::vector<ExportDestination> list = ExportDestinationStore::load(defaults_).destinations();
    list.push_back(destination);
    ExportDestinationStore(std::move(list)).save(defaults_);
    return destination;
  }
  // The destination must already be stored, because the setup model gets just its uuid and reads
  // the rest through the ports. The first appearance is handled before the options model is made,
  // so that model starts from a setup that is already under way.
  std::shared_ptr<ExportSetupOptionsModel> open(const ExportDestination& destination) {
    auto setup = ExportDestinationSetupModel::create(destination.uuid, {}, setupPorts());
    setup->handleFirstAppear();
    return ExportSetupOptionsModel::create(setup, optionsPorts());
  }

  // Declared first, so it exists before the other members and is destroyed after them.
  kf::FakeMainLoopClock clock_;
  kf::Defaults defaults_{"export-options", std::filesystem::temp_directory_path() / "kestrow-none"};
  std::map<std::string, std::string> keys_;
  std::set<std::string> flags_;
  std::vector<ExportDestination> sent_;
  // Must stay above the two references below, which bind to its halves and are initialised in the
  // order of declaration.
  std::pair<kf::Stream<ExportResult>, kf::StreamSender<ExportResult>> channel_ =
      kf::makeStream<ExportResult>();
  kf::Stream<ExportResult>& answers_ = channel_.first;
  kf::StreamSender<ExportResult>& answer_ = channel_.second;
  // Read each time a style sheet is written, so a test can clear it halfway to act out a failed
  // write.
  std::optional<std::filesystem::path> styleSheet_ = std::filesystem::path("/run/k/x.css");
  std::vector<std::pair<std::optional<std::filesystem::path>, std::string>> clipboard_;
  std::vector<kf::Uuid> authorized_;
};

// The footer text for a destination that has nothing to count.
constexpr const char16_t* saved =
    u"Your changes are saved as you go. Leaving this screen keeps the destination.";

TEST_F(ExportSetupOptionsTest, theFooterCountsTheMediaRootOrTheRequiredSteps) {
  ExportDestination obsidian = newDestination(ExportPreset::obsidian, kf::Uuid::random());
  obsidian.includeMedia = true;
  auto options = open(add(obsidian));
  // Obsidian has no required steps here, so the single step counted is the media root, which is
  // not yet granted.
  EXPECT_EQ(options->progressText(),
            u"0 of 1 step complete. Your progress is saved if you leave this screen.");
  // The grant is never waited for.
  EXPECT_TRUE(options->doneEnabled());
  EXPECT_TRUE(options->testSendEnabled());
  // The bookmark is the grant: with it the count goes from 0 of 1 to 1 of 1.
  obsidian.vaultBookmark = kf::Data{"/vault"};
  add(obsidian);
  ExportDestination granted = obsidian;
  // A new uuid makes open() find this entry and not one of those stored above.
  granted.uuid = kf::Uuid::random();
  EXPECT_EQ(open(add(granted))->progressText(),
            u"1 of 1 step complete. Your progress is saved if you leave this screen.");
  granted.uuid = kf::Uuid::random();
  granted.includeMedia = false;
  // With media switched off no root is needed, so the count gives way to the plain sentence
  // although the bookmark is still set.
  EXPECT_EQ(open(add(granted))->progressText(), saved);

  // Notion with the integration page opened and a page named: 2 of its 4 steps.
  ExportDestination notion = newDestination(ExportPreset::notion, kf::Uuid::random());
  notion.folder = u"https://notion.so/page";
  // Set before open(), so the flag is already there when the setup model first looks.
  flags_.insert(integrationLinkOpenedKey(notion.uuid));
  auto notionOptions = open(add(notion));
  EXPECT_EQ(notionOptions->progressText(),
            u"2 of 4 steps complete. Your progress is saved if you leave this screen.");
  // Missing required steps do hold back both buttons, unlike the missing media grant above.
  EXPECT_FALSE(notionOptions->doneEnabled());
  EXPECT_FALSE(notionOptions->testSendEnabled());

  ExportDestination unknown = newDestination(ExportPreset::bear, kf::Uuid::random());
  // An identifier that matches no preset is treated like a missing one: nothing to count, nothing
  // to wait for, the bare "Metadata" summary and no contents.
  unknown.presetId = u"someday";
  auto unknownOptions = open(add(unknown));
  EXPECT_EQ(unknownOptions->progressText(), saved);
  EXPECT_TRUE(unknownOptions->doneEnabled());
  EXPECT_EQ(unknownOptions->summary(), u"Metadata");
  EXPECT_EQ(unknownOptions->contents(), std::nullopt);
}

TEST_F(ExportSetupOptionsTest, aNewerTestResultOutlivesTheFirstOnesReset) {
  auto options = open(add(newDestination(ExportPreset::appleNotesShortcut, kf::Uuid::random())));
  flags_.insert(shortcutLinkOpenedKey(options->setup().uuid()));
  // The flag was added after the model was opened, so the setup is told to look again before a
  // send can start.
  options->setup().renewConnection();
  options->startTestSend();
  // In progress as soon as startTestSend() returns, before the main loop has run, so a second
  // press is already shut out.
  EXPECT_TRUE(options->testNoteInProgress());
  EXPECT_FALSE(options->testSendEnabled());
  // Lets the send reach its wait on the stream; the settle after the answer then carries the
  // result back to the model.
  kf::FakeMainLoopClock::settle();
  answer_.send(ExportSuccess{});
  kf::FakeMainLoopClock::settle();
  ASSERT_EQ(sent_.size(), 1U);
  EXPECT_EQ(options->testNoteResult(), u"Sent. Check Apple Notes.");

  clock_.advance(2);
  options->startTestSend();
  // Starting another send clears the old result at once, without waiting for its reset.
  EXPECT_EQ(options->testNoteResult(), std::nullopt);
  kf::FakeMainLoopClock::settle();
  answer_.send(ExportFailure{});
  kf::FakeMainLoopClock::settle();
  // A failure that carries no details still gets a general text.
  EXPECT_EQ(options->testNoteResult(), u"Export failed.");
  clock_.advance(3.5);  // the first reset: another text, left alone
  EXPECT_EQ(options->testNoteResult(), u"Export failed.");
  clock_.advance(2);
  // The second result came at 2 s. It stood at 5.5 s, 3.5 s after it appeared, and is gone at 7.5
  // s, cleared by its own reset.
  EXPECT_EQ(options->testNoteResult(), std::nullopt);
}

TEST_F(ExportSetupOptionsTest, theStyleSheetGoesOnTheClipboardAsFileAndTextForTwoSeconds) {
  auto options = open(add(newDestination(ExportPreset::obsidian, kf::Uuid::random())));
  options->copyCalloutCSS();
  // Set within the call itself; no turn of the main loop is needed.
  EXPECT_TRUE(options->cssCopied());
  clock_.advance(1);
  // Without a file the text alone goes.
  styleSheet_.reset();
  options->copyCalloutCSS();
  // Has to hold before the entries are indexed below.
  ASSERT_EQ(clipboard_.size(), 2U);
  EXPECT_EQ(clipboard_[0].first, std::filesystem::path("/run/k/x.css"));
  EXPECT_EQ(clipboard_[0].second, "/* css */");
  EXPECT_EQ(clipboard_[1].first, std::nullopt);
  // The first press's reset clears "Copied!" two seconds after it.
  clock_.advance(1.1);
  // The presses were at 0 s and 1 s and this is 2.1 s, so the second press does not extend the
  // time: counted from it, the two seconds would run until 3 s.
  EXPECT_FALSE(options->cssCopied());
}

TEST_F(ExportSetupOptionsTest, ulyssesConnectsThroughItsTokenAndDisconnectForgetsIt) {
  auto options = open(add(newDestination(ExportPreset::ulysses, kf::Uuid::random())));
  const std::string account = ulyssesTokenAccount(options->setup().uuid());
  EXPECT_FALSE(options->ulyssesConnected());
  // Connecting just hands the uuid to the authorising port. It stores no token itself, so the test
  // writes one below to stand for the outcome.
  options->connectUlysses();
  EXPECT_EQ(authorized_, std::vector<kf::Uuid>{options->setup().uuid()});
  // Written straight into the fixture's map. The answer follows without any signal, because the
  // credential is read again on each call.
  keys_[account] = "";
  EXPECT_FALSE(options->ulyssesConnected());
  keys_[account] = "token";
  EXPECT_TRUE(options->ulyssesConnected());
  int changes = 0;
  // Connected just before disconnecting, so the count covers that step alone.
  options->changed.connect([&] { ++changes; });
  options->disconnectUlysses();
  EXPECT_FALSE(keys_.contains(account));
  EXPECT_FALSE(options->ulyssesConnected());
  EXPECT_EQ(changes, 1);
}

TEST_F(ExportSetupOptionsTest, theMetadataPrefixFollowsTheSettings) {
  auto options = open(add(newDestination(ExportPreset::todoist, kf::Uuid::random())));
  const kf::Text before = options->prefix();
  int changes = 0;
  options->changed.connect([&] { ++changes; });
  markup::PrefixMapping mapping = markup::PrefixMapping::defaultMapping();
  // Some free character the default mapping does not give metadata.
  kf::Text chosen;
  for (const char16_t* candidate : {u"~", u"^", u"|", u";", u"`"}) {
    // Skips the prefix already in use, since choosing it would change nothing, and moves on when
    // the mapping refuses a character.
    if (candidate != before && mapping.setPrefixForType(candidate, markup::ItemType::metadata)) {
      chosen = candidate;
      break;
    }
  }
  // If no candidate was accepted the test ends here, as the checks below would mean nothing.
  ASSERT_FALSE(chosen.empty());
  // Writes to the same Defaults object that the options model was given as its settings, and
  // nothing calls the model directly.
  defaults_.set(std::string(markup::prefixMappingKey),
                kf::PlistValue(kf::toUtf8(mapping.rawValue())));
  // Exactly one notification, and it arrives during the write, as the main loop is not run in
  // between.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(options->prefix(), chosen);
  EXPECT_TRUE(metadataExplanation(ExportPreset::todoist, options->prefix())
                  .starts_with(chosen + u" tags="));
}

}  // namespace
}  // namespace kestrow::exporting
