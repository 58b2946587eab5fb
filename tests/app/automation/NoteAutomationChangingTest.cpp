#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/NoteAutomationService.h"
#include "app/capture/QuickCaptureService.h"
#include "app/editor/NoteRenameParticipant.h"
#include "app/rename/NoteRenameService.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "core/markup/ItemType.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using Code = AutomationError::Code;

// Keeps the old and the new path of each rename it is told of, in order, so that a missing or
// doubled notice shows up.
class RecordingParticipant final : public editor::NoteRenameParticipant {
 public:
  std::vector<std::pair<kf::Text, kf::Text>> renames;
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override {
    renames.emplace_back(oldPath, newPath);
  }
};

class NoteAutomationChanging : public testing::AutomationFixture {
 protected:
  using Result = NoteAutomationService::Result<AutomationNoteRef>;

  void SetUp() override {
    AutomationFixture::SetUp();
    service->setRenderingDelegate(window);
    service->setClipboard(clipboard);
    // Records the request and writes nothing: tests see when an open note would be flushed, while
    // the file keeps the test's bytes.
    service->setFlushOpenNote([this](const kf::Text& path) { flushed.push_back(path); });
  }
  // Adding text is the asynchronous request here, since it may read the clipboard; this runs it to
  // its end so that tests read in a straight line.
  Result addText(NoteAutomationService::AddTextRequest request) {
    return testing::runToEnd(service->addText(std::move(request)));
  }
  // The rename service the application runs, telling `participant` of renames.
  void useRenameService() {
    // Without this call the service renames by itself and has no participants to tell.
    renames = rename::NoteRenameService::create(manager, *store, cache, displayPreferences,
                                                markup::PrefixMapping::defaultMapping());
    renames->addParticipant(participant);
    service->setNoteRenameService(renames);
  }
  // The default bullet prefix as UTF-8, for comparison with file bytes.
  [[nodiscard]] static std::string bullet() {
    return kf::toUtf8(markup::defaultPrefix(markup::ItemType::bullet));
  }

  std::shared_ptr<testing::FakeWindow> window = std::make_shared<testing::FakeWindow>();
  std::shared_ptr<testing::FakeClipboard> clipboard = std::make_shared<testing::FakeClipboard>();
  // Paths in the order in which the service asked for a flush.
  std::vector<kf::Text> flushed;
  vault::DisplayPreferenceStore displayPreferences;
  // Empty until `useRenameService` is called.
  std::shared_ptr<rename::NoteRenameService> renames;
  std::shared_ptr<RecordingParticipant> participant = std::make_shared<RecordingParticipant>();
};

// ---- Adding text.

TEST_F(NoteAutomationChanging, addTextChecksTheTextBeforeLookingForTheNote) {
  // The note doesn't exist either, so the kind of error shows which check comes first. The
  // clipboard holds no text, and the "x" in the request must not take its place.
  const auto fromEmptyClipboard =
      addText({.note = u"Nowhere", .text = u"x", .source = TextSource::clipboard});
  EXPECT_EQ(fromEmptyClipboard.error().errorDescription(), "Missing required parameter: text");
  // Empty text counts as missing.
  EXPECT_EQ(addText({.note = u"Nowhere", .text = u""}).error().code, Code::missingParameter);
  // With real text the search for the note is reached and fails.
  EXPECT_EQ(addText({.note = u"Nowhere", .text = u"x"}).error().code, Code::noteNotFound);
  // No name, no capture target and no shown note: nothing is left to fall back on.
  EXPECT_EQ(addText({.text = u"x"}).error().errorDescription(),
            "No note specified and no current note");
}

