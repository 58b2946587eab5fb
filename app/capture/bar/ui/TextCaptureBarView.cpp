/*
 * Shows the capture bar's state from a TextCaptureBarModel and feeds the user's input back into
 * it. The view places a snippet slot, the editor and a preview row in one CaptureBarBodyLayout,
 * and model signals rerun those of updateSnippet, updateLook, updatePreviewRow and updateLayout
 * that depend on the changed value. Text, submit, escape and height events travel the other way,
 * through the CaptureBarEditor callbacks. ThemedTextCaptureBar owns the model, builds the view on
 * top of it and passes theme changes down. Both widgets parent their single child by hand, so each
 * has to unparent it before it is finalized.
 */
#include "app/capture/bar/ui/TextCaptureBarView.h"

#include <cmath>
#include <utility>

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/snapshot.h>

#include "app/capture/bar/CaptureBarMetrics.h"
#include "app/capture/bar/TextCaptureBarModel.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "app/capture/snippet/ui/CaptureBarBodyLayout.h"
#include "app/capture/snippet/ui/SnippetPreviewView.h"
#include "app/capture/ui/ErrorLine.h"
#include "app/editor/host/CaptureBarEditorHost.h"
#include "app/media/MediaLabels.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/shell/LaunchConfig.h"
#include "app/themes/ThemeManager.h"
#include "app/themes/ui/RoundedPath.h"
#include "platform/base/Defaults.h"

