/*
 * Builds the metadata column as a vertical box of chips and rebuilds all of it when a picture
 * arrives. build() asks for the sections and passes each chip to row(), which hands image chips to
 * imagePreview(). A local file without a ready texture goes to decode(), whose worker's result is
 * stored in `decoded_` before build() runs again and finds it by the same key. A remote image
 * instead waits for the media cache's change signal. Only the pixel decoding leaves the thread
 * that owns the widgets.
 */
#include "app/rendered/itemviews/ui/MetadataChipView.h"

#include <array>
#include <cmath>
#include <functional>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/stylecontext.h>
#include <pango/pango.h>

#include "app/rendered/rows/ApplicationMediaPort.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered::ui {

namespace {

constexpr double sectionTitleSize = 13.5;
constexpr double sectionTitleTracking = 0.4;

// The colour channels are clamped and scaled to whole numbers from 0 to 255, so 0.5 becomes 128.
std::string css(kf::Rgba color) {
  const auto channel = [](double v) {
    return std::to_string(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return "rgba(" + channel(color.red) + "," + channel(color.green) + "," + channel(color.blue) +
         "," + std::to_string(std::clamp(color.alpha, 0.0, 1.0)) + ")";
}

// Styles one widget alone.
void styleWidget(Gtk::Widget& widget, const std::string& rules) {
  // A provider added to a widget's own style context does not reach its children, which is why the
  // universal selector is enough.
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data("* { " + rules + " }");
  widget.get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The attributes are given no start or end and so cover the whole text. Wrapping is on by default;
// a caller that wants one line turns it off.
Gtk::Label* label(const kf::Text& text, double size, kf::Rgba color, bool semibold = false,
                  double tracking = 0, bool underline = false) {
  auto* widget = Gtk::make_managed<Gtk::Label>(kf::toUtf8(text));
  widget->set_xalign(0);
  widget->set_wrap(true);
  widget->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
  PangoAttrList* attributes = pango_attr_list_new();
  // Pango counts in 1/1024 units, so a size of 13.5 is passed as 13824. The absolute form is in
  // device units and not in points.
  pango_attr_list_insert(
      attributes, pango_attr_size_new_absolute(static_cast<int>(std::lround(size * PANGO_SCALE))));
  const auto channel = [](double v) {
    return static_cast<guint16>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
  };
  pango_attr_list_insert(
      attributes,
      pango_attr_foreground_new(channel(color.red), channel(color.green), channel(color.blue)));
  if (color.alpha < 1) {
    pango_attr_list_insert(attributes, pango_attr_foreground_alpha_new(channel(color.alpha)));
  }
  if (semibold) pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_SEMIBOLD));
  if (tracking != 0) {
    pango_attr_list_insert(attributes, pango_attr_letter_spacing_new(
                                           static_cast<int>(std::lround(tracking * PANGO_SCALE))));
  }
  if (underline)
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  gtk_label_set_attributes(widget->gobj(), attributes);
  // The label holds its own reference to the list, so the one made here is given back.
  pango_attr_list_unref(attributes);
  return widget;
}

// A link labelled with the value; a click opens it through the external URL gate.
Gtk::Label* link(const kf::Text& value, double size, kf::Rgba color) {
  Gtk::Label* widget = label(value, size, color, false, 0, true);
  widget->set_name("chipLink");
  gtk_widget_set_cursor_from_name(GTK_WIDGET(widget->gobj()), "pointer");
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The handler keeps its own copy of the URL, as `value` need not live until the click. It holds
  // the gesture by plain pointer: the gesture owns the handler, and a counted reference back would
  // keep both alive for good. Claiming the sequence keeps the row's surrounding gestures from
  // acting on the same click.
  click->signal_released().connect(
      [url = kf::toUtf8(value), gesture = click.get()](int, double, double) {
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        openExternalURL(url);
      });
  widget->add_controller(click);
  return widget;
}

}  // namespace

MetadataChipView::MetadataChipView(std::optional<kf::Date> createdAt,
                                   markup::MetadataValues metadata,
                                   std::shared_ptr<const ItemViewEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      createdAt_(createdAt),
      metadata_(std::move(metadata)),
      environment_(std::move(environment)) {
  set_name("metadataChips");
  set_halign(Gtk::Align::START);
  build();
}

// The alive flag falls first, because cancelling does not take back a task's callback: it still
// runs later, and the flag, shared with each reply, keeps it from calling into this view. The
// media connection must go too, since its handler holds `this`.
MetadataChipView::~MetadataChipView() {
  *alive_ = false;
  mediaConnection_.disconnect();
  if (cancellable_ != nullptr) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
}

namespace {

// Owned by the task and read on the worker, so it holds plain copies and nothing of the view.
struct DecodeJob {
  std::string path;
  int width = 0;
  int height = 0;
};

// Outlives the view if need be. `done` holds the view's bare `this` and may be called only while
// `*alive` is true.
struct DecodeReply {
  std::shared_ptr<bool> alive;
  std::string key;
  std::function<void(const std::string&, Glib::RefPtr<Gdk::Texture>)> done;
};

// Runs on a worker thread and so touches only the job and the pixbuf, no widget and no member of
// the view.
void decodeOnWorker(GTask* task, gpointer, gpointer data, GCancellable*) {
  const auto* job = static_cast<const DecodeJob*>(data);
  GError* error = nullptr;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_file_at_scale(job->path.c_str(), job->width, job->height, TRUE, &error);
  if (pixbuf != nullptr) {
    // The release function covers a result that is not collected, as when the view cancels the
    // task after the decoding has finished.
    g_task_return_pointer(task, pixbuf, g_object_unref);
  } else {
    g_task_return_error(task, error);
  }
}

}  // namespace

void MetadataChipView::decode(const std::string& path, int width, int height) {
  // Must be spelled exactly like the key in imagePreview(). If they differed, the finished texture
  // would be stored but not found, and the chip would go on showing its value.
  const std::string key = path + "|" + std::to_string(width) + "|" + std::to_string(height);
  // A failed decode is stored as an empty texture and counts as done, so a broken file is not
  // tried again at every rebuild. The insert refuses a key that is still being decoded.
  if (decoded_.contains(key) || !decoding_.insert(key).second) return;
  if (cancellable_ == nullptr) cancellable_ = g_cancellable_new();
  auto* reply =
      new DecodeReply{.alive = alive_,
                      .key = key,
                      .done = [this](const std::string& done, Glib::RefPtr<Gdk::Texture> texture) {
                        decoding_.erase(done);
                        // Stored before build(), which looks it up at once.
                        decoded_[done] = std::move(texture);
                        build();
                      }};
  GTask* task = g_task_new(
      nullptr, cancellable_,
      [](GObject*, GAsyncResult* result, gpointer data) {
        // Called back in the main context the task was started from, so the flag and the maps need
        // no lock. Taking ownership first frees the reply on success, failure and cancellation
        // alike.
        std::unique_ptr<DecodeReply> reply(static_cast<DecodeReply*>(data));
        GError* error = nullptr;
        auto* pixbuf = static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(result), &error));
        if (error != nullptr) g_error_free(error);
        Glib::RefPtr<Gdk::Texture> texture;
        if (pixbuf != nullptr) {
          texture = Glib::wrap(gdk_texture_new_for_pixbuf(pixbuf));
          g_object_unref(pixbuf);
        }
        if (*reply->alive) reply->done(reply->key, std::move(texture));
      },
      reply);
  g_task_set_task_data(task, new DecodeJob{.path = path, .width = width, .height = height},
                       [](gpointer data) { delete static_cast<DecodeJob*>(data); });
  g_task_run_in_thread(task, decodeOnWorker);
  // The running task holds its own reference until its callback is done.
  g_object_unref(task);
}

