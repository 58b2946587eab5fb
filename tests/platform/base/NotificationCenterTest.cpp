/*
 * Exercises a notification centre from registration to delivery: observers live as long as their
 * tokens, a post on the main thread calls them before returning, and a post from a worker waits
 * until the main loop turns. The worker cases join the thread first and then run the loop, so the
 * tests can look at the state between posting and delivery. Results are gathered in locals that
 * the observer lambdas capture by reference.
 */
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/NotificationCenter.h"

namespace {

TEST(NotificationCenter, deliversOnTheMainThreadAtOnceToTheObserversOfTheName) {
  kf::NotificationCenter center;
  std::vector<std::string> heard;
  const auto listen = [&](std::string name, std::string who) {
    return center.addObserver(name, [&heard, who](const kf::Notification& notification) {
      // Yields null when the post carries no height or one that is not a double, and the text then
      // ends after the name. With 120.0 the int cast gives "120".
      const auto* height = notification.userInfo.contains("height")
                               ? notification.userInfo.at("height").getIf<double>()
                               : nullptr;
      heard.push_back(who + " heard " + notification.name +
                      (height ? " " + std::to_string(static_cast<int>(*height)) : ""));
    });
  };
  const kf::ObserverToken first = listen("textCaptureBarPreferredHeightChanged", "first");
  const kf::ObserverToken other = listen("textCaptureBarDidHide", "other");
  const kf::ObserverToken second = listen("textCaptureBarPreferredHeightChanged", "second");

  center.post("textCaptureBarPreferredHeightChanged", {{"height", 120.0}, {"above", false}});
  EXPECT_EQ(heard,
            (std::vector<std::string>{"first heard textCaptureBarPreferredHeightChanged 120",
                                      "second heard textCaptureBarPreferredHeightChanged 120"}));
  heard.clear();
  center.post("textCaptureBarShouldDismiss");
  EXPECT_TRUE(heard.empty()) << "nobody observes that name";
}

TEST(NotificationCenter, forwardsAPostFromAWorkerToTheMainThread) {
  kf::NotificationCenter center;
  std::vector<kf::Notification> heard;
  bool heardOnMain = false;
  const kf::ObserverToken token =
      center.addObserver("com.norv.Kestrow.managedMediaDidChange", [&](const auto& notification) {
        heard.push_back(notification);
        heardOnMain = kf::isMainThread();
      });
  std::thread([&] {
    center.post("com.norv.Kestrow.managedMediaDidChange", {{"path", "media/a.png"}});
  }).join();
  // The worker has been joined, so the post has been made, yet this thread has not turned the loop
  // since; the blocking iterations below are what deliver it.
  EXPECT_TRUE(heard.empty()) << "observers never run on the posting worker";
  while (heard.empty()) g_main_context_iteration(nullptr, TRUE);
  EXPECT_TRUE(heardOnMain);
  EXPECT_EQ(heard, (std::vector<kf::Notification>{{.name = "com.norv.Kestrow.managedMediaDidChange",
                                                   .userInfo = {{"path", "media/a.png"}}}}));
}

TEST(NotificationCenter, aDroppedTokenStopsDelivery) {
  kf::NotificationCenter center;
  int heard = 0;
  // Each call registers a new observer on the same counter, and the caller must keep the returned
  // token for the observer to go on hearing.
  const auto observe = [&] { return center.addObserver("n", [&](const auto&) { ++heard; }); };
  struct Case {
    const char* title;
    std::function<void(std::optional<kf::ObserverToken>&)> drop;
  };
  const Case cases[] = {
      {.title = "destroyed", .drop = [](auto& token) { token.reset(); }},
      {.title = "reset", .drop = [](auto& token) { token->reset(); }},
      {.title = "replaced", .drop = [](auto& token) { *token = kf::ObserverToken(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    heard = 0;
    std::optional<kf::ObserverToken> token(observe());
    EXPECT_TRUE(token->isActive());
    center.post("n");
    c.drop(token);
    center.post("n");
    EXPECT_EQ(heard, 1);
    // The "destroyed" case empties the optional, so there is no token left to ask; after "reset"
    // and "replaced" one is still there and must report itself inactive.
    if (token) {
      EXPECT_FALSE(token->isActive());
    }
  }
  // A token moved elsewhere keeps the observer.
  kf::ObserverToken moved;
  {
    // The inner scope ends the life of the moved-from token, which must not take the registration
    // with it.
    kf::ObserverToken original = observe();
    moved = std::move(original);
  }
  heard = 0;
  center.post("n");
  EXPECT_EQ(heard, 1);
}

TEST(NotificationCenter, observersChangedDuringADeliveryTakeEffectAsTheDeliveryGoesOn) {
  kf::NotificationCenter center;
  std::vector<std::string> heard;
  std::optional<kf::ObserverToken> later;
  std::optional<kf::ObserverToken> added;
  const kf::ObserverToken first = center.addObserver("n", [&](const auto&) {
    heard.push_back("first");
    later.reset();  // removed before its turn: not called
    // Without this check the second post would register yet another observer and replace the token
    // held in added.
    if (!added) {
      added = center.addObserver("n", [&](const auto&) { heard.push_back("added"); });
    }
  });
  // Registered after first, so its turn comes later in the same delivery, by which time first has
  // dropped it.
  later = center.addObserver("n", [&](const auto&) { heard.push_back("later"); });
  center.post("n");
  // The observer added during this post is not called by it; it is heard from the next post on.
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
  center.post("n");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "first", "added"}));
}

TEST(NotificationCenter, aForwardedPostToADestroyedCentreIsDropped) {
  kf::FakeMainLoopClock clock;
  std::optional<kf::NotificationCenter> center(std::in_place);
  int heard = 0;
  kf::ObserverToken token = center->addObserver("n", [&](const auto&) { ++heard; });
  std::thread([&] { center->post("n"); }).join();
  // The centre goes away while the worker's post is still waiting for the main loop, so settling
  // the loop afterwards must not reach the observer.
  center.reset();
  kf::FakeMainLoopClock::settle();
  EXPECT_EQ(heard, 0);
  EXPECT_FALSE(token.isActive());
  token.reset();  // outliving its centre is harmless
}

}  // namespace
