/*
 * Runs URL exports from start to finish with a fake opener and a scripted folder chooser, and
 * checks what was opened, written, asked, logged and reported back. A note whose URL fits the
 * limit goes to the opener. A longer one is refused for Bear and Craft, while for Obsidian it is
 * written as a Markdown file into a granted folder. Without a grant the chooser is shown once, and
 * the resulting bookmark comes back through the change callback, so the caller has to store it for
 * later exports.
 */
#include <gtest/gtest.h>

#include "app/export/folder/BookmarkManager.h"
#include "app/export/urls/OneShotURLExport.h"
#include "platform/base/Bookmark.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"
#include "tests/app/export/folder/FolderTestFiles.h"
#include "tests/app/export/urls/FakeUrlOpener.h"

namespace kestrow::exporting {
namespace {

using testing::FakeUrlOpener;
using testing::TemporaryFolder;

// Answers every request with one folder, or cancels; records what it showed.
class ScriptedFolderPicker final : public FolderPicker {
 public:
  explicit ScriptedFolderPicker(std::optional<std::filesystem::path> answer)
      : answer_(std::move(answer)) {}

  kf::Task<std::optional<std::filesystem::path>> pickFolder(std::optional<kf::Text> title,
                                                            kf::Text acceptLabel) override {
    // A missing title is kept as empty text, so the number of titles equals the number of times
    // the chooser was shown.
    titles.push_back(title.value_or(u""));
    acceptLabels.push_back(std::move(acceptLabel));
    co_return answer_;
  }

  std::vector<kf::Text> titles;
  std::vector<kf::Text> acceptLabels;

 private:
  std::optional<std::filesystem::path> answer_;
};

// One call of the change callback: the destination as it should now be stored, and what kind of
// change it was.
struct Update {
  ExportDestination destination;
  ExportDestinationChange change;
};

class OneShotURLExportTest : public ::testing::Test {
 protected:
  // Exports one note titled "Note" and waits for the result. The picker is new for each run, so
  // its records cover the latest run, while opener and updates collect over the whole test.
  // Without a picker answer the chooser acts as cancelled.
  ExportResult run(kf::Text body, const ExportDestination& destination,
                   std::optional<std::filesystem::path> pickerAnswer = std::nullopt,
                   std::optional<kf::Text> notePath = std::nullopt) {
    picker_ = std::make_unique<ScriptedFolderPicker>(std::move(pickerAnswer));
    std::optional<ExportResult> result;
    kf::spawnMain([&]() -> kf::Task<void> {
      result = co_await checkURLLengthOrFallBack(
          u"Note", std::move(body), destination, markup::MetadataValues::empty(),
          [this](const ExportDestination& changed, ExportDestinationChange change) {
            updates.push_back({changed, change});
          },
          nullptr, URLExportPorts{.opener = &opener, .picker = picker_.get()}, kf::Date::now(),
          notePath);
    });
    // The coroutine stores its result in a local of this function, so the main loop is turned here
    // until that has happened. If it takes over ten seconds, the failure text below makes the
    // caller's comparison fail as well.
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return result.has_value(); }, 10.0));
    return result.value_or(ExportFailure{.message = u"did not finish"});
  }

  // Valid after the first run, which creates the picker.
  [[nodiscard]] const ScriptedFolderPicker& picker() const { return *picker_; }

  // The scheme "things" is left out on purpose of the set, so that one destination has no
  // installed application.
  FakeUrlOpener opener{{"bear", "obsidian", "craftdocs", "ia-writer"}};
  std::vector<Update> updates;

 private:
  std::unique_ptr<ScriptedFolderPicker> picker_;
};

ExportDestination destinationFor(kf::Text presetId, kf::Text name, kf::Text urlTemplate) {
  return ExportDestination{.presetId = std::move(presetId),
                           .displayName = std::move(name),
                           .urlSchemeTemplate = std::move(urlTemplate)};
}

// Wraps the failure in the result type, so that it compares directly with what run returns.
ExportResult failed(kf::Text message) { return ExportFailure{.message = std::move(message)}; }

TEST_F(OneShotURLExportTest, failsBeforeBuildingAnythingWithoutATemplate) {
  ExportDestination destination{.presetId = u"obsidian", .displayName = u"Vault"};
  const kf::LogCapture log;
  // The message for the user carries the display name, the log line the preset id.
  EXPECT_EQ(run(u"b", destination), failed(u"No URL scheme configured for Vault"));
  EXPECT_EQ(log.messages(),
            std::vector<std::string>{"No URL scheme template for destination obsidian"});
  EXPECT_TRUE(opener.opened.empty());
}

