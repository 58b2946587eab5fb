/*
 * Checks how WebKitJSExecutor turns calls into JavaScript on a FakePage and what it reports back.
 * Calls made before markReady wait in a queue, which markReady drains to the page; after that a
 * call goes straight through. The tests read the two ends of that path: the scripts the page has
 * collected and the results handed to completions. They look as soon as call or markReady returns,
 * with no waiting, so they rely on the fake page answering synchronously.
 */
#include <cmath>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "app/editor/bridge/BridgeJSExecutor.h"
#include "platform/base/Log.h"
#include "tests/app/editor/bridge/FakePage.h"

namespace kestrow::editor {
namespace {

using Code = BridgeJSExecutorError::Code;
using testing::FakePage;

// The page is declared first because members are initialised in declaration order and the
// executor's initialiser reads it.
struct Fixture {
  std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
  WebKitJSExecutor executor{page};
  std::vector<BridgeJSCallResult> results;

  BridgeJSCompletion record() {
    return [this](BridgeJSCallResult result) { results.push_back(std::move(result)); };
  }
};

kf::Json object(std::initializer_list<kf::JsonMember> members) {
  return kf::Json(kf::JsonObject(members));
}

TEST(WebKitJSExecutor, writesOneLineOfJavaScriptPerCall) {
  struct Case {
    const char* name;
    // nullopt means no argument and is written as undefined, which differs from an empty object,
    // written as {}.
    std::optional<kf::Json> args;
    std::string script;
  };
  const Case cases[] = {
      {.name = "no argument",
       .args = std::nullopt,
       .script = "window.editor.findNextMatch(undefined);"},
      {.name = "empty object", .args = object({}), .script = "window.editor.findNextMatch({});"},
      {.name = "record with text needing escapes",
       .args = object({{"text", "a/b \"q\"\n"}, {"n", 2.5}}),
       .script = R"(window.editor.findNextMatch({"text":"a\/b \"q\"\n","n":2.5});)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.executor.markReady();
    f.executor.call("editor", "findNextMatch", c.args, f.record());
    ASSERT_EQ(f.page->scripts.size(), 1u);
    EXPECT_EQ(f.page->scripts[0], c.script);
    ASSERT_EQ(f.results.size(), 1u);
    EXPECT_TRUE(f.results[0].has_value());
  }
}

TEST(WebKitJSExecutor, holdsCallsUntilReadyThenRunsThemInCallOrder) {
  Fixture f;
  // The first and third calls are identical, yet both must run: setEditable is not coalesced in
  // the queue.
  f.executor.call("editor", "setEditable", object({{"editable", false}}), {});
  f.executor.call("editor", "focusTitle", std::nullopt, {});
  f.executor.call("editor", "setEditable", object({{"editable", false}}), {});
  EXPECT_TRUE(f.page->scripts.empty());

  f.executor.markReady();
  EXPECT_EQ(f.page->scripts,
            (std::vector<std::string>{R"(window.editor.setEditable({"editable":false});)",
                                      "window.editor.focusTitle(undefined);",
                                      R"(window.editor.setEditable({"editable":false});)"}));
  // A second ready report neither repeats nor loses anything; later calls run at once.
  f.executor.markReady();
  EXPECT_EQ(f.page->scripts.size(), 3u);
  f.executor.call("editor", "enablePerf", std::nullopt, {});
  EXPECT_EQ(f.page->scripts.size(), 4u);
  EXPECT_EQ(f.executor.pendingCount(), 0u);
}

TEST(WebKitJSExecutor, runsCallsMadeByCompletionsDuringTheDrainAtOnce) {
  Fixture f;
  // The inner call is made while second is still queued, yet must run ahead of it. For that the
  // executor has to count as ready before it starts draining; otherwise fromCompletion would be
  // queued as well.
  f.executor.call("editor", "first", std::nullopt, [&](BridgeJSCallResult) {
    f.executor.call("editor", "fromCompletion", std::nullopt, {});
  });
  f.executor.call("editor", "second", std::nullopt, {});
  f.executor.markReady();
  EXPECT_EQ(f.page->scripts, (std::vector<std::string>{"window.editor.first(undefined);",
                                                       "window.editor.fromCompletion(undefined);",
                                                       "window.editor.second(undefined);"}));
}

