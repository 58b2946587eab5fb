/*
 * Builds the capture panel's window, a transparent, undecorated toplevel whose visible part is one
 * rounded card. The constructor sets up the style and the card, setContent fills the card, and
 * setBarHeight drives the window's size through the card's size request.
 */
#include "app/capture/panel/ui/TextCaptureBarPanel.h"

#include <algorithm>
#include <cmath>

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include "app/capture/panel/CapturePanelGeometry.h"
#include "app/capture/panel/linux/X11CapturePanel.h"

namespace kestrow::capture::panel::ui {

namespace {

// Translucency stands in for a backdrop blur, which GTK cannot draw.
constexpr const char* panelCss = R"css(
window.capture-panel { background: transparent; box-shadow: none; }
.capture-panel-card {
  border-radius: 10px;
  background-color: alpha(@theme_bg_color, 0.94);
  box-shadow: 0 6px 24px rgba(0, 0, 0, 0.2);
}
)css";

void installPanelStyle() {
  // A provider added to the display styles every window on it, so a second panel must not add the
  // rules again.
  static bool installed = false;
  if (std::exchange(installed, true)) return;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(panelCss);
  Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace

TextCaptureBarPanel::TextCaptureBarPanel() : card_(Gtk::Orientation::VERTICAL, 0) {
  installPanelStyle();
  set_title("Text Capture");
  set_name("capture-panel");
  add_css_class("capture-panel");
  set_decorated(false);
  set_resizable(false);
  set_deletable(false);
  set_hide_on_close(true);
  card_.add_css_class("capture-panel-card");
  card_.set_overflow(Gtk::Overflow::HIDDEN);
  const int margin = static_cast<int>(cardMargin);
  card_.set_margin(margin);
  set_child(card_);
  setBarHeight(initialBarHeight);
  platform::silenceErrorBell(get_display()->gobj());
  // The native surface exists only once the window is realized, so the marking waits for that
  // signal.
  signal_realize().connect([this] { platform::markAsCapturePanel(gobj()); }, false);
}

void TextCaptureBarPanel::setContent(Gtk::Widget& content) {
  content.set_hexpand(true);
  content.set_vexpand(true);
  card_.append(content);
}

void TextCaptureBarPanel::setBarHeight(double height) {
  // The window is not resizable and follows this request plus the margins: 55.5 rounds to a
  // 56-high card in a panel of 56 + 64 = 120.
  card_.set_size_request(static_cast<int>(cardWidth),
                         static_cast<int>(std::lround(std::max(0.0, height))));
}

}  // namespace kestrow::capture::panel::ui
