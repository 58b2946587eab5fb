/*
 * Checks how a request to show the main window is met, using fake windows that write each command
 * in a journal. When a main window is listed, the opener unminimises it if needed, presents it and
 * then activates the application. When none is, it runs the stored open action, or asks for a new
 * window if no action is set, and activates as well. Whole journals are compared, so the order of
 * the calls is tested too.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/MainWindowOpener.h"

namespace kestrow::commands {
namespace {

// Answers from a list the test fills and only writes commands down: the listed window stays
// minimised even after unminimise.
class FakeWindows final : public OpenerWindows {
 public:
  [[nodiscard]] std::vector<OpenerWindow> windows() const override { return listed; }
  void unminimise(uint64_t id) override { journal.push_back("unminimise " + std::to_string(id)); }
  void present(uint64_t id) override { journal.push_back("present " + std::to_string(id)); }
  void activateApplication() override { journal.push_back("activate"); }
  void requestNewWindow() override { journal.push_back("fallback"); }

  std::vector<OpenerWindow> listed;
  std::vector<std::string> journal;
};

// The two flags are independent: a minimised window may still be marked visible. A window is
// preferred only when it is visible and not minimised; failing that, the first main window in the
// list is taken.
OpenerWindow mainWindow(uint64_t id, bool visible, bool minimised) {
  return {.id = id, .identifier = "main", .isVisible = visible, .isMinimised = minimised};
}

TEST(MainWindowOpener, bringsForwardTheFirstShownMainWindowElseTheFirstOne) {
  struct Case {
    const char* name;
    std::vector<OpenerWindow> windows;
    std::vector<std::string> journal;
  };
  const std::vector<Case> cases = {
      {.name = "minimised, then visible: the second, nothing unminimised",
       .windows = {mainWindow(1, true, true), mainWindow(2, true, false)},
       .journal = {"present 2", "activate"}},
      {.name = "both minimised: the first, unminimised",
       .windows = {mainWindow(1, true, true), mainWindow(2, true, true)},
       .journal = {"unminimise 1", "present 1", "activate"}},
      {.name = "ordered out, then minimised: the first, ordered front",
       .windows = {mainWindow(4, false, false), mainWindow(5, true, true)},
       .journal = {"present 4", "activate"}},
      {.name = "other characters around the identifier count; none never does",
       .windows = {{.id = 7, .identifier = std::nullopt, .isVisible = true},
                   {.id = 8, .identifier = "reference", .isVisible = true},
                   {.id = 9, .identifier = "xmainx", .isVisible = true}},
       .journal = {"present 9", "activate"}},
  };
  MainWindowOpener opener;
  int opened = 0;
  // With an action set, the zero checked at the end proves that it is not used while a main window
  // exists.
  opener.setOpen([&] { ++opened; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindows windows;
    windows.listed = c.windows;
    EXPECT_TRUE(opener.showMainWindow(windows));
    EXPECT_EQ(windows.journal, c.journal);
  }
  EXPECT_EQ(opened, 0);
}

TEST(MainWindowOpener, withoutAMainWindowItOpensOneOrOnlyAsksTheApplication) {
  FakeWindows windows;
  // "Main" differs in case: not a main window.
  windows.listed = {{.id = 3, .identifier = "Main", .isVisible = true}};
  MainWindowOpener opener;
  EXPECT_FALSE(opener.hasOpen());
  // The result is false because no action opened a window, even though the application was asked
  // for one and activated.
  EXPECT_FALSE(opener.showMainWindow(windows));
  EXPECT_EQ(windows.journal, (std::vector<std::string>{"fallback", "activate"}));

  // Cleared so that the next journal proves that an action, once set, replaces the request for a
  // new window.
  windows.journal.clear();
  int opened = 0;
  opener.setOpen([&] { ++opened; });
  EXPECT_TRUE(opener.showMainWindow(windows));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(windows.journal, std::vector<std::string>{"activate"});

  // A later build's action replaces the first.
  int reopened = 0;
  opener.setOpen([&] { ++reopened; });
  EXPECT_TRUE(opener.showMainWindow(windows));
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(reopened, 1);
}

}  // namespace
}  // namespace kestrow::commands
