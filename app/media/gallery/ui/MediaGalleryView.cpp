/*
 * Builds the gallery card and keeps the mosaic's ratios in step with the media. The constructor
 * makes an optional title block and one tile per node, then hands the ratios to the mosaic. From
 * then on each change of the remote cache calls updateRatios, which collects them again. nodes_,
 * tiles_ and the mosaic's children share one order, and the ratios rely on it. Drawing puts the
 * tint beneath the children and the border above them.
 */
#include "app/media/gallery/ui/MediaGalleryView.h"

#include <gtkmm/snapshot.h>

#include "app/media/InlineMediaCache.h"
#include "app/media/gallery/GalleryAspectRatio.h"
#include "app/media/gallery/ui/MosaicLayout.h"
#include "app/media/views/ui/MediaViewStyle.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "core/document/ItemNode.h"
#include "platform/base/CaseFold.h"

namespace kestrow::media::gallery::ui {

namespace {

using namespace media::views::ui;

constexpr double cardRadius = 10;
constexpr double tintOpacity = 0.08;
constexpr double borderOpacity = 0.3;
constexpr int padding = 12;

// Scales the colour's own alpha and does not replace it: a colour at 0.5 with a tint of 0.08 ends
// at 0.04.
kf::Rgba withAlpha(kf::Rgba color, double alpha) {
  color.alpha *= alpha;
  return color;
}

// The thin line under a gallery's title.
class GalleryTitleRule : public Gtk::Widget {
 public:
  // The type name registers a GType of its own for this widget.
  explicit GalleryTitleRule(kf::Rgba color)
      : Glib::ObjectBase("KestrowGalleryTitleRule"), color_(color) {
    set_name("galleryRule");
    set_hexpand(true);
    // A width of -1 sets no minimum, so the rule takes its width from the expanding box; the
    // height asks for one pixel.
    set_size_request(-1, 1);
  }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
    const GdkRGBA rgba{static_cast<float>(color_.red), static_cast<float>(color_.green),
                       static_cast<float>(color_.blue), static_cast<float>(color_.alpha)};
    // Draws one unit high at the top, whatever height the widget is given.
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()), 1.0F);
    gtk_snapshot_append_color(snapshot->gobj(), &rgba, &bounds);
  }

 private:
  kf::Rgba color_;
};

}  // namespace

