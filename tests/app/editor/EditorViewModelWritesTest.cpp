#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/sync/SyncEngine.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "platform/base/Clock.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"

namespace kestrow::editor {
namespace editor_view_model_writes_test {

// Renames as the vault's rename service does, within the folder: the file, the store, then every
// live participant before returning.
class FakeRenameService final : public NoteRenameService {
 public:
  FakeRenameService(vault::VaultManager& manager, vault::VaultStore& store)
      : manager_(manager), store_(store) {}

  kf::Expected<kf::Text, NoteRenameFailure> renameNote(const kf::Text& vaultPath,
                                                       const kf::Text& newTitle) override {
    titles.push_back(newTitle);
    const kf::Text title = kf::nfc(sanitizedTitle(newTitle));
    const vault::SplitPath split = Note::splitRelativePath(vaultPath);
    if (title.empty() || title == split.name) return vaultPath;
    const kf::Text newPath = Note::joinRelativePath(split.folder, title);
    if (store_.byPath().contains(newPath))
      return kf::unexpected(NoteRenameError::titleCollision(newPath));
    if (auto moved = manager_.renameNote(split.name, title, split.folder); !moved) {
      return kf::unexpected(moved.error());
    }
    store_.renameNote(vaultPath, newPath);
    for (const auto& weak : participants) {
      if (const auto participant = weak.lock()) participant->noteDidRename(vaultPath, newPath);
    }
    return newPath;
  }

  void flushPendingPropagation() override { ++propagationFlushes; }

  std::vector<kf::Text> titles;
  int propagationFlushes = 0;
  std::vector<std::weak_ptr<NoteRenameParticipant>> participants;

 private:
  vault::VaultManager& manager_;
  vault::VaultStore& store_;
};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// 2026-03-15 at noon UTC: the same day in nearly every time zone.
constexpr kf::Date today{.secondsSinceReference = 795268800};

// A vault with the notes "Work/A" and "Work/B" and a view model showing "Work/A".
class EditorViewModelWrites : public ::testing::Test {
 public:
  void SetUp() override {
    kf::overrideLogPrivacy(true);
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-writes-XXXXXX");
    vaultFolder = ::mkdtemp(pattern.data());
    manager = std::make_shared<vault::VaultManager>(vaultFolder,
                                                    std::make_shared<vault::WriteEchoTracker>());
    metadata = std::make_shared<vault::NoteMetadataStore>();
    store = std::make_shared<vault::VaultStore>(*metadata);
    renames = std::make_shared<FakeRenameService>(*manager, *store);
    addNote(u"A", "alpha");
    addNote(u"B", "beta");

    model = EditorViewModel::create(clock);
    renames->participants.push_back(model);
    model->setDeps(Dependencies{.vaultManager = manager,
                                .vaultStore = store,
                                .noteMetadataStore = metadata,
                                .noteRenameService = renames});
    model->setIsLoadingNote(true);
    model->setNoteVaultPath(u"Work/A");
    model->setNoteTitle(u"A");
    model->setText(u"alpha");
    model->setLoadedTitle(u"A");
    model->setLoadedText(u"alpha");
    model->setIsLoadingNote(false);
  }

  void TearDown() override {
    model.reset();
    loop.advance(5);
    std::filesystem::remove_all(vaultFolder);
    kf::overrideLogPrivacy(std::nullopt);
  }

  void addNote(const kf::Text& title, const std::string& body) {
    const auto url = file(title);
    std::filesystem::create_directories(url.parent_path());
    std::ofstream(url, std::ios::binary) << body;
    store->load(*manager);
  }

  [[nodiscard]] std::filesystem::path file(const kf::Text& title) const {
    return manager->fileURL(title, kf::Text(u"Work"));
  }