TEST_F(NoteAutomationChanging, prependPutsTheShapedTextFirst) {
  // An empty file gets the shaped line alone, with no newline after it to part it from nothing.
  write("Empty", "");
  list(u"Empty");
  ASSERT_TRUE(addText({.note = u"Empty",
                       .text = u"a",
                       .position = TextPosition::prepend,
                       .itemTypeName = u"bullet"}));
  EXPECT_EQ(read("Empty"), bullet() + " a");
  write("Full", "old");
  list(u"Full");
  // Moves time on, so that the date before the change and the date after it differ; otherwise the
  // checks on `updatedAt` could not tell them apart.
  clock.advance(60);
  const auto found =
      addText({.note = u"Full", .text = u"one\ntwo", .position = TextPosition::prepend});
  ASSERT_TRUE(found);
  // Without a type the two lines go in as they are, and one newline parts them from "old".
  EXPECT_EQ(read("Full"), "one\ntwo\nold");
  // The note as it was found; the list has the new date.
  EXPECT_NE(found->updatedAt, clock.now());
  EXPECT_EQ(store->byPath().at(u"Full").updatedAt, clock.now());
  // One flush for each addition: text still in an open editor has to reach the file before the
  // file is rewritten.
  EXPECT_EQ(flushed, (std::vector<kf::Text>{u"Empty", u"Full"}));
  // Not shown: the window is not asked to read it again.
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);
  // Now the window shows the note, so its copy is out of date after the write and the service must
  // ask for the note to be selected again.
  window->shown = u"Full";
  ASSERT_TRUE(addText({.note = u"Full", .text = u"zero", .position = TextPosition::prepend}));
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Full");
}

TEST_F(NoteAutomationChanging, prependAndAppendLeaveAnUnreadableNoteAlone) {
  // These bytes aren't valid UTF-8. The note is listed, so the request gets as far as reading the
  // file.
  write("Binary", "\xff\xfe");
  list(u"Binary");
  for (const TextPosition position : {TextPosition::prepend, TextPosition::append}) {
    EXPECT_EQ(addText({.note = u"Binary", .text = u"x", .position = position}).error().code,
              Code::fileReadFailed);
  }
  // Treating the unreadable content as empty would have replaced it with "x".
  EXPECT_EQ(read("Binary"), "\xff\xfe");
}

TEST_F(NoteAutomationChanging, appendGoesToTheOpenEditorElseToTheFile) {
  write("Shown", "a");
  list(u"Shown");
  write("Other", "b");
  list(u"Other");
  // Both are needed for an open editor: the window shows the note, and the capture service has
  // been told that it was opened.
  window->shown = u"Shown";
  capture->editorDidOpenNote(u"Shown", u"Shown");
  // The window's editor takes what is handed to it.
  std::vector<kf::Text> inserted;
  // Plays the editor, which takes text by clearing the pending insertion. The test for a value
  // passes over the change to empty that the clearing itself makes.
  auto taking = capture->pendingInsertion.changed().connect([&] {
    if (const auto pending = capture->pendingInsertion.get()) {
      inserted.push_back(pending->text);
      capture->pendingInsertion.set(std::nullopt);
    }
  });
  ASSERT_TRUE(addText({.note = u"Shown", .text = u"c"}));
  EXPECT_EQ(inserted, std::vector<kf::Text>{u"c"});
  // The file stays as it was: the text is in the editor's hands, and writing it here too would add
  // it twice.
  EXPECT_EQ(read("Shown"), "a");
  ASSERT_TRUE(addText({.note = u"Other", .text = u"d"}));
  // This note isn't open, so the text goes to the end of the file after a newline.
  EXPECT_EQ(read("Other"), "b\nd");
  taking.disconnect();
  // An editor that takes nothing: the text goes to the file after all.
  ASSERT_TRUE(addText({.note = u"Shown", .text = u"e"}));
  // "c" is absent because the editor of this test took it without saving; the file had only "a"
  // when "e" was added.
  EXPECT_EQ(read("Shown"), "a\ne");
  // The offer is withdrawn once the text is in the file, or an editor that wakes later would
  // insert it a second time.
  EXPECT_EQ(capture->pendingInsertion.get(), std::nullopt);
}

