#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/section/ItemDispatch.h"
#include "app/rendered/section/SectionServices.h"
#include "platform/base/Rgba.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered::ui {

struct SectionEnvironment;

// A box that can flash: while its flash is on, a rectangle of the flash colour is drawn over
// its children.
class FlashBox : public Gtk::Box {
 public:
  explicit FlashBox(Gtk::Orientation orientation, int spacing = 0);

  void setFlashColor(kf::Rgba color) { flashColor_ = color; }
  CopyFlashState& flash() { return flash_; }
  [[nodiscard]] bool isFlashing() const { return flash_.isFlashing(); }

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba flashColor_{.red = 1, .green = 0.85, .blue = 0.3, .alpha = 0.35};
  CopyFlashState flash_;
};

// The click-to-copy wrapper of an item or block: a click copies the text the provider gives
// then (in the settings' copy format unless overridden) and flashes, or runs the primary-tap
// action when there is one. A nested widget that handles its own click claims it first.
class CopyableItem : public FlashBox {
 public:
  struct Options {
    std::function<kf::Text()> copyContentProvider;
    std::optional<CopyFormat> copyFormatOverride;
    // The HTML of what is copied (asked only for the rich formats); none: the copy has none.
    std::function<std::optional<kf::Text>()> htmlProvider;
    std::function<void()> onPrimaryTap;
  };
  CopyableItem(std::shared_ptr<const SectionEnvironment> environment, Options options,
               Gtk::Widget& content);

  // What a click does; the gesture calls it.
  void activate();
  // Replaces what a click copies or does, for a wrapper kept around content shown anew.
  void setOptions(Options options) { options_ = std::move(options); }
  [[nodiscard]] bool hasPrimaryTap() const { return static_cast<bool>(options_.onPrimaryTap); }

 private:
  std::shared_ptr<const SectionEnvironment> environment_;
  Options options_;
  Glib::RefPtr<Gtk::GestureClick> click_;
};

}  // namespace kestrow::rendered::ui
