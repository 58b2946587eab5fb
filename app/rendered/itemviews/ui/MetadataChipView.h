#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gdkmm/texture.h>
#include <gtkmm/box.h>
#include <sigc++/connection.h>

#include "app/rendered/itemviews/MetadataChips.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"

namespace kestrow::rendered::ui {

// The column of metadata chips (see `metadataChipSections`): rows of a symbol and a text in the
// rendered font size and text colour, links in the link colour that open through the external
// URL gate, tag pills, and image previews no taller than the media height. Remote images are
// asked of the media cache only while remote media are allowed; until an image is ready, or when
// it cannot be shown, the value shows. Main thread.
class MetadataChipView : public Gtk::Box {
 public:
  MetadataChipView(std::optional<kf::Date> createdAt, markup::MetadataValues metadata,
                   std::shared_ptr<const ItemViewEnvironment> environment);
  ~MetadataChipView() override;

  [[nodiscard]] const std::vector<MetadataChipSection>& sections() const { return sections_; }

 private:
  void build();
  Gtk::Widget* row(const MetadataChipRow& row);
  Gtk::Widget* imagePreview(const MetadataChipRow& row);

  // Starts decoding a local image file at its shown size on a worker thread; the view is built
  // again when it is done.
  void decode(const std::string& path, int width, int height);

  std::optional<kf::Date> createdAt_;
  markup::MetadataValues metadata_;
  std::shared_ptr<const ItemViewEnvironment> environment_;
  std::vector<MetadataChipSection> sections_;
  sigc::connection mediaConnection_;
  bool waitsForMedia_ = false;
  // Decoded local images by "path|width|height"; an empty texture marks a failed decode.
  std::map<std::string, Glib::RefPtr<Gdk::Texture>> decoded_;
  std::set<std::string> decoding_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  GCancellable* cancellable_ = nullptr;
};

}  // namespace kestrow::rendered::ui
