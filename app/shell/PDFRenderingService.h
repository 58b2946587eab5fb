#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Expected.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"

namespace kestrow::shell {

// Why a render failed, with the renderer's own description of the failure (for the log only).
struct PDFRenderingError {
  enum class Kind {
    // The page did not load: a failure in the provisional or committed phase, or the web
    // process ended before the load finished.
    navigationFailed,
    // The page loaded but no PDF came out of it.
    pdfGenerationFailed,
  };
  Kind kind = Kind::navigationFailed;
  std::string underlying;

  // "navigationFailed: <underlying>": the form in log lines.
  [[nodiscard]] std::string describe() const;
  bool operator==(const PDFRenderingError&) const = default;
};

// What the off-screen renderer tells its owner about the page it loads. Each report may come at
// any time on the main thread; the service acts on it on a later turn.
class PDFWebViewDelegate {
 public:
  virtual ~PDFWebViewDelegate() = default;
  virtual void pageLoadFinished() = 0;
  // A failure in the provisional or the committed phase.
  virtual void pageLoadFailed(std::string error) = 0;
  // The web process behind the view ended; the view cannot be used again.
  virtual void webProcessTerminated(std::string reason) = 0;
};

// An off-screen web view with scripting disabled that is never shown: it loads one page at a
// time and makes a PDF of the whole of it.
class PDFWebView {
 public:
  virtual ~PDFWebView() = default;
  // Loads `page` as an HTML string with no base address; the outcome goes to the delegate.
  virtual void loadHTML(const std::string& page) = 0;
  // The PDF of the loaded page, or the renderer's description of its failure. A web process
  // that ends meanwhile fails it.
  virtual kf::Task<kf::Expected<std::string, std::string>> createPDF() = 0;
};

// Makes the web view (and whatever hidden host it needs), reporting to `delegate`, which
// outlives it.
using PDFWebViewFactory = std::function<std::unique_ptr<PDFWebView>(PDFWebViewDelegate& delegate)>;

// Turns a note's HTML into PDF data: the HTML goes into the print page (`pageHTML`), the page
// into an off-screen web view, and the web view makes a PDF of it. Renders run one at a time,
// in the order they were asked for. The web view is made by the first render, kept while renders
// follow each other and released 30 seconds after the last one, or at once by a heavy or
// critical trim while no render is in flight. Registered with the memory coordinator when made.
// Main thread only.
class PDFRenderingService final : public sync::TrimmableCache,
                                  public PDFWebViewDelegate,
                                  public std::enable_shared_from_this<PDFRenderingService> {
 public:
  static constexpr double idleReleaseSeconds = 30;

  // Registers the new service with `coordinator` (the shared one when null).
  [[nodiscard]] static std::shared_ptr<PDFRenderingService> create(
      PDFWebViewFactory makeWebView, sync::MemoryCoordinator* coordinator = nullptr);
  ~PDFRenderingService() override;
  PDFRenderingService(const PDFRenderingService&) = delete;
  PDFRenderingService& operator=(const PDFRenderingService&) = delete;

  // The print page of `bodyHTML` titled `noteTitle`: a fixed style sheet, a Content-Security-
  // Policy that lets the page fetch nothing (inline styles and data: images only) and the body
  // unchanged. The title is escaped for HTML (&, <, >).
  [[nodiscard]] static std::string pageHTML(const std::string& bodyHTML,
                                            const std::string& noteTitle);

  // The PDF of `bodyHTML`'s print page, its local pictures carried inline
  // (`withInlinedPictures`). Waits for the renders asked for before it.
  [[nodiscard]] kf::Task<kf::Expected<std::string, PDFRenderingError>> renderPDF(
      std::string bodyHTML, std::string noteTitle);

  // sync::TrimmableCache: "PDFRenderingService"; light does nothing, heavy and critical release
  // the web view unless a render is in flight.
  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "PDFRenderingService"; }
  void trim(sync::CacheTrimLevel level) override;

  // PDFWebViewDelegate.
  void pageLoadFinished() override;
  void pageLoadFailed(std::string error) override;
  void webProcessTerminated(std::string reason) override;

  [[nodiscard]] bool hasWebView() const { return webView_ != nullptr; }
  [[nodiscard]] int64_t inFlightRenders() const { return inFlightRenders_; }
  // Web views made so far (for tests: reuse shows as an unchanged count).
  [[nodiscard]] int64_t webViewsMade() const { return webViewsMade_; }

 private:
  explicit PDFRenderingService(PDFWebViewFactory makeWebView);

  struct RenderScope;
  kf::Task<kf::Expected<std::string, PDFRenderingError>> render(std::string page);
  // Waits until render `id` holds the web view: at once when no render does.
  kf::Task<void> waitForTurn(uint64_t id);
  // Render `id` is over (done, failed or its task destroyed): the next waiting one goes on.
  void leave(uint64_t id);
  PDFWebView& webView();
  // Completes the load this render waits for (none: it loaded).
  void completeNavigation(std::optional<std::string> failure);
  void scheduleIdleRelease();
  void releaseWebView();

  PDFWebViewFactory makeWebView_;
  std::unique_ptr<PDFWebView> webView_;
  // The render waiting for its page to load: one slot, as renders run one at a time.
  std::optional<kf::StreamSender<std::optional<std::string>>> pendingNavigation_;
  kf::MainTimer idleReleaseTimer_;
  int64_t inFlightRenders_ = 0;
  int64_t webViewsMade_ = 0;
  // The render holding the web view (0: none); the ones after it wait here in order.
  uint64_t turnHolder_ = 0;
  uint64_t lastRenderID_ = 0;
  struct Waiter {
    uint64_t id = 0;
    kf::StreamSender<bool> wake;
  };
  std::deque<Waiter> waiting_;
  // The web process ended during a render: the view goes when the render ends.
  bool webViewTerminated_ = false;
};

}  // namespace kestrow::shell
