/*
 * Draws one snippet row as a widget of fixed height around a single child. The constructor picks
 * the child from the row's kind and, for items, from the node's type, mostly by filling an
 * `ItemViewChoice` and handing it to the rendered pane's `makeItemView`. The row parents that
 * child by hand, so it must also measure, place and unparent it. Layout never lets the child
 * change the row's height: a child of another height is centred and what sticks out is clipped.
 */
#include "app/capture/snippet/ui/SnippetRowView.h"

#include <algorithm>
#include <utility>

#include <glibmm/ustring.h>
#include <gtkmm/label.h>
#include <pango/pango-layout.h>

#include "app/rendered/blocks/ui/BlockWidgets.h"
#include "app/rendered/itemviews/ItemText.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/itemviews/ui/TextItemViews.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/section/ItemDispatch.h"
#include "app/rendered/section/ui/CategoryItemViews.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "core/formatting/AttributedText.h"
#include "core/markup/CalloutStore.h"

namespace kestrow::capture::ui {

namespace {

using markup::ItemType;
using rendered::ItemViewBranch;
using rendered::ItemViewChoice;
using rendered::ItemViewKind;
using rendered::ui::SectionEnvironment;

// The label fills the row's width while its text keeps to the left, so the ellipsis comes at the
// row's edge and not at the text's natural width.
void oneLine(Gtk::Label& label) {
  label.set_wrap(false);
  label.set_lines(1);
  label.set_single_line_mode(true);
  label.set_ellipsize(Pango::EllipsizeMode::END);
  label.set_hexpand(true);
  label.set_halign(Gtk::Align::FILL);
  label.set_xalign(0);
}

// `oneLine` runs after `styleLabel`, so its wrapping and alignment have the last word. The label
// is managed: it belongs to the parent it is given to.
Gtk::Widget* lineLabel(const kf::Text& text, const rendered::ui::LabelStyle& style,
                       const char* name) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  rendered::ui::styleLabel(*label, text, style);
  oneLine(*label);
  label->set_name(name);
  return label;
}

// Headings share one weight and colour here; the heading's level isn't looked at, so a top heading
// can't outgrow the fixed row.
Gtk::Widget* headingRow(const rendered::ItemNodePtr& node, const SectionEnvironment& environment) {
  rendered::ItemTextStyle style;
  style.foregroundColor = rendered::ui::drawn(environment.theme().heading);
  style.fontWeight = 600;
  style.itemType = ItemType::heading;
  auto* text = Gtk::make_managed<rendered::ui::RichOrSimpleText>(
      *node, style, rendered::ui::itemViewEnvironment(environment));
  text->set_name("snippet-heading");
  text->set_hexpand(true);
  return text;
}

// The raw code in the monospaced content font the rendered pane's code uses (the user's
// content-font setting decides between the system monospaced font and the rendered family).
Gtk::Widget* codeRow(const rendered::ItemNodePtr& node, const SectionEnvironment& environment) {
  const rendered::RenderSettings& settings = rendered::ui::renderSettingsOf(environment);
  const formatting::AttributedText text(
      node->contentRawText(),
      {.font = settings.resolveMonospacedContentFont(settings.renderedFontSize.get(),
                                                     formatting::fontWeightRegular),
       .foregroundColor = rendered::ui::drawn(environment.theme().renderedText)});
  auto* label = Gtk::make_managed<Gtk::Label>();
  rendered::ui::setAttributedLabel(label->gobj(), text,
                                   *rendered::ui::ItemViewServices::shared().pango);
  oneLine(*label);
  label->set_name("snippet-code");
  return label;
}

// Fills only the kind and the branch. The display number, definition and label keep their defaults
// until a case in `itemView` sets them.
ItemViewChoice choiceOf(ItemViewKind kind, ItemViewBranch branch) {
  ItemViewChoice choice;
  choice.kind = kind;
  choice.branch = branch;
  return choice;
}

// The row of an item: the pane's item views, but headings, code lines and callouts drawn
// as one-line rows and directive lines as plain items.
Gtk::Widget* itemView(const rendered::ItemNodePtr& node, int64_t displayNumber,
                      const SectionEnvironment& environment) {
  // The plain item is the starting choice. Types without a case of their own keep it, and so does
  // a highlight, quotation or callout whose definition isn't found.
  ItemViewChoice choice = choiceOf(ItemViewKind::plainTextItem, ItemViewBranch::plainText);
  switch (node->type()) {
    // Headings and code lines build their widget directly and return, so they never reach
    // `makeItemView` below.
    case ItemType::heading: return headingRow(node, environment);
    case ItemType::code: return codeRow(node, environment);
    case ItemType::task: choice = choiceOf(ItemViewKind::taskItem, ItemViewBranch::task); break;
    case ItemType::bullet:
      choice = choiceOf(ItemViewKind::bulletItem, ItemViewBranch::bullet);
      break;
    case ItemType::numbered:
      choice = choiceOf(ItemViewKind::numberedItem, ItemViewBranch::numbered);
      // The number comes from the row, not from the node, so the caller decides what a numbered
      // item shows.
      choice.displayNumber = displayNumber;
      break;
    case ItemType::highlight:
    case ItemType::quotation:
    case ItemType::callout:
      // The definition is looked up in the environment's store at build time, so an edited
      // definition shows only once the row is built again.
      if (auto definition = rendered::calloutDefinitionFor(*node, environment.calloutStore())) {
        choice = choiceOf(ItemViewKind::calloutItem, ItemViewBranch::callout);
        choice.definition = std::move(definition);
      }
      break;
    case ItemType::media:
    case ItemType::math:
    case ItemType::timer:
    case ItemType::comment:
    case ItemType::metadata:
      // The pane's own view of the kind, in its compact form.
      choice = rendered::dispatchItemView(*node, displayNumber, true, environment.calloutStore());
      break;
    case ItemType::horizontalRule:
      choice = choiceOf(ItemViewKind::horizontalRule, ItemViewBranch::horizontalRule);
      choice.label = node->contentRawText();
      break;
    case ItemType::footnoteDefinition:
      choice = choiceOf(ItemViewKind::footnoteDefinitionItem, ItemViewBranch::footnoteDefinition);
      break;
    default: break;
  }
  // `makeItemView` may give no view for a choice; the item is then drawn as plain text so that its
  // line still appears.
  if (Gtk::Widget* view = rendered::ui::makeItemView(choice, node, environment)) return view;
  return rendered::ui::makeItemView(
      choiceOf(ItemViewKind::plainTextItem, ItemViewBranch::plainText), node, environment);
}

Gtk::Widget* rowContent(const SnippetRow& row, const SectionEnvironment& environment) {
  const themes::Theme& theme = environment.theme();
  const double size = rendered::ui::renderSettingsOf(environment).renderedFontSize.get();
  switch (row.kind) {
    case SnippetRow::Kind::item:
      // An item row without a node has no content. It still takes up its full height, as
      // `measure_vfunc` doesn't need a child for that.
      return row.node ? itemView(row.node, row.displayNumber, environment) : nullptr;
    case SnippetRow::Kind::blockTitle: {
      // `Glib::ustring` works on UTF-8, hence the way there and back. Its upper-casing follows
      // Unicode and may change the length: "straße" becomes "STRASSE".
      const kf::Text upper = kf::toUtf16(Glib::ustring(kf::toUtf8(row.name)).uppercase().raw());
      // The title is set at four fifths of the rendered font size, so a size of 15 gives 12.
      return lineLabel(upper,
                       {.size = size * 0.8,
                        .medium = true,
                        .color = rendered::ui::drawn(blockTitleColor(theme, row.accentType)),
                        .tracking = 0.5},
                       "snippet-block-title");
    }
    case SnippetRow::Kind::linkCard:
      return rendered::ui::makeLinkPreviewCard(row.url, environment);
    case SnippetRow::Kind::noteCard:
      return rendered::ui::makeNotePreviewCard(row.target, std::nullopt, environment);
  }
  return nullptr;
}

}  // namespace

