/*
 * Turns an item of a note, with the kind of view already chosen for it, into the widget that shows
 * it, and supplies a wrapper that copies its content on a click. `makeItemView` tries the
 * dedicated builders first, handing the item rows an environment derived from the section's, and
 * falls back to a styled label for kinds without a builder or when a callout or code builder gives
 * no view. In the wrapper a click runs from the gesture to `activate`, which either hands over to
 * a tap handler or writes to the environment's pasteboard and starts the flash that the base box
 * paints.
 */
#include "app/rendered/section/ui/ItemViews.h"

#include <string>

#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/section/ui/BlockHosts.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/section/ui/RichBlockPlacement.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered::ui {

// The flash is handed a redraw callback because its state shows only when `snapshot_vfunc` runs
// again.
FlashBox::FlashBox(Gtk::Orientation orientation, int spacing)
    : Gtk::Box(orientation, spacing), flash_([this] { queue_draw(); }) {}

// The children are drawn first so that the flash lies over them; in the reverse order opaque
// content would hide it. The fill covers the widget's whole current size, with a radius of 4 at
// each corner.
void FlashBox::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
  Gtk::Box::snapshot_vfunc(snapshot);
  if (!flash_.isFlashing()) return;
  fillRounded(snapshot, 0, 0, get_width(), get_height(), {4, 4, 4, 4}, flashColor_);
}

CopyableItem::CopyableItem(std::shared_ptr<const SectionEnvironment> environment, Options options,
                           Gtk::Widget& content)
    : FlashBox(Gtk::Orientation::VERTICAL),
      environment_(std::move(environment)),
      options_(std::move(options)) {
  setFlashColor(drawn(environment_->theme().copyFlash));
  append(content);
  click_ = Gtk::GestureClick::create();
  click_->set_button(GDK_BUTTON_PRIMARY);
  click_->signal_released().connect([this](int, double, double) {
    // Claiming the sequence makes GTK cancel it for other gestures that follow the same click, so
    // a clickable parent does not act on it as well.
    click_->set_state(Gtk::EventSequenceState::CLAIMED);
    activate();
  });
  add_controller(click_);
}

void CopyableItem::activate() {
  // A tap handler replaces the copy altogether: with one set, nothing is written and no flash
  // starts. With neither a handler nor a content provider the click has no effect.
  if (options_.onPrimaryTap) {
    options_.onPrimaryTap();
    return;
  }
  if (!options_.copyContentProvider) return;
  // The override in the options wins. Otherwise the format is read from the environment at each
  // click, so a changed setting applies to the next copy without rebuilding the view.
  const CopyFormat format = options_.copyFormatOverride.value_or(environment_->copyFormat());
  if (environment_->pasteboard) {
    CopyContents contents{.text = options_.copyContentProvider(), .format = format};
    // The text is set for every format; HTML is added beside it only for a rich one, so its
    // provider is not run when the result would go unused.
    if (options_.htmlProvider && isRichCopyFormat(format)) contents.html = options_.htmlProvider();
    environment_->pasteboard->writeContents(contents);
  }
  flash().start();
}

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// kind is added; the return after it serves values outside the enumeration. `makeItemView` sets
// the result as the widget name, which GTK style sheets match as an id, so renaming a string can
// break a style rule.
const char* itemViewName(ItemViewKind kind) {
  switch (kind) {
    case ItemViewKind::taskItem:
      return "taskItem";
    case ItemViewKind::calloutItem:
      return "calloutItem";
    case ItemViewKind::bulletItem:
      return "bulletItem";
    case ItemViewKind::numberedItem:
      return "numberedItem";
    case ItemViewKind::codeBlock:
      return "codeBlock";
    case ItemViewKind::plainTextItem:
      return "plainTextItem";
    case ItemViewKind::mediaItem:
      return "mediaItem";
    case ItemViewKind::mathItem:
      return "mathItem";
    case ItemViewKind::timerItem:
      return "timerItem";
    case ItemViewKind::horizontalRule:
      return "horizontalRule";
    case ItemViewKind::compactHeadingRow:
      return "compactHeadingRow";
    case ItemViewKind::compactDirectiveRow:
      return "compactDirectiveRow";
    case ItemViewKind::compactMetadataRow:
      return "compactMetadataRow";
    case ItemViewKind::footnoteDefinitionItem:
      return "footnoteDefinitionItem";
    case ItemViewKind::empty:
      return "empty";
  }
  return "plainTextItem";
}

