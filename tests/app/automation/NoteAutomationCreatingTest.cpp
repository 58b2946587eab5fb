/*
 * Exercises how the automation service makes notes: the daily note, notes created from a request,
 * and the prefixed text that goes into them. The tests drive the service against the fixture's
 * vault folder and then compare the file on disk, the store's list, and the requests to select a
 * note or come to the front. A file made with write alone is on disk but unknown to the store,
 * while list makes a note known, and several tests turn on that difference. The formula clock
 * reads the fixture's clock in UTC, so the expected daily title is computed from the same instant.
 */
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/automation/NoteAutomationService.h"
#include "app/shell/InAppNoteNavigator.h"
#include "core/markup/ItemType.h"
#include "core/math/FormulaClock.h"
#include "platform/base/TimeZone.h"
#include "tests/app/automation/AutomationTesting.h"

namespace kestrow::automation {
namespace {

using Code = AutomationError::Code;

class NoteAutomationCreating : public testing::AutomationFixture {
 protected:
  // Overriding hides the base SetUp, so it is called by hand, and before the lines that use
  // service.
  void SetUp() override {
    AutomationFixture::SetUp();
    service->setFormulaClock(&formulaClock);
    service->setActivateApplication([this] { ++activations; });
    service->setClipboard(clipboard);
  }
  // The title expected for the daily note. It uses the same clock and UTC calendar as
  // formulaClock; a local time zone would give another date near midnight.
  [[nodiscard]] kf::Text today() const {
    return kf::toUtf16(math::FormulaDate::fromDate(clock.now(), utc)->iso8601());
  }
  // Runs the creation to its end and reports an error as a non-fatal failure, since gtest's ASSERT
  // macros need a function returning void. On failure the caller gets an empty reference, so its
  // later comparisons fail too instead of reading a missing result.
  AutomationNoteRef create(NoteAutomationService::CreateRequest request) {
    auto created = testing::runToEnd(service->createNote(std::move(request)));
    EXPECT_TRUE(created) << (created ? "" : created.error().errorDescription());
    return created ? *created : AutomationNoteRef{};
  }

  kf::Calendar utc = kf::Calendar::gregorian(kf::TimeZone::utc());
  // Both lambdas read the fixture at the time of the call, so a test's clock.advance is seen
  // without building a new formula clock.
  math::FormulaClock formulaClock{[this] { return clock.now(); }, [this] { return utc; }};
  // Shared with the service, so a test can change the text and read the count of reads after SetUp
  // has handed it over.
  std::shared_ptr<testing::FakeClipboard> clipboard = std::make_shared<testing::FakeClipboard>();
  int activations = 0;
};

TEST_F(NoteAutomationCreating, todaysNoteIsMadeOnceAndFoundAfterwards) {
  // Without a navigator the service itself asks for the selection and activates the application,
  // as the checks below show.
  const auto first = service->openDailyNote(nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->title, today());
  EXPECT_EQ(read(kf::toUtf8(today())), "");
  EXPECT_EQ(service->pendingSelectVaultPath.get(), today());
  EXPECT_EQ(activations, 1);
  // The second call must still fall on the same UTC day, or today() would be a new title and a
  // second note would be right.
  clock.advance(60);
  const auto second = service->openDailyNote(nullptr);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->vaultPath, first->vaultPath);
  EXPECT_EQ(store->notes().get().size(), 1u);
}

TEST_F(NoteAutomationCreating, todaysNoteInAFolderIsUsedAndTheNavigatorShowsIt) {
  // Written and listed, so the note is found by its title although it lies in a folder.
  write("Journal/" + kf::toUtf8(today()), "dear diary");
  list(u"Journal/" + today());
  shell::InAppNoteNavigator navigator;
  const auto opened = service->openDailyNote(&navigator);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->vaultPath, u"Journal/" + today());
  ASSERT_TRUE(navigator.pendingOpen.get());
  EXPECT_EQ(navigator.pendingOpen.get()->vaultPath, u"Journal/" + today());
  EXPECT_EQ(navigator.pendingOpen.get()->fragment, std::nullopt);
  // Through the navigator only: no selection, no activation.
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);
  EXPECT_EQ(activations, 0);
  EXPECT_EQ(store->notes().get().size(), 1u);
}

