#include "app/palette/ui/PaletteCardView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <gdkmm/frameclock.h>
#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/listboxrow.h>
#include <gtkmm/window.h>

#include "app/commands/ui/ThinScroller.h"
#include "app/palette/PaletteOverlayChrome.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/window/WindowCommands.h"
#include "platform/base/Exec.h"

namespace kestrow::palette::ui {

namespace {

// The frames after the card closes in which the host lays its children out again.
constexpr int framesLaidOutAfterClose = 4;

// The card is translucent instead of blurred; the scrim is black at 18 %.
constexpr const char* switcherCss = R"(
.kestrow-palette-scrim { background-color: rgba(0, 0, 0, 0.18); }
.kestrow-palette-card {
  background-color: alpha(@theme_base_color, 0.94);
  border: 1px solid alpha(@theme_fg_color, 0.08);
  border-radius: 10px;
  box-shadow: 0 8px 24px rgba(0, 0, 0, 0.25);
}
.kestrow-palette-card searchentry { background: none; border: none; box-shadow: none;
                                    font-size: 16px; }
.kestrow-palette-card list { background: none; }
.kestrow-palette-card row { padding: 0; min-height: 36px; }
.kestrow-palette-card row:selected { background-color: alpha(@theme_fg_color, 0.1);
                                     color: inherit; }
.kestrow-palette-row-icon { color: alpha(@theme_fg_color, 0.6); }
.kestrow-palette-card row:selected .kestrow-palette-row-icon { color: @theme_fg_color; }
.kestrow-palette-row-title { font-size: 13px; }
.kestrow-palette-row-hint { font-size: 12px; color: alpha(@theme_fg_color, 0.45); }
.kestrow-palette-empty { font-size: 13px; color: alpha(@theme_fg_color, 0.6); }
)";

// The colours of the note pane's theme over the toolkit's: text, secondary glyphs, hints.
std::string themeCss(const themes::Theme& theme) {
  const auto& system = themes::SystemColors::shared();
  const kf::Rgba text = themes::drawnColor(theme.renderedText, system);
  const kf::Rgba background = themes::drawnColor(theme.renderedBackground, system);
  const std::string secondary = window::cssColour(themes::drawnColor(theme.secondary, system));
  const std::string tertiary = window::cssColour(themes::drawnColor(theme.tertiary, system));
  const std::string textColour = window::cssColour(text);
  return ".kestrow-palette-card { background-color: " +
         window::cssColour(background.withAlpha(0.94)) +
         "; border-color: " + window::cssColour(text.withAlpha(0.08)) + "; color: " + textColour +
         "; }\n"
         ".kestrow-palette-card searchentry, .kestrow-palette-card searchentry text, "
         ".kestrow-palette-row-title { color: " +
         textColour +
         "; }\n"
         ".kestrow-palette-card searchentry image, .kestrow-palette-row-icon, "
         ".kestrow-palette-empty { color: " +
         secondary +
         "; }\n"
         ".kestrow-palette-card row:selected .kestrow-palette-row-icon { color: " +
         textColour +
         "; }\n"
         ".kestrow-palette-row-hint { color: " +
         tertiary +
         "; }\n"
         ".kestrow-palette-card row:selected { background-color: " +
         window::cssColour(text.withAlpha(0.1)) + "; }\n";
}

kf::Rgba knobColor() {
  return themes::drawnColor(themes::ThemeManager::shared().currentTheme().scrollbarKnob,
                            themes::SystemColors::shared());
}

void installCss() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  auto display = Gdk::Display::get_default();
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(switcherCss);
  Gtk::StyleContext::add_provider_for_display(display, provider,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Kept for the process: every card follows theme changes through it.
  static const Glib::RefPtr<Gtk::CssProvider> colours = Gtk::CssProvider::create();
  Gtk::StyleContext::add_provider_for_display(display, colours,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  const auto apply = [] {
    colours->load_from_data(themeCss(themes::ThemeManager::shared().currentTheme()));
  };
  apply();
  themes::ThemeManager::shared().currentThemeChanged().connect(apply);
}

}  // namespace

std::string paletteIconName(std::string_view symbolName) {
  return rendered::ui::symbolIconName(symbolName, "system-run-symbolic");
}

PaletteCardView::PaletteCardView(Texts texts,
                                 std::weak_ptr<editor::EditorFocusCoordinator> focusCoordinator,
                                 shell::DismissStack* dismissStack)
    : texts_(std::move(texts)),
      focusCoordinator_(std::move(focusCoordinator)),
      dismissible_(dismissStack, texts_.dismissIdentifier, [this] { dismiss(); }) {
  installCss();
  set_name(texts_.dismissIdentifier);
  set_hexpand(true);
  set_vexpand(true);
  set_visible(false);
  // The arrow over the whole overlay, the I-beam over the field, the hand over the rows.
  set_cursor("default");

  scrim_.add_css_class("kestrow-palette-scrim");
  scrim_.set_hexpand(true);
  scrim_.set_vexpand(true);
  auto press = Gtk::GestureClick::create();
  press->set_button(GDK_BUTTON_PRIMARY);
  press->signal_pressed().connect([this](int, double, double) { dismiss(); });
  scrim_.add_controller(press);
  // Scrolling over the backdrop moves nothing behind it.
  auto scroll = Gtk::EventControllerScroll::create();
  scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
  scroll->signal_scroll().connect([](double, double) { return true; }, false);
  scrim_.add_controller(scroll);
  set_child(scrim_);

  card_.add_css_class("kestrow-palette-card");
  // placeCard gives the card its rectangle; an alignment would shrink it to its natural width.
  card_.set_halign(Gtk::Align::FILL);
  card_.set_valign(Gtk::Align::START);
  header_.set_spacing(8);
  header_.set_margin_start(12);
  header_.set_margin_end(12);
  header_.set_size_request(-1, 44);
  entry_.set_hexpand(true);
  entry_.set_valign(Gtk::Align::CENTER);
  entry_.set_cursor("text");
  // The search entry is no GtkEntry: its placeholder is its own property.
  g_object_set(entry_.gobj(), "placeholder-text", texts_.placeholder.c_str(), nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(entry_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 texts_.fieldName.c_str(), -1);
  header_.append(entry_);
  card_.append(header_);
  card_.append(divider_);
  emptyText_.set_text(texts_.emptyText);
  emptyText_.add_css_class("kestrow-palette-empty");
  emptyText_.set_margin_top(16);
  emptyText_.set_margin_bottom(16);
  card_.append(emptyText_);
  list_.set_selection_mode(Gtk::SelectionMode::SINGLE);
  list_.set_activate_on_single_click(true);
  list_.set_margin(4);
  gtk_accessible_update_property(GTK_ACCESSIBLE(list_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 texts_.listName.c_str(), -1);
  scroller_.set_child(list_);
  scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  // The application's thin scroller in the theme's knob colour, recoloured with the theme.
  commands::ui::ThinScroller::install(scroller_, knobColor());
  themeChanged_ = themes::ThemeManager::shared().currentThemeChanged().connect(
      [this] { commands::ui::ThinScroller::install(scroller_, knobColor()); });
  card_.append(scroller_);
  add_overlay(card_);
  signal_get_child_position().connect(sigc::mem_fun(*this, &PaletteCardView::placeCard), false);
  // The card takes its own presses: only the backdrop dismisses.
  auto cardPress = Gtk::GestureClick::create();
  cardPress->signal_pressed().connect([](int, double, double) {});
  card_.add_controller(cardPress);

  entry_.signal_changed().connect([this] {
    if (!updatingEntry_) queryEdited(kf::toUtf16(entry_.get_text().raw()));
  });
  entry_.signal_activate().connect([this] { submit(); });
  // Before the entry: the arrows move the selection instead of the caret.
  auto keys = Gtk::EventControllerKey::create();
  keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  keys->signal_key_pressed().connect(
      [this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down) {
          moveSelection(1);
          return true;
        }
        if (keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up) {
          moveSelection(-1);
          return true;
        }
        return false;
      },
      false);
  entry_.add_controller(keys);
  list_.signal_row_activated().connect([this](Gtk::ListBoxRow* row) {
    const int index = row->get_index();
    if (index >= 0 && index < static_cast<int>(rows_.size())) pick(static_cast<size_t>(index));
  });
}

PaletteCardView::~PaletteCardView() {
  themeChanged_.disconnect();
  layoutAfterClose_.disconnect();
  paintedAfterClose_.disconnect();
  *alive_ = false;
  dismissible_.disappear();
  if (focusClaim_) {
    if (const auto coordinator = focusCoordinator_.lock()) coordinator->releaseClaim(*focusClaim_);
  }
}

bool PaletteCardView::placeCard(Gtk::Widget* child, Gdk::Rectangle& allocation) {
  if (child != &card_) return false;
  const int width = get_width();
  const int height = get_height();
  const auto chrome = PaletteOverlayChrome::forSize(width, height);
  const int cardWidth = std::max(static_cast<int>(std::lround(chrome.cardWidth)), 1);
  int minimum = 0;
  int natural = 0;
  int ignored = 0;
  card_.measure(Gtk::Orientation::VERTICAL, cardWidth, minimum, natural, ignored, ignored);
  allocation.set_x(std::max((width - cardWidth) / 2, 0));
  allocation.set_y(static_cast<int>(std::lround(chrome.topPadding)));
  allocation.set_width(cardWidth);
  allocation.set_height(natural);
  if (height != allocatedHeight_) {
    allocatedHeight_ = height;
    // Not during the allocation itself: a new list height queues another layout pass.
    Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(alive_)] {
      const auto stillAlive = alive.lock();
      if (stillAlive && *stillAlive) applyListHeight();
    });
  }
  return true;
}