namespace kestrow::capture::bar::ui {

namespace {

using media::views::ui::mediaLabel;
using media::views::ui::mediaSymbol;
using media::views::ui::MediaTextStyle;

constexpr double badgeSize = 15;
constexpr double hintSymbolSize = 12;
constexpr double hintTextSize = 13;

// Asks for the first child anew each round because removal changes the list. A managed child that
// nothing else references is deleted here, so callers must also reset any raw pointer they keep to
// one.
void clearChildren(Gtk::Box& box) {
  while (Gtk::Widget* child = box.get_first_child()) box.remove(*child);
}

// An empty box that takes the leftover width of a row, which keeps the widgets before it at the
// start.
Gtk::Widget* flexibleSpace() {
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_hexpand(true);
  return space;
}

}  // namespace

// Builds the widget tree first, then the editor link, then the signal connections, and finally
// runs every update once. The model is held by reference and must outlive the view's use of it;
// the host is shared and may be null.
TextCaptureBarView::TextCaptureBarView(TextCaptureBarModel& model, Gtk::Widget& editor,
                                       std::shared_ptr<editor::CaptureBarEditorHost> host,
                                       themes::Theme theme)
    : model_(model), theme_(std::move(theme)), host_(std::move(host)) {
  set_name("capture-bar");
  set_overflow(Gtk::Overflow::HIDDEN);

  snippetSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  snippetSlot_->set_name("capture-bar-snippet");

  input_ = Gtk::make_managed<Gtk::Overlay>();
  input_->set_name("capture-bar-input");
  input_->set_child(editor);
  editor.set_hexpand(true);
  editor.set_vexpand(true);

  previewRow_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  previewRow_->set_name("capture-bar-preview-row");
  previewContent_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
  previewContent_->set_vexpand(true);
  // The error line is bound to the model's message itself, so the view only has to make room for
  // it. It sits beside previewContent_, not inside it, and therefore survives each rebuild of that
  // box.
  errorLine_ = Gtk::make_managed<capture::ui::ErrorLine>(model_.errorMessage,
                                                         TextCaptureBarModel::errorDismissAfter);
  errorLine_->set_margin_start(16);
  errorLine_->set_margin_end(16);
  previewRow_->append(*previewContent_);
  previewRow_->append(*errorLine_);

  // The default preferences last only until updateLayout runs at the end of this constructor. The
  // callback carries a height from the layout back to the model.
  layout_ = Gtk::make_managed<capture::ui::CaptureBarBodyLayout>(
      capture::ui::CaptureBarBodyLayout::Preferences{}, std::nullopt,
      [this](double height) { model_.observedHostHeight.set(height); }, *snippetSlot_, *input_,
      *previewRow_);
  layout_->set_parent(*this);
  // Managed, the view is deleted only once the toolkit finalizes it, which must find no child
  // left: the layout goes when the view is disposed.
  signal_destroy().connect([this] { releaseLayout(); });

  // Without a host there is no editor_, and the places that use it check for that.
  if (host_) {
    editor_ = std::make_unique<editor::CaptureBarEditor>(
        host_,
        editor::CaptureBarEditor::TextBinding{
            .get = [this] { return model_.inputText.get(); },
            .set = [this](const kf::Text& text) { model_.inputText.set(text); }},
        editor::CaptureBarEditor::Actions{
            .onSubmit = [this](bool) { model_.submit(); },
            .onEscape = [this] { model_.cancel(); },
            .onHeightChange = [this](double height) { model_.contentHeight.set(height); }});
  }

  // Enough for changes that affect heights or row visibility but no widget's content.
  const auto relayout = [this] { updateLayout(); };
  // For changes of detection, engine preview or callouts. updateLayout reads none of these, so no
  // relayout is needed.
  const auto relook = [this] {
    updateLook();
    updatePreviewRow();
  };
  connections_.push_back(model_.inputText.changed().connect([this] {
    if (editor_) editor_->boundTextChanged();
  }));
  connections_.push_back(model_.contentHeight.changed().connect(relayout));
  connections_.push_back(model_.pendingMedia.changed().connect([this] {
    updatePreviewRow();
    updateLayout();
  }));
  connections_.push_back(model_.displayedPreviewContent.changed().connect([this] {
    updatePreviewRow();
    updateLayout();
  }));
  // Only a relayout: the message decides whether the preview row is visible, while its text is the
  // error line's own concern.
  connections_.push_back(model_.errorMessage.changed().connect(relayout));
  connections_.push_back(model_.detected.changed().connect(relook));
  connections_.push_back(model_.engine().preview.changed().connect(relook));
  connections_.push_back(model_.calloutsChanged.connect(relook));
  // The snippet state also decides whether staged media are listed and how high the row may be, so
  // all three updates follow.
  connections_.push_back(model_.snippetEnabled.changed().connect([this] {
    updateSnippet();
    updatePreviewRow();
    updateLayout();
  }));
  connections_.push_back(model_.snippetHeightChanged.connect(relayout));

  // The signals report only later changes, so the model's present state has to be applied once by
  // hand.
  updateSnippet();
  updateLook();
  updatePreviewRow();
  updateLayout();
}

TextCaptureBarView::~TextCaptureBarView() {
  // The connected lambdas capture this, so they must be cut before the widgets they touch go away.
  for (sigc::connection& connection : connections_) connection.disconnect();
  if (host_) {
    // The host outlives the view: it must not call into it any more.
    host_->onTextChange = nullptr;
    host_->onSubmit = nullptr;
    host_->onEscape = nullptr;
    host_->onHeightChange = nullptr;
  }
  // Does nothing when the destroy signal has already released the layout.
  releaseLayout();
}

// Safe to call twice: the pointer is cleared after the first release. Unparenting drops the
// parent's reference to the managed layout.
void TextCaptureBarView::releaseLayout() {
  if (layout_ == nullptr) return;
  layout_->unparent();
  layout_ = nullptr;
}

// An equal theme returns early and spares the rebuild. The snippet view is kept and told of the
// new theme, whereas badge, border, hint and media rows are made again from theme_.
void TextCaptureBarView::setTheme(themes::Theme theme) {
  if (theme == theme_) return;
  theme_ = std::move(theme);
  if (snippetView_) snippetView_->setTheme(theme_);
  updateLook();
  updatePreviewRow();
  updateLayout();
}

// Turns the model's state into preferred heights, the seam colour and the preview row's
// visibility. A part that is not shown gets height 0.
void TextCaptureBarView::updateLayout() {
  const bool snippet = model_.snippetEnabled.get();
  const int64_t staged = static_cast<int64_t>(model_.pendingMedia.get().size());
  // Any one reason opens the row. With no staged media and a preview of kind none, an error
  // message alone still gives it previewRowHeight(0, snippet); the detected prefix is not
  // consulted.
  const bool rowShown = staged > 0 ||
                        model_.displayedPreviewContent.get().kind() != MatchPreview::Kind::none ||
                        model_.errorMessage.get().has_value();
  layout_->setPreferences(
      {.inputPreferredHeight = inputPreferredHeight(model_.contentHeight.get()),
       .snippetPreferredHeight = snippet ? model_.snippetPreferredHeight() : 0,
       .previewRowMaxHeight = rowShown ? previewRowHeight(staged, snippet) : 0});
  if (snippet) {
    layout_->setSeamColor(rendered::ui::drawn(theme_.secondary).withAlpha(0.1));
  } else {
    layout_->setSeamColor(std::nullopt);
  }
  previewRow_->set_visible(rowShown);
  // The preferences change what measure_vfunc reports, so the toolkit has to measure again.
  queue_resize();
}

// Recomputes the border colours and the badge. The accent comes from the engine's current preview,
// not from displayedPreviewContent, which the hint row uses.
void TextCaptureBarView::updateLook() {
  const markup::CalloutStore callouts = model_.calloutStore();
  const auto accent =
      captureBarAccent(model_.engine().preview.get(), model_.detected.get(), theme_, callouts);
  border_ = captureBarBorder(accent, model_.detected.get(), theme_);
  const auto badge = captureBarBadgeSymbol(model_.detected.get(), callouts);
  {
    // Symbol and colour are fixed when the image is made, so the old badge is replaced, not
    // altered. The pointer is cleared because removal may delete the managed image.
    if (badgeImage_) {
      input_->remove_overlay(*badgeImage_);
      badgeImage_ = nullptr;
    }
    badge_ = badge;
    if (badge_) {
      // With a badge but no accent the symbol is drawn fully transparent: it is present but
      // invisible.
      const kf::Rgba colour = accent ? rendered::ui::drawn(*accent) : kf::Rgba{0, 0, 0, 0};
      badgeImage_ = mediaSymbol(*badge_, badgeSize, colour);
      badgeImage_->set_halign(Gtk::Align::END);
      badgeImage_->set_valign(Gtk::Align::START);
      badgeImage_->set_margin_end(14);
      badgeImage_->set_margin_top(12);
      // Lets pointer events through to the editor beneath the badge.
      badgeImage_->set_can_target(false);
      input_->add_overlay(*badgeImage_);
    }
  }
  // The border is painted in snapshot_vfunc from border_, so changing that member shows nothing
  // until a redraw.
  queue_draw();
}

// Creates or removes the snippet view so that it exists exactly while the snippet is enabled. If
// the two already agree it returns, which keeps an existing view and its state.
void TextCaptureBarView::updateSnippet() {
  const bool enabled = model_.snippetEnabled.get();
  if (enabled == (snippetView_ != nullptr)) return;
  clearChildren(*snippetSlot_);
  snippetView_ = nullptr;
  if (enabled) {
    snippetView_ = Gtk::make_managed<capture::ui::SnippetPreviewView>(model_.snippet(), theme_);
    snippetSlot_->append(*snippetView_);
  }
}

// Rebuilds the row's content from nothing: a separator line, then either the staged media or one
// hint, never both. Without media to list and without a hint only the line remains.
void TextCaptureBarView::updatePreviewRow() {
  clearChildren(*previewContent_);
  // These describe the widgets just removed; hintText_ would otherwise point to a deleted label.
  hint_.reset();
  hintText_ = nullptr;
  mediaRows_ = 0;
  const kf::Rgba secondary = rendered::ui::drawn(theme_.secondary);

  auto* line = Gtk::make_managed<Gtk::Box>();
  line->set_name("capture-bar-preview-line");
  line->set_size_request(-1, 1);
  line->set_margin_start(16);
  line->set_margin_end(16);
  auto css = Gtk::CssProvider::create();
  // Maps a channel from 0–1 to a rounded 0–255 integer: 0.5 gives 127.5 + 0.5, so "128", and 1
  // gives 255.5, cut to "255". The alpha in the rule below is fixed, so the theme colour's own
  // alpha plays no part.
  const auto channel = [](double v) { return std::to_string(static_cast<int>(v * 255 + 0.5)); };
  css->load_from_data("* { background-color: rgba(" + channel(secondary.red) + "," +
                      channel(secondary.green) + "," + channel(secondary.blue) + ",0.18); }");
  // A provider added to one widget's context styles that widget alone, so the "*" selector does
  // not reach the rest of the bar.
  line->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  previewContent_->append(*line);

  const bool snippet = model_.snippetEnabled.get();
  const auto& staged = model_.pendingMedia.get();
  if (listsStagedMedia(static_cast<int64_t>(staged.size()), snippet)) {
    auto* list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    list->set_name("capture-bar-staged-media");
    list->set_margin_start(16);
    list->set_margin_end(16);
    list->set_margin_top(6);
    list->set_margin_bottom(6);
    // One environment, carrying the current theme, is shared by all rows of this rebuild.
    auto environment = std::make_shared<rendered::ui::ItemViewEnvironment>();
    environment->theme = theme_;
    for (const PendingMedia& item : staged) {
      const std::string reference = kf::toUtf8(item.relativePath);
      auto* row = Gtk::make_managed<media::views::ui::CompactMediaRow>(
          media::mediaPlaceholderSymbolName(reference), media::mediaFallbackLabel(reference),
          environment);
      row->set_name("staged:" + item.id.string());
      list->append(*row);
      ++mediaRows_;
    }
    previewContent_->append(*list);
  } else {
    hint_ = hintRowFor(model_.displayedPreviewContent.get(), model_.detected.get());
    if (hint_) {
      // A math row gets no spacing between symbol and text; the other kinds get 8.
      const bool math = hint_->kind == HintRow::Kind::mathRow;
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, math ? 0 : 8);
      row->set_name("capture-bar-hint");
      row->set_margin_start(16);
      row->set_margin_end(16);
      row->set_vexpand(true);
      row->set_valign(Gtk::Align::CENTER);
      if (hint_->symbol) {
        auto* symbol = mediaSymbol(*hint_->symbol, hintSymbolSize, secondary);
        row->append(*symbol);
      }
      const std::string text = kf::toUtf8(hint_->text);
      const kf::Rgba textColour = hint_->kind == HintRow::Kind::hintLabel
                                      ? secondary
                                      : rendered::ui::drawn(theme_.renderedText);
      // The base style suits labels and symbol rows; the switch below overrides it for timers and
      // math.
      MediaTextStyle style{.size = hintTextSize, .color = textColour};
      switch (hint_->kind) {
        case HintRow::Kind::hintLabel:
        case HintRow::Kind::symbolRow:
          break;
        case HintRow::Kind::timerRow:
          style.size = 16;
          style.family = "Share Tech";
          break;
        case HintRow::Kind::mathRow:
          style.size = 18;
          style.family = "LM Roman 10";
          // Long math text loses its beginning, so its end stays visible.
          style.ellipsize = Pango::EllipsizeMode::START;
          break;
      }
      hintText_ = mediaLabel(text, style);
      hintText_->set_name("capture-bar-hint-text");
      hintText_->set_hexpand(false);
      row->append(*hintText_);
      row->append(*flexibleSpace());
      previewContent_->append(*row);
    }
  }
}