TEST_F(NoteAutomationChanging, aSecondInsertionWaitsUntilTheEditorTookTheFirst) {
  write("Shown", "a");
  list(u"Shown");
  window->shown = u"Shown";
  capture->editorDidOpenNote(u"Shown", u"Shown");
  // An insertion the editor has not taken yet.
  capture->pendingInsertion.set(
      capture::CapturedContent{.text = u"first", .targetVaultPath = u"Shown"});
  // The request succeeds although its text is still waiting behind the first.
  ASSERT_TRUE(addText({.note = u"Shown", .text = u"second"}));
  // There is room for one pending insertion, so handing over the second at once would have lost
  // the first.
  EXPECT_EQ(capture->pendingInsertion.get()->text, u"first");
  std::vector<kf::Text> inserted;
  // Connected after both insertions exist, so what it records is what follows the first.
  auto taking = capture->pendingInsertion.changed().connect([&] {
    if (const auto pending = capture->pendingInsertion.get()) {
      inserted.push_back(pending->text);
      capture->pendingInsertion.set(std::nullopt);
    }
  });
  // The editor takes the first: the second follows.
  capture->pendingInsertion.set(std::nullopt);
  EXPECT_EQ(inserted, std::vector<kf::Text>{u"second"});
  // The editor took the text in the end, so the file must not have received it as well.
  EXPECT_EQ(read("Shown"), "a");
  taking.disconnect();
}

TEST_F(NoteAutomationChanging, withoutANoteTheCaptureTargetComesBeforeTheShownNote) {
  write("Target", "t");
  list(u"Target");
  write("Shown", "s");
  list(u"Shown");
  // The capture service isn't told of an open editor, so both additions below go straight to the
  // files.
  window->shown = u"Shown";
  capture->setTargetVaultPath(u"Target");
  // The target wins although another note is on screen.
  ASSERT_EQ(addText({.text = u"x"})->vaultPath, u"Target");
  EXPECT_EQ(read("Target"), "t\nx");
  // A target no longer in the vault falls back to the shown note.
  capture->setTargetVaultPath(u"Gone");
  // "Gone" is neither listed nor on disk. The stale target is passed over and isn't reported as an
  // error.
  ASSERT_EQ(addText({.text = u"y"})->vaultPath, u"Shown");
  EXPECT_EQ(read("Shown"), "s\ny");
}

// ---- Updating.

TEST_F(NoteAutomationChanging, updateRenamesThenWritesUnderTheNewName) {
  write("Old", "text");
  list(u"Old");
  // With neither a title nor a text there is nothing to update, which is an error and not a silent
  // success.
  EXPECT_EQ(service->updateNote(u"Old", std::nullopt, std::nullopt).error().errorDescription(),
            "Missing required parameter: title or text");
  // The same title alone changes nothing.
  ASSERT_EQ(service->updateNote(u"Old", u"Old", std::nullopt)->vaultPath, u"Old");
  clock.advance(60);
  // "New #1" becomes "New 1": the number sign is dropped from the name, so callers must use the
  // returned path and not the title they sent.
  const auto updated = service->updateNote(u"Old", u"New #1", u"fresh");
  ASSERT_TRUE(updated);
  EXPECT_EQ(updated->vaultPath, u"New 1");
  EXPECT_EQ(updated->updatedAt, clock.now());
  EXPECT_EQ(read("Old"), std::nullopt);
  // The text lands under the new name, and the old file is gone, so the rename came before the
  // write and left no copy behind.
  EXPECT_EQ(read("New 1"), "fresh");
  EXPECT_FALSE(store->byPath().contains(u"Old"));
  // A single flush, under the new path; the two calls before it asked for none.
  EXPECT_EQ(flushed, std::vector<kf::Text>{u"New 1"});
}

TEST_F(NoteAutomationChanging, updateRewritesLinksAtOnceWithoutTheRenameService) {
  write("Work/Old", "x");
  list(u"Work/Old");
  write("Index", "see [[Work/Old]]");
  list(u"Index");
  // A new title changes the last part of the path alone: the note stays in "Work".
  ASSERT_EQ(service->updateNote(u"Work/Old", u"New", std::nullopt)->vaultPath, u"Work/New");
  EXPECT_EQ(read("Work/New"), "x");
  // The link in the other note is already rewritten when the call returns, so nothing has to be
  // awaited here.
  EXPECT_EQ(read("Index"), "see [[Work/New]]");
}