  // Types `body`, lets the write debounce run out and waits for the write. The write alone: no
  // resync runs (it would list the note again and mirror the text into the note model).
  void typeAndWrite(const kf::Text& body) {
    typeAndQueueWrite(body);
    model->settleBodyWrites();
  }
  // The same, leaving the write on its way.
  void typeAndQueueWrite(const kf::Text& body) {
    type(body);
    model->scheduleBodyWrite();
    loop.advance(EditorViewModel::bodyWriteDelay);
  }
  void type(const kf::Text& body) {
    model->setIsLoadingNote(true);
    model->setText(body);
    model->setIsLoadingNote(false);
  }

  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{today};
  std::filesystem::path vaultFolder;
  std::shared_ptr<vault::VaultManager> manager;
  std::shared_ptr<vault::NoteMetadataStore> metadata;
  std::shared_ptr<vault::VaultStore> store;
  std::shared_ptr<FakeRenameService> renames;
  std::shared_ptr<EditorViewModel> model;
};

TEST_F(EditorViewModelWrites, writesTheBodyAfterTheDebounceAndRecordsTheEcho) {
  model->setText(u"alpha\nmore");
  model->scheduleBodyWrite();
  loop.advance(EditorViewModel::bodyWriteDelay - 0.01);
  EXPECT_EQ(readFile(file(u"A")), "alpha");
  loop.advance(0.01);
  model->settleBodyWrites();
  EXPECT_EQ(readFile(file(u"A")), "alpha\nmore");
  EXPECT_TRUE(manager->echoTracker()->isEcho(file(u"A"), kf::TextView(u"alpha\nmore")));
  EXPECT_EQ(model->loadedText.get(), u"alpha\nmore");
}

// The file is written on the writer thread while the main loop goes on. Its result comes back
// through the loop, or at once when a save that cannot wait settles the writes first.
TEST_F(EditorViewModelWrites, aWriteOnItsWayIsTakenInThroughTheMainLoop) {
  typeAndQueueWrite(u"one");
  EXPECT_TRUE(model->hasBodyWriteOnItsWay());
  kf::CoordinatedFileIO::waitForBackgroundWrites(file(u"A"));
  EXPECT_EQ(readFile(file(u"A")), "one");
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(model->hasBodyWriteOnItsWay());
  EXPECT_EQ(model->loadedText.get(), u"one");
  EXPECT_TRUE(manager->echoTracker()->isEcho(file(u"A"), kf::TextView(u"one")));
}

TEST_F(EditorViewModelWrites, writesOnTheirWayLandInOrderAndTheLastOneIsSaved) {
  for (const char16_t* body : {u"one", u"two", u"three"}) typeAndQueueWrite(body);
  model->settleBodyWrites();
  EXPECT_EQ(readFile(file(u"A")), "three");
  EXPECT_EQ(model->loadedText.get(), u"three");
  EXPECT_TRUE(manager->echoTracker()->isEcho(file(u"A"), kf::TextView(u"three")));
  // The results the loop brings later change nothing.
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(model->loadedText.get(), u"three");
}

// The file's versions the editor itself made: the one it loaded or last saved and the ones on
// their way to the file. A file event that comes with one of them is its own write's, however
// late; any other text is a change made outside, the editor's own typing not yet written too.
TEST_F(EditorViewModelWrites, knowsTheFilesVersionsItLoadedOrWrote) {
  struct Step {
    const char* name;
    std::function<void(EditorViewModelWrites&)> act;
    std::vector<kf::Text> own;
    std::vector<kf::Text> notOwn;
  };
  const Step steps[] = {
      {.name = "loaded", .act = [](auto&) {}, .own = {u"alpha"}, .notOwn = {u"alpha\n", u""}},
      {.name = "typed, not written",
       .act = [](auto& t) { t.type(u"typed"); },
       .own = {u"alpha"},
       .notOwn = {u"typed"}},
      {.name = "written",
       .act = [](auto& t) { t.typeAndWrite(u"one"); },
       .own = {u"one"},
       .notOwn = {u"alpha", u"typed"}},
      // The first may have come back through the loop meanwhile: then it is the saved one.
      // Precomposed and decomposed spellings are one text, as everywhere in the editor.
      {.name = "two writes on their way",
       .act =
           [](auto& t) {
             t.typeAndQueueWrite(u"two");
             t.typeAndQueueWrite(u"caf\u00e9");
           },
       .own = {u"two", u"caf\u00e9", u"cafe\u0301"},
       .notOwn = {u"alpha", u"cafe"}},
      {.name = "settled",
       .act = [](auto& t) { t.model->settleBodyWrites(); },
       .own = {u"caf\u00e9"},
       .notOwn = {u"one", u"two"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act(*this);
    for (const kf::Text& text : step.own) {
      EXPECT_TRUE(model->isOwnFileVersion(text)) << kf::toUtf8(text);
    }
    for (const kf::Text& text : step.notOwn) {
      EXPECT_FALSE(model->isOwnFileVersion(text)) << kf::toUtf8(text);
    }
  }
}

// A flush (switching notes, quitting, renaming) starts from what the file holds once the writes
// on their way are done, and a result that comes back after it never takes the saved state back.
TEST_F(EditorViewModelWrites, aFlushWaitsForTheWriteOnItsWayAndWritesWhatIsShown) {
  struct Case {
    const char* name;
    kf::Text queued;
    kf::Text shownAtFlush;
  };
  const Case cases[] = {
      {.name = "typed on", .queued = u"one", .shownAtFlush = u"one two"},
      // Undone back to the text loaded: only the write on its way makes it differ from the file.
      {.name = "undone to the loaded text", .queued = u"changed", .shownAtFlush = u"alpha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    typeAndQueueWrite(c.queued);
    type(c.shownAtFlush);
    model->flushPendingChanges();
    EXPECT_FALSE(model->hasBodyWriteOnItsWay());
    EXPECT_EQ(readFile(file(u"A")), kf::toUtf8(c.shownAtFlush));
    EXPECT_EQ(model->loadedText.get(), c.shownAtFlush);
    kf::FakeMainLoopClock::settle();
    EXPECT_EQ(model->loadedText.get(), c.shownAtFlush);
  }
}

// A write that ends after its note was left is not the saved state of the note shown now.
TEST_F(EditorViewModelWrites, aWriteOfANoteLeftMeanwhileLeavesTheShownNoteAlone) {
  typeAndQueueWrite(u"alpha typed");
  model->setIsLoadingNote(true);
  model->setNoteVaultPath(u"Work/B");
  model->setText(u"beta");
  model->setLoadedText(u"beta");
  model->setIsLoadingNote(false);
  model->settleBodyWrites();
  EXPECT_EQ(readFile(file(u"A")), "alpha typed");
  EXPECT_EQ(model->loadedText.get(), u"beta");
}

// A title that another note already has stays on screen, but the body still belongs to the
// file the note lives in.
TEST_F(EditorViewModelWrites, aTitleThatFailedToSaveNeverSendsTheBodyToAnotherNote) {
  kf::LogCapture capture;
  model->setNoteTitle(u"B");
  loop.advance(EditorViewModel::titleSaveDelay);
  EXPECT_EQ(capture.messages(), std::vector<std::string>{"Title save error: titleCollision"});
  EXPECT_EQ(model->noteTitle.get(), u"B");
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/A"));

  typeAndWrite(u"alpha typed");
  EXPECT_EQ(readFile(file(u"A")), "alpha typed");
  EXPECT_EQ(readFile(file(u"B")), "beta");
  EXPECT_FALSE(manager->echoTracker()->isEcho(file(u"B"), kf::TextView(u"alpha typed")));
}

// Leaving the title field on a title another note has puts the note's real title back where it
// shows; while the field is still being edited the typed title stays.
TEST_F(EditorViewModelWrites, aTakenTitleGivesWayToTheRealTitleWhenTheFieldIsLeft) {
  struct Case {
    const char* name;
    void (*leave)(EditorViewModel&, const kf::Text&);
  };
  const Case cases[] = {
      {.name = "Return",
       .leave = [](EditorViewModel& m, const kf::Text& title) { m.commitTitleEdit(title); }},
      {.name = "focus elsewhere",
       .leave = [](EditorViewModel& m, const kf::Text& title) { m.endTitleEdit(title); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    model->setNoteTitle(u"B");
    loop.advance(EditorViewModel::titleSaveDelay);
    EXPECT_EQ(model->noteTitle.get(), u"B");
    c.leave(*model, u"B");
    EXPECT_EQ(model->noteTitle.get(), u"A");
    EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/A"));
    ASSERT_TRUE(model->notice.get().has_value());
    EXPECT_NE(model->notice.get()->find(u"another note has that name"), kf::Text::npos);
    // Nothing is tried again with the real title shown.
    loop.advance(EditorViewModel::titleSaveDelay);
    EXPECT_EQ(readFile(file(u"B")), "beta");
    EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/A"));
  }
}

TEST_F(EditorViewModelWrites, dropsTheWriteOfANoteTheVaultNoLongerLists) {
  struct Case {
    const char* name;
    void (*prepare)(EditorViewModelWrites&);
    std::string expectedLog;
  };
  const Case cases[] = {
      {.name = "deleted",
       .prepare = [](EditorViewModelWrites& t) { t.store->remove(u"Work/A"); },
       .expectedLog = "Dropped pending body write for missing note: Work/A"},
      {.name = "no open note",
       .prepare = [](EditorViewModelWrites& t) { t.model->setNoteVaultPath(std::nullopt); },
       .expectedLog = "Dropped pending body write for missing note: <nil>"},
      {.name = "no vault",
       .prepare = [](EditorViewModelWrites& t) { t.model->setDeps(std::nullopt); },
       .expectedLog = "Dropped pending body write for missing note: Work/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.prepare(*this);
    kf::LogCapture capture;
    typeAndWrite(u"lost");
    EXPECT_EQ(capture.messages(), std::vector<std::string>{c.expectedLog});
    EXPECT_EQ(readFile(file(u"A")), "alpha");
    EXPECT_EQ(model->loadedText.get(), u"alpha");
  }
}

// A write that fails must not look saved: it is logged, `loadedText` stays behind, and the next
// write tries again.
TEST_F(EditorViewModelWrites, aFailedWriteIsLoggedAndLeavesTheTextUnsaved) {
  // A file where the note's folder should be: the write cannot create the folder, even as root.
  std::filesystem::remove_all(vaultFolder / "Work");
  std::ofstream(vaultFolder / "Work") << "in the way";
  {
    kf::LogCapture capture;
    typeAndWrite(u"unsaved");
    ASSERT_EQ(capture.messages().size(), 1u);
    EXPECT_TRUE(capture.messages()[0].starts_with("Note body write failed: Work/A ("))
        << capture.messages()[0];
    EXPECT_TRUE(capture.messages()[0].ends_with("Not a directory)")) << capture.messages()[0];
  }
  EXPECT_EQ(model->loadedText.get(), u"alpha");
  EXPECT_FALSE(manager->echoTracker()->isEcho(file(u"A"), kf::TextView(u"unsaved")));

  std::filesystem::remove(vaultFolder / "Work");
  model->scheduleBodyWrite();
  loop.advance(EditorViewModel::bodyWriteDelay);
  model->settleBodyWrites();
  EXPECT_EQ(readFile(file(u"A")), "unsaved");
  EXPECT_EQ(model->loadedText.get(), u"unsaved");
}

// A body that cannot be written is kept, said, and written by itself once it can be: by the
// background write or by the flush of leaving the note, while the note's folder is in the way
// or the whole vault folder is away.
TEST_F(EditorViewModelWrites, aBodyThatCouldNotBeSavedIsToldAndWrittenAgainByItself) {
  struct Case {
    const char* name;
    void (*breakIt)(EditorViewModelWrites&);
    void (*mendIt)(EditorViewModelWrites&);
    const char* reason;
    bool byFlush;
  };
  const auto blockFolder = [](EditorViewModelWrites& t) {
    std::filesystem::remove_all(t.vaultFolder / "Work");
    std::ofstream(t.vaultFolder / "Work") << "in the way";
  };
  const auto unblockFolder = [](EditorViewModelWrites& t) {
    std::filesystem::remove(t.vaultFolder / "Work");
  };
  const auto moveVaultAway = [](EditorViewModelWrites& t) {
    std::filesystem::rename(t.vaultFolder, t.vaultFolder.string() + ".away");
  };
  const auto bringVaultBack = [](EditorViewModelWrites& t) {
    std::filesystem::rename(t.vaultFolder.string() + ".away", t.vaultFolder);
  };
  const Case cases[] = {
      {"folder in the way", blockFolder, unblockFolder,
       "something else is where its folder should be", false},
      {"folder in the way, flushed", blockFolder, unblockFolder,
       "something else is where its folder should be", true},
      {"vault away", moveVaultAway, bringVaultBack, "the vault folder is unavailable", false},
      {"vault away, flushed", moveVaultAway, bringVaultBack, "the vault folder is unavailable",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    model->showNotice(u"an earlier notice");
    c.breakIt(*this);
    if (c.byFlush) {
      type(u"kept");
      model->flushPendingChanges();
    } else {
      typeAndWrite(u"kept");
    }
    ASSERT_TRUE(model->notice.get());
    EXPECT_EQ(*model->notice.get(),
              u"“A” could not be saved: " + kf::toUtf16(c.reason) +
                  u". Its text stays here, unsaved, and saving is tried again.");
    EXPECT_EQ(model->loadedText.get(), u"alpha");
    EXPECT_TRUE(model->hasUnsavedBody());

    // Still broken: the retry fails again and the notice stays.
    loop.advance(EditorViewModel::bodyRetryDelay);
    model->settleBodyWrites();
    EXPECT_TRUE(model->hasUnsavedBody());
    EXPECT_TRUE(model->notice.get());

    // Mended: the next retry writes without a key pressed, and the notice goes.
    c.mendIt(*this);
    loop.advance(EditorViewModel::bodyRetryDelay);
    model->settleBodyWrites();
    EXPECT_EQ(readFile(file(u"A")), "kept");
    EXPECT_EQ(model->loadedText.get(), u"kept");
    EXPECT_FALSE(model->hasUnsavedBody());
    EXPECT_FALSE(model->notice.get());
  }
}

// A save that keeps failing is logged once, then at each change of its reason and once more
// when it succeeds, not at every retry.
TEST_F(EditorViewModelWrites, aSaveThatKeepsFailingIsLoggedOncePerReason) {
  kf::LogCapture capture;
  std::filesystem::remove_all(vaultFolder / "Work");
  std::ofstream(vaultFolder / "Work") << "in the way";
  typeAndWrite(u"kept");
  const auto retry = [&] {
    loop.advance(EditorViewModel::bodyRetryDelay);
    model->settleBodyWrites();
  };
  retry();
  retry();
  ASSERT_EQ(capture.messages().size(), 1u);
  EXPECT_TRUE(capture.messages()[0].starts_with("Note body write failed: Work/A ("));

  // Another reason: logged once more.
  std::filesystem::remove(vaultFolder / "Work");
  const std::filesystem::path away = vaultFolder.string() + ".away";
  std::filesystem::rename(vaultFolder, away);
  retry();
  retry();
  // Mended: the success is logged.
  std::filesystem::rename(away, vaultFolder);
  retry();
  retry();
  const auto messages = capture.messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[1], "Note body write deferred: the vault folder is unavailable (Work/A)");
  EXPECT_EQ(messages[2], "Note body written after failing: Work/A");
  EXPECT_EQ(readFile(file(u"A")), "kept");
}

TEST(WriteFailureReason, namesTheCauseInPlainWords) {
  const std::pair<int, const char16_t*> cases[] = {
      {EACCES, u"the file or its folder cannot be written"},
      {EPERM, u"the file or its folder cannot be written"},
      {EROFS, u"the disk is read-only"},
      {ENOSPC, u"the disk is full"},
      {EDQUOT, u"the disk is full"},
      {ENAMETOOLONG, u"the file name is too long"},
      {ENOTDIR, u"something else is where its folder should be"},
      // Others: the system's own words, starting in lower case inside the sentence.
      {EIO, u"input/output error"},
  };
  for (const auto& [code, words] : cases) {
    SCOPED_TRACE(code);
    EXPECT_EQ(writeFailureReason(kf::FsError::posix(code, "write", "/v/A.kestrow")),
              kf::Text(words));
  }
  EXPECT_EQ(writeFailureReason(std::nullopt), kf::Text(u"the vault folder is unavailable"));
}

// The notice of a failed save leaves with the note and never closes another notice.
TEST_F(EditorViewModelWrites, aSaveFailureNoticeGoesWithItsNoteOnly) {
  std::filesystem::remove_all(vaultFolder / "Work");
  std::ofstream(vaultFolder / "Work") << "in the way";
  typeAndWrite(u"kept");
  ASSERT_TRUE(model->notice.get());
  model->showNotice(u"another notice");
  std::filesystem::remove(vaultFolder / "Work");
  loop.advance(EditorViewModel::bodyRetryDelay);
  model->settleBodyWrites();
  EXPECT_EQ(readFile(file(u"A")), "kept");
  EXPECT_EQ(model->notice.get(), kf::Text(u"another notice"));

  // Failing again: a notice the user closed stays closed through the retries, until leaving
  // the note is asked for.
  model->closeNotice();
  std::filesystem::remove_all(vaultFolder / "Work");
  std::ofstream(vaultFolder / "Work") << "in the way";
  typeAndWrite(u"kept more");
  const std::optional<kf::Text> told = model->notice.get();
  ASSERT_TRUE(told);
  model->closeNotice();
  loop.advance(EditorViewModel::bodyRetryDelay);
  model->settleBodyWrites();
  EXPECT_EQ(model->notice.get(), std::nullopt);
  model->showUnsavedBodyNotice();
  EXPECT_EQ(model->notice.get(), told);

  // Then the note is taken back to its file's version: nothing is left to save.
  type(u"kept");
  loop.advance(EditorViewModel::bodyRetryDelay);
  EXPECT_FALSE(model->hasUnsavedBody());
  EXPECT_FALSE(model->notice.get());
}

// A title that cannot be saved says so, until a later title is saved.
TEST_F(EditorViewModelWrites, aTitleThatCouldNotBeSavedIsToldUntilOneIs) {
  model->setNoteTitle(u"B");
  loop.advance(EditorViewModel::titleSaveDelay);
  EXPECT_EQ(model->notice.get(),
            kf::Text(u"“A” could not be renamed to “B”: another note has that name."));
  model->setNoteTitle(u"C");
  loop.advance(EditorViewModel::titleSaveDelay);
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/C"));
  EXPECT_EQ(model->notice.get(), std::nullopt);

  // The same through the flush of leaving the note.
  model->setNoteTitle(u"B");
  model->flushPendingChanges();
  EXPECT_EQ(model->notice.get(),
            kf::Text(u"“C” could not be renamed to “B”: another note has that name."));
}

TEST_F(EditorViewModelWrites, writesTheNoteModelsDocumentOnlyWhenItMirrorsTheOpenNote) {
  struct Case {
    const char* name;
    kf::Text mirroredPath;
    kf::Text mirroredText;
    kf::Text syncedText = u"- synced\n- lines";
    std::string expectedFile;
  };
  const Case cases[] = {
      {.name = "mirrors the editor",
       .mirroredPath = u"Work/A",
       .mirroredText = u"typed after the sync",
       .expectedFile = "- synced\n- lines"},
      // The file's bytes: characters beyond ASCII, a pair, a lone surrogate, Windows line ends.
      {.name = "mirrors the editor, beyond ASCII",
       .mirroredPath = u"Work/A",
       .mirroredText = u"typed after the sync",
       .syncedText = u"- caf\u00e9 \U0001F389\r\n\r\n+ \xD800 \u4eac",
       .expectedFile = "- caf\xC3\xA9 \xF0\x9F\x8E\x89\r\n\r\n+ \xEF\xBF\xBD \xE4\xBA\xAC"},
      // Still the previous note's document: the editor text is this note's.
      {.name = "another note",
       .mirroredPath = u"Work/B",
       .mirroredText = u"typed after the sync",
       .expectedFile = "typed after the sync"},
      // Typed after the last applied sync: the document is behind the editor.
      {.name = "older text",
       .mirroredPath = u"Work/A",
       .mirroredText = u"- synced\n- lines",
       .expectedFile = "typed after the sync"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto noteModel = std::make_shared<NoteModel>();
    model->noteModel = noteModel;
    const sync::SyncResult synced =
        model->syncEngine().syncSynchronous(c.mirroredPath, c.syncedText, {}, {}, {});
    noteModel->vaultPath.set(c.mirroredPath);
    noteModel->rawText.set(c.mirroredText);
    noteModel->document = synced.document;

    typeAndWrite(u"typed after the sync");
    EXPECT_EQ(readFile(file(u"A")), c.expectedFile);
    EXPECT_TRUE(manager->echoTracker()->isEcho(file(u"A"), std::string_view(c.expectedFile)));
    EXPECT_EQ(model->loadedText.get(), u"typed after the sync");
  }
}

TEST_F(EditorViewModelWrites, typedTitlesRenameOnceToTheLastAndTheBodyFollows) {
  model->setNoteTitle(u"Plan");
  loop.advance(0.1);
  model->setNoteTitle(u"Plans");
  loop.advance(0.19);
  EXPECT_TRUE(renames->titles.empty());
  loop.advance(0.01);
  EXPECT_EQ(renames->titles, std::vector<kf::Text>{u"Plans"});
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/Plans"));
  EXPECT_EQ(model->loadedTitle.get(), u"Plans");
  EXPECT_FALSE(model->isLoadingNote.get());
  EXPECT_FALSE(model->titleDebouncer().hasPendingAction());

  typeAndWrite(u"renamed body");
  EXPECT_EQ(readFile(file(u"Plans")), "renamed body");
  EXPECT_FALSE(std::filesystem::exists(file(u"A")));
}

TEST_F(EditorViewModelWrites, savesTitlesWithoutLinkPunctuation) {
  struct Case {
    kf::Text typed;
    std::vector<kf::Text> expectedRenames;
    kf::Text expectedPath;
  };
  const Case cases[] = {
      {.typed = u"#[[Plan]]|", .expectedRenames = {u"Plan"}, .expectedPath = u"Work/Plan"},
      {.typed = u"## [] | ", .expectedRenames = {}, .expectedPath = u"Work/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.typed));
    TearDown();
    SetUp();
    model->setNoteTitle(c.typed);
    loop.advance(EditorViewModel::titleSaveDelay);
    EXPECT_EQ(renames->titles, c.expectedRenames);
    EXPECT_EQ(model->noteVaultPath.get(), c.expectedPath);
  }
}

TEST_F(EditorViewModelWrites, committingAnEmptyTitleNamesTheNoteAfterToday) {
  struct Case {
    bool todayTaken;
    kf::Text expectedTitle;
    kf::Text expectedPath;
  };
  const Case cases[] = {
      {.todayTaken = false, .expectedTitle = u"2026-03-15", .expectedPath = u"Work/2026-03-15"},
      {.todayTaken = true, .expectedTitle = u"A", .expectedPath = u"Work/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.todayTaken);
    TearDown();
    SetUp();
    if (c.todayTaken) addNote(u"2026-03-15", "taken");
    model->commitTitleEdit(u" ## ");
    EXPECT_EQ(model->noteTitle.get(), c.expectedTitle);
    EXPECT_EQ(model->noteVaultPath.get(), c.expectedPath);
    EXPECT_FALSE(model->titleDebouncer().hasPendingAction());
    loop.advance(1);
    EXPECT_EQ(renames->titles, std::vector<kf::Text>{u"2026-03-15"});
  }
}

TEST_F(EditorViewModelWrites, cancellingOrLeavingAnEmptyTitleShowsTheLoadedOne) {
  model->setNoteTitle(u"Draft");
  model->cancelTitleEdit();
  EXPECT_EQ(model->noteTitle.get(), u"A");

  model->setNoteTitle(u"[]");
  model->endTitleEdit(u"[]");
  EXPECT_EQ(model->noteTitle.get(), u"A");

  // Leaving the field with a real title keeps its save waiting.
  model->setNoteTitle(u"Kept");
  model->endTitleEdit(u"Kept");
  loop.advance(EditorViewModel::titleSaveDelay);
  EXPECT_EQ(renames->titles, std::vector<kf::Text>{u"Kept"});
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/Kept"));
}

TEST_F(EditorViewModelWrites, followsRenamesOfTheOpenNoteOnly) {
  const auto noteModel = std::make_shared<NoteModel>();
  noteModel->vaultPath.set(u"Work/A");
  model->noteModel = noteModel;

  model->noteDidRename(u"Work/B", u"Work/C");
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/A"));
  EXPECT_EQ(model->noteTitle.get(), u"A");

  model->noteDidRename(u"Work/A", u"Work/Renamed");
  EXPECT_EQ(model->noteVaultPath.get(), kf::Text(u"Work/Renamed"));
  EXPECT_EQ(noteModel->vaultPath.get(), kf::Text(u"Work/Renamed"));
  EXPECT_EQ(model->noteTitle.get(), u"Renamed");
  EXPECT_EQ(model->loadedTitle.get(), u"Renamed");
  EXPECT_FALSE(model->isLoadingNote.get());
  EXPECT_FALSE(model->titleDebouncer().hasPendingAction());
}

}  // namespace editor_view_model_writes_test
}  // namespace kestrow::editor
