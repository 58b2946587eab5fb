#include "app/rendered/multiplex/ui/RenderedNoteSubtree.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <glibmm/main.h>
#include <gtkmm/snapshot.h>
#include <pango/pango.h>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/motion/linux/GtkScrollPorts.h"
#include "app/rendered/pane/ChromeRows.h"
#include "app/rendered/pane/ui/PaneMotion.h"
#include "app/rendered/pane/ui/PaneViewHooks.h"
#include "app/rendered/pane/ui/RenderedPaneView.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/scroll/EditorCursorFollow.h"
#include "app/rendered/scroll/SubtreeScrollHost.h"
#include "app/rendered/scroll/SubtreeScrolling.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"

namespace kestrow::rendered::ui {
namespace {

constexpr double bottomInset = 32;

kf::Rgba drawn(const themes::PlatformColor& color) {
  return themes::drawnColor(color, themes::SystemColors::shared());
}

guint16 channel(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<guint16>(std::lround(std::clamp(value, 0.0, 1.0) * 65535));
}

// A length in points as whole pixels for a margin: not a number or negative gives 0, and the
// value is bounded so the conversion cannot overflow.
int marginPixels(double points) {
  if (!std::isfinite(points) || points <= 0) return 0;
  return static_cast<int>(std::lround(std::min(points, 100000.0)));
}

// Pango attributes for text of `size` points in `color`, optionally bold.
void styleLabel(Gtk::Label& label, double size, const kf::Rgba& color, bool bold = false) {
  PangoAttrList* attributes = pango_attr_list_new();
  if (std::isfinite(size) && size > 0) {
    const double scaled = std::min(size, 10000.0) * PANGO_SCALE;
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(scaled)));
  }
  pango_attr_list_insert(
      attributes,
      pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
  pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(color.alpha)));
  if (bold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(label.gobj(), attributes);
  pango_attr_list_unref(attributes);
}

// Hands the wrapped widget to nobody: sections views are owned here, not by their parent.
void place(Gtk::Widget& parent, Gtk::Widget& child) {
  child.set_hexpand(true);
  child.set_vexpand(true);
  child.set_parent(parent);
}

}  // namespace

// The sections' scrolled window as the scroll restore drives it. Laying out now runs the list's
// layout for the adjustment's current value, which publishes the anchors of the rows in view
// before it returns. Detached (inert) once the view goes.
class RenderedNoteSubtree::ListScrollView final : public PaneScrollView {
 public:
  explicit ListScrollView(RenderedPaneView& pane)
      : pane_(&pane), adjustment_(platform::AdjustmentScrollViewport::ofScrolledWindow(pane)) {}

  void detach() { pane_ = nullptr; }

  [[nodiscard]] double documentHeight() const override {
    return pane_ ? adjustment_->documentHeight() : 0;
  }
  [[nodiscard]] double viewportHeight() const override {
    return pane_ ? adjustment_->viewportHeight() : 0;
  }
  [[nodiscard]] double offset() const override { return pane_ ? adjustment_->offset() : 0; }
  void scrollTo(double y) override {
    if (pane_) adjustment_->scrollTo(y);
  }
  [[nodiscard]] bool showsList() const override { return pane_ != nullptr; }
  void layoutNow() override {
    if (pane_) pane_->listView().layoutNow();
  }
  void estimateAfterJump() override {
    if (pane_) pane_->estimateAfterJump();
  }
  bool makeNextMissingCell() override {
    return pane_ != nullptr && pane_->listView().makeNextMissingCell();
  }
  CellsMade makeMissingCells(int limit, const std::function<bool()>& goOn) override {
    if (pane_ == nullptr) return {.done = true};
    const auto cells = pane_->listView().makeMissingCells(limit, goOn);
    return {.made = cells.made, .done = cells.done};
  }

 private:
  RenderedPaneView* pane_;
  std::shared_ptr<platform::AdjustmentScrollViewport> adjustment_;
};

// Reads everything from the view's model and sections' view at the time of asking; detached
// when the view goes, after which it answers as a view without note or scroll view.
class RenderedNoteSubtree::ScrollHost final : public SubtreeScrollHost {
 public:
  explicit ScrollHost(RenderedNoteSubtreeModel& model) : model_(&model) {}

  void attach(RenderedPaneView& pane) {
    pane_ = &pane;
    view_ = std::make_shared<ListScrollView>(pane);
  }
  void detach() {
    model_ = nullptr;
    pane_ = nullptr;
    if (view_) view_->detach();
    view_.reset();
  }