TEST_F(NoteAutomationChanging, aTakenTitleChangesNothing) {
  write("A", "a");
  list(u"A");
  write("B", "b");
  list(u"B");
  // The second pass uses the same files, which works because the first must have left them alone.
  for (const bool withRenameService : {false, true}) {
    SCOPED_TRACE(withRenameService);
    if (withRenameService) useRenameService();
    // A new text is sent along, so a service that wrote it before finding the title taken would be
    // caught.
    const auto refused = service->updateNote(u"A", u"B", u"replaced");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, Code::titleCollision);
    EXPECT_EQ(read("A"), "a");
    EXPECT_EQ(read("B"), "b");
  }
}

TEST_F(NoteAutomationChanging, updateThroughTheRenameServiceTellsItsParticipants) {
  useRenameService();
  write("Old", "x");
  list(u"Old");
  ASSERT_EQ(service->updateNote(u"Old", u"New", std::nullopt)->vaultPath, u"New");
  // One notice with the full vault paths. A second notice would make participants carry out the
  // same rename twice.
  EXPECT_EQ(participant->renames, (std::vector<std::pair<kf::Text, kf::Text>>{{u"Old", u"New"}}));
  EXPECT_EQ(read("New"), "x");
}

// ---- Moving.

TEST_F(NoteAutomationChanging, movesIntoTheNormalisedFolder) {
  struct Case {
    std::optional<kf::Text> folder;
    kf::Text vaultPath;
  };
  // Empty path parts are dropped, so "a//b/" is "a/b". A path that climbs out of the vault, enters
  // the media folder or has a hidden part is not refused: the note goes to the vault's root, as it
  // does when no folder is given.
  const Case cases[] = {
      {u"a//b/", u"a/b/T"}, {u"../x", u"T"},      {u"kestrow-media/x", u"T"},
      {u"a/.hidden", u"T"}, {std::nullopt, u"T"}, {u"Work", u"Work/T"},
  };
  // Each case starts where the one before it ended: "Start/T", "a/b/T", "T" for four cases, then
  // "Work/T". The order of the table therefore matters.
  kf::Text at = u"Start/T";
  write("Start/T", "body");
  list(at);
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.folder.value_or(u"(none)")));
    const auto moved = service->moveNote(at, c.folder);
    // Stops at a failure, because the next case would look for the note in the wrong place.
    ASSERT_TRUE(moved) << moved.error().errorDescription();
    EXPECT_EQ(moved->vaultPath, c.vaultPath);
    EXPECT_EQ(read(kf::toUtf8(c.vaultPath)), "body");
    EXPECT_TRUE(store->byPath().contains(c.vaultPath));
    at = c.vaultPath;
  }
  // After all these moves there is still one entry: the old ones were replaced and not left beside
  // the new.
  EXPECT_EQ(store->notes().get().size(), 1u);
  // Already there: unchanged.
  const kf::Date before = store->byPath().at(u"Work/T").updatedAt;
  clock.advance(60);
  // "Work/" is the folder "Work", where the note already is. The clock has moved on, so an
  // unchanged date shows that nothing was written.
  EXPECT_EQ(service->moveNote(u"Work/T", u"Work/")->updatedAt, before);
}

TEST_F(NoteAutomationChanging, aMoveRewritesLinksAndTellsTheParticipants) {
  useRenameService();
  write("x/T", "body");
  list(u"x/T");
  write("Index", "see [[x/T]]");
  list(u"Index");
  // The target folder doesn't exist yet; the move creates it.
  ASSERT_EQ(service->moveNote(u"x/T", u"y")->vaultPath, u"y/T");
  EXPECT_EQ(read("Index"), "see [[y/T]]");
  // A move is told as a rename, with the folder as part of both paths.
  EXPECT_EQ(participant->renames, (std::vector<std::pair<kf::Text, kf::Text>>{{u"x/T", u"y/T"}}));
}

