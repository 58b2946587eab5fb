/*
 * Supplies the stateless pieces of a media picture and turns a click into opening or copying.
 * attachMediaPointer() passes a click with its Ctrl state to the caller's tap, and
 * MediaBodyView::tap() fills a PictureTap for tapMediaPicture(), which acts by the body shown.
 * remotePictureBody() lets that view compare a cache answer with what it already shows.
 */
#include "app/media/views/ui/MediaPictureParts.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/picture.h>

#include "app/media/linux/TexturePicture.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/rows/ApplicationMediaPort.h"
#include "app/rendered/rows/MediaCopy.h"
#include "app/rendered/settings/ExternalURL.h"
#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"

namespace kestrow::media::views::ui {

// Has to match the body MediaBodyView::remoteBody() sets for the same answer: if Loading mapped to
// another value, every change in the cache would cause a rebuild.
MediaBody remotePictureBody(const InlineMediaCache::Answer& answer) {
  if (std::holds_alternative<InlineMediaCache::Loading>(answer)) return MediaBody::remoteLoading;
  if (std::holds_alternative<InlineMediaCache::Failed>(answer)) return MediaBody::remoteFailed;
  return MediaBody::remoteImage;
}

Gtk::Widget* mediaPictureWidget(const std::shared_ptr<const MediaPicture>& picture) {
  Gtk::Widget* image = nullptr;
  // A null picture also fails this cast and gets the empty box.
  if (const auto* texture = dynamic_cast<const platform::TexturePicture*>(picture.get())) {
    // `true` takes a reference for the wrapper, leaving the picture's own reference to its texture
    // untouched.
    auto* drawn = Gtk::make_managed<Gtk::Picture>(Glib::wrap(texture->gdkTexture(), true));
    // Without this the texture's full size would be the widget's minimum, which FittedMediaFrame
    // puts above its own limits. Filling ignores the ratio, so the surrounding frame has to supply
    // it.
    drawn->set_can_shrink(true);
    drawn->set_content_fit(Gtk::ContentFit::FILL);
    image = drawn;
  } else {
    image = Gtk::make_managed<Gtk::Box>();
  }
  image->set_name("mediaPicture");
  return image;
}

Gtk::Box* remotePictureFailure(const rendered::ui::ItemViewEnvironment& environment) {
  auto* failure = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
  failure->set_name("mediaFailure");
  const kf::Rgba secondary = environment.drawn(environment.theme.secondary);
  auto* icon = mediaSymbol("photo.badge.exclamationmark", environment.fontSize(), secondary);
  icon->set_valign(Gtk::Align::CENTER);
  failure->append(*icon);
  failure->append(*mediaLabel(
      kf::toUtf8(kf::tr("Failed to load image", "Label of a web picture that did not load")),
      {.size = environment.fontSize(), .color = secondary}));
  return failure;
}

void attachMediaPointer(Gtk::Widget& target, std::function<void(bool command)> tap,
                        std::function<void(bool inside)> hover, bool firstPressOnly) {
  gtk_widget_set_cursor_from_name(target.gobj(), "pointer");
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_PRIMARY);
  // The slot lives inside the gesture, so it holds a bare pointer; a counted one would keep the
  // gesture alive through itself.
  click->signal_released().connect(
      [tap = std::move(tap), firstPressOnly, gesture = click.get()](int presses, double, double) {
        // A double click arrives as two releases, with `presses` 1 and then 2.
        if (firstPressOnly && presses != 1) return;
        tap((gesture->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
            Gdk::ModifierType::CONTROL_MASK);
      });
  target.add_controller(click);
  if (!hover) return;
  auto motion = Gtk::EventControllerMotion::create();
  motion->signal_enter().connect([hover](double, double) { hover(true); });
  motion->signal_leave().connect([hover] { hover(false); });
  target.add_controller(motion);
}

void tapMediaPicture(const PictureTap& tap, bool command, const std::function<void()>& onCopied) {
  if (tap.node == nullptr || tap.settings == nullptr) return;
  if (tap.body == MediaBody::localImage) {
    if (command) {
      // `onCopied` is passed on rather than called here, so the copy routine decides when the
      // flash starts.
      rendered::copyMediaImage(tap.picture, *tap.node, *tap.settings, tap.vault, onCopied);
    } else {
      rendered::openMediaReference(tap.reference, tap.vault);
    }
    return;
  }
  if (tap.body == MediaBody::remoteImage) {
    if (command) {
      rendered::copyMediaReferenceText(*tap.node, *tap.settings, tap.vault, onCopied);
    } else {
      rendered::openExternalURL(tap.remoteURL);
    }
  }
}

}  // namespace kestrow::media::views::ui