void PaletteCardView::applyListHeight() {
  if (allocatedHeight_ <= 0) return;
  const auto chrome = PaletteOverlayChrome::forSize(get_width(), allocatedHeight_);
  const auto count = static_cast<int64_t>(rows_.size());
  const int height = static_cast<int>(std::lround(chrome.listHeight(count, rowHeight)));
  if (height == listHeight_) return;
  listHeight_ = height;
  // The list's own 4-point margins are inside this height. GTK refuses a minimum above the
  // maximum at any moment, so the bound that moves away goes first.
  if (height > scroller_.get_min_content_height()) {
    scroller_.set_max_content_height(height);
    scroller_.set_min_content_height(height);
  } else {
    scroller_.set_min_content_height(height);
    scroller_.set_max_content_height(height);
  }
}

void PaletteCardView::showOpen(bool open) {
  if (open == isOpen_) return;
  isOpen_ = open;
  set_visible(open);
  if (open) {
    appeared();
  } else {
    disappeared();
  }
}

void PaletteCardView::appeared() {
  dismissible_.sync(true);
  if (!focusClaim_) {
    if (const auto coordinator = focusCoordinator_.lock()) focusClaim_ = coordinator->claim();
  }
  applyListHeight();
  kf::postToMain([this, alive = std::weak_ptr<bool>(alive_)] {
    const auto stillAlive = alive.lock();
    if (stillAlive && *stillAlive && isOpen_) entry_.grab_focus();
  });
}