TEST_F(NoteAutomationChanging, aMoveOntoAnotherNoteChangesNothing) {
  write("T", "mine");
  list(u"T", 1);
  // Links to both notes, so that a rewrite begun before the refusal would be visible.
  write("Index", "see [[T]] and [[a/T]]");
  list(u"Index", 2);
  // Listed at the target, or only on disk there.
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed);
    // Written in both passes; the second time the note is in the folder but not in the list, so
    // the list alone can't reveal it.
    write("a/T", "theirs");
    if (listed) list(u"a/T", 3);
    // A copy, which later changes to the store don't reach.
    const auto notesBefore = store->notes().get();
    const auto moved = service->moveNote(u"T", u"a");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, Code::fileMoveFailed);
    EXPECT_EQ(read("T"), "mine");
    EXPECT_EQ(read("a/T"), "theirs");
    // Turning "[[T]]" into "[[a/T]]" would have made both links point at one note, and nothing
    // could have told them apart afterwards.
    EXPECT_EQ(read("Index"), "see [[T]] and [[a/T]]");
    EXPECT_EQ(store->notes().get(), notesBefore);
    // Takes away the entry but not the file, which sets up the second pass.
    if (listed) store->remove(u"a/T");
  }
}

TEST_F(NoteAutomationChanging, aMoveOfAnUnreadableNoteFails) {
  write("Binary", "\xff");
  list(u"Binary");
  // The note must be readable before it is moved, so the failure comes while the file is still in
  // its place.
  EXPECT_EQ(service->moveNote(u"Binary", u"Work").error().code, Code::fileReadFailed);
  EXPECT_EQ(read("Binary"), "\xff");
  // The list entry stays as well, so the note can still be found by its old path.
  EXPECT_TRUE(store->byPath().contains(u"Binary"));
}

// ---- Deleting.

TEST_F(NoteAutomationChanging, deleteSendsTheFileToTheTrashAndForgetsTheNote) {
  // GLib keeps the data folder it found first. If that was read too early, the file would go to a
  // Trash other than the test's own.
  if (!trashIsOurs()) GTEST_SKIP() << "the data folder was read before this test";
  write("Gone", "bye");
  list(u"Gone");
  write("Shown", "s");
  list(u"Shown");
  window->shown = u"Shown";
  // Set before another note is deleted, to show that the deletion doesn't clear a selection that
  // isn't its own.
  service->pendingSelectVaultPath.set(u"Shown");
  ASSERT_EQ(service->deleteNote(u"Gone")->vaultPath, u"Gone");
  EXPECT_EQ(read("Gone"), std::nullopt);
  // The file has moved and is not lost, so it can be brought back.
  EXPECT_TRUE(std::filesystem::exists(trashed("Gone.kestrow")));
  EXPECT_FALSE(store->byPath().contains(u"Gone"));
  // The index is updated by posted work, so the main loop has to turn before its calls are looked
  // at.
  testing::settle();
  // Index entries are named "note:" and the vault path.
  EXPECT_EQ(index->calls.back(),
            (testing::RecordingIndex::Call{.kind = "delete", .values = {"note:Gone"}}));
  // Another note's deletion leaves the pending selection and the window; the shown note's
  // clears the selection and moves the window off the note, after its typing reached the file.
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Shown");
  EXPECT_TRUE(window->deleted.empty());
  ASSERT_TRUE(service->deleteNote(u"Shown"));
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);
  EXPECT_EQ(window->deleted, std::vector<kf::Text>{u"Shown"});
  EXPECT_EQ(flushed.back(), u"Shown");
}