void MetadataChipView::build() {
  while (Gtk::Widget* child = get_first_child()) remove(*child);
  waitsForMedia_ = false;
  const ItemViewEnvironment& environment = *environment_;
  // A rebuild reads the same environment, so relative dates stay as they were at the first build
  // even if an image arrives much later.
  sections_ = metadataChipSections(createdAt_, metadata_, environment.dates());
  for (const MetadataChipSection& section : sections_) {
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    for (const MetadataChipRow& chip : section.rows) rows->append(*row(chip));
    if (!section.title) {
      append(*rows);
      continue;
    }
    auto* titled = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    Gtk::Label* title =
        label(*section.title, sectionTitleSize,
              environment.color(themes::ThemeColorField::secondary), true, sectionTitleTracking);
    title->set_name("chipSectionTitle");
    titled->append(*title);
    titled->append(*rows);
    if (section.scope) titled->set_margin_top(8);
    append(*titled);
  }
  // The cache is asked again when it loaded something while a remote image waited.
  if (waitsForMedia_ && environment.mediaCache != nullptr && !mediaConnection_.connected()) {
    // Connected at most once: the builds this starts find it connected and add no second handler.
    mediaConnection_ = environment.mediaCache->changed().connect([this] { build(); });
  }
}

Gtk::Widget* MetadataChipView::row(const MetadataChipRow& chip) {
  const ItemViewEnvironment& environment = *environment_;
  const double size = environment.fontSize();
  // A row colour also tints the icon when that has no colour of its own; the link keeps the
  // theme's link colour.
  const kf::Rgba text =
      chip.rowColor ? environment.color(*chip.rowColor) : environment.text.renderedText;
  const kf::Rgba linkColor = environment.drawn(environment.theme.linkColor);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  box->set_name("chip");
  if (!chip.icon.empty()) {
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(symbolIconName(chip.icon));
    // The status dot is drawn at the small image scale.
    icon->set_pixel_size(
        static_cast<int>(std::lround(chip.kind == MetadataChipKind::status ? size * 0.6 : size)));
    icon->set_name(chip.icon);
    styleWidget(*icon,
                "color: " + css(chip.iconColor ? environment.color(*chip.iconColor) : text) + ";");
    // A picture can be much taller than the symbol, which would otherwise stand halfway down its
    // side.
    icon->set_valign(chip.kind == MetadataChipKind::image ? Gtk::Align::START : Gtk::Align::CENTER);
    // The chip's symbol stands beside the text that says what it is.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
    box->append(*icon);
  }
  if (chip.kind == MetadataChipKind::image) {
    box->append(*imagePreview(chip));
    return box;
  }
  if (chip.kind == MetadataChipKind::tags) {
    const kf::Rgba fill = [&] {
      kf::Rgba color = environment.color(themes::ThemeColorField::secondary);
      // Scaled and not set, so a secondary colour that is already translucent gets a fainter fill:
      // an alpha of 0.5 becomes 0.04.
      color.alpha *= 0.08;
      return color;
    }();
    for (const kf::Text& tag : chip.tags) {
      Gtk::Label* pill = label(tag, size, text);
      pill->set_name("tagPill");
      pill->set_wrap(false);
      styleWidget(*pill,
                  "background-color: " + css(fill) + "; border-radius: 999px; padding: 2px 6px;");
      box->append(*pill);
    }
    return box;
  }
  if (!chip.text.empty()) box->append(*label(chip.text, size, text));
  if (chip.link) box->append(*link(*chip.link, size, linkColor));
  return box;
}