// Width and height are requested independently of each other, which fits the fixed width given in
// measure_vfunc.
Gtk::SizeRequestMode TextCaptureBarView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// The width is captureBarWidth as both minimum and natural size, whatever the children ask for;
// the height is the layout's. Baselines are -1, meaning none, and the layout's own are dropped.
void TextCaptureBarView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                       int& natural, int& minimumBaseline,
                                       int& naturalBaseline) const {
  minimumBaseline = -1;
  naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    minimum = natural = static_cast<int>(captureBarWidth);
    return;
  }
  int childMinimum = 0;
  int childNatural = 0;
  int ignored = 0;
  layout_->measure(orientation, forSize, childMinimum, childNatural, ignored, ignored);
  minimum = childMinimum;
  natural = childNatural;
}

void TextCaptureBarView::size_allocate_vfunc(int width, int height, int baseline) {
  layout_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

// Draws the children first so that the border lies on top of them.
void TextCaptureBarView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  snapshot_child(*layout_, snapshot);
  const double width = get_width();
  const double height = get_height();
  // The outline is one unit smaller than the widget, so at a size of 1 or less nothing would be
  // left to stroke.
  if (width <= 1 || height <= 1) return;
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  auto cairo = snapshot->append_cairo(&bounds);
  const kf::Rgba top = rendered::ui::drawn(border_.top);
  const kf::Rgba bottom = rendered::ui::drawn(border_.bottom);
  // Runs from the top edge to the bottom edge, blending border_.top into border_.bottom.
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, height);
  gradient->add_color_stop_rgba(0, top.red, top.green, top.blue, top.alpha);
  gradient->add_color_stop_rgba(1, bottom.red, bottom.green, bottom.blue, bottom.alpha);
  // A stroke of width 1 is centred on its path, so the half-unit inset keeps it inside the bounds.
  // At width 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 1 and 99 to 100.
  themes::ui::addRoundedRectangle(cairo, 0.5, 0.5, width - 1, height - 1, borderCornerRadius);
  cairo->set_source(gradient);
  cairo->set_line_width(1);
  cairo->stroke();
}