TEST_F(NoteAutomationChanging, aFailedTrashFailsTheDeleteAndChangesNothing) {
  if (!trashIsOurs()) GTEST_SKIP() << "the data folder was read before this test";
  // A file where the Trash folder belongs: nothing can be put in it.
  std::ofstream(trash.folder()) << "in the way";
  write("Kept", "still here");
  list(u"Kept");
  window->shown = u"Kept";
  const auto deleted = service->deleteNote(u"Kept");
  ASSERT_FALSE(deleted);
  // The error is reported, and the service doesn't delete the file for good instead.
  EXPECT_EQ(deleted.error().code, Code::trashFailed);
  EXPECT_EQ(read("Kept"), "still here");
  EXPECT_TRUE(store->byPath().contains(u"Kept"));
  // Without turning the loop first, an empty list of calls would prove nothing.
  testing::settle();
  EXPECT_TRUE(index->calls.empty());
  // The window keeps showing the note, which still exists.
  EXPECT_TRUE(window->deleted.empty());
}

// ---- Export and the Apple Notes copy.

TEST_F(NoteAutomationChanging, exportAsksTheWindowAfterSelectingTheNamedNote) {
  // Listed without a file: the export goes through the window, and the service itself needs no
  // content.
  list(u"Plan");
  window->exportFailure = AutomationError::of(Code::noMatchingExportDestination, u"Bear");
  const auto refused = service->exportNote(u"Plan", u"Bear");
  EXPECT_EQ(refused.error().errorDescription(), "No configured export destination matches 'Bear'");
  // The selection was made although the export was then refused, since it has to come before the
  // window is asked.
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Plan");
  window->exportFailure.reset();
  window->shown = u"Plan";
  // Without a name the shown note is exported, and the result is that note as the list has it.
  ASSERT_EQ(service->exportNote(std::nullopt, std::nullopt).value(),
            std::optional<AutomationNoteRef>(AutomationNoteRef::of(store->byPath().at(u"Plan"))));
  // The refused request and the successful one; both reached the window.
  EXPECT_EQ(window->exports.size(), 2u);
  // No window: nothing exported, no note.
  service->setRenderingDelegate({});
  // A success that holds no note, which callers must tell from an error.
  ASSERT_EQ(service->exportNote(std::nullopt, std::nullopt).value(), std::nullopt);
  // A named note is looked up first, so an unknown name is an error even without a window.
  EXPECT_EQ(service->exportNote(u"Nothing", std::nullopt).error().code, Code::noteNotFound);
}

TEST_F(NoteAutomationChanging, copiesForAppleNotesAsTheWindowShowsIt) {
  // The file's text differs from the window's renderings below, so the copies show which of the
  // two was used.
  write("Shown", "# Head\n- [ ] task");
  list(u"Shown");
  write("Closed", "# Other");
  list(u"Closed");
  window->shown = u"Shown";
  window->html = "<p>on screen</p>";
  window->markdown = "on screen";
  // No writer has been set yet, so there is nothing to put the copy on the clipboard.
  EXPECT_EQ(service->copyNoteForAppleNotes(u"Shown").error().errorDescription(),
            "Apple Notes copy is not available yet");
  std::vector<std::string> copies;
  bool succeeds = true;
  service->setAppleNotesClipboardWriter(
      [&](const kf::Text& title, const std::string& html, const std::string& markdown) {
        // Joins the three parts with bars, so that one string shows the title, the HTML and the
        // Markdown.
        copies.push_back(kf::toUtf8(title) + "|" + html + "|" + markdown);
        return succeeds;
      });
  ASSERT_TRUE(service->copyNoteForAppleNotes(u"Shown"));
  ASSERT_TRUE(service->copyNoteForAppleNotes(u"Closed"));
  ASSERT_EQ(copies.size(), 2u);
  // The shown note is copied from the window's renderings; its file's "Head" doesn't appear.
  EXPECT_EQ(copies[0], "Shown|<p>on screen</p>|on screen");
  // A note that isn't on screen is rendered from its own file, so its heading must be in the copy
  // and the window's words don't stand in for it.
  EXPECT_TRUE(copies[1].starts_with("Closed|")) << copies[1];
  EXPECT_NE(copies[1].find("Other"), std::string::npos) << copies[1];
  // The writer can refuse the content, and that must reach the caller as an error.
  succeeds = false;
  EXPECT_EQ(service->copyNoteForAppleNotes(u"Closed").error().errorDescription(),
            "Failed to prepare note content");
}

}  // namespace
}  // namespace kestrow::automation
