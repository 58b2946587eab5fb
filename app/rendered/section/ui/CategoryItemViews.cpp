/*
 * Turns the view kind chosen for an item into a managed GTK widget, and builds the preview cards
 * for web links and linked notes. An item passes through up to three stages: a callout card when
 * its choice carries a definition, then a switch over the row, block and media views, and last a
 * plain styled label for whatever the first two left undrawn. The row and card builders read an
 * ItemViewEnvironment derived from the section's context, either handed in by the caller or made
 * on the spot. This code keeps no state of its own between calls.
 */
#include "app/rendered/section/ui/CategoryItemViews.h"

#include <utility>

#include <gtkmm/label.h>

#include "app/linkpreview/ui/LinkPreviewCard.h"
#include "app/media/views/ui/CompactRowViews.h"
#include "app/media/views/ui/MediaItemView.h"
#include "app/notepreview/ui/NotePreviewCard.h"
#include "app/rendered/itemviews/ui/ItemRowFactory.h"
#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/mathtimers/ui/Factories.h"
#include "app/rendered/section/ui/BlockHosts.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/section/ui/RichBlockPlacement.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"

namespace kestrow::rendered::ui {

// The returned strings are literals, so they stay valid for the whole run and must not be freed.
// The switch has no default, which lets a compiler warn when a new kind is added without a name.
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
  // Reached only by a value outside the kinds listed above.
  return "plainTextItem";
}

namespace {

// The item rows' view of the section's context.
std::shared_ptr<const ItemViewEnvironment> itemRowEnvironment(const SectionEnvironment& section) {
  const RenderContext& context = section.context;
  // The theme goes in by address. The note path is converted to UTF-8 only when there is one, so a
  // missing path stays nullopt instead of turning into an empty string. A section without services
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

const RenderSettings& renderSettingsOf(const SectionEnvironment& environment) {
  // The result is a reference, so when the context has its own settings it is valid only as long
  // as that object lives.
  return environment.context.settings ? *environment.context.settings : RenderSettings::shared();
}

std::shared_ptr<const ItemViewEnvironment> itemViewEnvironment(
    const SectionEnvironment& environment) {
  return itemRowEnvironment(environment);
}

Gtk::Widget* makeLinkPreviewCard(const kf::Text& url, const SectionEnvironment& environment,
                                 std::shared_ptr<const ItemViewEnvironment> itemEnvironment) {
  // A null environment means the caller has none to share, so one is made for this card alone.
  if (!itemEnvironment) itemEnvironment = itemRowEnvironment(environment);
  return Gtk::make_managed<linkpreview::ui::LinkPreviewCard>(kf::toUtf8(url),
                                                             std::move(itemEnvironment));
}

Gtk::Widget* makeNotePreviewCard(kf::Text vaultPath, std::optional<kf::Text> fragment,
                                 const SectionEnvironment& environment,
                                 std::shared_ptr<const ItemViewEnvironment> itemEnvironment) {
  if (!itemEnvironment) itemEnvironment = itemRowEnvironment(environment);
  // The inline formatting setting is read here and passed as a plain value, as it stands when the
  // card is built.
  return Gtk::make_managed<notepreview::ui::NotePreviewCard>(
      std::move(vaultPath), std::move(fragment),
      notepreview::ui::NotePreviewCardEnvironment{
          .theme = environment.theme(),
          .fontSize = environment.fontSize(),
          .inlineFormattingDisabled = renderSettingsOf(environment).inlineFormattingDisabled.get(),
          .isCompactMediaPreview = environment.context.isCompactMediaPreview,
          .currentNoteVaultPath = environment.context.currentNoteVaultPath,
          .itemEnvironment = std::move(itemEnvironment)});
}

Gtk::Widget* makeItemView(const ItemViewChoice& choice, const ItemNodePtr& nodePtr,
                          const SectionEnvironment& environment,
                          std::shared_ptr<const ItemViewEnvironment> itemEnvironment) {
  // Tested before the node is dereferenced; for every other kind nodePtr must not be null.
  if (choice.kind == ItemViewKind::empty) return nullptr;
  // Called only by the branches that need it, so callout cards, code blocks and fallback labels
  // don't cause an environment to be made. It returns a copy of the shared pointer.
  const auto rowEnvironment = [&] {
    return itemEnvironment ? itemEnvironment : itemRowEnvironment(environment);
  };
  const document::ItemNode& node = *nodePtr;
  // A callout without a definition, or one whose card comes back null, carries on: the switch
  // below has no case for it, so it ends as a label.
  if (choice.kind == ItemViewKind::calloutItem && choice.definition) {
    if (Gtk::Widget* view = makeCalloutItemView(node, *choice.definition, environment)) {
      return view;
    }
  }
  switch (choice.kind) {
    case ItemViewKind::taskItem:
      return makeTaskItemView(nodePtr, rowEnvironment());
    case ItemViewKind::bulletItem:
      return makeBulletItemView(node, rowEnvironment());
    case ItemViewKind::numberedItem:
      return makeNumberedItemView(node, choice.displayNumber, rowEnvironment());
    case ItemViewKind::plainTextItem:
      return makePlainTextItemView(node, rowEnvironment());
    case ItemViewKind::footnoteDefinitionItem:
      return makeFootnoteDefinitionItemView(node, rowEnvironment());
    case ItemViewKind::horizontalRule:
      return makeHorizontalRuleView(choice.label, rowEnvironment());
    case ItemViewKind::codeBlock:
      // The single item is passed as a list of one node. A null result leaves the switch and the
      // code is drawn as a monospace label.
      if (Gtk::Widget* code = makeCodeBlockView({.nodes = {nodePtr}}, environment)) return code;
      break;
    case ItemViewKind::mathItem:
      return makeMathItemView(node, rowEnvironment(), renderSettingsOf(environment),
                              environment.prefixMapping());
    case ItemViewKind::timerItem:
      return makeTimerItemView(nodePtr, choice.loops, rowEnvironment(),
                               renderSettingsOf(environment), environment.prefixMapping());
    case ItemViewKind::mediaItem:
      return Gtk::make_managed<media::views::ui::MediaItemView>(nodePtr, rowEnvironment(),
                                                                renderSettingsOf(environment));
    case ItemViewKind::compactHeadingRow:
      return Gtk::make_managed<media::views::ui::CompactHeadingRow>(node, rowEnvironment());
    case ItemViewKind::compactDirectiveRow:
      return Gtk::make_managed<media::views::ui::CompactDirectiveRow>(
          node, environment.prefixMapping(), rowEnvironment());
    case ItemViewKind::compactMetadataRow:
      return Gtk::make_managed<media::views::ui::CompactMetadataRow>(node, rowEnvironment());
    default:
      break;
  }
  const themes::Theme& theme = environment.theme();
  const double fs = environment.fontSize();
  // Display text wins over the raw content. The raw text is computed either way, because value_or
  // evaluates its argument first.
  kf::Text text = node.displayContent().value_or(node.contentRawText());
  LabelStyle style{.size = fs, .color = drawn(theme.renderedText)};
  switch (choice.kind) {
    case ItemViewKind::calloutItem:
      // A bold definition gives medium weight. With no definition both flags are false, so the
      // callout's words are drawn upright at normal weight.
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
  // The label carries the name of the chosen kind, not of what was drawn: a code block that fell
  // back to a label is still named "codeBlock".
  label->set_name(itemViewName(choice.kind));
  return label;
}

}  // namespace kestrow::rendered::ui
