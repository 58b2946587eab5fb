/*
 * Lays out one media item in a note's flow by filling in the hooks that MediaBodyView::rebuild()
 * calls. The constructor passes the base a reference without its enclosing quotes, keeps the
 * written one for the accessible label, and then starts the first rebuild. A rebuild clears the
 * frame and caption pointers, and pictureBody() sets those it needs. Hover affects local pictures
 * only, and its state outlasts a rebuild.
 */
#include "app/media/views/ui/MediaItemView.h"

#include <string>

#include <gtkmm/cssprovider.h>
#include <gtkmm/overlay.h>

#include "app/media/MediaLabels.h"
#include "app/media/views/MediaItemLayout.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/media/views/ui/MediaFrames.h"
#include "app/media/views/ui/MediaPlaceholders.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/media/views/ui/VideoItemView.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "core/document/ItemNode.h"
#include "platform/base/Text.h"

namespace kestrow::media::views::ui {

namespace {

constexpr double loadingHeight = 100;
// The space above and below a picture.
constexpr int pictureVerticalPadding = 4;

// An empty display content still wins: the raw text is used only when there is no display content
// at all.
std::string writtenReference(const document::ItemNode& node) {
  return kf::toUtf8(node.displayContent().value_or(node.contentRawText()));
}

}  // namespace

// `node` is copied to the base, not moved, because rawReference_ still reads it afterwards.
MediaItemView::MediaItemView(document::ConstItemPtr node,
                             std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                             const rendered::RenderSettings& settings, Services services)
    : MediaBodyView(node, std::move(environment), settings, std::move(services),
                    stripEnclosingQuotes(writtenReference(*node))),
      rawReference_(writtenReference(*node)) {
  set_name("mediaItem");
  set_hexpand(true);
  // Has to wait for this constructor's body: the hooks use frame_, caption_ and rawReference_,
  // which are set up only after the base.
  rebuild();
}

// Keeps setHovered() from reaching a destroyed caption, and leaves caption_ null for a web
// picture, so that pictureBody() passes on no caption.
void MediaItemView::forgetBody() {
  frame_ = nullptr;
  caption_ = nullptr;
}

Gtk::Widget* MediaItemView::replacementBody() {
  if (!environment_->text.isCompactMediaPreview) return nullptr;
  return CompactMediaRow::forReference(mediaReference(), environment_);
}

void MediaItemView::place(Gtk::Widget& shown) {
  // A web picture, whatever its state, is padded outside its click area; a local picture's
  // padding is inside its click target (pictureBody).
  if (body_ == Body::remoteImage || body_ == Body::remoteLoading || body_ == Body::remoteFailed) {
    shown.set_margin_top(pictureVerticalPadding);
    shown.set_margin_bottom(pictureVerticalPadding);
  }
}

Gtk::Widget* MediaItemView::missingBody() {
  return Gtk::make_managed<BrokenMediaPlaceholder>(*node_, true, false, environment_);
}

Gtk::Widget* MediaItemView::remoteStateBody(Gtk::Widget* state) {
  state->set_hexpand(true);
  if (body_ == Body::remoteLoading) {
    // The picture's size is not known yet, so the spinner holds a fixed height meanwhile.
    state->set_size_request(-1, static_cast<int>(loadingHeight));
  } else {
    state->set_halign(Gtk::Align::START);
  }
  return state;
}

Gtk::Widget* MediaItemView::pictureBody(const std::shared_ptr<const MediaPicture>& picture,
                                        bool local) {
  const rendered::ui::ItemViewEnvironment& environment = *environment_;
  // Without a picture the size is the default one; FittedMediaFrame replaces an aspect that is not
  // above zero by 1.
  const PictureSize size = picture ? picture->naturalSize() : PictureSize{};
  if (local) {
    caption_ = Gtk::make_managed<MediaCaptionOverlayModifier>(
        mediaFileStem(mediaReference()), MediaCaptionOverlayModifier::Edge::top,
        environment.fontSize());
    // The pointer may already be over the item when it is rebuilt, so the caption starts from the
    // kept hover state.
    caption_->setCaptionVisible(isHovered_);
  }
  Gtk::Overlay* overlay = pictureOverlay(picture, caption_);
  auto* frame = Gtk::make_managed<FittedMediaFrame>(
      *overlay, FittedMediaFrame::Shape{.aspect = mediaAspectRatio(size),
                                        .maxWidth = mediaMaxWidth(size, environment.mediaMaxHeight),
                                        .maxHeight = environment.mediaMaxHeight});
  frame->set_name("mediaFrame");
  frame_ = frame;
  labelPicture(*frame, rawReference_);
  // A local picture's padding takes clicks too: the whole padded box is the target.
  auto* target = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  target->set_name("mediaTarget");
  if (local) {
    // Padding, unlike a margin, lies inside the target's area, which takes the clicks.
    auto padding = Gtk::CssProvider::create();
    padding->load_from_data("* { padding-top: " + std::to_string(pictureVerticalPadding) +
                            "px; padding-bottom: " + std::to_string(pictureVerticalPadding) +
                            "px; }");
    target->get_style_context()->add_provider(padding, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  target->append(*frame);
  std::function<void(bool)> hover;
  // Left empty for a web picture, so attachMediaPointer() adds no motion controller.
  if (local) hover = [this](bool inside) { setHovered(inside); };
  attachMediaPointer(*target, [this](bool command) { tap(command); }, std::move(hover), false);
  return target;
}

void MediaItemView::setHovered(bool hovered) {
  // Calls for other bodies leave isHovered_ as it was.
  if (body_ != Body::localImage) return;
  isHovered_ = hovered;
  if (caption_) caption_->setCaptionVisible(hovered);
}

}  // namespace kestrow::media::views::ui