TEST_F(NoteAutomationCreating, todaysNoteBesideAnUnlistedFileOfItsNameTakesTheNextTitle) {
  // Written but not listed: no known note has today's title, yet the file name is taken, so
  // creation moves on to "(2)" and leaves the file alone.
  write(kf::toUtf8(today()), "someone's file");
  shell::InAppNoteNavigator navigator;
  const auto opened = service->openDailyNote(&navigator);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->title, today() + u" (2)");
  EXPECT_EQ(read(kf::toUtf8(today())), "someone's file");
}

TEST_F(NoteAutomationCreating, createsANoteFromTitleTextAndType) {
  // Cleaning drops "#", "[" and "]", so "Plan #1 [draft]" becomes "Plan 1 draft" for the path and
  // the file.
  const AutomationNoteRef plan = create({.title = u"Plan #1 [draft]",
                                         .text = u"milk\n\nbread",
                                         .itemTypeName = u"task",
                                         .selectInWindow = true,
                                         .bringToFront = true});
  EXPECT_EQ(plan.vaultPath, u"Plan 1 draft");
  const std::string task(kf::toUtf8(markup::defaultPrefix(markup::ItemType::task)));
  // Each line with text gets the prefix; the blank line between them stays blank.
  EXPECT_EQ(read("Plan 1 draft"), task + " milk\n\n" + task + " bread");
  EXPECT_EQ(service->pendingSelectVaultPath.get(), u"Plan 1 draft");
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(store->byPath().at(u"Plan 1 draft").createdAt, clock.now());

  // Without a title, a name left after cleaning, or flags.
  for (const std::optional<kf::Text>& title :
       {std::optional<kf::Text>(), std::optional<kf::Text>(u" ## ")}) {
    // The first pass has no title and the second has one that cleans to nothing, so they become
    // "Untitled" and "Untitled (2)". Neither sets a flag, which is why activations stays at 1
    // below.
    const AutomationNoteRef untitled = create({.title = title, .text = u"x"});
    EXPECT_TRUE(untitled.title.starts_with(u"Untitled")) << kf::toUtf8(untitled.title);
  }
  EXPECT_EQ(read("Untitled"), "x");
  EXPECT_EQ(read("Untitled (2)"), "x");
  EXPECT_EQ(activations, 1);
}

TEST_F(NoteAutomationCreating, aTitleTheFileNameChangesNamesTheNoteAfterItsFile) {
  // A "/" would otherwise name a note in a folder whose file was never written; the cleaning
  // also keeps every file inside the vault's own folder.
  struct Case {
    std::u16string_view title;
    // Expected as the title, the vault path and the file's name alike.
    std::u16string_view listed;
  };
  // The order matters: the last "a/b" meets the note made by the first and so becomes "a-b (2)".
  // In "../../outside" the leading dots and slashes fall away, while the inner slash of "/tmp/abs"
  // turns into a hyphen.
  for (const Case& c :
       {Case{u"a/b", u"a-b"}, Case{u"../../outside", u"outside"}, Case{u"/tmp/abs", u"tmp-abs"},
        Case{u"Plan: Q3", u"Plan- Q3"}, Case{u"a/b", u"a-b (2)"}}) {
    SCOPED_TRACE(kf::toUtf8(c.title));
    const AutomationNoteRef created = create({.title = kf::Text(c.title), .text = u"x"});
    EXPECT_EQ(created.title, c.listed);
    EXPECT_EQ(created.vaultPath, c.listed);
    EXPECT_EQ(read(kf::toUtf8(c.listed)), "x");
    ASSERT_TRUE(store->byPath().contains(kf::Text(c.listed)));
    EXPECT_EQ(store->byPath().at(kf::Text(c.listed)).relativePath, std::nullopt);
    const auto content = service->getNoteContent(kf::Text(c.listed), ContentFormat::raw);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->text, u"x");
  }
  EXPECT_FALSE(store->byPath().contains(u"a/b"));
  std::vector<std::string> files;
  // The walk starts at the folder above the vault, so a note file written outside the vault would
  // be found too and show up as a path beginning with "..".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".kestrow") {
      files.push_back(std::filesystem::relative(entry.path(), folder / "vault").string());
    }
  }
  // Directory iteration has no fixed order. Sorting by bytes puts "P" before "a", and the space in
  // "a-b (2)" before the dot in "a-b.kestrow".
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Plan- Q3.kestrow", "a-b (2).kestrow", "a-b.kestrow",
                                             "outside.kestrow", "tmp-abs.kestrow"}));
}

