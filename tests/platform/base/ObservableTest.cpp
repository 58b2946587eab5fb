/*
 * Checks when a property tells its observers about a change: set compares the old and new values
 * and returns whether it notified, while modify edits in place and notifies without comparing. The
 * comparison can be replaced, and slots are connected through sigc signals.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/Observable.h"

namespace {

TEST(Property, emitsOnlyWhenTheValueReallyChanges) {
  kf::Property<std::string> title{"a"};
  std::vector<std::string> seen;
  title.changed().connect([&] { seen.push_back(title.get()); });

  EXPECT_FALSE(title.set("a"));
  EXPECT_TRUE(title.set("b"));
  EXPECT_FALSE(title.set("b"));
  EXPECT_TRUE(title.set("a"));

  EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));  // slots read the stored value
}

TEST(Property, inPlaceModificationAlwaysNotifies) {
  kf::Property<std::vector<int>> values;
  int notifications = 0;
  values.changed().connect([&] { ++notifications; });

  values.modify([](std::vector<int>& list) { list.push_back(1); });
  // An edit that changes nothing still counts as the second notification.
  values.modify([](std::vector<int>&) {});

  EXPECT_EQ(values.get(), std::vector<int>{1});
  EXPECT_EQ(notifications, 2);
}

// A comparison that ignores case: an equal value is still stored, silently.
struct SameIgnoringCase {
  bool operator()(const std::string& a, const std::string& b) const {
    // The sizes must be compared first: this form of std::equal reads as many characters from b as
    // a has, and would run past the end of a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(x) == std::tolower(y);
           });
  }
};

TEST(Property, storesAValueTheComparisonCallsEqualWithoutNotifying) {
  kf::Property<std::string, SameIgnoringCase> name{"abc"};
  int notifications = 0;
  name.changed().connect([&] { ++notifications; });

  // False means no notification, not that the value was refused.
  EXPECT_FALSE(name.set("ABC"));

  EXPECT_EQ(name.get(), "ABC");
  EXPECT_EQ(notifications, 0);
}

TEST(Property, aDisconnectedObserverHearsNothing) {
  kf::Property<int> count{0};
  int notifications = 0;
  sigc::connection connection = count.changed().connect([&] { ++notifications; });
  connection.disconnect();

  count.set(1);

  EXPECT_EQ(notifications, 0);
}

}  // namespace
