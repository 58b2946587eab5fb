#include "app/export/settings/ui/ExportDestinationSetupView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <gdkmm/frameclock.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>

#include "app/export/settings/ui/ExportDestinationChooserView.h"
#include "app/export/settings/ui/ExportFormControls.h"
#include "app/export/settings/ui/ExportSetupStepBox.h"
#include "app/export/ui/ExportAppTile.h"
#include "platform/base/L10n.h"
#include "platform/base/Task.h"

namespace kestrow::exporting::ui {

namespace {

constexpr double scrollSeconds = 0.15;

// The scrolling view the screen sits in, if any.
GtkScrolledWindow* enclosingScroller(GtkWidget* widget) {
  for (GtkWidget* up = gtk_widget_get_parent(widget); up; up = gtk_widget_get_parent(up)) {
    if (GTK_IS_SCROLLED_WINDOW(up)) return GTK_SCROLLED_WINDOW(up);
  }
  return nullptr;
}

double easeInOut(double t) { return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2; }

}  // namespace

ExportDestinationSetupView::ExportDestinationSetupView(
    std::shared_ptr<ExportDestinationSetupModel> model, std::function<void()> onBack)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      model_(std::move(model)),
      onBack_(std::move(onBack)) {
  set_name("export-destination-setup");
  set_margin_top(8);
  set_margin_bottom(16);
  append(*Gtk::make_managed<ExportDrillBackButton>(u"Export", [this] {
    if (onBack_) onBack_();
  }));

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
  tile_ = Gtk::make_managed<ExportAppTile>(model_->preset(), 36);
  tile_->set_valign(Gtk::Align::CENTER);
  header->append(*tile_);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
  titles->set_valign(Gtk::Align::CENTER);
  titles->set_hexpand(true);
  title_.set_xalign(0);
  title_.set_wrap(true);
  for (const char* style :
       {"kestrow-export-title3", "kestrow-export-bold", "kestrow-export-primary"}) {
    title_.add_css_class(style);
  }
  titles->append(title_);
  subtitle_.set_xalign(0);
  subtitle_.set_wrap(true);
  subtitle_.add_css_class("kestrow-export-caption");
  subtitle_.add_css_class("kestrow-export-secondary");
  titles->append(subtitle_);
  header->append(*titles);
  append(*header);

  banner_.set_name("setup-readiness-banner");
  banner_.add_css_class("kestrow-export-banner");
  banner_.set_valign(Gtk::Align::START);
  banner_.set_hexpand(true);
  bannerIcons_.set_valign(Gtk::Align::START);
  bannerIcons_.set_margin_top(1);
  banner_.append(bannerIcons_);
  auto* bannerTexts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 1);
  bannerTexts->set_hexpand(true);
  bannerHeadline_.set_xalign(0);
  bannerHeadline_.add_css_class("kestrow-export-callout");
  bannerHeadline_.add_css_class("kestrow-export-semibold");
  bannerTexts->append(bannerHeadline_);
  bannerSentence_.set_xalign(0);
  bannerSentence_.set_wrap(true);
  bannerSentence_.set_max_width_chars(1);
  bannerSentence_.add_css_class("kestrow-export-caption");
  bannerTexts->append(bannerSentence_);
  banner_.append(*bannerTexts);
  append(banner_);

  if (model_->stepRows().empty()) {
    buildPlainFields();
  } else {
    buildSteps();
  }

  connections_.push_back(model_->changed.connect([this] { refresh(); }));
  connections_.push_back(
      model_->scrollRequested.connect([this](SetupStepID step) { scrollTo(step); }));
  signal_map().connect([this] { model_->handleFirstAppear(); });
  refresh();
}

ExportDestinationSetupView::~ExportDestinationSetupView() {
  for (sigc::connection& connection : connections_) connection.disconnect();
  // A scroll still running holds only the adjustment and ends by itself within its 0.15 s.
}

void ExportDestinationSetupView::buildSteps() {
  for (const SetupStepRow& row : model_->stepRows()) {
    auto* box = Gtk::make_managed<ExportSetupStepBox>(row.step.id, row.number, row.step.title,
                                                      row.state, row.isHighlighted);
    fillStep(*box, row.step);
    stepBoxes_.push_back(box);
    append(*box);
  }
}