void PaletteCardView::disappeared() {
  dismissible_.sync(false);
  layoutHostAfterClose();
  // The field gives the focus up first: the coordinator leaves a focused text field alone.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
    Gtk::Widget* focus = window->get_focus();
    if (focus && (focus == this || focus->is_ancestor(*this))) window->unset_focus();
  }
  if (focusClaim_) {
    if (const auto coordinator = focusCoordinator_.lock()) coordinator->releaseClaim(*focusClaim_);
  }
  focusClaim_.reset();
}

void PaletteCardView::layoutHostAfterClose() {
  // The layout passes that follow the card going away (the focus back in the editor, the
  // pane's scroll that a picked command starts) can leave the host's main child flagged for an
  // allocation that its ancestors no longer carry: the toolkit clears a parent's pending-child
  // mark when its own allocation ends. The content then stops laying out and drawing, and every
  // later request from inside it stops at that flag. In each of the first frames, a resize of
  // the host queued after the window's layout allocates its children again, a flagged one
  // included, before the frame is painted.
  layoutAfterClose_.disconnect();
  paintedAfterClose_.disconnect();
  Gtk::Widget* host = get_parent();
  const auto clock = host ? host->get_frame_clock() : Glib::RefPtr<Gdk::FrameClock>();
  if (!clock) return;
  struct Frames {
    int left = framesLaidOutAfterClose;
    bool laidOut = false;
  };
  auto frames = std::make_shared<Frames>();
  // Connected after the window's own layout handler, and once a frame: the frame clock runs
  // the layout phase again when it is asked for during it.
  layoutAfterClose_ = clock->signal_layout().connect([this, frames] {
    if (frames->laidOut) return;
    frames->laidOut = true;
    if (Gtk::Widget* host = get_parent()) host->queue_resize();
  });
  paintedAfterClose_ = clock->signal_paint().connect([this, frames] {
    frames->laidOut = false;
    if (--frames->left <= 0) {
      layoutAfterClose_.disconnect();
      paintedAfterClose_.disconnect();
    }
  });
}