TEST_F(NoteAutomationCreating, neverWritesOverAnotherNotesFile) {
  write("Plan", "the old plan");  // on disk, not yet in the list
  const AutomationNoteRef created = create({.title = u"Plan", .text = u"new"});
  EXPECT_EQ(created.title, u"Plan (2)");
  EXPECT_EQ(read("Plan"), "the old plan");
  EXPECT_EQ(read("Plan (2)"), "new");
  // A listed note of the title is passed over too.
  EXPECT_EQ(create({.title = u"Plan"}).title, u"Plan (3)");
}

TEST_F(NoteAutomationCreating, takesTheTextFromTheClipboard) {
  clipboard->text = u"from the clipboard";
  // The source decides: the text given in the same request is passed over.
  const AutomationNoteRef filled =
      create({.title = u"Clip", .text = u"ignored", .source = TextSource::clipboard});
  EXPECT_EQ(read(kf::toUtf8(filled.vaultPath)), "from the clipboard");
  // An empty clipboard makes an empty note.
  clipboard->text.reset();
  const AutomationNoteRef empty = create({.title = u"Empty", .source = TextSource::clipboard});
  EXPECT_EQ(read(kf::toUtf8(empty.vaultPath)), "");
  // Two requests, two reads: the clipboard is read once for each note.
  EXPECT_EQ(clipboard->reads, 2);
}

TEST_F(NoteAutomationCreating, aFailedWriteIsTheFailureAndNothingIsSelected) {
  std::ofstream(folder / "vault" / "Blocked.kestrow") << "x";
  // The vault's root is a file: nothing can be written in it.
  manager = std::make_shared<vault::VaultManager>(folder / "vault" / "Blocked.kestrow", echoes);
  // The service is handed the new manager as well. Both flags are set in the request below, so a
  // selection or activation made in spite of the failure would show.
  service->setVaultManager(manager);
  const auto created = testing::runToEnd(
      service->createNote({.title = u"Nope", .selectInWindow = true, .bringToFront = true}));
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().code, Code::fileWriteFailed);
  EXPECT_EQ(service->pendingSelectVaultPath.get(), std::nullopt);
  EXPECT_EQ(activations, 0);
}

TEST_F(NoteAutomationCreating, prepareBodyUsesTheUsersPrefixes) {
  // Maps the task type to "*" in place of its default prefix.
  capture->setPrefixMapping(*markup::PrefixMapping::fromRawValue(u"{\"task\":\"*\"}"));
  EXPECT_EQ(service->prepareBody(u"a", u"task"), u"* a");
  // Type names compare with case, so "TASK" is no known type and the text comes back without a
  // prefix, as it does when no type is given.
  EXPECT_EQ(service->prepareBody(u"a", u"TASK"), u"a");
  EXPECT_EQ(service->prepareBody(u"a", std::nullopt), u"a");
}

}  // namespace
}  // namespace kestrow::automation
