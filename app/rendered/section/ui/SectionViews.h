#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <gtkmm/button.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <sigc++/connection.h>

#include "app/rendered/RenderedSection.h"
#include "app/rendered/section/SectionHeadingModel.h"
#include "app/rendered/section/ui/CopyableItem.h"
#include "app/rendered/section/ui/HeadingTitle.h"
#include "platform/base/MainLoop.h"

namespace kestrow::rendered::ui {

struct SectionEnvironment;
struct ItemViewEnvironment;
class CategoryGroupView;
class RichTextRowWidget;

// The heading row of a section over a faint rule: the title, the heading's metadata pills and
// the collapse chevron; collapsed, also the count of hidden items. A heading holding a note
// link, an embed or inline metadata is drawn by a rich row, whose links open as an item's do;
// any other is its text verbatim. A click on the row outside the chevron that no link took
// copies the whole section and flashes. Empty for a section without a heading. Main thread.
class SectionHeadingView : public FlashBox {
 public:
  struct Options {
    CollapseState collapse = CollapseState::expanded;
    // Called by the chevron; the owner changes the state and calls `setCollapsed`.
    std::function<void()> onToggleCollapse;
    // A flash owned by an enclosing view: when set, a copy starts it instead of the heading's.
    std::function<void()> externalCopyFlash;
    // When set, a copy calls it instead of flashing anything (the pane shows the flash).
    std::function<void(const RenderedSection&)> onCopyFlash;
  };

  SectionHeadingView(RenderedSectionPtr section,
                     std::shared_ptr<const SectionEnvironment> environment, Options options);
  ~SectionHeadingView() override;
  SectionHeadingView(const SectionHeadingView&) = delete;
  SectionHeadingView& operator=(const SectionHeadingView&) = delete;

  void setCollapsed(CollapseState collapse);

  // The row's click: the copy runs one main-loop turn later, after any nested widget that
  // handles the click has claimed it.
  void activateRow();
  // Copies the section in the settings' copy format and flashes.
  void copySection();

  [[nodiscard]] Gtk::Button& collapseButton() { return chevron_; }
  // The hidden-items hint; none while expanded or when nothing counted is hidden.
  [[nodiscard]] const Gtk::Label* hintLabel() const { return hint_; }
  // The title: the heading's text drawn as a label, or the rich row of a rich heading (the
  // other is null).
  [[nodiscard]] HeadingTitle* titleLabel() { return title_; }
  [[nodiscard]] RichTextRowWidget* richTitle() { return richTitle_; }
  // The words the title draws: the label's text, or the rich row's shown text.
  [[nodiscard]] kf::Text titleText() const;
  [[nodiscard]] double chevronOpacityNow() const { return chevron_.get_opacity(); }
  void setHovered(PointerOver hovered);
  // How many times the row's widgets were made; a change that leaves what the row shows as it
  // was keeps them, and one of the title's words alone changes them in place.
  [[nodiscard]] uint64_t rowBuilds() const { return rowBuilds_; }
  // How many times the title's words were changed in the row as it stood.
  [[nodiscard]] uint64_t titleUpdates() const { return titleUpdates_; }

 private:
  // What the row shows; the theme and the environment are fixed for the view's life.
  struct Look {
    std::optional<kf::Text> heading;
    // The rich row's values; none: the heading's text verbatim.
    std::optional<RowItemValues> richTitle;
    std::optional<markup::MetadataValues> metadata;
    double fontSize = 0;
    CollapseState collapse = CollapseState::expanded;
    // Only counted while collapsed.
    std::optional<kf::Text> hint;
    bool operator==(const Look&) const = default;
  };

  [[nodiscard]] Look currentLook() const;
  // Builds the row again when what it shows changed, or only sets the title's words when they
  // alone changed.
  void refresh();
  void build(const Look& look);
  void retitle(const Look& look);
  // The rich title for `values`, in an item environment of the section's made now.
  Gtk::Widget& makeRichTitle(const RowItemValues& values);
  void showRichTitle(const RowItemValues& values);
  // Names the rich title by the words it draws now.
  void nameRichTitle();
  void followGroups();
  void refreshChevron();

  RenderedSectionPtr section_;
  std::shared_ptr<const SectionEnvironment> environment_;
  Options options_;
  PointerOver hovered_ = PointerOver::no;
  Gtk::Button chevron_;
  Gtk::Image chevronImage_;
  Gtk::Label* hint_ = nullptr;
  HeadingTitle* title_ = nullptr;
  RichTextRowWidget* richTitle_ = nullptr;
  // What the rich title was made with; kept for its updates in place.
  std::shared_ptr<const ItemViewEnvironment> richEnvironment_;
  Glib::RefPtr<Gtk::GestureClick> click_;
  Glib::RefPtr<Gtk::EventControllerMotion> motion_;
  std::vector<sigc::connection> connections_;
  std::vector<sigc::connection> groupConnections_;
  kf::MainTimer pendingCopy_;
  std::optional<Look> builtLook_;
  uint64_t rowBuilds_ = 0;
  uint64_t titleUpdates_ = 0;
};

// A whole section: its heading (when it has one) and, unless collapsed, one group view per
// category group, 16 points apart. A copy from the heading flashes the whole section. Follows
// the section's heading and groups. Main thread.
class SectionView : public FlashBox {
 public:
  SectionView(RenderedSectionPtr section, std::shared_ptr<const SectionEnvironment> environment,
              CollapseState collapse, std::function<void()> onToggleCollapse);
  ~SectionView() override;
  SectionView(const SectionView&) = delete;
  SectionView& operator=(const SectionView&) = delete;

  void setCollapsed(CollapseState collapse);
  // Applies its group views' pending changes now.
  void applyPendingChanges();

  [[nodiscard]] const RenderedSectionPtr& section() const { return section_; }
  [[nodiscard]] SectionHeadingView* headingView() { return heading_; }
  [[nodiscard]] const std::vector<CategoryGroupView*>& groupViews() const { return groups_; }
  // The top of every chunk's line shown, in `root`'s coordinates.
  [[nodiscard]] std::map<int64_t, double> anchorFrames(Gtk::Widget& root) const;
  // What the view draws, as counts of builds: of the view's own rows, its heading's row and
  // title's words, and each group's chunk views. Equal lists mean it draws what it drew.
  [[nodiscard]] std::vector<uint64_t> drawnRevisions() const;

 private:
  void rebuild();
  void refreshGroups();

  RenderedSectionPtr section_;
  std::shared_ptr<const SectionEnvironment> environment_;
  CollapseState collapse_;
  std::function<void()> onToggleCollapse_;
  SectionHeadingView* heading_ = nullptr;
  Gtk::Box* groupsBox_ = nullptr;
  std::vector<CategoryGroupView*> groups_;
  std::vector<sigc::connection> connections_;
  uint64_t builds_ = 0;
};

}  // namespace kestrow::rendered::ui