// The editor is told before the model, whose appear() posts the metrics.
void TextCaptureBarView::on_map() {
  Gtk::Widget::on_map();
  if (editor_) editor_->appear();
  model_.appear();
}

// Runs whenever the bar is unmapped, also when a parent is hidden, so staged media do not survive
// hiding the bar.
void TextCaptureBarView::on_unmap() {
  model_.disappear();
  Gtk::Widget::on_unmap();
}

// ---- ThemedTextCaptureBar

ThemedTextCaptureBar::ThemedTextCaptureBar(
    Gtk::Widget& editor, std::shared_ptr<editor::CaptureBarEditorHost> host,
    std::shared_ptr<capture::SnippetPreviewViewModel> snippetViewModel) {
  CaptureBarPorts ports = appCaptureBarPorts();
  // Must be set before snippetViewModel is moved into the model below. The weak pointer keeps this
  // port from holding the snippet's view model alive; once that is gone, or if none was given, the
  // height is 0.
  ports.snippetPreferredHeight = [snippet = std::weak_ptr(snippetViewModel)] {
    const auto model = snippet.lock();
    return model ? capture::ui::snippetPreferredHeight(*model, rendered::RenderSettings::shared())
                 : 0.0;
  };
  // Comes before the view, which keeps a reference to it.
  model_ = std::make_unique<TextCaptureBarModel>(shell::appUserDefaults(),
                                                 MatchPreviewEngine::create(appCaptureBarTarget()),
                                                 std::move(snippetViewModel), std::move(ports));
  themes::ThemeManager& themes = themes::ThemeManager::shared();
  view_ = Gtk::make_managed<TextCaptureBarView>(*model_, editor, std::move(host),
                                                themes.currentTheme());
  view_->set_parent(*this);
  // The same as the view's own layout: the view goes when the bar is disposed.
  signal_destroy().connect([this] { releaseView(); });
  // Reads the current theme again at each change; setTheme ignores one that is equal.
  themeConnection_ = themes.currentThemeChanged().connect(
      [this] { view_->setTheme(themes::ThemeManager::shared().currentTheme()); });
}

// The view is released in the body, while model_ still exists, because members are destroyed only
// afterwards.
ThemedTextCaptureBar::~ThemedTextCaptureBar() {
  themeConnection_.disconnect();
  releaseView();
}

// Disconnects before clearing view_, since the theme callback dereferences that pointer. Later
// calls return at once.
void ThemedTextCaptureBar::releaseView() {
  if (view_ == nullptr) return;
  themeConnection_.disconnect();
  view_->unparent();
  view_ = nullptr;
}

Gtk::SizeRequestMode ThemedTextCaptureBar::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// Passes the request on unchanged, so this bar has exactly the size its view asks for.
void ThemedTextCaptureBar::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum,
                                         int& natural, int& minimumBaseline,
                                         int& naturalBaseline) const {
  view_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void ThemedTextCaptureBar::size_allocate_vfunc(int width, int height, int baseline) {
  view_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

}  // namespace kestrow::capture::bar::ui
