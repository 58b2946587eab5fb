/*
 * Builds the picker's widgets from a ThemePickerModel and replaces them all when the model
 * changes. The controls call the model or its manager and never alter the view themselves; the
 * model's changed signal goes to scheduleRebuild, which queues one idle call to rebuild. That
 * restyles, clears and appends each section anew. The grids are owned by grids_, while the other
 * widgets are managed and go with their container. Colours come from one CSS provider per picker,
 * installed on the display and limited to this picker by a class name.
 */
#include "app/themes/ui/ThemePickerView.h"

#include <cstdio>
#include <memory>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/switch.h>

#include "app/themes/CssColour.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/ui/ThemeGridView.h"
#include "platform/base/L10n.h"

namespace kestrow::themes::ui {
namespace {

// The label is managed: the container it is appended to takes it over. cssClass selects a rule
// written by restyle, where there is one.
Gtk::Label& label(const kf::Text& text, const char* cssClass) {
  auto* made = Gtk::make_managed<Gtk::Label>(kf::toUtf8(text));
  made->set_xalign(0);
  made->add_css_class(cssClass);
  return *made;
}

Gtk::Button& smallButton(const kf::Text& title) {
  auto* button = Gtk::make_managed<Gtk::Button>(kf::toUtf8(title));
  button->add_css_class("small-button");
  button->set_valign(Gtk::Align::START);
  button->set_cursor("pointer");
  return *button;
}

// Takes the spare width of a row and so pushes whatever follows to the far end; minimumWidth keeps
// a gap when there is none to spare.
Gtk::Widget& flexibleSpace(int minimumWidth) {
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  space->set_size_request(minimumWidth, -1);
  return *space;
}

// Numbers start at 1 and are not reused while the program runs, so two pickers do not share a
// style class and one cannot recolour the other.
int nextPickerNumber() {
  static int count = 0;
  return ++count;
}

}  // namespace

ThemePickerView::ThemePickerView(ThemePickerModel& model, const SystemColors& systemColors)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      model_(model),
      systemColors_(systemColors),
      styleClass_("theme-picker-" + std::to_string(nextPickerNumber())),
      css_(Gtk::CssProvider::create()) {
  set_name("theme-picker");
  add_css_class(styleClass_);
  // The provider belongs to the display, not to this widget, so the destructor has to take it off
  // again.
  Gtk::StyleContext::add_provider_for_display(get_display(), css_,
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  modelObserver_ =
      model_.changed().connect(sigc::mem_fun(*this, &ThemePickerView::scheduleRebuild));
  // The first content is built at once, so the picker is complete when the constructor returns;
  // later changes wait for the idle call.
  rebuild();
}

ThemePickerView::~ThemePickerView() {
  // Both connections call back into this object, so they are cut before anything is taken apart.
  modelObserver_.disconnect();
  pendingRebuild_.disconnect();
  // A managed picker is deleted after the toolkit let go of it (its settings panel went with
  // the tab): the children were unparented then, and there is no box left to empty.
  if (gobj() != nullptr) {
    clear();
  } else {
    grids_.clear();
  }
  // The display the provider went to: the widget may already be gone from the toolkit's side.
  if (const auto display = Gdk::Display::get_default(); css_ && display) {
    Gtk::StyleContext::remove_provider_for_display(display, css_);
  }
}

void ThemePickerView::scheduleRebuild() {
  // Several model changes in one turn share a single rebuild. The idle handler returns false to
  // run once, after which a new change can queue another.
  if (pendingRebuild_.connected()) return;
  pendingRebuild_ = Glib::signal_idle().connect([this] {
    rebuild();
    return false;
  });
}

void ThemePickerView::rebuild() {
  // A direct call makes a waiting rebuild needless, so it is dropped. When the idle handler itself
  // is the caller, this only ends a source that was about to end.
  pendingRebuild_.disconnect();
  restyle();
  clear();
  append(makeToggle());
  // This box and the two sections after the grids appear only when there is something to show; the
  // order of the calls is the order on screen.
  if (const auto missing = model_.missingSelections(); !missing.empty()) {
    append(makeMissingBox(missing));
  }
  append(makeGrids());
  if (!model_.loadDiagnostics().empty()) append(makeErrorBox());
  if (const auto& folder = model_.themesFolder()) append(makeFolderRow(*folder));
}

// Order matters here. Removing the children first takes away the boxes around the grids, but the
// grids live on through grids_. Emptying the vector then runs each grid's destructor while its GTK
// object is alive, which lets it unparent its tiles.
void ThemePickerView::clear() {
  while (Gtk::Widget* child = get_first_child()) remove(*child);
  grids_.clear();
}

// The pointers are borrowed and hold only until the next rebuild, which destroys the grids.
std::vector<ThemeGridView*> ThemePickerView::grids() const {
  std::vector<ThemeGridView*> result;
  for (const auto& grid : grids_) result.push_back(grid.get());
  return result;
}

// The picker's own texts in the current theme's colours; the boxes tinted as the desktop's
// orange and yellow at 10%.
void ThemePickerView::restyle() {
  const Theme theme = model_.manager().currentTheme();
  const std::string text = cssColour(drawnColor(theme.renderedText, systemColors_));
  const std::string secondary = cssColour(drawnColor(theme.secondary, systemColors_));
  const std::string orange = cssColour(*systemColors_.color(u"systemOrange"));
  const std::string yellow = cssColour(*systemColors_.color(u"systemYellow"));
  // The trailing space makes a descendant selector: ".theme-picker-3 .caption" matches captions
  // inside picker 3 and none outside it.
  const std::string scope = "." + styleClass_ + " ";
  // Font sizes are relative, so they follow the desktop's font. The theme-swatch rule strips the
  // button's padding, border and minimum size, which would otherwise add to the size the tile's
  // face asks for.
  const std::string css =
      scope + ".caption-title { font-size: 0.85em; font-weight: bold; color: " + text + "; }\n" +
      scope + ".caption { font-size: 0.85em; color: " + secondary + "; }\n" + scope +
      ".caption-detail { font-size: 0.77em; color: " + secondary + "; }\n" + scope +
      ".missing-box { background-color: " +
      cssColour(systemColors_.color(u"systemOrange")->withAlpha(0.1)) +
      "; border-radius: 6px; padding: 8px; }\n" + scope + ".error-box { background-color: " +
      cssColour(systemColors_.color(u"systemYellow")->withAlpha(0.1)) +
      "; border-radius: 6px; padding: 8px; }\n" + scope + ".missing-icon { color: " + orange +
      "; }\n" + scope + ".error-icon { color: " + yellow + "; }\n" + scope +
      "button.theme-swatch { padding: 0; margin: 0; min-width: 0; min-height: 0; border: none; "
      "background: none; box-shadow: none; }\n" +
      scope + "button.small-button { font-size: 0.85em; padding: 2px 8px; min-height: 0; }\n";
  // Loading replaces the provider's earlier rules, so a theme change needs no second provider.
  css_->load_from_data(css);
}

Gtk::Widget& ThemePickerView::makeToggle() {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  row->set_name("follow-system");
  auto& title = label(kf::tr("Follow System Appearance",
                             "Theme picker: switch between one theme per system appearance and "
                             "one fixed theme"),
                      "toggle-label");
  title.set_hexpand(true);
  auto* toggle = Gtk::make_managed<Gtk::Switch>();
  toggle->set_active(model_.manager().followSystem());
  toggle->set_cursor("pointer");
  toggle->set_valign(Gtk::Align::CENTER);
  // The title beside the switch is its name for a screen reader.
  gtk_accessible_update_property(GTK_ACCESSIBLE(toggle->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 title.get_text().c_str(), -1);
  // Connected after set_active, so showing the stored setting does not count as a change by the
  // user and call setFollowSystem on each rebuild.
  toggle->property_active().signal_changed().connect(
      [this, toggle] { model_.manager().setFollowSystem(toggle->get_active()); });
  row->append(title);
  row->append(*toggle);
  return *row;
}

Gtk::Widget& ThemePickerView::makeMissingBox(
    const std::vector<ThemePickerModel::MissingSelection>& missing) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
  box->set_name("missing-selections");
  box->add_css_class("missing-box");
  for (const auto& selection : missing) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_name(kf::toUtf8(selection.id()));
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-question-symbolic");
    icon->add_css_class("missing-icon");
    icon->set_valign(Gtk::Align::START);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->append(label(ThemePickerModel::missingTitle(selection), "caption-title"));
    texts->append(label(ThemePickerModel::explanation(selection.slot), "caption-detail"));
    auto& reset = smallButton(ThemePickerModel::resetTitle(selection.slot));
    // Copied, because the click comes long after the list of missing selections is gone.
    const auto slot = selection.slot;
    // If the model reports a change here, the rebuild waits for the idle call, so this button is
    // not destroyed inside its own click handler.
    reset.signal_clicked().connect([this, slot] { model_.resetToSystemTheme(slot); });
    row->append(*icon);
    row->append(*texts);
    row->append(flexibleSpace(8));
    row->append(reset);
    box->append(*row);
  }
  return *box;
}

// Besides returning the column it fills grids_, which clear must have emptied before; otherwise
// grids() would also list those of the last build.
Gtk::Widget& ThemePickerView::makeGrids() {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL,
                                             static_cast<int>(model_.gridSectionSpacing()));
  column->set_name("theme-grids");
  for (auto& section : model_.gridSections()) {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    box->append(label(section.heading, "caption"));
    std::vector<std::unique_ptr<ThemeSwatchView>> tiles;
    for (auto& tile : section.tiles) {
      const auto target = section.target;
      // Copied in a statement of its own, because the next one moves the theme away. Arguments
      // have no fixed order of evaluation, so reading the id there could find it already emptied.
      kf::Text id = tile.theme.id;
      tiles.push_back(std::make_unique<ThemeSwatchView>(
          std::move(tile.theme), tile.isSelected,
          [this, target, id = std::move(id)] { model_.select(target, id); }, systemColors_));
    }
    // The vector keeps ownership and the box gets only a reference to the widget, so the grid
    // outlasts the box when clear removes it.
    grids_.push_back(std::make_unique<ThemeGridView>(std::move(tiles)));
    box->append(*grids_.back());
    column->append(*box);
  }
  return *column;
}