TEST_F(OneShotURLExportTest, failsForATemplateThatGivesNoURL) {
  const kf::LogCapture log;
  // A template is present, so the export gets past the first check and fails while building the
  // URL.
  EXPECT_EQ(run(u"b", destinationFor(u"obsidian", u"Vault", u"obsidian://new?{broken}")),
            failed(u"Failed to build Vault URL"));
  EXPECT_EQ(log.messages(), std::vector<std::string>{"Failed to create URL from encoded template"});
}

TEST_F(OneShotURLExportTest, opensAURLOfAtMostThirtyThousandCharacters) {
  const auto bear = destinationFor(u"bear", u"Bear", u"bear://x?c={content}");
  // The prefix takes 11 characters and the letter a needs no encoding, so 29989 letters make a URL
  // of exactly 30000, which is still allowed. One letter more gives 30001 and is refused. The
  // limit thus counts the finished URL, not the note.
  const kf::Text fits(maxExportURLLength - std::string_view("bear://x?c=").size(), u'a');
  EXPECT_EQ(run(fits, bear), ExportResult(ExportSuccess{}));
  ASSERT_EQ(opener.opened.size(), 1u);
  EXPECT_EQ(opener.opened[0].size(), 30000u);

  EXPECT_EQ(run(fits + u"a", bear),
            failed(u"Bear: note is too long for URL scheme export. Try a shorter note or use an "
                   u"API-based export."));
  // Still one entry, from the first run: the refused URL never reached the opener. Bear has no
  // file to fall back on, so no folder is asked for either.
  EXPECT_EQ(opener.opened.size(), 1u);
  EXPECT_TRUE(picker().titles.empty());
}

TEST_F(OneShotURLExportTest, passesOnTheOpenersMessage) {
  EXPECT_EQ(run(u"b", destinationFor(u"things", u"Things", u"things:///add?t={content}")),
            failed(u"Things is not installed"));
}

TEST_F(OneShotURLExportTest, refusesALongCraftNoteWithoutAsking) {
  // The body alone fills the limit, so any scheme and query in front of it push the URL over. The
  // other tests of long notes use the same length.
  const kf::Text longBody(maxExportURLLength, u'a');
  EXPECT_EQ(run(longBody, destinationFor(u"craft", u"Craft", u"craftdocs://c?c={content}")),
            failed(u"Craft: note is too long for URL scheme export. Try a shorter note or use an "
                   u"API-based export."));
  EXPECT_TRUE(picker().titles.empty());
}

TEST_F(OneShotURLExportTest, writesALongObsidianNoteIntoTheMediaFolderWithoutAsking) {
  TemporaryFolder vault;
  auto destination = destinationFor(u"obsidian", u"Vault", u"obsidian://new?c={content}");
  // A media folder bookmark is enough of a grant for long notes, even with no vault bookmark set.
  destination.mediaFolderBookmark = *kf::createBookmark(vault.path());
  const kf::Text longBody(maxExportURLLength, u'a');
  EXPECT_EQ(run(longBody, destination), ExportResult(ExportSuccess{}));
  // The file is named after the title and holds the body as it is, since the metadata is empty.
  EXPECT_EQ(testing::readFile(vault / "Note.md"), std::string(maxExportURLLength, 'a'));
  EXPECT_TRUE(picker().titles.empty());
  // The grant was there already, so there is nothing new for the caller to store.
  EXPECT_TRUE(updates.empty());
  EXPECT_TRUE(opener.opened.empty());
}

// Long notes of one title from different folders each keep their own file, as folder exports do.
TEST_F(OneShotURLExportTest, longNotesOfOneTitleInDifferentFoldersKeepAFileEach) {
  TemporaryFolder support;
  // Keeps whatever the export records in application support inside a temporary folder. It is
  // declared after that folder, so the override ends before the folder is removed.
  const kf::ScopedFolderOverride supportOverride{kf::Folder::applicationSupport, support.path()};
  TemporaryFolder vault;
  auto destination = destinationFor(u"obsidian", u"Vault", u"obsidian://new?c={content}");
  destination.mediaFolderBookmark = *kf::createBookmark(vault.path());
  struct Step {
    const char16_t* path;
    char16_t letter;
    const char* file;
  };
  // The first note takes Note.md. The second has the same title but another path, so it gets the
  // next free name. The third step exports the first note again and must overwrite its own file,
  // not add another.
  const Step steps[] = {
      {u"Work/Note", u'w', "Note.md"},
      {u"Home/Note", u'h', "Note 2.md"},
      {u"Work/Note", u'x', "Note.md"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.file);
    EXPECT_EQ(run(kf::Text(maxExportURLLength, step.letter), destination, std::nullopt,
                  kf::Text(step.path)),
              ExportResult(ExportSuccess{}));
    EXPECT_EQ(testing::readFile(vault / step.file),
              std::string(maxExportURLLength, static_cast<char>(step.letter)));
  }
  // Looks again after the last step: the rewrite of Note.md left the other note's h text alone.
  EXPECT_EQ(testing::readFile(vault / "Note 2.md"), std::string(maxExportURLLength, 'h'));
  EXPECT_FALSE(std::filesystem::exists(vault / "Note 3.md"));
}

