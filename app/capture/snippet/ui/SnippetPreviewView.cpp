/*
 * Turns the view model's state into a column of GTK widgets that is thrown away and built again on
 * a change. Signals from the model, the render settings and the defaults store all lead to
 * `rebuild`, which empties the box and then ends in one of three states: a title with rows, a
 * one-line notice, or nothing. The shown title, notice and row pointers are recorded in the same
 * pass, so they match the widgets on screen. The free height functions work from the settings
 * alone and need no view.
 */
#include "app/capture/snippet/ui/SnippetPreviewView.h"

#include <utility>

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "app/capture/snippet/ui/SnippetRowView.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/rows/RichContentPredicate.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shell/LaunchConfig.h"
#include "platform/base/Defaults.h"

namespace kestrow::capture::ui {

namespace {

constexpr int sideMargin = 24;
constexpr int verticalPadding = 12;
// Added to the rendered font's line height to give a row's height: a line height of 20 makes rows
// of 28.
constexpr double rowExtra = 8;

void ellipsizedLine(Gtk::Label& label) {
  label.set_wrap(false);
  label.set_lines(1);
  label.set_single_line_mode(true);
  label.set_ellipsize(Pango::EllipsizeMode::END);
  label.set_xalign(0);
}

}  // namespace

double snippetLineHeight(const std::string& fontFamily, double fontSize) {
  const rendered::ui::ItemViewServices& services = rendered::ui::ItemViewServices::shared();
  return rendered::cachedDefaultLineHeight(fontFamily, fontSize, *services.fonts, *services.pango);
}

// Reads the font settings at the moment of the call, so a result kept by the caller goes stale
// when the rendered font changes.
double snippetPreferredHeight(const SnippetPreviewViewModel& viewModel,
                              const rendered::RenderSettings& settings) {
  return viewModel.preferredHeight(
      snippetLineHeight(settings.renderedFontFamily.get(), settings.renderedFontSize.get()));
}

// Null `settings` or `defaults` select the application's own. Without a theme the fallback theme
// is used until `setTheme` is called.
SnippetPreviewView::SnippetPreviewView(std::shared_ptr<SnippetPreviewViewModel> viewModel,
                                       std::optional<themes::Theme> theme,
                                       rendered::RenderSettings* settings,
                                       kf::Defaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL),
      viewModel_(std::move(viewModel)),
      theme_(std::move(theme)),
      settings_(settings ? *settings : rendered::RenderSettings::shared()),
      defaults_(defaults ? *defaults : shell::appUserDefaults()) {
  set_name("snippet-preview");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_hexpand(true);
  set_halign(Gtk::Align::FILL);
  // The lambda holds a bare `this`, which sigc++ can't track, so each connection made with it is
  // kept for the destructor to cut.
  const auto redraw = [this] { rebuild(); };
  connections_.push_back(viewModel_->group.changed().connect(redraw));
  connections_.push_back(viewModel_->noteTitle.changed().connect(redraw));
  connections_.push_back(viewModel_->fallback.changed().connect(redraw));
  connections_.push_back(viewModel_->findDirectives.changed().connect(redraw));
  connections_.push_back(settings_.renderedFontSize.changed().connect(redraw));
  connections_.push_back(settings_.renderedFontFamily.changed().connect(redraw));
  // Code rows pick their monospaced font by this setting.
  connections_.push_back(settings_.useContentSpecificFonts.changed().connect(redraw));
  // The signal passes the key that changed; other keys are ignored, so unrelated preferences don't
  // cost a rebuild.
  connections_.push_back(defaults_.changed.connect([this](const std::string& key) {
    if (key == "calloutDefinitions") rebuild();
  }));
  // The connections only bring later changes, so the present state is drawn here.
  rebuild();
}

// The model is shared and the settings and store outlive the view, so a connection left in place
// would call `rebuild` on a destroyed object.
SnippetPreviewView::~SnippetPreviewView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
}