Gtk::Widget& ThemePickerView::makeErrorBox() {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
  box->set_name("load-errors");
  box->add_css_class("error-box");
  box->append(label(kf::tr("Theme load errors",
                           "Theme picker: heading of the list of theme "
                           "files that could not be loaded"),
                    "caption"));
  for (const auto& diagnostic : model_.loadDiagnostics()) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-warning-symbolic");
    icon->add_css_class("error-icon");
    icon->set_valign(Gtk::Align::START);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
    texts->append(label(diagnostic.filename, "caption-title"));
    auto& message = label(diagnostic.message, "caption-detail");
    // These three settings work together: a long message wraps, stops at the third line and ends
    // in an ellipsis, so one bad file cannot fill the panel.
    message.set_wrap(true);
    message.set_lines(3);
    message.set_ellipsize(Pango::EllipsizeMode::END);
    texts->append(message);
    row->append(*icon);
    row->append(*texts);
    box->append(*row);
  }
  return *box;
}

Gtk::Widget& ThemePickerView::makeFolderRow(const std::filesystem::path& folder) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  row->set_name("themes-folder");
  auto& reveal = smallButton(
      kf::tr("Reveal Themes Folder", "Theme picker: button showing the vault's themes folder"));
  // The handler keeps its own copy of the path, since folder is only borrowed for this call.
  reveal.signal_clicked().connect([this, folder] { model_.revealThemesFolder(folder); });
  row->append(reveal);
  // Comes last in the row and takes the rest of the width, which leaves the button at the start at
  // its own size.
  row->append(flexibleSpace(0));
  return *row;
}

}  // namespace kestrow::themes::ui