TEST_F(OneShotURLExportTest, asksOnceForTheVaultAndKeepsTheGrant) {
  TemporaryFolder vault;
  auto destination = destinationFor(u"obsidian", u"Vault", u"obsidian://new?c={content}");
  // The spaces are trimmed before the name goes into the chooser's title, which says 'Work'.
  destination.vault = u" Work ";
  const kf::Text longBody(maxExportURLLength, u'b');
  EXPECT_EQ(run(longBody, destination, vault.path()), ExportResult(ExportSuccess{}));
  EXPECT_EQ(testing::readFile(vault / "Note.md"), std::string(maxExportURLLength, 'b'));
  ASSERT_EQ(picker().titles.size(), 1u);
  EXPECT_EQ(picker().titles[0],
            u"This note is too long for Obsidian's URL scheme. Choose your 'Work' vault folder to "
            u"enable file-based export. Kestrow will remember this choice for future long notes.");
  EXPECT_EQ(picker().acceptLabels, std::vector<kf::Text>{u"Grant Access"});
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].change, ExportDestinationChange::folderGrant);
  ASSERT_TRUE(updates[0].destination.vaultBookmark.has_value());
  // One choice fills both bookmarks, so media and long notes share the folder from then on.
  EXPECT_EQ(updates[0].destination.vaultBookmark, updates[0].destination.mediaFolderBookmark);
  EXPECT_EQ(BookmarkManager::resolveBookmark(*updates[0].destination.vaultBookmark), vault.path());

  // The kept grant serves the next long note without asking.
  EXPECT_EQ(run(longBody, updates[0].destination), ExportResult(ExportSuccess{}));
  EXPECT_TRUE(picker().titles.empty());
}

TEST_F(OneShotURLExportTest, storesNothingWhenTheChooserIsCancelled) {
  const kf::Text longBody(maxExportURLLength, u'a');
  // Cancelling is a failure that tells the user which folder to grant, and no update is sent, so
  // the destination stays as it was.
  EXPECT_EQ(run(longBody, destinationFor(u"obsidian", u"Vault", u"obsidian://new?c={content}")),
            failed(u"Vault: note too long for URL scheme. Grant vault folder access to enable "
                   u"long-note export."));
  EXPECT_EQ(picker().titles.size(), 1u);
  EXPECT_TRUE(updates.empty());

  EXPECT_EQ(run(longBody, destinationFor(u"iaWriter", u"iA", u"ia-writer://new?t={content}")),
            failed(u"iA: note too long for URL scheme. Grant library folder access to enable "
                   u"long-note export."));
  // One again and not two, because the second run has its own picker.
  ASSERT_EQ(picker().titles.size(), 1u);
  // The chooser uses the application's own name, iA Writer, while the failure above uses the
  // destination's display name, iA.
  EXPECT_TRUE(picker().titles[0].starts_with(u"This note is too long for iA Writer's URL scheme."));
}

TEST_F(OneShotURLExportTest, logsAFolderThatCannotBeGranted) {
  const kf::LogCapture log;
  const kf::Text longBody(maxExportURLLength, u'a');
  // A folder is chosen, but it does not exist, so no bookmark can be made. The user gets the same
  // message as after cancelling, and the log tells the two cases apart.
  EXPECT_EQ(run(longBody, destinationFor(u"obsidian", u"Vault", u"obsidian://new?c={content}"),
                "/nonexistent/kestrow/vault"),
            failed(u"Vault: note too long for URL scheme. Grant vault folder access to enable "
                   u"long-note export."));
  const auto messages = log.messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Failed to create security-scoped bookmark for chosen folder");
  EXPECT_TRUE(updates.empty());
}

TEST(OneShotURLExport, namesTheVaultInThePanelPhrase) {
  // A vault name of nothing but white space counts as missing, so the phrase falls back to the
  // general wording instead of showing empty quotes.
  EXPECT_EQ(longNoteVaultPhrase(ExportDestination{.vault = u"Work"}), u"your 'Work' vault folder");
  EXPECT_EQ(longNoteVaultPhrase(ExportDestination{.vault = u" \n"}), u"your Obsidian vault folder");
  EXPECT_EQ(longNoteVaultPhrase(ExportDestination{}), u"your Obsidian vault folder");
}

}  // namespace
}  // namespace kestrow::exporting