  [[nodiscard]] std::shared_ptr<NoteRenderInstance> renderInstance() const override {
    return model_ ? model_->instance() : nullptr;
  }
  [[nodiscard]] bool isActive() const override { return model_ && model_->isActive(); }
  [[nodiscard]] double renderedFontSize() const override {
    return model_ ? model_->renderedFontSize() : RenderSettings::defaultFontSize;
  }
  [[nodiscard]] double cursorScrolloffFraction() const override {
    return model_ ? model_->settings().cursorScrolloffFraction.get()
                  : RenderSettings::defaultScrolloffFraction;
  }
  [[nodiscard]] double titleTopInset() const override {
    return model_ ? model_->titleTopInset() : 0;
  }
  [[nodiscard]] double mediaMaxHeight() const override {
    return model_ ? model_->mediaMaxHeight() : mediaMaxHeightFor(0);
  }
  [[nodiscard]] std::optional<RestoreTarget>& lastRestoreTarget() override {
    return lastRestoreTarget_;
  }
  [[nodiscard]] std::optional<LandingUnderWay>& landingUnderWay() override { return landing_; }
  [[nodiscard]] std::shared_ptr<PaneScrollView> scrollView() const override { return view_; }
  [[nodiscard]] NoteScrollMotion* scrollMotion() const override {
    return pane_ ? &pane_->scrollMotion() : nullptr;
  }

 private:
  RenderedNoteSubtreeModel* model_;
  RenderedPaneView* pane_ = nullptr;
  std::shared_ptr<ListScrollView> view_;
  std::optional<RestoreTarget> lastRestoreTarget_;
  std::optional<LandingUnderWay> landing_;
};

TitleFontMetrics RenderedNoteSubtree::measureTitleFont(double fontSize) {
  static const platform::PangoTextMeasurer measurer;
  const FontMetrics metrics =
      measurer.metrics(formatting::Font{.kind = formatting::FontKind::system,
                                        .size = fontSize,
                                        .weight = formatting::fontWeightBold});
  return {.ascender = metrics.ascent, .capHeight = metrics.capHeight};
}

RenderedNoteSubtree::RenderedNoteSubtree(SubtreeInputs inputs,
                                         RenderedNoteSubtreeModel::Services services,
                                         themes::Theme theme,
                                         std::shared_ptr<const RenderServices> render)
    : theme_(std::move(theme)), render_(std::move(render)) {
  // Containers only: what they hold is read, they are not.
  g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
  g_object_set(placeholderLayout_.gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
  if (!services.titleMetrics) services.titleMetrics = &RenderedNoteSubtree::measureTitleFont;
  model_ = std::make_unique<RenderedNoteSubtreeModel>(std::move(inputs), std::move(services));
  scrollHost_ = std::make_shared<ScrollHost>(*model_);
  // The restore runs while the sections' view may still be on its way: it waits a few rounds
  // for the scroll view and then for the line's anchor.
  model_->applyPendingScrollRestore =
      [scrolling = SubtreeScrolling(std::weak_ptr<SubtreeScrollHost>(scrollHost_))] {
        scrolling.applyPendingScrollRestore();
      };
  cursorFollow_ =
      std::make_unique<EditorCursorFollow>(std::weak_ptr<SubtreeScrollHost>(scrollHost_));
  add_css_class("kestrow-rendered-note");
  set_hexpand(true);
  set_vexpand(true);

  // The placeholder layout: the message centred over the whole view, the title column on top.
  placeholderGroup_.set_halign(Gtk::Align::CENTER);
  placeholderGroup_.set_valign(Gtk::Align::CENTER);
  placeholderGroup_.append(spinner_);
  for (Gtk::Label& line : placeholderLines_) {
    line.set_justify(Gtk::Justification::CENTER);
    line.set_halign(Gtk::Align::CENTER);
    placeholderGroup_.append(line);
  }
  placeholderLines_[1].set_wrap(true);
  placeholderLines_[1].set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  placeholderLayout_.set_child(placeholderGroup_);
  title_.set_halign(Gtk::Align::START);
  title_.set_xalign(0);
  title_.set_wrap(true);
  title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  metadataToggle_.set_has_frame(false);
  metadataToggle_.signal_clicked().connect([this] { model_->toggleMetadata(); });
  titleRow_.append(title_);
  titleRow_.append(metadataToggle_);
  titleColumn_.set_valign(Gtk::Align::START);
  titleColumn_.set_halign(Gtk::Align::FILL);
  titleColumn_.append(titleRow_);
  placeholderLayout_.add_overlay(titleColumn_);
  place(*this, placeholderLayout_);

  // Pinch: recognised alongside the content's own gestures, before them.
  zoom_ = Gtk::GestureZoom::create();
  zoom_->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
  zoom_->signal_scale_changed().connect([this](double scale) { pinchScaleChanged(scale); });
  zoom_->signal_end().connect([this](Gdk::EventSequence*) { pinchEnded(); });
  add_controller(zoom_);

  model_->changed().connect([this] { scheduleRefresh(); });
  signal_map().connect([this] { model_->appeared(); });
  refresh();
}

RenderedNoteSubtree::~RenderedNoteSubtree() {
  *alive_ = false;
  model_->applyPendingScrollRestore = nullptr;
  scrollHost_->detach();
  if (hooks_) {
    hooks_->detach();
    // The note's gates go with this view unless another view took the note over since.
    NoteRenderInstance& instance = *model_->instance();
    if (instance.pane.lock() == hooks_) {
      instance.pane.reset();
      instance.installScrollGates();
    }
  }
  if (paneView_ && paneView_->get_parent() != nullptr) paneView_->unparent();
  placeholderLayout_.unparent();
}

std::shared_ptr<SubtreeScrollHost> RenderedNoteSubtree::scrollHost() const { return scrollHost_; }

void RenderedNoteSubtree::followEditorCursor(int64_t line) { cursorFollow_->cursorMoved(line); }

void RenderedNoteSubtree::setTheme(themes::Theme theme) {
  if (theme == theme_) return;
  theme_ = std::move(theme);
  scheduleRefresh();
}

void RenderedNoteSubtree::pinchScaleChanged(double scale) { model_->pinchChanged(scale); }

void RenderedNoteSubtree::pinchEnded() { model_->pinchEnded(); }

Gtk::SizeRequestMode RenderedNoteSubtree::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void RenderedNoteSubtree::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                        int& natural, int& minimumBaseline,
                                        int& naturalBaseline) const {
  minimum = natural = 0;
  minimumBaseline = naturalBaseline = -1;
  // The content shown (the sections or the placeholder) fills the whole view.
  for (const Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
    if (!child->get_visible()) continue;
    int childMinimum = 0;
    int childNatural = 0;
    int ignoredBaseline = -1;
    child->measure(orientation, forSize, childMinimum, childNatural, ignoredBaseline,
                   ignoredBaseline);
    minimum = std::max(minimum, childMinimum);
    natural = std::max(natural, childNatural);
  }
}

