#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/PDFRenderingService.h"
#include "platform/base/Stream.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPrintOperation WebKitPrintOperation;

namespace kestrow::platform {

// The renderer of PDFRenderingService over WebKitGTK: a web view that is never shown, with
// JavaScript off, an ephemeral network session and no navigation beyond the page it is given.
// Its PDF is the page printed by WebKit to the "Print to File" printer into a file in a private
// temporary folder, read back and removed. Main thread only.
class WebKitPDFWebView final : public shell::PDFWebView {
 public:
  explicit WebKitPDFWebView(shell::PDFWebViewDelegate& delegate);
  ~WebKitPDFWebView() override;
  WebKitPDFWebView(const WebKitPDFWebView&) = delete;
  WebKitPDFWebView& operator=(const WebKitPDFWebView&) = delete;

  void loadHTML(const std::string& page) override;
  kf::Task<kf::Expected<std::string, std::string>> createPDF() override;

  // The factory the program's services are made with.
  [[nodiscard]] static shell::PDFWebViewFactory factory();

 private:
  struct Signals;
  struct PendingPrint;

  void printEnded(std::optional<std::string> failure);
  void dropPrint();

  shell::PDFWebViewDelegate& delegate_;
  WebKitWebView* view_ = nullptr;
  // The load under way has failed: its later "finished" is not a success.
  bool loadFailed_ = false;
  bool terminated_ = false;
  std::unique_ptr<PendingPrint> print_;
};

}  // namespace kestrow::platform