// Tries the picture the plan carries, then the media cache for a remote image or the file for a
// local one. When none gives a texture yet, the value is shown in its place, and a later build()
// may replace it.
Gtk::Widget* MetadataChipView::imagePreview(const MetadataChipRow& chip) {
  const ItemViewEnvironment& environment = *environment_;
  const ImagePreviewPlan plan = imagePreviewPlan(
      chip.value, *environment.media, environment.row.vaultURL, environment.allowRemoteMedia);
  std::shared_ptr<const MediaPicture> picture = plan.localPicture;
  if (plan.source == ImagePreviewPlan::Source::remoteImage) {
    if (environment.mediaCache != nullptr) {
      picture = environment.mediaCache->imageForMediaReference(plan.reference,
                                                               environment.row.vaultURL, true);
    }
    // Read by build() once all rows are made, to decide whether to listen to the cache.
    if (!picture) waitsForMedia_ = true;
  }
  const auto* texture = dynamic_cast<const TexturePicture*>(picture.get());
  // Declared out here because `texture` may point into it until the end of the method.
  std::optional<TexturePicture> fromFile;
  if (texture == nullptr && plan.source == ImagePreviewPlan::Source::localImage) {
    // The file itself, decoded on a worker at the size it is shown at; its header gives that
    // size without decoding.
    if (const auto path =
            environment.media->resolveMediaPath(plan.reference, environment.row.vaultURL)) {
      int fileWidth = 0;
      int fileHeight = 0;
      // Both sides must be positive, as the height below is divided by the width.
      if (gdk_pixbuf_get_file_info(path->c_str(), &fileWidth, &fileHeight) != nullptr &&
          fileWidth > 0 && fileHeight > 0) {
        const double shownWidth =
            imagePreviewMaxWidth(fileWidth, fileHeight, environment.mediaMaxHeight);
        // With a height limit of 400, a 1600 by 1200 file is shown about 533.3 wide and decoded at
        // 533 by 400. The lower bound of 1 keeps a very thin image from rounding to a size of
        // zero.
        const int width = std::max(1, static_cast<int>(std::lround(shownWidth)));
        const int height =
            std::max(1, static_cast<int>(std::lround(shownWidth * fileHeight / fileWidth)));
        const std::string key =
            path->string() + "|" + std::to_string(width) + "|" + std::to_string(height);
        if (auto found = decoded_.find(key); found != decoded_.end()) {
          // An entry without a texture is a decode that failed; it falls through to the value.
          if (found->second) fromFile.emplace(found->second->gobj_copy());
        } else {
          decode(path->string(), width, height);
        }
      }
    }
    if (fromFile) texture = &*fromFile;
  }
  if (texture == nullptr) {
    // Not an image, not allowed, not loaded yet or not decodable: the value itself.
    const double size = environment.fontSize();
    if (linkableURL(kf::toUtf8(chip.value))) {
      return link(chip.value, size, environment.drawn(environment.theme.linkColor));
    }
    return label(chip.value, size, environment.text.renderedText);
  }
  const Size natural = texture->naturalSize();
  // For a file decoded here the natural size is that of the reduced texture, so this second sizing
  // leaves it about as it was.
  const double width =
      imagePreviewMaxWidth(natural.width, natural.height, environment.mediaMaxHeight);
  const double ratio =
      natural.width > 0 && natural.height > 0 ? natural.width / natural.height : 1.0;
  // The second argument makes the wrapper take its own reference, so the widget keeps the texture
  // after `fromFile` is gone.
  auto* image = Gtk::make_managed<Gtk::Picture>(Glib::wrap(texture->gdkTexture(), true));
  image->set_name("chipImage");
  image->set_can_shrink(true);
  image->set_content_fit(Gtk::ContentFit::CONTAIN);
  image->set_size_request(static_cast<int>(std::floor(width)),
                          static_cast<int>(std::floor(width / ratio)));
  image->set_halign(Gtk::Align::START);
  image->set_valign(Gtk::Align::START);
  // Clips the picture to the rounded corners styled next.
  image->set_overflow(Gtk::Overflow::HIDDEN);
  styleWidget(*image, "border-radius: 6px;");
  gtk_widget_set_cursor_from_name(GTK_WIDGET(image->gobj()), "pointer");
  image->set_alternative_text(kf::toUtf8(kf::trf(
      "Image: %@", "Accessibility label of a metadata image; %@ is its value", chip.value)));
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  const bool remote = plan.source == ImagePreviewPlan::Source::remoteImage;
  // The plan ends with this method, so the handler copies what it needs.
  click->signal_released().connect([reference = plan.reference, remote,
                                    vault = environment.row.vaultURL,
                                    gesture = click.get()](int, double, double) {
    gesture->set_state(Gtk::EventSequenceState::CLAIMED);
    if (remote) {
      openExternalURL(reference);
      return;
    }
    openMediaReference(reference, vault);
  });
  image->add_controller(click);
  return image;
}

Gtk::Widget* makeMetadataChipView(std::optional<kf::Date> createdAt,
                                  const markup::MetadataValues& metadata,
                                  std::shared_ptr<const ItemViewEnvironment> environment) {
  return Gtk::make_managed<MetadataChipView>(createdAt, metadata, std::move(environment));
}

}  // namespace kestrow::rendered::ui
