/*
 * Drives PDFRenderingService with a fake web view and a fake main loop clock, so that page loads,
 * failures and the idle release happen when a test asks for them. render() spawns a task whose
 * result lands in a shared slot; the service hands the page to the view and waits there until the
 * test reports the load or a failure. The view writes what it was given into FakeWebViews, which
 * the tests read beside the service's own counters. A slot is read after the main loop has
 * settled, since the result arrives there and not in the reporting call.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/PDFRenderingService.h"
#include "app/sync/MemoryCoordinator.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Task.h"

namespace kestrow::shell {
namespace {

using Result = kf::Expected<std::string, PDFRenderingError>;

// A web view the test drives: it records the pages it is given and answers loads only when
// told; its PDF is the page's length or a failure.
struct FakeWebViews {
  // Holds references to its FakeWebViews and to the delegate, so both must outlive the view.
  struct View final : PDFWebView {
    View(FakeWebViews& owner, PDFWebViewDelegate& delegate) : owner(owner), delegate(delegate) {}
    // Counted in the destructor, so a test sees that the view was really destroyed and not just
    // that hasWebView() turned false.
    ~View() override { ++owner.released; }
    void loadHTML(const std::string& page) override { owner.loads.push_back(page); }
    kf::Task<kf::Expected<std::string, std::string>> createPDF() override {
      // Read when the PDF is made, not when the page is loaded, so a test may set it up to the
      // moment it reports the load.
      if (owner.pdfFailure) co_return kf::unexpected(*owner.pdfFailure);
      // Needs an earlier loadHTML, since back() of an empty vector is undefined. A page of 300
      // bytes gives "%PDF 300".
      co_return "%PDF " + std::to_string(owner.loads.back().size());
    }
    FakeWebViews& owner;
    PDFWebViewDelegate& delegate;
  };

  // The closure keeps this pointer, so the FakeWebViews must stay where it is for as long as the
  // service may make views.
  PDFWebViewFactory factory() {
    return [this](PDFWebViewDelegate& delegate) {
      auto view = std::make_unique<View>(*this, delegate);
      current = &view->delegate;
      return view;
    };
  }

  // One entry for each loadHTML over the views made so far, so its size tells how many renders
  // have got their turn.
  std::vector<std::string> loads;
  std::optional<std::string> pdfFailure;
  PDFWebViewDelegate* current = nullptr;
  int released = 0;
};

class PDFRenderingServiceTest : public ::testing::Test {
 protected:
  PDFRenderingServiceTest()
      : coordinator(std::make_shared<sync::MemoryCoordinator>()),
        service(PDFRenderingService::create(views.factory(), coordinator.get())) {}

  // Starts a render whose result lands in the returned slot.
  std::shared_ptr<std::optional<Result>> render(std::string body, std::string title = "Note") {
    // Shared between the task and the test, because the task writes it after render() has
    // returned. An empty slot means the render still waits; a filled one holds a PDF or an error.
    auto slot = std::make_shared<std::optional<Result>>();
    // The closure owns the body and the title, since the render is still suspended when render()
    // returns.
    kf::spawnMain([service = service, slot, body = std::move(body),
                   title = std::move(title)]() -> kf::Task<void> {
      *slot = co_await service->renderPDF(body, title);
    });
    // Runs the new task up to its first wait: for its page to load, or for its turn behind another
    // render.
    kf::FakeMainLoopClock::settle();
    return slot;
  }

  // Reports to the service directly, not through the view's delegate. Settling then lets the
  // waiting render make its PDF and lets a queued one hand over its page.
  void finishLoad() {
    service->pageLoadFinished();
    kf::FakeMainLoopClock::settle();
  }

  // Declared first, so the clock exists before the service is created and goes after it. views
  // must likewise come before service, whose initialiser calls views.factory().
  kf::FakeMainLoopClock loop;
  FakeWebViews views;
  std::shared_ptr<sync::MemoryCoordinator> coordinator;
  std::shared_ptr<PDFRenderingService> service;
};

TEST_F(PDFRenderingServiceTest,
       RendersFollowingEachOtherShareOneViewReleasedThirtySecondsAfterTheLast) {
  auto first = render("<p>one</p>");
  finishLoad();
  ASSERT_TRUE(first->has_value() && first->value().has_value());
  EXPECT_EQ(first->value()->rfind("%PDF", 0), 0u);
  loop.advance(20);
  auto second = render("<p>two</p>");
  finishLoad();
  ASSERT_TRUE(second->has_value() && second->value().has_value());
  EXPECT_EQ(service->webViewsMade(), 1);
  // This is 49 seconds after the first render but 29 after the second. The view is still there, so
  // the second render began the wait of 30 anew; the next 1.5 seconds pass its end.
  loop.advance(29);
  EXPECT_TRUE(service->hasWebView());
  loop.advance(1.5);
  EXPECT_FALSE(service->hasWebView());
  EXPECT_EQ(views.released, 1);
  auto third = render("<p>three</p>");
  finishLoad();
  EXPECT_EQ(service->webViewsMade(), 2);
}

// While the render waits for its load, even a critical trim leaves the view alone, as the render
// still needs it. Once idle, a light trim keeps the view and a heavy one releases it.
TEST_F(PDFRenderingServiceTest, TrimsReleaseTheViewOnlyWhenHeavyAndIdle) {
  auto rendering = render("<p>body</p>");
  service->trim(sync::CacheTrimLevel::heavy);
  service->trim(sync::CacheTrimLevel::critical);
  EXPECT_TRUE(service->hasWebView());
  finishLoad();
  ASSERT_TRUE(rendering->has_value() && rendering->value().has_value());
  service->trim(sync::CacheTrimLevel::light);
  EXPECT_TRUE(service->hasWebView());
  // Goes through the coordinator instead of calling the service, which shows that the service
  // registered itself with it on creation.
  coordinator->trimAll(sync::CacheTrimLevel::heavy);
  EXPECT_FALSE(service->hasWebView());
}

TEST_F(PDFRenderingServiceTest, LoadAndPDFFailuresFailTheRenderAndStillScheduleTheRelease) {
  struct Case {
    const char* name;
    void (*fail)(PDFRenderingService&, FakeWebViews&);
    PDFRenderingError::Kind kind;
  };
  const Case cases[] = {
      {"provisional load failure",
       [](PDFRenderingService& s, FakeWebViews&) { s.pageLoadFailed("no such host"); },
       PDFRenderingError::Kind::navigationFailed},
      {"web process ended",
       [](PDFRenderingService& s, FakeWebViews&) { s.webProcessTerminated("crashed"); },
       PDFRenderingError::Kind::navigationFailed},
      {"no PDF",
       [](PDFRenderingService& s, FakeWebViews& v) {
         // Set before the load is reported, because the PDF is asked for as soon as the waiting
         // render resumes.
         v.pdfFailure = "printing failed";
         s.pageLoadFinished();
       },
       PDFRenderingError::Kind::pdfGenerationFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last row's failure would otherwise carry over to a row added after it.
    views.pdfFailure.reset();
    auto result = render("<p>x</p>");
    c.fail(*service, views);
    kf::FakeMainLoopClock::settle();
    ASSERT_TRUE(result->has_value());
    ASSERT_FALSE(result->value().has_value());
    EXPECT_EQ(result->value().error().kind, c.kind);
    EXPECT_EQ(service->inFlightRenders(), 0);
    // One second past the limit, the view must be gone: a failed render starts the idle wait as a
    // successful one does. It also lets the next row begin without a view.
    loop.advance(PDFRenderingService::idleReleaseSeconds + 1);
    EXPECT_FALSE(service->hasWebView());
  }
}

TEST_F(PDFRenderingServiceTest, ARenderStartedDuringAnothersLoadRunsAfterIt) {
  auto first = render("<p>first</p>");
  auto second = render("<p>second</p>");
  // The second waits: only the first page was handed to the view.
  ASSERT_EQ(views.loads.size(), 1u);
  EXPECT_NE(views.loads[0].find("first"), std::string::npos);
  EXPECT_EQ(service->inFlightRenders(), 2);
  // One report does two things: it ends the first render and, by freeing the turn, sends the
  // second page to the same view. Hence one filled slot but two loads below.
  finishLoad();
  ASSERT_TRUE(first->has_value() && first->value().has_value());
  EXPECT_FALSE(second->has_value());
  ASSERT_EQ(views.loads.size(), 2u);
  EXPECT_NE(views.loads[1].find("second"), std::string::npos);
  finishLoad();
  ASSERT_TRUE(second->has_value() && second->value().has_value());
  EXPECT_EQ(service->webViewsMade(), 1);
}

TEST_F(PDFRenderingServiceTest, ARenderWhoseTaskGoesHandsItsTurnOn) {
  auto owner = std::make_shared<int>(0);
  // The task is tied to the weak pointer: once owner is reset it no longer runs on, although the
  // service still counts its render.
  kf::spawnMain(std::weak_ptr<int>(owner), [service = service]() -> kf::Task<void> {
    (void)co_await service->renderPDF("<p>abandoned</p>", "A");
  });
  kf::FakeMainLoopClock::settle();
  auto next = render("<p>next</p>");
  owner.reset();
  // The abandoned render's task stops at its next resumption.
  finishLoad();
  // The first report went to the abandoned render's page and passed the turn on; this one answers
  // the load of "next". An abandoned render that kept its turn would leave the slot empty.
  finishLoad();
  ASSERT_TRUE(next->has_value());
  EXPECT_TRUE(next->value().has_value());
  EXPECT_EQ(service->inFlightRenders(), 0);
}

// Neither report may create a view, fail a later render or bring the in-flight count below zero.
TEST_F(PDFRenderingServiceTest, ALateLoadReportWithNoRenderWaitingDoesNothing) {
  service->pageLoadFinished();
  service->pageLoadFailed("late");
  kf::FakeMainLoopClock::settle();
  EXPECT_FALSE(service->hasWebView());
  EXPECT_EQ(service->inFlightRenders(), 0);
}

TEST(PDFPageTemplate, EscapesTheTitleAndKeepsTheBody) {
  // The title is plain text and is escaped, so its "&amp;" becomes "&amp;amp;". The body is HTML
  // already and goes in unchanged, so its "&amp;" stays as it is.
  const std::string page = PDFRenderingService::pageHTML("<p>a &amp; b</p>", "R&D <x> &amp;");
  EXPECT_NE(page.find("<title>R&amp;D &lt;x&gt; &amp;amp;</title>"), std::string::npos);
  EXPECT_NE(page.find("<body>\n<p>a &amp; b</p>\n</body>\n</html>"), std::string::npos);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n", 0), 0u);
  EXPECT_EQ(page.back(), '>');
}

TEST(PDFPageTemplate, AnEmptyBodyStillHasTheTitleStyleSheetAndPolicy) {
  const std::string page = PDFRenderingService::pageHTML("", "Plan");
  EXPECT_NE(page.find("<title>Plan</title>"), std::string::npos);
  EXPECT_NE(page.find("    @page { margin: 0.5in; }\n"), std::string::npos);
  EXPECT_NE(page.find("        body { -webkit-print-color-adjust: exact; }\n"), std::string::npos);
  // The policy refuses whatever it does not name, so pictures reach the PDF solely as data
  // addresses; inline styles are allowed for the page's own style sheet.
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'; "
                      "style-src 'unsafe-inline'; img-src data:\""),
            std::string::npos);
  EXPECT_NE(page.find("<body>\n\n</body>"), std::string::npos);
}

}  // namespace
}  // namespace kestrow::shell
