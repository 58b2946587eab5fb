#pragma once

#include <memory>
#include <string>

#include <gtkmm/box.h>

#include "app/media/views/BrokenMediaDisposition.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::rendered::ui {
struct ItemViewEnvironment;
}
namespace kf {
class NotificationCenter;
}

namespace kestrow::media::views::ui {

// The card of a web address while remote media are off: the address and "Remote media loading
// is disabled"; nothing is fetched. Main thread.
class RemoteMediaPlaceholder : public Gtk::Box {
 public:
  RemoteMediaPlaceholder(std::string url,
                         std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment);
};

// The card of a reference that leads to no drawable file, saying why; for an image or video
// outside the vault, with `allowImport`, an "Import…" button that asks the window to import the
// file and rewrite the line. `fillFrame`: the card takes the height it is offered and has no
// vertical padding. Main thread.
class BrokenMediaPlaceholder : public Gtk::Box {
 public:
  BrokenMediaPlaceholder(const document::ItemNode& node, bool allowImport, bool fillFrame,
                         std::shared_ptr<const rendered::ui::ItemViewEnvironment> environment,
                         kf::NotificationCenter* notifications = nullptr);

  [[nodiscard]] const BrokenMediaDisposition& disposition() const { return disposition_; }

 private:
  BrokenMediaDisposition disposition_;
};

}  // namespace kestrow::media::views::ui
