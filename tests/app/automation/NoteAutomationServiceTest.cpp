/*
 * Exercises how the service lists, finds, reads, appends to, saves and opens notes, and the
 * wording of its errors. The store decides which notes exist, while a note's text comes from its
 * file at the time of the call. A successful save must reach the file, the store, the cache, the
 * echo tracker and the search index, and a failed one must leave all of these as they were. The
 * tests call testing::settle before looking at the index, because its updates arrive later than
 * the save returns.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/automation/NoteAutomationService.h"
#include "app/capture/QuickCaptureService.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/Defaults.h"
#include "platform/base/MainThread.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using Code = AutomationError::Code;

class NoteAutomationServiceTest : public testing::AutomationFixture {};

TEST_F(NoteAutomationServiceTest, listsPagesOfTheNewestNotes) {
  // The second argument dates the note, and a higher number is newer, so "Note 249" heads the
  // list.
  for (int i = 0; i < 250; ++i) list(u"Note " + kf::toUtf16(std::to_string(i)), i);
  struct Case {
    const char* name;
    std::optional<int64_t> limit;
    std::optional<int64_t> offset;
    size_t count;
    // The offset after correction: a negative one is reported as 0, but one past the end is
    // reported as given.
    int64_t offsetReported;
    // Title of the page's first note, unset where the page should be empty.
    std::optional<kf::Text> first;
  };
  // For the last row, offset 245 in a list running from "Note 249" down to "Note 0" lands on "Note
  // 4", and only 5 of the 10 notes asked for are left.
  const Case cases[] = {
      {"no arguments: the 100 newest", std::nullopt, std::nullopt, 100, 0, u"Note 249"},
      {"limit 0 gives one", 0, std::nullopt, 1, 0, u"Note 249"},
      {"limit 1000 gives at most 500", 1000, std::nullopt, 250, 0, u"Note 249"},
      {"offset past the end", std::nullopt, 300, 0, 300, std::nullopt},
      {"a negative offset starts at 0", std::nullopt, -5, 100, 0, u"Note 249"},
      {"a page in the middle", 10, 245, 5, 245, u"Note 4"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const NoteListPage page = service->listNotes(std::nullopt, test.limit, test.offset);
    EXPECT_EQ(page.total, 250);
    EXPECT_EQ(page.offset, test.offsetReported);
    // Fatal on a mismatch, since front() on an empty page would be undefined behaviour.
    ASSERT_EQ(page.notes.size(), test.count);
    if (test.first) {
      EXPECT_EQ(page.notes.front().title, *test.first);
    }
  }
}

TEST_F(NoteAutomationServiceTest, listingMatchesTitlesOnly) {
  list(u"Projects/Weekly plan", 1);
  list(u"Plan B", 2);
  list(u"Groceries", 3);
  const auto titles = [&](const kf::Text& query) {
    std::vector<kf::Text> found;
    for (const NoteSummary& note : service->listNotes(query, std::nullopt, std::nullopt).notes) {
      found.push_back(note.title);
    }
    return found;
  };
  // Case is ignored and the newest comes first, so "Plan B" with date 2 precedes "Weekly plan"
  // with date 1.
  EXPECT_EQ(titles(u"PLAN"), (std::vector<kf::Text>{u"Plan B", u"Weekly plan"}));
  // "Projects" occurs only in a folder name, which the search doesn't look at; an empty query
  // filters nothing out.
  EXPECT_EQ(titles(u"projects"), std::vector<kf::Text>{});
  EXPECT_EQ(titles(u"").size(), 3u);
}

TEST_F(NoteAutomationServiceTest, resolvesAPathBeforeATitle) {
  list(u"Caf\u00e9", 1);
  list(u"Work/Plan", 2);
  list(u"Other/Work/Plan", 3);  // titled "Plan", newer
  // Its title is "Plan title", without the folder. A lookup by title must match the whole of it,
  // so "Plan" doesn't find this note although it is the newest.
  const vault::NoteRef titledLikeAPath = list(u"Work/Plan title", 4);
  struct Case {
    std::optional<kf::Text> ref;
    // Unset where the lookup should fail; an absent reference gives the same error as an unknown
    // one.
    std::optional<kf::Text> found;
  };
  const Case cases[] = {
      {u"Cafe\u0301", u"Caf\u00e9"},  // decomposed path finds the composed note
      {u"Work/Plan", u"Work/Plan"},   // the path wins over the newer "Plan"
      {u"Plan", u"Other/Work/Plan"},  // by title: the newest
      {u"Plan title", titledLikeAPath.vaultPath},
      {u"plan", std::nullopt},          // titles compare with case
      {u"Plan#Heading", std::nullopt},  // a fragment is not split off
      {std::nullopt, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.ref.value_or(u"(none)")));
    const auto found = service->resolveRef(test.ref);
    if (test.found) {
      ASSERT_TRUE(found);
      EXPECT_EQ(found->vaultPath, *test.found);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().errorDescription(), "Note not found");
    }
  }
}

TEST_F(NoteAutomationServiceTest, appendsOnALineOfItsOwn) {
  struct Case {
    std::string before;
    std::string after;
  };
  // A line break is added only when the note has text that doesn't already end in one: "a" and
  // "a\n" both give "a\nx", and an empty note gets no blank first line.
  for (const Case& test : {Case{"", "x"}, Case{"a", "a\nx"}, Case{"a\n", "a\nx"}}) {
    SCOPED_TRACE(test.before);
    write("Inbox", test.before);
    const vault::NoteRef ref = list(u"Inbox");
    // Moves the time on after listing, so updatedAt can equal clock.now() only if the append set
    // it.
    clock.advance(60);
    ASSERT_TRUE(service->appendText(u"x", ref));
    EXPECT_EQ(read("Inbox"), test.after);
    EXPECT_EQ(store->byPath().at(u"Inbox").updatedAt, clock.now());
  }
  // A listed note whose file is gone is appended to as an empty note.
  const vault::NoteRef gone = list(u"Gone");
  ASSERT_TRUE(service->appendText(u"back", gone));
  EXPECT_EQ(read("Gone"), "back");
}

TEST_F(NoteAutomationServiceTest, writingANewNoteRegistersItEverywhere) {
  // The third argument is the folder, so the note's vault path is "Projects/Fresh".
  const editor::Note note = newNote(u"Fresh", u"# Fresh\n+ first", u"Projects");
  ASSERT_TRUE(service->persistNote(note));
  EXPECT_EQ(read("Projects/Fresh"), "# Fresh\n+ first");
  ASSERT_EQ(store->notes().get().size(), 1u);
  const vault::NoteRef& ref = store->byPath().at(u"Projects/Fresh");
  EXPECT_EQ(ref.firstSeenAt, note.createdAt);
  EXPECT_EQ(ref.contentHash4kb, std::nullopt);
  const auto cached = cache->cachedNote(u"Projects/Fresh");
  ASSERT_TRUE(cached);
  // The cache entry carries the note's own updatedAt as its time, together with the raw text but
  // no resolver output.
  EXPECT_EQ(cached->mtime, note.updatedAt);
  EXPECT_EQ(cached->rawText, note.rawText);
  EXPECT_FALSE(cached->resolverOutput.has_value());
  // The tracker is asked with both path and text, so that the application can tell its own write
  // from a change made outside it.
  EXPECT_TRUE(echoes->isEcho(file("Projects/Fresh"), kf::TextView(note.rawText)));
  testing::settle();
  ASSERT_EQ(index->items.size(), 1u);
  // The index identifies a note by "note:" followed by its vault path.
  EXPECT_EQ(index->items.front().uniqueIdentifier, "note:Projects/Fresh");
  EXPECT_EQ(index->items.front().attributes.title, u"Fresh");

  // Written again later: one entry, its first-seen date kept.
  editor::Note changed = note;
  // The hour's gap keeps updatedAt and firstSeenAt apart, so the checks below can tell which of
  // them the second save changed.
  clock.advance(3600);
  changed.updatedAt = clock.now();
  changed.rawText = u"changed";
  // The file exists by now, but it is this note's own, so replacing it is right. A new note that
  // meets another's file fails with EEXIST instead.
  ASSERT_TRUE(service->persistNote(changed));
  EXPECT_EQ(store->notes().get().size(), 1u);
  EXPECT_EQ(store->byPath().at(u"Projects/Fresh").firstSeenAt, note.createdAt);
  EXPECT_EQ(store->byPath().at(u"Projects/Fresh").updatedAt, changed.updatedAt);
}

TEST_F(NoteAutomationServiceTest, aFailedWriteChangesNothing) {
  // A file where the folder should be: the write fails even for a privileged user.
  std::ofstream(folder / "vault" / "Locked") << "not a folder";
  const editor::Note note = newNote(u"Inside", u"text", u"Locked");
  // The file has to be written before anything is registered; otherwise this failure would leave a
  // listed or cached note without a file.
  const auto written = service->persistNote(note);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, Code::fileWriteFailed);
  EXPECT_TRUE(store->notes().get().empty());
  EXPECT_FALSE(cache->cachedNote(u"Locked/Inside"));
  // An echo remembered for a write that never happened could make a later outside write of the
  // same text look like the application's own.
  EXPECT_FALSE(echoes->isEcho(file("Locked/Inside"), kf::TextView(note.rawText)));
  testing::settle();
  // Checks calls, not just items: the index must not even have been asked.
  EXPECT_TRUE(index->calls.empty());
}

TEST_F(NoteAutomationServiceTest, aNewNoteNeverReplacesAFileAlreadyThere) {
  write("Plan", "someone else's plan");
  const auto written = service->persistNote(newNote(u"Plan", u"mine"));
  ASSERT_FALSE(written);
  // The system error travels in fileError, so a caller can tell a name already taken from other
  // write failures.
  ASSERT_TRUE(written.error().fileError);
  EXPECT_EQ(written.error().fileError->code, EEXIST);
  EXPECT_EQ(read("Plan"), "someone else's plan");
  EXPECT_TRUE(store->notes().get().empty());
  testing::settle();
  EXPECT_TRUE(index->calls.empty());
}

TEST_F(NoteAutomationServiceTest, anUnreadableFileFailsInsteadOfReadingEmpty) {
  // The leading bytes are not valid UTF-8, so decoding the file fails.
  write("Binary", "\xff\xfe not text");
  const vault::NoteRef ref = list(u"Binary");
  EXPECT_EQ(service->loadNote(ref).error().code, Code::fileReadFailed);
  // Appending reads the old text first. If an unreadable file passed for empty, the write that
  // follows would replace its content with "x".
  EXPECT_EQ(service->appendText(u"x", ref).error().code, Code::fileReadFailed);
  EXPECT_EQ(read("Binary"), "\xff\xfe not text");
  const auto content = service->getNoteContent(u"Binary", ContentFormat::raw);
  ASSERT_FALSE(content);
  EXPECT_TRUE(content.error().errorDescription().starts_with("The note's file could not be read"));
  // A missing file is an empty note.
  EXPECT_EQ(service->getNoteContent(kf::Text(list(u"Missing").vaultPath), ContentFormat::raw)->text,
            u"");
}

TEST_F(NoteAutomationServiceTest, getsTheFilesCurrentTextInEachFormat) {
  write("Work/Plan", "+ stale");
  list(u"Work/Plan");
  // The service isn't told of this change, so only a fresh read of the file gives the new text;
  // the earlier one would come from something remembered.
  write("Work/Plan", "+ buy milk");  // changed outside the application
  const auto byPath = service->getNoteContent(u"Work/Plan", ContentFormat::raw);
  const auto byTitle = service->getNoteContent(u"Plan", ContentFormat::raw);
  ASSERT_TRUE(byPath && byTitle);
  EXPECT_EQ(byPath->text, u"+ buy milk");
  EXPECT_EQ(byTitle->text, byPath->text);
  EXPECT_EQ(byPath->ref.vaultPath, u"Work/Plan");
  // Markdown output puts the title on top as a heading and turns the note's "+" task into "- [ ]".
  EXPECT_EQ(service->getNoteContent(u"Plan", ContentFormat::markdown)->text,
            u"# Plan\n\n- [ ] buy milk\n");
  const kf::Text html = service->getNoteContent(u"Plan", ContentFormat::html)->text;
  EXPECT_TRUE(html.starts_with(u"<html><body><h1>Plan</h1>")) << kf::toUtf8(html);
  EXPECT_EQ(service->getNoteContent(u"Nothing", ContentFormat::raw).error().code,
            Code::noteNotFound);
}

TEST_F(NoteAutomationServiceTest, theHTMLAddressesPicturesInTheBoundVaultsMediaFolder) {
  // Taken from the manager's vault, since the picture's address in the HTML must point into the
  // media folder of the vault in use.
  const std::filesystem::path media = manager->vaultURL() / "kestrow-media";
  std::filesystem::create_directories(media);
  std::ofstream(media / "crumb.png") << "png";
  // A picture line, then a table between "&&" lines whose second column is computed from the
  // first: 900 / 10 gives the 90 expected in the HTML below.
  write("Bake", "@ crumb.png\n&&\nGrams | Share\n900 | {=Grams / 10}\n&&\n");
  list(u"Bake");
  const std::string html = kf::toUtf8(service->getNoteContent(u"Bake", ContentFormat::html)->text);
  EXPECT_NE(html.find("<img src=\"file://" + (media / "crumb.png").string() + "\""),
            std::string::npos)
      << html;
  EXPECT_NE(html.find("<td>900</td><td>90</td>"), std::string::npos) << html;
}

TEST_F(NoteAutomationServiceTest, openingANoteAsksTheWindowAndComesToTheFront) {
  list(u"Caf\u00e9");
  int activations = 0;
  int changes = 0;
  service->setActivateApplication([&] { ++activations; });
  // Counts change signals, not calls, so setting an equal path again leaves the count alone.
  auto connection = service->pendingSelectVaultPath.changed().connect([&] { ++changes; });
  const auto opened = service->openNote(u"Cafe\u0301");
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->vaultPath, u"Caf\u00e9");
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Caf\u00e9");
  EXPECT_EQ(activations, 1);
  (void)service->openNote(u"Caf\u00e9");
  EXPECT_EQ(changes, 1);  // the same path again is no change
  // Taking the path also clears it, so one request is handled once.
  EXPECT_EQ(service->takePendingSelectVaultPath(), u"Caf\u00e9");
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);
  // Titles are not tried.
  list(u"Work/Plan");
  // openNote goes by path alone, unlike getNoteContent, which also finds this kind of note by its
  // title.
  EXPECT_EQ(service->openNote(u"Plan").error().code, Code::noteNotFound);
  // One activation for each of the two successful opens; the failed one adds none.
  EXPECT_EQ(activations, 2);
  // The slot refers to the local changes counter, and the service belongs to the fixture and
  // outlives this body.
  connection.disconnect();
}

TEST_F(NoteAutomationServiceTest, describesEveryError) {
  // Codes with a detail put it into their sentence, as "text" and "Bear" show; the others have a
  // fixed one.
  EXPECT_EQ(AutomationError::of(Code::missingParameter, u"text").errorDescription(),
            "Missing required parameter: text");
  EXPECT_EQ(AutomationError::of(Code::noMatchingExportDestination, u"Bear").errorDescription(),
            "No configured export destination matches 'Bear'");
  EXPECT_EQ(AutomationError::of(Code::noNoteSpecified).errorDescription(),
            "No note specified and no current note");
  EXPECT_EQ(AutomationError::of(Code::renderFailed).errorDescription(),
            "Failed to prepare note content");
}

}  // namespace
}  // namespace kestrow::automation