void RenderedNoteSubtree::size_allocate_vfunc(int width, int height, int baseline) {
  for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
    if (child->get_visible()) child->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
  }
  // The column is padded within the sections' list, which the scroll bar stands beside: the
  // pane's own geometry (`refreshPaneGeometry`) is taken of the list's width as well, and the
  // two must agree or every update would move the column. Derived geometry changes on a later
  // turn, never inside this allocation.
  const bool sections = paneView_ && paneView_->get_visible();
  const int listWidth = sections ? paneView_->listView().get_width() : 0;
  model_->setPaneSize(listWidth > 0 ? listWidth : width, height);
}

void RenderedNoteSubtree::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const kf::Rgba fill = drawn(model_->readingSurface(theme_).fill());
  const Gdk::RGBA colour(static_cast<float>(fill.red), static_cast<float>(fill.green),
                         static_cast<float>(fill.blue), static_cast<float>(fill.alpha));
  snapshot->append_color(colour, Gdk::Rectangle(0, 0, get_width(), get_height()));
  Gtk::Widget::snapshot_vfunc(snapshot);
}

void RenderedNoteSubtree::scheduleRefresh() {
  if (refreshQueued_) return;
  refreshQueued_ = true;
  // Ahead of the frame's layout and drawing (but after the events and posted work waiting): rows
  // a build hands over reach the list in time for the next frame, not the one after it.
  Glib::signal_idle().connect_once(
      [this, alive = alive_] {
        if (!*alive) return;
        refreshQueued_ = false;
        refresh();
      },
      Glib::PRIORITY_HIGH_IDLE);
}

void RenderedNoteSubtree::refresh() {
  refreshQueued_ = false;
  const bool sections = model_->content() == RenderedNoteSubtreeModel::Content::sections;
  placeholderLayout_.set_visible(!sections);
  if (sections) {
    refreshSections();
  } else {
    if (paneView_) paneView_->set_visible(false);
    refreshPlaceholder();
  }
  queue_draw();
}

