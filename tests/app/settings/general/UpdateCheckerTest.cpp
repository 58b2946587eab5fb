/*
 * Checks version comparison and the checker that decides whether a newer version is waiting and
 * whether the last check is too old. Most checker tests seed or skip the stored keys, build a
 * checker on a fixed date, and then read both its observable properties and what is left in the
 * stores. The first store passed in holds the availability keys and the second holds the
 * background network switch. Seeding has to come before construction, because the stored pair is
 * judged there.
 */
#include "app/settings/general/UpdateChecker.h"

#include <optional>
#include <string>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/Defaults.h"

namespace kestrow::settings {
namespace {

// A fixed date keeps the staleness limits exact to the second, whatever the real clock says.
constexpr kf::Date now{.secondsSinceReference = 800000000};

struct Stores {
  kf::Defaults standard{"", {}};
  kf::Defaults app{"", {}};
};

// An argument left empty writes no key, so a test can leave a flag without a version.
void storeAvailability(kf::Defaults& store, std::optional<bool> flag,
                       std::optional<std::string> version) {
  if (flag) store.set("updateAvailableFlag", kf::PlistValue(*flag));
  if (version) store.set("availableVersionString", kf::PlistValue(*version));
}

TEST(VersionOrder, ComparesComponentsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // "1.9" sorts below "1.10" because 9 is less than 10 as a number, though plain text order would
  // say the reverse. Absent components count as zero, so "2" equals "2.0.0" and "0" is below
  // "0.0.1". A letter suffix still decides between otherwise equal versions.
  for (const Case& c : {Case{"1.9", "1.10", -1}, Case{"2.0", "2.0", 0}, Case{"2", "2.0.0", 0},
                        Case{"1.5", "2.0", -1}, Case{"0", "0.0.1", -1}, Case{"10.0", "9.9", 1},
                        Case{"1.0.1", "1.0", 1}, Case{"1.0b", "1.0a", 1}}) {
    const int order = compareVersions(c.a, c.b);
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1 before comparing.
    EXPECT_EQ(order < 0 ? -1 : (order > 0 ? 1 : 0), c.order) << c.a << " vs " << c.b;
  }
}

TEST(UpdateChecker, StoredUpdateNewerThanTheRunningVersionIsAvailable) {
  Stores stores;
  storeAvailability(stores.standard, true, "2.0");
  UpdateChecker checker(stores.standard, stores.app, "1.5", now);
  EXPECT_TRUE(checker.updateAvailable.get());
  EXPECT_EQ(checker.availableVersion.get(), "2.0");
  // No check date has been given yet, and that alone does not count as stale until
  // refreshStaleness is called.
  EXPECT_FALSE(checker.checkIsStale.get());
}

TEST(UpdateChecker, InstalledUpdateClearsTheStoredKeys) {
  // Running exactly the stored version counts as installed, just as running a later one does.
  for (const char* running : {"2.0", "2.1"}) {
    Stores stores;
    storeAvailability(stores.standard, true, "2.0");
    UpdateChecker checker(stores.standard, stores.app, running, now);
    EXPECT_FALSE(checker.updateAvailable.get());
    EXPECT_FALSE(stores.standard.object("updateAvailableFlag"));
    EXPECT_FALSE(stores.standard.object("availableVersionString"));
  }
}

TEST(UpdateChecker, MissingRunningVersionCountsAsZero) {
  Stores stores;
  storeAvailability(stores.standard, true, "0.1");
  // With no running version the comparison is against zero, so even 0.1 is newer.
  UpdateChecker checker(stores.standard, stores.app, std::nullopt, now);
  EXPECT_TRUE(checker.updateAvailable.get());
}

TEST(UpdateChecker, IncompleteStoredAvailabilityIsLeftAlone) {
  Stores flagOnly;
  storeAvailability(flagOnly.standard, true, std::nullopt);
  UpdateChecker first(flagOnly.standard, flagOnly.app, "1.0", now);
  EXPECT_FALSE(first.updateAvailable.get());
  // Unlike an installed update, an incomplete pair is not cleaned up: the flag stays stored
  // although nothing is offered.
  EXPECT_EQ(flagOnly.standard.storedBool("updateAvailableFlag"), true);

  Stores flagOff;
  storeAvailability(flagOff.standard, false, "9.0");
  UpdateChecker second(flagOff.standard, flagOff.app, "1.0", now);
  EXPECT_FALSE(second.updateAvailable.get());
  EXPECT_EQ(flagOff.standard.stringForKey("availableVersionString"), "9.0");
}

TEST(UpdateChecker, FoundAndNotFoundUpdatesPersistAndClear) {
  Stores stores;
  UpdateChecker checker(stores.standard, stores.app, "1.0", now);
  int notifications = 0;
  checker.updateAvailable.changed().connect([&] { ++notifications; });
  checker.didFindValidUpdate("1.2");
  EXPECT_TRUE(checker.updateAvailable.get());
  EXPECT_EQ(checker.availableVersion.get(), "1.2");
  EXPECT_EQ(stores.standard.storedBool("updateAvailableFlag"), true);
  EXPECT_EQ(stores.standard.stringForKey("availableVersionString"), "1.2");
  // Marking the same version again changes no value, so the count stays at 1.
  checker.markUpdateAvailable("1.2");
  EXPECT_EQ(notifications, 1);

  // Makes the check stale first, so that the false below shows that a "not found" answer counts as
  // a fresh check.
  checker.refreshStaleness(std::nullopt);
  ASSERT_TRUE(checker.checkIsStale.get());
  checker.didNotFindUpdate();
  EXPECT_FALSE(checker.updateAvailable.get());
  EXPECT_FALSE(checker.availableVersion.get());
  EXPECT_FALSE(checker.checkIsStale.get());
  EXPECT_FALSE(stores.standard.object("updateAvailableFlag"));
  EXPECT_EQ(notifications, 2);
}

TEST(UpdateChecker, AnswerFromAnotherThreadLandsOnTheMainThread) {
  Stores stores;
  UpdateChecker checker(stores.standard, stores.app, "1.0", now);
  // Joining before the main context runs makes the next line certain to see the old value: the
  // answer has been queued but not delivered.
  std::thread([&] { checker.didFindValidUpdate("3.0"); }).join();
  EXPECT_FALSE(checker.updateAvailable.get());
  // Dispatches whatever is ready without blocking and stops once nothing is left.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(checker.updateAvailable.get());
  EXPECT_EQ(checker.availableVersion.get(), "3.0");
}

TEST(UpdateChecker, StaleAfterTwoWeeksOrWithoutAnyCheck) {
  Stores stores;
  UpdateChecker checker(stores.standard, stores.app, "1.0", now);
  // 1209600 is 14 days of 86400 seconds. An age of exactly that is still fresh; one second more is
  // stale.
  checker.refreshStaleness(now.addingSeconds(-1209600));
  EXPECT_FALSE(checker.checkIsStale.get());
  checker.refreshStaleness(now.addingSeconds(-1209601));
  EXPECT_TRUE(checker.checkIsStale.get());
  checker.refreshStaleness(now);
  EXPECT_FALSE(checker.checkIsStale.get());
  checker.refreshStaleness(std::nullopt);
  EXPECT_TRUE(checker.checkIsStale.get());
}

TEST(UpdateChecker, BackgroundNetworkSwitchVetoesAllButUserChecks) {
  Stores stores;
  UpdateChecker checker(stores.standard, stores.app, "1.0", now);
  // An empty result means the check may go ahead; a veto carries the message for the user.
  for (const auto kind : {UpdateCheckKind::userInitiated, UpdateCheckKind::scheduledBackground,
                          UpdateCheckKind::informationOnly}) {
    EXPECT_FALSE(checker.mayPerformUpdateCheck(kind));
  }
  // Set after the checker was built, so the switch has to be read at the time of each question.
  stores.app.set("disableBackgroundNetwork", kf::PlistValue(true));
  EXPECT_FALSE(checker.mayPerformUpdateCheck(UpdateCheckKind::userInitiated));
  for (const auto kind : {UpdateCheckKind::scheduledBackground, UpdateCheckKind::informationOnly}) {
    const auto veto = checker.mayPerformUpdateCheck(kind);
    ASSERT_TRUE(veto);
    EXPECT_EQ(veto->description(),
              "Automatic update checks are turned off while background network activity is "
              "disabled. Use Check for Updates to check manually.");
  }
}

}  // namespace
}  // namespace kestrow::settings