namespace {

// The item rows' view of the section's context.
std::shared_ptr<const ItemViewEnvironment> itemRowEnvironment(const SectionEnvironment& section) {
  const RenderContext& context = section.context;
  // The theme goes in by address and must stay alive while the rows use it. The note path is
  // converted to UTF-8, or left unset when the context has none, and a section without services
  // passes a null tick.
  return makeItemViewEnvironment(
      {.theme = &section.theme(),
       .settings = context.settings,
       .findDirectives = context.findDirectives,
       .isCompactMediaPreview = context.isCompactMediaPreview,
       .vaultURL = context.vaultURL,
       .currentNoteVaultPath = context.currentNoteVaultPath
                                   ? std::optional(kf::toUtf8(*context.currentNoteVaultPath))
                                   : std::nullopt,
       .mediaMaxHeight = context.mediaMaxHeight,
       .noteSessionState = context.noteSessionState,
       .tick = section.services ? section.services->tick : nullptr});
}

}  // namespace

Gtk::Widget* makeItemView(const ItemViewChoice& choice, const ItemNodePtr& nodePtr,
                          const SectionEnvironment& environment) {
  // This check comes before the dereference below, so `nodePtr` may be null only for the `empty`
  // kind. Callers must be ready for a null result.
  if (choice.kind == ItemViewKind::empty) return nullptr;
  const document::ItemNode& node = *nodePtr;
  // A callout with no definition, or whose builder returns null for want of rich-block services,
  // passes through the next switch by its default case and ends as a label.
  if (choice.kind == ItemViewKind::calloutItem && choice.definition) {
    if (Gtk::Widget* view = makeCalloutItemView(node, *choice.definition, environment)) {
      return view;
    }
  }
  switch (choice.kind) {
    case ItemViewKind::taskItem:
      return makeTaskItemView(nodePtr, itemRowEnvironment(environment));
    case ItemViewKind::bulletItem:
      return makeBulletItemView(node, itemRowEnvironment(environment));
    case ItemViewKind::numberedItem:
      return makeNumberedItemView(node, choice.displayNumber, itemRowEnvironment(environment));
    case ItemViewKind::plainTextItem:
      return makePlainTextItemView(node, itemRowEnvironment(environment));
    case ItemViewKind::footnoteDefinitionItem:
      return makeFootnoteDefinitionItemView(node, itemRowEnvironment(environment));
    case ItemViewKind::horizontalRule:
      return makeHorizontalRuleView(choice.label, itemRowEnvironment(environment));
    case ItemViewKind::codeBlock:
      // A code block without a view of its own leaves the switch and becomes a monospace label
      // below.
      if (Gtk::Widget* code = makeCodeBlockView({.nodes = {nodePtr}}, environment)) return code;
      break;
    default:
      break;
  }
  const themes::Theme& theme = environment.theme();
  const double fs = environment.fontSize();
  kf::Text text = node.displayContent().value_or(node.contentRawText());
  LabelStyle style{.size = fs, .color = drawn(theme.renderedText)};
  // Only callouts and code blocks change the base style. A definition that is bold but not italic
  // gives medium true and italic false; a callout without a definition keeps both false.
  switch (choice.kind) {
    case ItemViewKind::calloutItem:
      style.medium = choice.definition && choice.definition->isBold();
      style.italic = choice.definition && choice.definition->isItalic;
      break;
    case ItemViewKind::codeBlock:
      style.monospace = true;
      break;
    default:
      break;
  }
  auto* label = Gtk::make_managed<Gtk::Label>();
  styleLabel(*label, text, style);
  label->set_name(itemViewName(choice.kind));
  return label;
}

}  // namespace kestrow::rendered::ui