// The result refers into `theme`, so it must not outlive it. Bullet and numbered blocks share a
// colour, and types not listed, such as headings, get the tertiary one.
const themes::PlatformColor& blockTitleColor(const themes::Theme& theme, ItemType accentType) {
  switch (accentType) {
    case ItemType::task: return theme.task;
    case ItemType::highlight: return theme.highlight;
    case ItemType::bullet:
    case ItemType::numbered: return theme.bullet;
    case ItemType::math: return theme.math;
    case ItemType::timer: return theme.timer;
    default: return theme.tertiary;
  }
}

// The name given to `Glib::ObjectBase` registers a GType for this class, which gtkmm needs for the
// overridden layout functions to be called.
SnippetRowView::SnippetRowView(const SnippetRow& row, double rowHeight,
                               std::shared_ptr<const SectionEnvironment> environment)
    : Glib::ObjectBase("KestrowSnippetRow"),
      row_(row),
      rowHeight_(rowHeight),
      environment_(std::move(environment)) {
  set_name("snippet-row");
  set_overflow(Gtk::Overflow::HIDDEN);
  set_hexpand(true);
  // The members are used, not the parameters: `environment` has been moved from and is null by
  // now.
  content_ = rowContent(row_, *environment_);
  if (content_) content_->set_parent(*this);
  // Managed, the widget's destructor runs only once the toolkit has finalized it, and finalizing
  // must find no child left: it goes when the widget is disposed.
  disposed_ = signal_destroy().connect([this] { releaseContent(); });
}