// Colours are put on the widgets while they are built, so a new theme needs a full rebuild.
void SnippetPreviewView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  rebuild();
}

std::optional<std::string> SnippetPreviewView::shownTitle() const { return title_; }
std::optional<std::string> SnippetPreviewView::shownNotice() const { return notice_; }

void SnippetPreviewView::rebuild() {
  while (Gtk::Widget* child = get_first_child()) remove(*child);
  // These are plain pointers to managed widgets that have just left the box, so they must not be
  // kept past this point.
  rows_.clear();
  title_.reset();
  notice_.reset();

  const themes::Theme& theme = theme_ ? *theme_ : themes::Theme::fallback();
  const rendered::CategoryGroupPtr& group = viewModel_->group.get();
  // A group without chunk nodes counts as no group and goes on to the notice below.
  if (group && !group->chunkNodes().empty()) {
    // One environment serves all rows of this pass. Each row shares ownership of it, so it lives
    // until the last of them is gone, while the settings and the store in it are only pointed to.
    auto environment = std::make_shared<rendered::ui::SectionEnvironment>();
    environment->context.theme = theme;
    environment->context.settings = &settings_;
    environment->context.findDirectives = viewModel_->findDirectives.get();
    environment->context.isCompactMediaPreview = true;
    environment->defaults = &defaults_;

    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    list->set_margin_top(verticalPadding);
    list->set_margin_bottom(verticalPadding);
    // An empty title is treated like a missing one: no label, and `shownTitle` stays without a
    // value.
    if (const auto& title = viewModel_->noteTitle.get(); title && !title->empty()) {
      auto* label = Gtk::make_managed<Gtk::Label>();
      rendered::ui::styleLabel(*label, *title,
                               {.size = 17, .medium = true,
                                .color = rendered::ui::drawn(theme.renderedText)});
      ellipsizedLine(*label);
      label->set_name("snippet-title");
      label->set_margin_start(sideMargin);
      label->set_margin_end(sideMargin);
      label->set_margin_bottom(8);
      list->append(*label);
      title_ = kf::toUtf8(*title);
    }
    auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    stack->set_margin_start(sideMargin);
    stack->set_margin_end(sideMargin);
    const double rowHeight =
        snippetLineHeight(settings_.renderedFontFamily.get(), settings_.renderedFontSize.get()) +
        rowExtra;
    // The list of rows is a temporary that ends with the loop; each view keeps its own copy of its
    // row.
    for (const SnippetRow& row : SnippetPreviewViewModel::rows(group->chunkNodes())) {
      auto* view = Gtk::make_managed<SnippetRowView>(row, rowHeight, environment);
      stack->append(*view);
      rows_.push_back(view);
    }
    list->append(*stack);
    append(*list);
    return;
  }

  const std::optional<SnippetPreviewViewModel::Fallback> fallback = viewModel_->fallback.get();
  // With neither rows nor a fallback the box stays empty, and `shownTitle`, `shownRows` and
  // `shownNotice` all report nothing.
  if (!fallback) return;
  const bool empty = *fallback == SnippetPreviewViewModel::Fallback::emptyNote;
  const char* message = empty ? "Note is empty" : "No note selected";
  auto* notice = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
  notice->set_name("snippet-notice");
  notice->set_margin_start(sideMargin);
  notice->set_margin_end(sideMargin);
  notice->set_margin_top(verticalPadding);
  notice->set_margin_bottom(verticalPadding);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(empty ? "text-x-generic-symbolic" : "document-open-recent-symbolic");
  icon->set_pixel_size(12);
  notice->append(*icon);
  auto* label = Gtk::make_managed<Gtk::Label>();
  rendered::ui::styleLabel(*label, kf::toUtf16(message),
                           {.size = 13, .color = rendered::ui::drawn(theme.secondary)});
  ellipsizedLine(*label);
  notice->append(*label);
  append(*notice);
  notice_ = message;
}

}  // namespace kestrow::capture::ui
