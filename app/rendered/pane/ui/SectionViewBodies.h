#pragma once

#include <memory>

#include "app/rendered/pane/ui/RenderedPaneView.h"

namespace kf {
class Defaults;
class NotificationCenter;
}  // namespace kf

namespace kestrow::rendered {

class CopyPasteboard;
namespace ui {
struct RenderServices;
}

// Builds the pane's section bodies from the section views: a whole section as a `SectionView`,
// the heading of a sliced section as a `SectionHeadingView` (its copy flashes through the pane,
// over the heading and the slices below it) and a slice as a `CategoryGroupView` over its run
// of chunks. The views find task completions over the whole note, read from the instance when
// a task is clicked.
class SectionViewBodyFactory : public SectionBodyFactory {
 public:
  struct Services {
    // The store of callout definitions; none: the built-in ones.
    kf::Defaults* defaults = nullptr;
    // Where copies go; none: copies are dropped.
    CopyPasteboard* pasteboard = nullptr;
    // Where task toggles are posted; none: the application's centre.
    kf::NotificationCenter* notifications = nullptr;
    // Rich blocks, code blocks, tables and the tick; none: their plain forms.
    std::shared_ptr<const ui::RenderServices> render;
  };

  // The instance is held weakly; the services are borrowed and must outlive every body built.
  SectionViewBodyFactory(std::weak_ptr<NoteRenderInstance> instance, Services services);

  [[nodiscard]] std::shared_ptr<RenderedBodyView> makeBody(const RenderedFlatUnit& unit,
                                                           bool isCollapsed,
                                                           const RenderContext& context) override;

 private:
  [[nodiscard]] std::shared_ptr<RenderedBodyView> makeUnpaddedBody(const RenderedFlatUnit& unit,
                                                                   bool isCollapsed,
                                                                   const RenderContext& context);
  std::weak_ptr<NoteRenderInstance> instance_;
  Services services_;
};

}  // namespace kestrow::rendered