// The handler is cut first, as it refers to this object. If the widget was already disposed, the
// second release finds no content and does nothing.
SnippetRowView::~SnippetRowView() {
  disposed_.disconnect();
  releaseContent();
}

// Runs from the destroy signal and from the destructor, in that order or from the latter alone.
// Clearing the pointer makes a repeated call harmless and lets the layout functions see that the
// child is gone.
void SnippetRowView::releaseContent() {
  if (content_) content_->unparent();
  content_ = nullptr;
}

// The height is the same at any width, so GTK needn't ask for one size in terms of the other.
Gtk::SizeRequestMode SnippetRowView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

// Vertically, minimum and natural are both the row height rounded to the nearest pixel: 28.4 gives
// 28 and 28.5 gives 29. Horizontally the minimum is 0, so long content can't force the window
// wider, and the content's own natural width is passed on. The baselines of -1 mean there is none.
void SnippetRowView::measure_vfunc(Gtk::Orientation orientation, int /*forSize*/, int& minimum,
                                   int& natural, int& minimumBaseline,
                                   int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::VERTICAL) {
    minimum = natural = static_cast<int>(rowHeight_ + 0.5);
    return;
  }
  minimum = 0;
  natural = 0;
  if (content_) {
    int childMinimum = 0;
    int childNatural = 0;
    int ignored = 0;
    content_->measure(orientation, -1, childMinimum, childNatural, ignored, ignored);
    natural = childNatural;
  }
}

// Gives the child the full width and the height it wants at that width, not the row's height. In a
// row of 28, a child of 20 starts at y = 4; one of 40 starts at y = -6 and loses 6 pixels at the
// top and 6 at the bottom to the overflow clipping set in the constructor.
void SnippetRowView::size_allocate_vfunc(int width, int height, int /*baseline*/) {
  if (!content_) return;
  int minimum = 0;
  int natural = 0;
  int ignored = 0;
  content_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, ignored, ignored);
  const int childHeight = std::max(minimum, natural);
  // Centred; a taller item is cut at the row's bounds.
  const int y = (height - childHeight) / 2;
  content_->size_allocate(Gtk::Allocation(0, y, width, childHeight), -1);
}

}  // namespace kestrow::capture::ui
