#pragma once

#include <memory>
#include <vector>

#include <gtkmm/box.h>

#include "app/rendered/section/BlockCards.h"
#include "core/document/SharedItem.h"
#include "platform/base/Rgba.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered::ui {

struct SectionEnvironment;
struct ItemViewEnvironment;
class RichTextBlockWidget;

// A callout block as a card: a header of icon and title over its lines, on a tint of the
// callout's colour. Unstyled (no definition) it is the lines as plain text; compact, the lines
// alone with 2 points above and below.
class CalloutCardView : public Gtk::Box {
 public:
  // `items` are the block's items, for lines drawn one by one.
  CalloutCardView(const CalloutCardModel& model, const SectionEnvironment& environment,
                  const std::vector<document::ItemPtr>& items = {});

  // Shows the rows of `model` in the card's rich-text block, when the card draws the rest of
  // `model` as it is (the same style, definition, header and kind of lines) and holds its lines
  // in one such block; the card then draws what a card made for `model` with the same
  // environment would. False, and nothing changed, when a card must be made for `model`.
  bool showRows(CalloutCardModel model, const SectionEnvironment& environment);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  bool drawsCard_ = false;
  bool isDark_ = false;
  kf::Rgba accent_;
  // The model drawn, without its rows.
  CalloutCardModel shownApartFromRows_;
  // The block of the card's lines; none when they are drawn one by one or as labels.
  RichTextBlockWidget* rows_ = nullptr;
};

// A footnote block: its lines on a faint panel with an accent bar at the leading edge, under a
// header of marker and name when the block is named.
class FootnoteCardView : public Gtk::Box {
 public:
  // `items` are the block's items and `itemEnvironment` what their line views draw with, for
  // lines drawn one by one.
  FootnoteCardView(const FootnoteCardModel& model, const SectionEnvironment& environment,
                   const std::vector<document::ItemPtr>& items,
                   std::shared_ptr<const ItemViewEnvironment> itemEnvironment);

 protected:
  void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

 private:
  kf::Rgba accent_;
};

}  // namespace kestrow::rendered::ui
