#include "app/shell/PDFRenderingService.h"

#include <utility>

#include "app/shell/PrintPictures.h"
#include "platform/base/MainThread.h"

namespace kestrow::shell {

namespace {

std::string escapedTitle(const std::string& title) {
  std::string escaped;
  escaped.reserve(title.size());
  for (const char c : title) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

// The print page's style sheet, one rule a line for the short ones.
constexpr const char* printStyleSheet =
    "    @page { margin: 0.5in; }\n"
    "    body {\n"
    "        font-family: -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", sans-serif;\n"
    "        font-size: 12pt;\n"
    "        line-height: 1.5;\n"
    "        color: #000000;\n"
    "        background: white;\n"
    "        max-width: 100%;\n"
    "    }\n"
    "    h1, h2, h3, h4 {\n"
    "        color: #000000;\n"
    "        margin-top: 1em;\n"
    "        margin-bottom: 0.3em;\n"
    "    }\n"
    "    a { color: #000000; }\n"
    "    pre, code {\n"
    "        font-family: Menlo, Monaco, monospace;\n"
    "        font-size: 10pt;\n"
    "        background: #f5f5f5;\n"
    "        padding: 2px 4px;\n"
    "        border-radius: 3px;\n"
    "    }\n"
    "    pre {\n"
    "        padding: 8px 12px;\n"
    "        overflow-x: auto;\n"
    "    }\n"
    "    blockquote {\n"
    "        border-left: 3px solid #ccc;\n"
    "        margin-left: 0;\n"
    "        padding-left: 12px;\n"
    "        color: #555;\n"
    "    }\n"
    "    img { max-width: 100%; height: auto; }\n"
    "    table {\n"
    "        border-collapse: collapse;\n"
    "        width: 100%;\n"
    "    }\n"
    "    th, td {\n"
    "        border: 1px solid #ddd;\n"
    "        padding: 6px 8px;\n"
    "        text-align: left;\n"
    "    }\n"
    "    @media print {\n"
    "        body { -webkit-print-color-adjust: exact; }\n"
    "    }\n";

}  // namespace

std::string PDFRenderingError::describe() const {
  const char* name = kind == Kind::navigationFailed ? "navigationFailed" : "pdfGenerationFailed";
  return std::string(name) + ": " + underlying;
}

std::shared_ptr<PDFRenderingService> PDFRenderingService::create(
    PDFWebViewFactory makeWebView, sync::MemoryCoordinator* coordinator) {
  kf::assertMain();
  std::shared_ptr<PDFRenderingService> service(new PDFRenderingService(std::move(makeWebView)));
  if (coordinator != nullptr) {
    coordinator->registerCache(service);
  } else {
    sync::MemoryCoordinator::shared()->registerCache(service);
  }
  return service;
}

PDFRenderingService::PDFRenderingService(PDFWebViewFactory makeWebView)
    : makeWebView_(std::move(makeWebView)) {}

PDFRenderingService::~PDFRenderingService() { idleReleaseTimer_.cancel(); }

std::string PDFRenderingService::pageHTML(const std::string& bodyHTML,
                                          const std::string& noteTitle) {
  std::string page;
  page.reserve(bodyHTML.size() + 2048);
  page += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
  // The page fetches nothing: no script, no remote picture, no web font. Pictures the body
  // carries inline (data: addresses) and the inline style sheet still apply.
  page +=
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; img-src data:\">\n";
  page += "<title>" + escapedTitle(noteTitle) + "</title>\n";
  page += "<style>\n";
  page += printStyleSheet;
  page += "</style>\n</head>\n<body>\n";
  page += bodyHTML;
  page += "\n</body>\n</html>";
  return page;
}

// Counts a render in flight for as long as its task lives, and gives up its turn at the end
// even when the task is destroyed midway (its owner went), so no later render waits forever.
struct PDFRenderingService::RenderScope {
  std::shared_ptr<PDFRenderingService> service;
  uint64_t id;
  explicit RenderScope(std::shared_ptr<PDFRenderingService> owner)
      : service(std::move(owner)), id(++service->lastRenderID_) {
    service->idleReleaseTimer_.cancel();
    ++service->inFlightRenders_;
  }
  RenderScope(const RenderScope&) = delete;
  RenderScope& operator=(const RenderScope&) = delete;
  ~RenderScope() {
    --service->inFlightRenders_;
    service->leave(id);
    service->scheduleIdleRelease();
  }
};

kf::Task<kf::Expected<std::string, PDFRenderingError>> PDFRenderingService::renderPDF(
    std::string bodyHTML, std::string noteTitle) {
  kf::assertMain();
  // The scope keeps the service while the render waits.
  const RenderScope scope(shared_from_this());
  co_await waitForTurn(scope.id);
  co_return co_await render(pageHTML(withInlinedPictures(bodyHTML), noteTitle));
}

kf::Task<void> PDFRenderingService::waitForTurn(uint64_t id) {
  if (turnHolder_ == 0) {
    turnHolder_ = id;
    co_return;
  }
  auto [turn, sender] = kf::makeStream<bool>();
  waiting_.push_back(Waiter{.id = id, .wake = sender});
  // The render before hands its turn on when it ends, whatever its outcome.
  (void)co_await turn.next();
}

void PDFRenderingService::leave(uint64_t id) {
  if (turnHolder_ != id) {
    // Gone while waiting.
    std::erase_if(waiting_, [id](const Waiter& waiter) { return waiter.id == id; });
    return;
  }
  turnHolder_ = 0;
  if (pendingNavigation_) pendingNavigation_.reset();
  if (waiting_.empty()) return;
  Waiter next = std::move(waiting_.front());
  waiting_.pop_front();
  turnHolder_ = next.id;
  (void)next.wake.send(true);
}

kf::Task<kf::Expected<std::string, PDFRenderingError>> PDFRenderingService::render(
    std::string page) {
  using Kind = PDFRenderingError::Kind;
  PDFWebView& view = webView();
  auto [loads, sender] = kf::makeStream<std::optional<std::string>>();
  pendingNavigation_ = sender;
  view.loadHTML(page);
  const auto outcome = co_await loads.next();
  pendingNavigation_.reset();

  if (!outcome) {
    // Cancelled while the page loaded.
    co_return kf::unexpected(PDFRenderingError{.kind = Kind::navigationFailed,
                                               .underlying = "the render was cancelled"});
  }
  if (*outcome) {
    co_return kf::unexpected(
        PDFRenderingError{.kind = Kind::navigationFailed, .underlying = std::move(**outcome)});
  }
  auto pdf = co_await view.createPDF();
  if (!pdf) {
    co_return kf::unexpected(
        PDFRenderingError{.kind = Kind::pdfGenerationFailed, .underlying = std::move(pdf.error())});
  }
  co_return std::move(*pdf);
}

PDFWebView& PDFRenderingService::webView() {
  if (!webView_) {
    webView_ = makeWebView_(*this);
    ++webViewsMade_;
  }
  return *webView_;
}

void PDFRenderingService::completeNavigation(std::optional<std::string> failure) {
  // A report with no render waiting (a late one of a load already failed) does nothing.
  if (!pendingNavigation_) return;
  auto sender = std::move(*pendingNavigation_);
  pendingNavigation_.reset();
  (void)sender.send(std::move(failure));
}

void PDFRenderingService::pageLoadFinished() { completeNavigation(std::nullopt); }

void PDFRenderingService::pageLoadFailed(std::string error) {
  completeNavigation(std::move(error));
}

void PDFRenderingService::webProcessTerminated(std::string reason) {
  completeNavigation("the web process ended: " + reason);
  // The view is dead: the next render makes a new one. A render in flight still uses it (its
  // PDF request fails on its own) and the view goes when that render ends.
  if (inFlightRenders_ == 0) {
    releaseWebView();
  } else {
    webViewTerminated_ = true;
  }
}

void PDFRenderingService::trim(sync::CacheTrimLevel level) {
  if (level == sync::CacheTrimLevel::light) return;
  if (inFlightRenders_ == 0) releaseWebView();
}

void PDFRenderingService::scheduleIdleRelease() {
  idleReleaseTimer_.cancel();
  if (inFlightRenders_ != 0) return;
  if (std::exchange(webViewTerminated_, false)) {
    releaseWebView();
    return;
  }
  idleReleaseTimer_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(idleReleaseSeconds),
                                    [weak = weak_from_this()] {
                                      const auto self = weak.lock();
                                      if (self && self->inFlightRenders_ == 0)
                                        self->releaseWebView();
                                    });
}

void PDFRenderingService::releaseWebView() {
  idleReleaseTimer_.cancel();
  webViewTerminated_ = false;
  webView_.reset();
}

}  // namespace kestrow::shell