void ExportDestinationSetupView::fillStep(ExportSetupStepBox& box, const SetupStep& step) {
  switch (step.content) {
    case SetupStepContent::folderPick: {
      std::weak_ptr<ExportDestinationSetupModel> weak = model_;
      folderRow_ = Gtk::make_managed<ExportFolderPickerRow>(model_->resolvedPath(), [weak] {
        if (auto model = weak.lock()) kf::spawnMain(model->pickDestinationFolder());
      });
      box.content().append(*folderRow_);
      break;
    }
    // The other kinds of step bring their own bodies.
    default:
      break;
  }
}

void ExportDestinationSetupView::buildPlainFields() {
  for (const PlainField& field : model_->plainFields()) {
    std::weak_ptr<ExportDestinationSetupModel> weak = model_;
    const PlainField::Binding binding = field.binding;
    auto* widget = Gtk::make_managed<ExportStyledTextField>(
        field.label, field.placeholder,
        ExportTextBinding{.get =
                              [weak, binding] {
                                auto model = weak.lock();
                                return model ? model->field(binding) : kf::Text();
                              },
                          .set =
                              [weak, binding](const kf::Text& text) {
                                if (auto model = weak.lock()) model->setField(binding, text);
                              }});
    plainFields_.push_back(widget);
    append(*widget);
  }
}

void ExportDestinationSetupView::refresh() {
  title_.set_text(kf::toUtf8(model_->title()));
  subtitle_.set_text(kf::toUtf8(model_->subtitle()));
  tile_->setPreset(model_->preset());

  const std::optional<ReadinessBanner> banner = model_->banner();
  banner_.set_visible(banner.has_value());
  if (banner) {
    const bool ready = banner->tone == ReadinessBanner::Tone::ready;
    banner_.remove_css_class(ready ? "kestrow-export-banner-warning"
                                   : "kestrow-export-banner-ready");
    banner_.add_css_class(ready ? "kestrow-export-banner-ready" : "kestrow-export-banner-warning");
    while (Gtk::Widget* icon = bannerIcons_.get_first_child()) bannerIcons_.remove(*icon);
    // The desktop's icon set has no circled exclamation mark: the warning triangle stands in.
    bannerIcons_.append(
        *makeSymbol(ready ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", 14));
    bannerHeadline_.set_text(kf::toUtf8(banner->headline));
    bannerSentence_.set_text(kf::toUtf8(banner->sentence));
  }

  const std::vector<SetupStepRow> rows = model_->stepRows();
  for (ExportSetupStepBox* box : stepBoxes_) {
    for (const SetupStepRow& row : rows) {
      if (row.step.id == box->id()) box->setState(row.state, row.isHighlighted);
    }
  }
  if (folderRow_) folderRow_->setResolvedPath(model_->resolvedPath());
  for (ExportStyledTextField* field : plainFields_) {
    // Typing reaches the model first; only a change from elsewhere shows here.
    if (!field->entry().has_focus()) field->refresh();
  }
}

void ExportDestinationSetupView::scrollTo(SetupStepID step) {
  ExportSetupStepBox* target = nullptr;
  for (ExportSetupStepBox* box : stepBoxes_) {
    if (box->id() == step) target = box;
  }
  GtkScrolledWindow* scroller = enclosingScroller(GTK_WIDGET(gobj()));
  if (!target || !scroller) return;
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0);
  graphene_point_t at;
  if (!gtk_widget_compute_point(GTK_WIDGET(target->gobj()), GTK_WIDGET(scroller), &origin, &at)) {
    return;
  }
  // The box's middle in the middle of what shows, as far as the view can scroll.
  const double from = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  const double lower = gtk_adjustment_get_lower(adjustment);
  const double upper = std::max(lower, gtk_adjustment_get_upper(adjustment) - page);
  const double to = std::clamp(from + at.y + target->get_height() / 2.0 - page / 2.0, lower, upper);
  Gtk::Widget* view = Glib::wrap(GTK_WIDGET(scroller));
  if (scrollTick_ != 0) view->remove_tick_callback(scrollTick_);
  Glib::RefPtr<Gtk::Adjustment> kept = Glib::wrap(adjustment, true);
  gint64 start = 0;
  scrollTick_ = view->add_tick_callback([kept, from, to, start](
                                            const Glib::RefPtr<Gdk::FrameClock>& clock) mutable {
    const gint64 now = clock->get_frame_time();
    if (start == 0) start = now;
    const double t = std::clamp(static_cast<double>(now - start) / (scrollSeconds * 1e6), 0.0, 1.0);
    kept->set_value(from + (to - from) * easeInOut(t));
    return t < 1.0;
  });
}

}  // namespace kestrow::exporting::ui
