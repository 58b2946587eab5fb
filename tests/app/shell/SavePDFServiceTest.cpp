/*
 * Checks how a page of HTML becomes a saved or printed PDF, with a fake web view, save panel and
 * printer at the edges. The fixture's save() spawns a coroutine on the main loop and settles the
 * fake clock, so by its return the render, the panel's answer and the write have run and the error
 * messages are collected. The tests compare those messages with what the panel was asked and what
 * lies on disk. Printing uses the same renderer but starts from a plain call, so its tests settle
 * the clock themselves.
 */
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/shell/PrintService.h"
#include "app/shell/SavePDFService.h"
#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"
#include "tests/app/shell/ShellTesting.h"

namespace kestrow::shell {
namespace {

TEST(SuggestedFileName, ReplacesUnsafeCharactersTrimsAndCuts) {
  struct Case {
    std::u16string title;
    std::u16string expected;
  };
  // Each of the nine forbidden characters becomes its own hyphen, so runs do not collapse. A title
  // of nothing but white space counts as empty, and accents and characters outside the basic plane
  // pass through.
  const Case cases[] = {
      {u"A/B:C", u"A-B-C"},
      {u"/\\:*?\"<>|", u"---------"},
      {u"", u"Untitled"},
      {u"  \n\t ", u"Untitled"},
      {u"  Plan for May  ", u"Plan for May"},
      {u"Caf\u00e9 \U0001F600", u"Caf\u00e9 \U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SavePDFService::suggestedFileName(c.title), c.expected) << kf::toUtf8(c.title);
  }
}

TEST(SuggestedFileName, KeepsTwoHundredCharactersNotCodeUnits) {
  // Each "e" with its combining accent is one character of two code units.
  std::u16string title;
  // Makes 250 characters in 500 code units. A cut at 200 characters keeps 400 units, while a cut
  // at 200 units would keep only 100 characters, so the two checks below tell them apart.
  for (int i = 0; i < 250; ++i) title += u"e\u0301";
  const kf::Text name = SavePDFService::suggestedFileName(title);
  EXPECT_EQ(kf::charCount(name), 200);
  EXPECT_EQ(name.size(), 400u);
}

// A web view that loads at once and makes a fixed PDF, or fails the load when told.
struct InstantWebView final : PDFWebView {
  InstantWebView(PDFWebViewDelegate& delegate, bool failLoad)
      : delegate(delegate), failLoad(failLoad) {}
  void loadHTML(const std::string& page) override {
    lastPage = page;
    // The delegate hears the outcome before loadHTML returns, so the renderer must be ready for
    // the answer while it is still starting the load.
    if (failLoad) {
      delegate.pageLoadFailed("refused");
    } else {
      delegate.pageLoadFinished();
    }
  }
  kf::Task<kf::Expected<std::string, std::string>> createPDF() override {
    co_return std::string("%PDF-1.4 fake");
  }
  PDFWebViewDelegate& delegate;
  bool failLoad;
  std::string lastPage;
};

struct FakePanel final : PDFSavePanel {
  kf::Task<std::optional<std::filesystem::path>> chooseDestination(
      std::string title, std::string proposedName) override {
    asked.push_back(title + "|" + proposedName);
    co_return answer;
  }
  // Empty stands for a cancelled panel, which is what a test gets unless it sets a path.
  std::optional<std::filesystem::path> answer;
  // One "title|name" entry per call, so the size also tells how often the panel was shown.
  std::vector<std::string> asked;
};

struct FakePrinter final : PDFDocumentPrinter {
  kf::Expected<void, PDFPrintFailure> print(const std::string& pdf,
                                            const std::string& jobTitle) override {
    printed.push_back(jobTitle + "|" + pdf);
    return {};
  }
  std::vector<std::string> printed;
};

// Makes `folder` refuse new entries: its write bits go, and for root (whom they do not stop) it
// becomes immutable. False when neither holds on this file system.
bool lockFolder(const std::filesystem::path& folder, bool locked) {
  // An immutable folder's mode cannot change: the flag goes first when unlocking.
  if (locked) ::chmod(folder.c_str(), 0555);
  if (geteuid() == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    // The current flags are read first so that the others on the folder survive. If the read
    // fails, `set` stays false and the write below is skipped.
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = locked ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    set = set && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    if (!set) return false;
  }
  if (!locked) return ::chmod(folder.c_str(), 0755) == 0;
  // Creating a real file is the only proof accepted, since a mode or flag can be taken without
  // effect. Here a failed open is the success.
  const auto probe = folder / "probe";
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return true;
  ::close(fd);
  std::filesystem::remove(probe);
  return false;
}

class SavePDFServiceTest : public ::testing::Test {
 protected:
  std::shared_ptr<PDFRenderingService> renderer(bool failLoad = false) {
    // The factory takes failLoad by value because it runs after this function has returned. The
    // coordinator is lent by address and belongs to the fixture, so it lasts through the test
    // body.
    return PDFRenderingService::create(
        [failLoad](PDFWebViewDelegate& delegate) {
          return std::make_unique<InstantWebView>(delegate, failLoad);
        },
        &coordinator);
  }

  std::vector<std::string> save(const std::shared_ptr<PDFRenderingService>& pdf,
                                const std::string& title) {
    std::vector<std::string> errors;
    auto service = std::make_shared<SavePDFService>(
        pdf, panel, [&errors](std::string message) { errors.push_back(std::move(message)); });
    bool done = false;
    // `done` and `errors` are locals taken by reference, so the coroutine has to finish inside the
    // settle() below.
    kf::spawnMain([service, title, &done]() -> kf::Task<void> {
      co_await service->savePDF("<p>body</p>", title);
      done = true;
    });
    kf::FakeMainLoopClock::settle();
    // Without this check an empty error list could also mean a save that is still waiting.
    EXPECT_TRUE(done);
    return errors;
  }

  // Declared first, so the loop exists before the other members and is destroyed after them.
  kf::FakeMainLoopClock loop;
  testing::ShellFolders folders;
  sync::MemoryCoordinator coordinator;
  std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
};

TEST_F(SavePDFServiceTest, WritesTheChosenFileWithTheProposedName) {
  const auto target = folders.root() / "Out.pdf";
  panel->answer = target;
  // The title is trimmed, its slash replaced and ".pdf" added, which gives "A-B.pdf". The file
  // still lands at Out.pdf, because the panel's answer decides the path.
  EXPECT_TRUE(save(renderer(), " A/B ").empty());
  ASSERT_EQ(panel->asked.size(), 1u);
  EXPECT_EQ(panel->asked[0], "Save as PDF|A-B.pdf");
  EXPECT_EQ(kf::readFile(target).value_or(""), "%PDF-1.4 fake");
}

TEST_F(SavePDFServiceTest, CancellingWritesAndReportsNothing) {
  EXPECT_TRUE(save(renderer(), "Plan").empty());
  EXPECT_EQ(panel->asked.size(), 1u);
  // ShellFolders points the temporary folder here, so a cancelled save must leave no working file
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(folders.root() / "tmp"));
}

TEST_F(SavePDFServiceTest, ARenderingFailureReportsWithoutAPanel) {
  EXPECT_EQ(save(renderer(/*failLoad=*/true), "Plan"),
            std::vector<std::string>{"PDF export failed"});
  // The render comes before the panel, so the user is not asked for a place for a PDF that could
  // not be made.
  EXPECT_TRUE(panel->asked.empty());
}

TEST_F(SavePDFServiceTest, AFailedWriteReportsAndLeavesTheOldFile) {
  const auto folder = folders.root() / "locked";
  std::filesystem::create_directories(folder);
  // The old file has to be written before the lock, which refuses new entries.
  ASSERT_TRUE(kf::writeFileAtomically(folder / "Plan.pdf", "old"));
  if (!lockFolder(folder, true)) {
    // A lock that failed may be half applied, so it is undone before the test is skipped; the
    // fixture must still be able to delete the folder.
    lockFolder(folder, false);
    GTEST_SKIP() << "this file system cannot make a folder read-only";
  }
  panel->answer = folder / "Plan.pdf";
  // Plan.pdf itself stays writable. The save fails because it needs a new entry in the folder,
  // which is also why the old contents survive.
  EXPECT_EQ(save(renderer(), "Plan"), std::vector<std::string>{"PDF export failed"});
  ASSERT_TRUE(lockFolder(folder, false));
  EXPECT_EQ(kf::readFile(folder / "Plan.pdf").value_or(""), "old");
}

TEST_F(SavePDFServiceTest, AFailedWriteIntoAMissingFolderReports) {
  // The folder "gone" is not made here, and the save is expected to report that rather than create
  // it.
  panel->answer = folders.root() / "gone" / "Plan.pdf";
  EXPECT_EQ(save(renderer(), "Plan"), std::vector<std::string>{"PDF export failed"});
}

TEST_F(SavePDFServiceTest, PrintingNamesTheJobAfterTheTitleAsItStands) {
  auto printer = std::make_shared<FakePrinter>();
  auto service = std::make_shared<PrintService>(renderer(), printer);
  service->print("<p>x</p>", "  Plan / May ");
  // Fire and forget: nothing happens inside the call.
  EXPECT_TRUE(printer->printed.empty());
  kf::FakeMainLoopClock::settle();
  // The job title keeps its spaces and slash, unlike a suggested file name.
  EXPECT_EQ(printer->printed, std::vector<std::string>{"  Plan / May |%PDF-1.4 fake"});
}

TEST_F(SavePDFServiceTest, APrintWhoseRenderFailsPrintsNothing) {
  auto printer = std::make_shared<FakePrinter>();
  auto service = std::make_shared<PrintService>(renderer(/*failLoad=*/true), printer);
  service->print("<p>x</p>", "Plan");
  // The list is empty before the loop runs in any case, so only after settling does the check
  // below mean something.
  kf::FakeMainLoopClock::settle();
  EXPECT_TRUE(printer->printed.empty());
}

}  // namespace
}  // namespace kestrow::shell
