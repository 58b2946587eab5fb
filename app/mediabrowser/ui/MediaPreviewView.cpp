/*
 * Fills a scrolled column with three boxes (media, details, references) that are emptied and built
 * again rather than updated in place. Both model signals lead to `showItem`, which redraws the
 * text boxes each time but the media box only when the URL changes. An image starts as a
 * placeholder; the thumbnail cache's callback stores the texture and draws the media again. The
 * view's lifetime token and a request number drop answers that come too late. A video that fails
 * ends at the same placeholder. The paste toolbar stands apart and only passes on the id it was
 * given.
 */
#include "app/mediabrowser/ui/MediaPreviewView.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/picture.h>
#include <gtkmm/stylecontext.h>

#include "app/commands/ui/ToolbarButtonStyles.h"
#include "app/media/ImageHeader.h"
#include "app/media/ThumbnailCache.h"
#include "app/media/linux/TexturePicture.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/mediabrowser/MediaBrowserPresentation.h"
#include "app/mediabrowser/ui/AspectBox.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/themes/DrawnColor.h"
#include "app/themes/SystemColors.h"
#include "platform/base/DateFormat.h"

namespace kestrow::mediabrowser::ui {
namespace {

// The picture's longer side when the pane's size is not known yet, pixels.
constexpr int fallbackPixelSize = 1600;

// Adding 0.5 before the cast rounds instead of cutting off: a channel of 0.5 gives 128, written
// "80". The alpha is not carried over.
std::string markupColour(const themes::PlatformColor& color) {
  const kf::Rgba drawn = themes::drawnColor(color, themes::SystemColors::shared());
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", static_cast<int>(drawn.red * 255 + 0.5),
                static_cast<int>(drawn.green * 255 + 0.5),
                static_cast<int>(drawn.blue * 255 + 0.5));
  return buffer;
}

Gtk::Label* styledLabel(const std::string& text, const themes::PlatformColor& color,
                        const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  // `set_markup` parses its text, so an ampersand or angle bracket in a file name or note title
  // would break the label unless escaped. The escaped copy is ours to free.
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  label->set_markup("<span foreground=\"" + markupColour(color) + "\">" + escaped + "</span>");
  g_free(escaped);
  label->set_xalign(0);
  label->set_wrap(true);
  if (cssClass != nullptr) label->add_css_class(cssClass);
  return label;
}

// A negative size counts as 0; cast straight to unsigned it would read as an enormous number.
std::string fileSizeText(int64_t bytes) {
  gchar* text = g_format_size(static_cast<guint64>(bytes < 0 ? 0 : bytes));
  std::string result(text);
  g_free(text);
  return result;
}

std::string dateText(kf::Date date) {
  return kf::toUtf8(
      kf::formatDateStyles(date, kf::DateStyle::mediumStyle, kf::DateStyle::shortStyle));
}

// The corners of the media block and the placeholder's fill, given to the display once per
// theme change of the view.
void installPreviewCss(Gtk::Widget& widget, const themes::Theme& theme) {
  // One provider serves all previews: it joins the display on the first call, and each later call
  // replaces its rules, so the theme given last colours every placeholder.
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (!provider) {
    provider = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(widget.get_display(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  const kf::Rgba fill = themes::drawnColor(theme.secondary, themes::SystemColors::shared());
  char buffer[256];
  std::snprintf(buffer, sizeof buffer,
                ".kestrow-media-preview-frame { border-radius: 6px; }\n"
                ".kestrow-media-placeholder { border-radius: 6px; background-color: "
                "rgba(%d,%d,%d,%.3f); }\n",
                static_cast<int>(fill.red * 255 + 0.5), static_cast<int>(fill.green * 255 + 0.5),
                static_cast<int>(fill.blue * 255 + 0.5), fill.alpha * 0.1);
  provider->load_from_data(buffer);
}

// The first child is asked for anew each turn because removing it changes the list. The boxes hold
// managed widgets, so pointers to the old rows must not be used afterwards.
void clear(Gtk::Box& box) {
  while (Gtk::Widget* child = box.get_first_child()) box.remove(*child);
}

}  // namespace

MediaPreviewView::MediaPreviewView(std::shared_ptr<MediaBrowserViewModel> model,
                                   themes::Theme theme)
    : model_(std::move(model)), theme_(std::move(theme)) {
  add_css_class("kestrow-media-preview");
  set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Media Preview", -1);
  column_.set_margin_start(36);
  column_.set_margin_end(36);
  column_.set_margin_top(36);
  column_.set_margin_bottom(32);
  column_.set_valign(Gtk::Align::CENTER);
  media_.set_hexpand(true);
  column_.append(media_);
  column_.append(details_);
  column_.append(references_);
  set_child(column_);
  installPreviewCss(*this, theme_);
  // Without a model the view stays empty until `showItem` is called directly.
  if (model_) {
    connections_.push_back(
        model_->selectedItemIdChanged().connect([this] { showItem(model_->selectedItem()); }));
    // The list can change while the selection stays, for instance in the notes that use the file.
    // The URL is then the same, so a playing video is not rebuilt.
    connections_.push_back(
        model_->itemsChanged().connect([this] { showItem(model_->selectedItem()); }));
    // The signals only tell of later changes, so the present selection is shown by hand.
    showItem(model_->selectedItem());
  }
}

MediaPreviewView::~MediaPreviewView() {
  *alive_ = false;
  // The handlers hold a bare `this`, and the shared model may outlive the view.
  for (sigc::connection& connection : connections_) connection.disconnect();
}

void MediaPreviewView::showItem(const std::optional<MediaFileItem>& item) {
  // Two empty selections do not count as the same file; that path merely clears an already empty
  // media box again.
  const bool sameFile = item && item_ && item->url == item_->url;
  item_ = item;
  if (!sameFile) {
    // A failure belongs to the file that failed.
    videoFailed_ = false;
    // Dropped before `drawMedia` runs, or the previous file's picture would stand under the new
    // file's details.
    texture_.reset();
    dimensions_.reset();
    // Makes outstanding requests stale. If A is asked for under number 1 and B under number 2, A's
    // late answer finds 1 against 2 and is ignored. It must rise before `requestPicture`, which
    // copies it.
    ++generation_;
    if (item_ && !item_->isVideo) {
      if (const auto header = media::readImageFileHeader(item_->url)) {
        dimensions_ = previewDimensionsText(header->width, header->height);
      }
      requestPicture();
    }
    drawMedia();
  }
  // Drawn for an unchanged URL too, since the item's size, dates, status or references may differ.
  drawDetails();
  drawReferences();
}

// Asks for twice the pane's longer side, but at least 480: a 600 by 400 pane asks for 1200, a 200
// by 150 pane for 480 rather than 400. The pane is measured only here, so a later resize does not
// ask again.
void MediaPreviewView::requestPicture() {
  const int longer = std::max(get_width(), get_height());
  const int size = longer > 0 ? std::max(2 * longer, 480) : fallbackPixelSize;
  media::ThumbnailCache::shared().thumbnail(
      item_->url.string(), false, size, std::nullopt,
      [this, alive = std::weak_ptr<bool>(alive_),
       generation = generation_](media::ThumbnailCache::Picture picture) {
        // The token is tested first because reading `generation_` already needs a living view.
        if (!alive.lock() || generation != generation_) return;
        const auto* texture = dynamic_cast<const platform::TexturePicture*>(picture.get());
        // With no usable texture the placeholder drawn by `showItem` simply stays.
        if (texture == nullptr || texture->gdkTexture() == nullptr) return;
        // `Glib::wrap` takes over a reference, so one is added here and the cache's picture keeps
        // its own.
        texture_ = Glib::wrap(GDK_TEXTURE(g_object_ref(texture->gdkTexture())));
        drawMedia();
      });
}

void MediaPreviewView::videoLoadFailed() {
  // Repeated reports do not rebuild the placeholder. The flag holds until `showItem` gets another
  // URL.
  if (videoFailed_) return;
  videoFailed_ = true;
  drawMedia();
}

void MediaPreviewView::drawMedia() {
  clear(media_);
  if (!item_) return;
  if (item_->isVideo && !videoFailed_) {
    auto* frame = Gtk::make_managed<AspectBox>(16.0 / 9.0);
    auto* player = Gtk::make_managed<media::views::ui::ScrollPassthroughVideoPlayer>(
        item_->url, false, [this, alive = std::weak_ptr<bool>(alive_)] {
          if (alive.lock()) videoLoadFailed();
        });
    player->set_hexpand(true);
    player->set_vexpand(true);
    frame->setChild(*player);
    // Clips the player to the frame's rounded corners.
    frame->set_overflow(Gtk::Overflow::HIDDEN);
    frame->add_css_class("kestrow-media-preview-frame");
    media_.append(*frame);
    return;
  }
  if (!item_->isVideo && texture_) {
    const double width = texture_->get_width();
    const double height = texture_->get_height();
    // As wide as the pane offers, as high as the picture's shape asks.
    auto* frame = Gtk::make_managed<AspectBox>(height > 0 ? width / height : 1.0);
    auto* picture = Gtk::make_managed<Gtk::Picture>();
    picture->set_paintable(texture_);
    // Otherwise the texture's full size would be the least the widget accepts, and a narrow pane
    // could not hold it.
    picture->set_can_shrink(true);
    gtk_picture_set_content_fit(picture->gobj(), GTK_CONTENT_FIT_CONTAIN);
    picture->set_overflow(Gtk::Overflow::HIDDEN);
    picture->add_css_class("kestrow-media-preview-frame");
    gtk_accessible_update_property(GTK_ACCESSIBLE(picture->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   ("Preview: " + item_->filename).c_str(), -1);
    picture->set_hexpand(true);
    picture->set_vexpand(true);
    frame->setChild(*picture);
    frame->set_hexpand(true);
    media_.append(*frame);
    return;
  }
  // The placeholder: the same for a picture that cannot be shown and a video that cannot play.
  auto* placeholder = Gtk::make_managed<Gtk::Box>();
  placeholder->add_css_class("kestrow-media-placeholder");
  placeholder->set_size_request(-1, 200);
  placeholder->set_hexpand(true);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(rendered::ui::symbolIconName("photo"));
  icon->set_pixel_size(34);
  icon->set_hexpand(true);
  icon->set_halign(Gtk::Align::CENTER);
  icon->set_valign(Gtk::Align::CENTER);
  placeholder->append(*icon);
  gtk_accessible_update_property(GTK_ACCESSIBLE(placeholder->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "No preview", -1);
  media_.append(*placeholder);
}

void MediaPreviewView::drawDetails() {
  clear(details_);
  if (!item_) return;
  details_.append(*styledLabel("Details", theme_.renderedText, "heading"));
  // The fixed label width and right alignment make the values start in one column. `styledLabel`
  // aligns left, so the names override it.
  const auto row = [this](const std::string& label, const std::string& value) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_valign(Gtk::Align::START);
    auto* name = styledLabel(label, theme_.tertiary, "caption");
    name->set_size_request(80, -1);
    name->set_xalign(1);
    name->set_valign(Gtk::Align::START);
    auto* text = styledLabel(value, theme_.renderedText, "caption");
    text->set_selectable(true);
    text->set_hexpand(true);
    line->append(*name);
    line->append(*text);
    details_.append(*line);
  };
  row("Filename", item_->filename);
  row("Size", fileSizeText(item_->fileSize));
  // Left out for videos and for images whose header could not be read.
  if (!item_->isVideo && dimensions_) row("Dimensions", *dimensions_);
  row("Created", dateText(item_->createdDate));
  row("Modified", dateText(item_->modifiedDate));
  row("Status", previewStatusText(*item_));
  auto* path = styledLabel("media/" + item_->filename, theme_.tertiary, "caption");
  path->set_selectable(true);
  path->set_margin_top(4);
  details_.append(*path);
}

void MediaPreviewView::drawReferences() {
  clear(references_);
  // A hidden child takes no spacing in `column_`, so an unused file leaves no gap at the bottom.
  references_.set_visible(item_ && !item_->referencingNotes.empty());
  if (!item_ || item_->referencingNotes.empty()) return;
  references_.append(*styledLabel("Referenced By", theme_.renderedText, "heading"));
  const PreviewReferences shown = previewReferences(*item_);
  for (const MediaReferencingNote& note : shown.shown) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(rendered::ui::symbolIconName("doc.text"));
    icon->add_css_class("dim-label");
    line->append(*icon);
    line->append(*styledLabel(kf::toUtf8(note.noteTitle), theme_.renderedText, nullptr));
    references_.append(*line);
  }
  // Present only when `previewReferences` supplies a closing text to follow the listed notes.
  if (shown.moreText) references_.append(*styledLabel(*shown.moreText, theme_.tertiary, "caption"));
}

MediaPreviewPasteToolbar::MediaPreviewPasteToolbar(std::function<void(const std::string&)> onPaste)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 0), onPaste_(std::move(onPaste)) {
  set_halign(Gtk::Align::CENTER);
  set_margin_start(12);
  set_margin_end(12);
  set_margin_bottom(8);
  auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(rendered::ui::symbolIconName("text.insert"));
  label->append(*icon);
  label->append(*Gtk::make_managed<Gtk::Label>("Paste to Note"));
  label->set_margin_start(4);
  label->set_margin_end(4);
  button_.set_child(*label);
  button_.set_has_frame(false);
  button_.set_tooltip_text("Paste to current note");
  // The button's child is a box of icon and label, so its accessible name is given outright.
  gtk_accessible_update_property(GTK_ACCESSIBLE(button_.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 "Paste to Note", -1);
  gtk_widget_set_cursor_from_name(GTK_WIDGET(button_.gobj()), "pointer");
  button_.signal_clicked().connect([this] {
    // The id is read at the click, so `setItemId` can change it without rebuilding the button; an
    // empty id or callback makes the click do nothing.
    if (onPaste_ && !itemId_.empty()) onPaste_(itemId_);
  });
  auto* pill = Gtk::make_managed<Gtk::Box>();
  pill->append(button_);
  commands::ui::toolbarPill(GTK_WIDGET(pill->gobj()));
  append(*pill);
}

}  // namespace kestrow::mediabrowser::ui