MediaGalleryView::MediaGalleryView(
    std::vector<document::ConstItemPtr> nodes, std::optional<std::string> name,
    std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
    const rendered::RenderSettings& settings, GalleryTileView::Services services)
    : Glib::ObjectBase("KestrowMediaGalleryView"),
      Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      nodes_(std::move(nodes)),
      environment_(std::move(environment)),
      services_(std::move(services)) {
  set_name("mediaGallery");
  set_hexpand(true);
  set_margin(0);
  const rendered::ui::ItemViewEnvironment& env = *environment_;
  // Must come before the tiles are made and the signal is connected: the tiles receive services_,
  // and the connection below dereferences the cache.
  if (!services_.remote) services_.remote = InlineMediaCache::shared();
  media_ = env.drawn(env.theme.media);
  if (name) {
    // The case mapping works on UTF-16, so the name is converted there and back. The result is
    // kept, so that title() returns the text as shown and not the name as given.
    title_ = kf::toUtf8(kf::upperDefault(kf::toUtf16(*name)));
    const double size = env.fontSize() * 0.8;
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    block->set_name("galleryTitle");
    block->set_margin_start(padding);
    block->set_margin_end(padding);
    block->set_margin_top(padding);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    row->set_valign(Gtk::Align::CENTER);
    auto* symbol = mediaSymbol("photo.stack", size, withAlpha(media_, 0.9));
    symbol->set_valign(Gtk::Align::CENTER);
    // The symbol is decoration beside the title, and the presentation role keeps it from being
    // announced as content of its own.
    g_object_set(symbol->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
    row->append(*symbol);
    auto* label = mediaLabel(*title_, {.size = size,
                                       .color = withAlpha(env.drawn(env.theme.renderedText), 0.85),
                                       .medium = true,
                                       .tracking = 0.5});
    label->set_name("galleryTitleText");
    label->set_valign(Gtk::Align::CENTER);
    // The rest of the row is the title's, the words at its start: a label given just its
    // natural width is shortened by the tracking after its last letter, and a box that measures
    // it for the row's height offers it less still. The name is cut only when longer than the row.
    label->set_hexpand(true);
    label->set_halign(Gtk::Align::FILL);
    row->append(*label);
    block->append(*row);
    block->append(
        *Gtk::make_managed<GalleryTitleRule>(withAlpha(env.drawn(env.theme.tertiary), 0.55)));
    append(*block);
  }
  mosaic_ = Gtk::make_managed<MosaicLayout>(MosaicTuning::forMediaMaxHeight(env.mediaMaxHeight));
  mosaic_->set_margin_start(padding);
  mosaic_->set_margin_end(padding);
  mosaic_->set_margin_bottom(padding);
  // With a title, the title block carries the top padding and the box's spacing of 12 separates
  // the two; without one the mosaic needs the padding itself.
  if (!name) mosaic_->set_margin_top(padding);
  for (const auto& node : nodes_) {
    auto* tile = Gtk::make_managed<GalleryTileView>(node, environment_, settings, services_);
    // Added for each node in turn, so that an index means the same item in nodes_, tiles_ and the
    // mosaic.
    tiles_.push_back(tile);
    mosaic_->append(*tile);
  }
  append(*mosaic_);
  // Needs all tiles in place, as aspectRatios looks up a tile for every node.
  updateRatios();
  // A web picture that finishes loading gives its tile its own ratio.
  remoteChanged_ = services_.remote->changed().connect([this] { updateRatios(); });
}

// The handler captures this view, and the cache can outlive it, so the connection must not survive
// the view.
MediaGalleryView::~MediaGalleryView() { remoteChanged_.disconnect(); }

// Gives one ratio per node, in order. Although const, it can start loads, because
// galleryAspectRatio asks the cache about web pictures.
std::vector<double> MediaGalleryView::aspectRatios() const {
  const rendered::ui::ItemViewEnvironment& env = *environment_;
  std::vector<double> ratios;
  ratios.reserve(nodes_.size());
  for (size_t index = 0; index < nodes_.size(); ++index) {
    // A tile that shows its web picture, or its failure, has its ratio already: asking the
    // cache again would load a picture the cache has let go of.
    switch (tiles_[index]->body()) {
      case GalleryTileView::Body::remoteImage:
        // Uses the picture the tile holds, so the ratio matches what is on screen even if the
        // cache no longer has it.
        ratios.push_back(galleryPictureRatio(tiles_[index]->picture()));
        break;
      case GalleryTileView::Body::remoteFailed:
        // A failed load keeps its square, the same ratio it had while waiting.
        ratios.push_back(1);
        break;
      default:
        // Covers the remaining states, including a web picture still loading, which stays at 1
        // until a cache change brings it here again.
        ratios.push_back(galleryAspectRatio(*nodes_[index], env.row.vaultURL, env.allowRemoteMedia,
                                            *services_.remote));
    }
  }
  return ratios;
}

// Cheap to call for cache changes that concern other items: the mosaic ignores a list equal to the
// one it has.
void MediaGalleryView::updateRatios() { mosaic_->setAspectRatios(aspectRatios()); }

void MediaGalleryView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  const auto width = static_cast<float>(get_width());
  const auto height = static_cast<float>(get_height());
  if (width > 0 && height > 0) {
    GskRoundedRect card;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    gsk_rounded_rect_init_from_rect(&card, &bounds, static_cast<float>(cardRadius));
    const kf::Rgba tint = withAlpha(media_, tintOpacity);
    const GdkRGBA fill{static_cast<float>(tint.red), static_cast<float>(tint.green),
                       static_cast<float>(tint.blue), static_cast<float>(tint.alpha)};
    // The clip gives the flat fill its round corners. It is popped before the children are drawn,
    // so it does not cut them.
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &card);
    gtk_snapshot_append_color(snapshot->gobj(), &fill, &bounds);
    gtk_snapshot_pop(snapshot->gobj());
    Gtk::Box::snapshot_vfunc(snapshot);
    const kf::Rgba line = withAlpha(media_, borderOpacity);
    const GdkRGBA stroke{static_cast<float>(line.red), static_cast<float>(line.green),
                         static_cast<float>(line.blue), static_cast<float>(line.alpha)};
    const float widths[4] = {1, 1, 1, 1};
    const GdkRGBA colors[4] = {stroke, stroke, stroke, stroke};
    // Drawn after the children, so that the one-unit line along the card's edge is not covered by
    // them.
    gtk_snapshot_append_border(snapshot->gobj(), &card, widths, colors);
    return;
  }
  // Without an area there is no card to draw, and the snapshot goes straight to the box.
  Gtk::Box::snapshot_vfunc(snapshot);
}

}  // namespace kestrow::media::gallery::ui