void PaletteCardView::showQuery(const kf::Text& query) {
  const std::string text = kf::toUtf8(query);
  if (entry_.get_text().raw() == text) return;
  updatingEntry_ = true;
  entry_.set_text(text);
  updatingEntry_ = false;
}

void PaletteCardView::showRows(const std::vector<Row>& rows) {
  for (Gtk::Widget* row : rows_) list_.remove(*row);
  rows_.clear();
  for (const Row& spec : rows) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    box->set_margin_start(8);
    box->set_margin_end(8);
    box->set_size_request(-1, static_cast<int>(rowHeight));
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(spec.iconName);
    icon->set_size_request(18, -1);
    icon->add_css_class("kestrow-palette-row-icon");
    box->append(*icon);
    auto* title = Gtk::make_managed<Gtk::Label>(spec.title);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_single_line_mode(true);
    title->set_xalign(0);
    title->add_css_class("kestrow-palette-row-title");
    box->append(*title);
    auto* gap = Gtk::make_managed<Gtk::Box>();
    gap->set_hexpand(true);
    gap->set_size_request(8, -1);
    box->append(*gap);
    if (!spec.trailing.empty()) {
      auto* trailing = Gtk::make_managed<Gtk::Label>(spec.trailing);
      trailing->set_ellipsize(Pango::EllipsizeMode::END);
      trailing->set_single_line_mode(true);
      trailing->add_css_class("kestrow-palette-row-hint");
      box->append(*trailing);
    }
    auto* row = Gtk::make_managed<Gtk::ListBoxRow>();
    row->set_child(*box);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   spec.title.c_str(), -1);
    // The whole row is a click target.
    row->set_cursor("pointer");
    list_.append(*row);
    rows_.push_back(row);
  }
  emptyText_.set_visible(rows.empty());
  scroller_.set_visible(!rows.empty());
  applyListHeight();
}

void PaletteCardView::showSelection(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(rows_.size())) {
    list_.unselect_all();
    return;
  }
  auto* row = list_.get_row_at_index(static_cast<int>(index));
  if (!row) return;
  list_.select_row(*row);
  // The least scroll that shows the row.
  auto adjustment = scroller_.get_vadjustment();
  const double top = 4 + rowHeight * static_cast<double>(index);
  const double bottom = top + rowHeight;
  const double value = adjustment->get_value();
  const double page = adjustment->get_page_size();
  if (top < value) {
    adjustment->set_value(top);
  } else if (bottom > value + page && page > 0) {
    adjustment->set_value(bottom - page);
  }
}

}  // namespace kestrow::palette::ui
