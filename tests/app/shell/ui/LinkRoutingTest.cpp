/*
 * Follows in-app link actions from the handler into the navigator's pending requests, where
 * observers are told of a change. The navigator is looked up through a callback that may return
 * null. The last test covers the process-wide hooks, which exist for as long as a LinkRouting
 * object does.
 */
#include <gtest/gtest.h>

#include "app/rendered/settings/ExternalURL.h"
#include "app/shell/ui/LinkRouting.h"

namespace kestrow::shell::ui {
namespace {

using automation::InAppLinkAction;

TEST(LinkRouting, opensAndCreatesBecomeTheNavigatorsPendingRequests) {
  InAppNoteNavigator navigator;
  int opens = 0;
  int creates = 0;
  auto openConnection = navigator.pendingOpen.changed().connect([&] { ++opens; });
  auto createConnection = navigator.pendingCreate.changed().connect([&] { ++creates; });
  const rendered::InAppNavigationHandler handler =
      inAppLinkHandler([&]() -> InAppNoteNavigator* { return &navigator; });

  handler({InAppLinkAction::OpenNote{"Projects/Trip plan", "Day 1"}});
  EXPECT_EQ(navigator.pendingOpen.get(),
            (InAppNoteNavigator::OpenRequest{.vaultPath = u"Projects/Trip plan",
                                             .fragment = kf::Text(u"Day 1")}));
  // Equal requests are compared by value, so three opens in this test give two notifications: the
  // first, and the one for "Plan".
  handler({InAppLinkAction::OpenNote{"Projects/Trip plan", "Day 1"}});
  EXPECT_EQ(opens, 1) << "the same request again notifies nobody";
  handler({InAppLinkAction::OpenNote{"Plan", std::nullopt}});
  EXPECT_EQ(navigator.pendingOpen.get(),
            (InAppNoteNavigator::OpenRequest{.vaultPath = u"Plan", .fragment = std::nullopt}));

  handler({InAppLinkAction::CreateNote{"Ünïcode idea"}});
  EXPECT_EQ(navigator.pendingCreate.get(),
            (InAppNoteNavigator::CreateRequest{.target = u"Ünïcode idea"}));
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(creates, 1);
  // The slots refer to the local counters, so they are cut before those go away.
  openConnection.disconnect();
  createConnection.disconnect();
}

// Passes when neither call crashes on the null navigator; there is no state left to compare.
TEST(LinkRouting, withoutANavigatorRequestsAreDropped) {
  const rendered::InAppNavigationHandler handler =
      inAppLinkHandler([]() -> InAppNoteNavigator* { return nullptr; });
  handler({InAppLinkAction::OpenNote{"Plan", std::nullopt}});
  handler({InAppLinkAction::CreateNote{"Plan"}});
  SUCCEED();
}

TEST(LinkRouting, installsTheDesktopOpenerAndTheHandlerWhileItLives) {
  InAppNoteNavigator navigator;
  {
    // The inner block ends this object's life, so the checks after it see the hooks removed. In
    // between, an upper-case scheme and host must still route, while an ordinary web address is
    // turned down.
    const LinkRouting routing(nullptr, [&]() -> InAppNoteNavigator* { return &navigator; });
    EXPECT_NE(rendered::externalURLOpener(), nullptr);
    EXPECT_TRUE(rendered::routeInAppKestrowURL("KESTROW://OPEN?name=Plan"));
    EXPECT_EQ(navigator.pendingOpen.get(),
              (InAppNoteNavigator::OpenRequest{.vaultPath = u"Plan", .fragment = std::nullopt}));
    EXPECT_FALSE(rendered::routeInAppKestrowURL("https://example.com/"));
  }
  EXPECT_EQ(rendered::externalURLOpener(), nullptr);
  EXPECT_FALSE(rendered::hasInAppNavigationHandler());
}

}  // namespace
}  // namespace kestrow::shell::ui
