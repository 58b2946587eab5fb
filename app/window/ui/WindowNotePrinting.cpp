/*
 * Prints a note or saves it as PDF by handing its HTML and title to a service built for that one
 * call. The renderer is the part the calls share, created once with the object. Dialogs get their
 * parent window through a function that is asked when needed and stops answering once this object
 * is gone.
 */
#include "app/window/ui/WindowNotePrinting.h"

#include <optional>
#include <utility>

#include <gtkmm/window.h>

#include "app/shell/PDFRenderingService.h"
#include "app/shell/PrintService.h"
#include "app/shell/SavePDFService.h"
#include "app/shell/linux/GtkPDFSavePanel.h"
#include "app/shell/linux/PopplerPDFPrinter.h"
#include "app/shell/linux/WebKitPDFWebView.h"

namespace kestrow::window::ui {

namespace {

// The window while it lives: a dialog that opens after it closed is free-standing.
std::function<Gtk::Window*()> parentWhileAlive(Gtk::Window* window,
                                               const std::shared_ptr<bool>& alive) {
  // Only a weak reference is captured, so the flag dies with its owner and the window pointer is
  // no longer handed out after that.
  return [window, alive = std::weak_ptr<bool>(alive)]() -> Gtk::Window* {
    return alive.lock() ? window : nullptr;
  };
}

}  // namespace

WindowNotePrinting::WindowNotePrinting(Gtk::Window& window)
    : window_(&window),
      renderer_(shell::PDFRenderingService::create(platform::WebKitPDFWebView::factory())) {}

WindowNotePrinting::~WindowNotePrinting() = default;

void WindowNotePrinting::print(const ExportedNote& note) {
  auto printer = std::make_shared<platform::PopplerPDFPrinter>(parentWhileAlive(window_, alive_));
  auto service = std::make_shared<shell::PrintService>(renderer_, std::move(printer));
  service->print(note.html, kf::toUtf8(note.title));
}

kf::Task<kf::Expected<void, std::string>> WindowNotePrinting::savePDF(ExportedNote note) {
  // The service reports an error through a callback, not a result, so the message is parked here
  // and read after the await. A save that ends without a message counts as success.
  auto failure = std::make_shared<std::optional<std::string>>();
  shell::SavePDFService service(
      renderer_, std::make_shared<platform::GtkPDFSavePanel>(parentWhileAlive(window_, alive_)),
      [failure](std::string message) { *failure = std::move(message); });
  co_await service.savePDF(note.html, kf::toUtf8(note.title));
  if (*failure) co_return kf::unexpected(std::move(**failure));
  co_return kf::Expected<void, std::string>{};
}

}  // namespace kestrow::window::ui