TEST(WebKitJSExecutor, keepsOnlyTheLastQueuedWholeDocumentCallOfEachMethod) {
  Fixture f;
  std::vector<std::string> superseded;
  // Makes a completion that writes down its label only when the call ended as superseded. The
  // label is copied into it, since note has returned by the time it runs.
  auto note = [&](std::string label) {
    return [&superseded, label](BridgeJSCallResult result) {
      if (!result && result.error().code == Code::superseded) superseded.push_back(label);
    };
  };
  // The second setDoc removes the first and goes to the end of the queue, behind the selection;
  // load b does the same to load a. The replaced calls hear of it at once, before markReady. The
  // setDoc on other replaces nothing, because the match takes in the object as well as the method.
  // Six calls less two leaves four pending.
  f.executor.call("editor", "setDoc", object({{"text", "one"}}), note("setDoc one"));
  f.executor.call("editor", "loadDocument", object({{"text", "a"}}), note("load a"));
  f.executor.call("editor", "setSelection", object({}), note("selection"));
  f.executor.call("editor", "setDoc", object({{"text", "two"}}), note("setDoc two"));
  f.executor.call("editor", "loadDocument", object({{"text", "b"}}), note("load b"));
  f.executor.call("other", "setDoc", object({}), note("other setDoc"));
  EXPECT_EQ(superseded, (std::vector<std::string>{"setDoc one", "load a"}));
  EXPECT_EQ(f.executor.pendingCount(), 4u);

  f.executor.markReady();
  EXPECT_EQ(f.page->scripts,
            (std::vector<std::string>{
                "window.editor.setSelection({});", R"(window.editor.setDoc({"text":"two"});)",
                R"(window.editor.loadDocument({"text":"b"});)", "window.other.setDoc({});"}));
  // Once ready nothing is coalesced: both calls reach the page.
  f.executor.call("editor", "setDoc", object({{"text", "x"}}), {});
  f.executor.call("editor", "setDoc", object({{"text", "x"}}), {});
  EXPECT_EQ(f.page->scripts.size(), 6u);
}

TEST(WebKitJSExecutor, reportsEachFailureOnceAndEvaluatesNothingUnencodable) {
  struct Case {
    const char* name;
    std::optional<kf::Json> args;
    bool pageGone = false;
    std::optional<std::string> pageError;
    Code code;
    // Left empty, the case must log nothing, as with the non-UTF-8 text and the released page.
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {.name = "not a number",
       .args = object({{"line", std::numeric_limits<double>::quiet_NaN()}}),
       .code = Code::argumentEncoding,
       .logs = {"Args encode failed for editor.setRemovedLines: a number is not finite, so it "
                "has no JSON form"}},
      {.name = "infinity nested in a list",
       .args = object({{"lines", kf::JsonArray{1.0, std::numeric_limits<double>::infinity()}}}),
       .code = Code::argumentEncoding,
       .logs = {"Args encode failed for editor.setRemovedLines: a number is not finite, so it "
                "has no JSON form"}},
      {.name = "text that is not UTF-8",
       .args = object({{"text", std::string("\xff")}}),
       .code = Code::argumentSerialization},
      {.name = "page released",
       .args = object({}),
       .pageGone = true,
       .code = Code::webViewReleased},
      {.name = "page throws",
       .args = object({}),
       .pageError = "TypeError: window.editor.setRemovedLines is not a function",
       .code = Code::evaluationFailed,
       .logs = {"evaluateJavaScript failed for editor.setRemovedLines: <private>"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kf::LogCapture capture;
    Fixture f;
    if (c.pageError) f.page->answer = kf::unexpected(*c.pageError);
    f.executor.call("editor", "setRemovedLines", c.args, f.record());
    // The call is already queued when the page goes, so the loss is met during the drain.
    // webViewReleased can be reported only if the executor does not itself keep the page alive.
    if (c.pageGone) f.page.reset();
    f.executor.markReady();
    ASSERT_EQ(f.results.size(), 1u);
    ASSERT_FALSE(f.results[0].has_value());
    EXPECT_EQ(f.results[0].error().code, c.code);
    // The page pointer is null after the reset, and a throwing page did receive its script, so the
    // check applies just to the encoding failures.
    if (!c.pageGone && !c.pageError) {
      EXPECT_TRUE(f.page->scripts.empty());
    }
    EXPECT_EQ(capture.messages(), c.logs);
  }
}

TEST(WebKitJSExecutor, passesThePageValueToTheCompletion) {
  Fixture f;
  f.page->answer = std::optional<kf::Json>(kf::Json(42));
  f.executor.markReady();
  f.executor.call("editor", "probe", std::nullopt, f.record());
  ASSERT_EQ(f.results.size(), 1u);
  ASSERT_TRUE(f.results[0].has_value());
  // The result wraps an optional: the outer layer tells success from failure, the inner one holds
  // the value the page gave.
  EXPECT_EQ(*f.results[0], std::optional<kf::Json>(kf::Json(42)));
}

TEST(WebKitJSExecutor, dropsQueuedCallsWithoutCompletionsWhenReleased) {
  auto page = std::make_shared<FakePage>();
  int completions = 0;
  {
    // The inner scope destroys the executor with setDoc still queued, while page and completions
    // live on to be checked. The completion must not run, not even with an error.
    WebKitJSExecutor executor(page);
    executor.call("editor", "setDoc", object({{"text", "t"}}),
                  [&](BridgeJSCallResult) { ++completions; });
  }
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(page->scripts.empty());
}

}  // namespace
}  // namespace kestrow::editor