void RenderedNoteSubtree::refreshSections() {
  NoteRenderInstance& instance = *model_->instance();
  if (!paneView_) makePaneView();
  paneView_->set_visible(true);
  const SubtreeInputs& inputs = model_->inputs();
  RenderedPaneView::Inputs update;
  update.pane.theme = theme_;
  update.pane.settings = &model_->settings();
  update.pane.findDirectives = instance.findDirectives.get();
  update.pane.noteSessionState = model_->sessionState();
  // The vault's link index the note's rows were resolved with also resolves its table cells.
  update.pane.noteLinkResolver = instance.deps ? instance.deps->noteLinkIndex : nullptr;
  update.pane.mediaMaxHeight = model_->mediaMaxHeight();
  update.pane.mediaPaneHeight = model_->mediaPaneHeight();
  update.pane.noteTitle = inputs.noteTitle;
  update.pane.titleOverride = inputs.titleOverride;
  update.pane.noteCreatedAt = inputs.noteCreatedAt;
  update.pane.vaultURL = inputs.vaultURL;
  update.pane.horizontalContentPadding = model_->horizontalContentPadding();
  const auto sheet = model_->sectionSheetConfiguration(theme_);
  if (sheet) update.pane.sectionSheetKind = sheet->kind;
  update.pane.titleTopInset = model_->titleTopInset();
  update.pane.bottomInset = bottomInset;
  update.isActive = inputs.isActive;
  update.sheet = sheet;
  update.mediaRefreshGeneration = instance.mediaRefreshGeneration.get();
  paneView_->update(update);
}

void RenderedNoteSubtree::makePaneView() {
  paneView_ = std::make_unique<RenderedPaneView>(model_->instance(), nullptr, render_);
  place(*this, *paneView_);
  scrollHost_->attach(*paneView_);
  // Restores and follows of this note wait while the user drags this view's content or resizes
  // its window, and the layout holds its costly fits back meanwhile. The hooks replace any
  // other view's: the note is scrolled where it is shown last.
  hooks_ = std::make_shared<PaneViewHooks>(*paneView_);
  NoteRenderInstance& instance = *model_->instance();
  instance.pane = hooks_;
  instance.installScrollGates();
}

void RenderedNoteSubtree::refreshPlaceholder() {
  const PlaceholderContent content = model_->placeholder();
  spinner_.set_visible(content.showsProgress);
  spinner_.set_spinning(content.showsProgress);
  for (size_t index = 0; index < std::size(placeholderLines_); ++index) {
    Gtk::Label& label = placeholderLines_[index];
    if (index >= content.lines.size()) {
      label.set_visible(false);
      continue;
    }
    const PlaceholderLine& line = content.lines[index];
    label.set_visible(true);
    label.set_text(line.text);
    styleLabel(label, line.fontSize,
               drawn(line.tone == PlaceholderTone::secondary ? theme_.secondary : theme_.tertiary));
  }

  const double padding = model_->horizontalContentPadding();
  titleColumn_.set_margin_start(marginPixels(padding));
  titleColumn_.set_margin_end(marginPixels(padding));
  titleColumn_.set_margin_top(marginPixels(model_->titleTopInset()));
  titleColumn_.set_margin_bottom(marginPixels(bottomInset));
  const DisplayTitle title = model_->displayTitle();
  title_.set_text(kf::toUtf8(title.text));
  const double size = model_->renderedFontSize();
  styleLabel(title_, titleFontSize(size),
             drawn(title.isPlaceholder ? theme_.secondary : theme_.renderedText), true);
  const bool hasMetadata = model_->hasMetadata();
  const bool expanded = model_->isMetadataExpanded();
  metadataToggle_.set_visible(hasMetadata && model_->instance()->vaultPath.get().has_value());
  metadataToggle_.set_icon_name(expanded ? "pan-down-symbolic" : "pan-end-symbolic");
  metadataToggle_.set_tooltip_text(expanded ? "Collapse metadata" : "Expand metadata");

  if (chips_ != nullptr) {
    titleColumn_.remove(*chips_);
    chips_ = nullptr;
  }
  if (hasMetadata && expanded) {
    const auto& path = model_->instance()->vaultPath.get();
    ItemViewInputs inputs{.theme = &theme_,
                          .settings = &model_->settings(),
                          .mediaMaxHeight = model_->mediaMaxHeight(),
                          .noteSessionState = model_->sessionState()};
    if (path) inputs.currentNoteVaultPath = kf::toUtf8(*path);
    chips_ =
        makeMetadataChipView(model_->inputs().noteCreatedAt, model_->instance()->userMetadata.get(),
                             makeItemViewEnvironment(inputs));
    if (chips_ != nullptr) {
      chips_->set_halign(Gtk::Align::FILL);
      titleColumn_.append(*chips_);
    }
  }
}

}  // namespace kestrow::rendered::ui
