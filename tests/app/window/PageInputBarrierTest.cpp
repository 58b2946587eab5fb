/*
 * Plays the page's part by hand to test a barrier that holds commands back until the page has
 * answered. Each barrier gets two callbacks from FakePage: one stores the completion it is handed,
 * the other reads a running key count. A test queues commands, raises the count to stand for keys
 * arriving, and calls answer(), upon which the barrier either asks again or runs the command. It
 * all happens on the test's own stack, so the expectations right after answer() already see the
 * result.
 */
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/window/PageInputBarrier.h"

namespace kestrow::window {
namespace {

// A page whose answers the test gives by hand, and the keys handed on to it.
struct FakePage {
  // Completions not yet called, oldest first; calling one is the page's answer.
  std::vector<std::function<void()>> questions;
  int64_t keys = 0;
  int asked = 0;

  // Both callbacks capture this, so the page has to outlive the barrier's use of it; the tests
  // declare the page first.
  std::shared_ptr<PageInputBarrier> barrier() {
    return PageInputBarrier::create(
        [this](std::function<void()> done) {
          ++asked;
          questions.push_back(std::move(done));
        },
        [this] { return keys; });
  }
  // Answers the oldest open question.
  void answer() {
    ASSERT_FALSE(questions.empty());
    // Taken out and erased before the call, because done() can make the barrier ask again at once
    // and push into this same vector.
    auto done = std::move(questions.front());
    questions.erase(questions.begin());
    done();
  }
};

TEST(PageInputBarrier, runsTheCommandOnlyOnceThePageHasAnswered) {
  FakePage page;
  const auto barrier = page.barrier();
  std::vector<std::string> ran;
  barrier->run([&] { ran.push_back("previous"); });
  EXPECT_TRUE(ran.empty());
  EXPECT_TRUE(barrier->isWaiting());
  page.answer();
  EXPECT_EQ(ran, std::vector<std::string>{"previous"});
  EXPECT_FALSE(barrier->isWaiting());
  EXPECT_EQ(page.asked, 1);
}

TEST(PageInputBarrier, asksAgainWhileKeysAreHandedOnDuringTheWait) {
  struct Case {
    std::string name;
    // Keys handed on while each question is open.
    std::vector<int64_t> keysPerRound;
    int expectedRounds;
  };
  // Three keys during round one make the count differ from what it was when the question was
  // asked, so a second question follows; with no key in round two the command runs, after two
  // questions.
  const std::vector<Case> cases = {
      {.name = "no key while waiting", .keysPerRound = {0}, .expectedRounds = 1},
      {.name = "keys in the first round only", .keysPerRound = {3, 0}, .expectedRounds = 2},
      {.name = "typing on without pause",
       .keysPerRound = {1, 1, 1, 1, 1, 1},
       .expectedRounds = PageInputBarrier::maxRounds},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    FakePage page;
    const auto barrier = page.barrier();
    bool ran = false;
    barrier->run([&] { ran = true; });
    for (const int64_t typed : item.keysPerRound) {
      // The typed counts may outnumber maxRounds; an empty list shows that the barrier has stopped
      // asking.
      if (page.questions.empty()) break;
      EXPECT_FALSE(ran);
      page.keys += typed;
      page.answer();
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(page.asked, item.expectedRounds);
    EXPECT_TRUE(page.questions.empty());
  }
}

TEST(PageInputBarrier, commandsRunInOrderEachAfterARoundOfItsOwn) {
  FakePage page;
  const auto barrier = page.barrier();
  std::vector<std::string> ran;
  barrier->run([&] { ran.push_back("first"); });
  barrier->run([&] { ran.push_back("second"); });
  // One question at a time.
  EXPECT_EQ(page.questions.size(), 1u);
  page.answer();
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  // Keys typed into the note the first command opened are taken in before the second runs.
  ASSERT_EQ(page.questions.size(), 1u);
  // The second command's question is open now, so these keys cost it another round: one question
  // for the first command and two for the second make three.
  page.keys += 2;
  page.answer();
  EXPECT_EQ(ran, std::vector<std::string>{"first"});
  page.answer();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(page.asked, 3);
}

TEST(PageInputBarrier, aCommandGivenWhileOneRunsWaitsForARoundOfItsOwn) {
  FakePage page;
  const auto barrier = page.barrier();
  std::vector<std::string> ran;
  barrier->run([&] {
    ran.push_back("outer");
    barrier->run([&] { ran.push_back("inner"); });
  });
  page.answer();
  EXPECT_EQ(ran, std::vector<std::string>{"outer"});
  // The answer that released the outer command does not count for the inner one, which has a fresh
  // question open.
  ASSERT_EQ(page.questions.size(), 1u);
  page.answer();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

TEST(PageInputBarrier, aCommandStillWaitingWhenTheBarrierGoesIsDropped) {
  FakePage page;
  auto barrier = page.barrier();
  bool ran = false;
  barrier->run([&] { ran = true; });
  barrier.reset();
  // The page still holds a completion from a barrier that is gone; calling it must be harmless.
  page.answer();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kestrow::window
