/*
 * Translates a section's environment into the values that the rich-text widgets take, and builds
 * those widgets: blocks of rows, single callout lines, callout cards and named block cards.
 * Colours and settings are read at the moment a view is built or updated, so the environment
 * structs are made afresh for each call. Text blocks and callouts depend on the environment's
 * rich-block services and come back null without them, leaving the caller to draw a plain form. A
 * named block does not check for them, as the caller's function draws its items.
 */
#include "app/rendered/section/ui/RichBlockPlacement.h"

#include "app/rendered/richblock/CardStyles.h"
#include "app/rendered/richblock/ui/CardViews.h"
#include "app/rendered/richblock/ui/RichTextBlockWidget.h"
#include "app/rendered/rows/ui/RichTextRowWidget.h"
#include "app/rendered/section/ui/Drawing.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered::ui {

namespace {

// Gathers what a single row needs, which is more than a block environment holds: link and flash
// colours, copy formats, media limits and the vault paths. Settings may be null; then the font
// family and copy formats are empty, and inline formatting, smart typography and remote media are
// all on. The theme is also passed by address, so it must stay alive while the row uses it.
RowEnvironment rowEnvironment(const SectionEnvironment& environment) {
  const themes::Theme& theme = environment.theme();
  const RenderSettings* settings = environment.context.settings;
  const RenderContext& context = environment.context;
  return {.renderedText = drawn(theme.renderedText),
          .linkColor = drawn(theme.linkColor),
          .secondary = drawn(theme.secondary),
          .mathError = drawn(theme.mathError),
          .copyFlash = drawn(theme.copyFlash),
          .findHighlight = drawn(theme.findHighlight),
          .findReplacement = drawn(theme.findReplacement),
          .theme = &theme,
          .fontFamily = settings ? settings->renderedFontFamily.get() : std::string(),
          .fontSize = environment.fontSize(),
          .inlineFormattingDisabled = settings && settings->inlineFormattingDisabled.get(),
          .smartTypography = settings ? settings->smartTypography.get() : true,
          .allowRemoteMedia = settings ? settings->allowRemoteMedia.get() : true,
          .typographyLocale = LocaleSettings::shared().makeTypographyLocale(),
          .copyFormatRaw = settings ? settings->copyFormatRaw.get() : std::string(),
          .imageCopyFormatRaw = settings ? settings->imageCopyFormatRaw.get() : std::string(),
          .vaultURL = context.vaultURL,
          .mediaMaxHeight = context.mediaMaxHeight,
          .isCompactMediaPreview = context.isCompactMediaPreview,
          .currentNoteVaultPath = context.currentNoteVaultPath
                                      ? std::optional(kf::toUtf8(*context.currentNoteVaultPath))
                                      : std::nullopt,
          .findDirectives = context.findDirectives};
}

}  // namespace

// Where settings are missing, the fallbacks are those of `rowEnvironment`. Keep the two in step,
// or a callout line and a text block in the same section will treat the same text differently. An
// environment without its own store gives default-constructed `BlockUserDefaults`.
BlockEnvironment blockEnvironment(const SectionEnvironment& environment) {
  const themes::Theme& theme = environment.theme();
  const RenderSettings* settings = environment.context.settings;
  return {.renderedText = drawn(theme.renderedText),
          .findReplacement = drawn(theme.findReplacement),
          .findHighlight = drawn(theme.findHighlight),
          .isDark = theme.isDark,
          .fontFamily = settings ? settings->renderedFontFamily.get() : std::string(),
          .inlineFormattingDisabled = settings && settings->inlineFormattingDisabled.get(),
          .smartTypography = settings ? settings->smartTypography.get() : true,
          .typographyLocale = LocaleSettings::shared().makeTypographyLocale(),
          .findDirectives = environment.context.findDirectives,
          .prefixMapping = environment.prefixMapping(),
          .userDefaults = environment.defaults ? readBlockUserDefaults(*environment.defaults)
                                               : BlockUserDefaults{}};
}

RichTextBlockWidget* makeRichTextBlockView(const std::vector<RichTextBlockRow>& rows,
                                           const SectionEnvironment& environment) {
  if (!environment.richBlocks) return nullptr;
  // The widget is managed, so the container it is added to takes ownership of it.
  auto* view = Gtk::make_managed<RichTextBlockWidget>(environment.richBlocks);
  view->set_hexpand(true);
  // A new view is filled by the same function that refreshes an existing one, so both end up
  // showing the rows alike. Put any new input to the view there rather than here, or reused views
  // will miss it.
  showRichTextBlockRows(*view, rows, environment);
  return view;
}

void showRichTextBlockRows(RichTextBlockWidget& view, const std::vector<RichTextBlockRow>& rows,
                           const SectionEnvironment& environment) {
  const RenderSettings* settings = environment.context.settings;
  // Colours, settings and copy formats are passed along with the rows on every call, so a view
  // that is reused also picks up settings changed since it was last shown.
  view.update(
      {.rows = rows, .rowSpacing = cardRowSpacing}, blockEnvironment(environment),
      {.copyFlash = drawn(environment.theme().copyFlash),
       .copyFormatRaw = settings ? settings->copyFormatRaw.get() : std::string(),
       .imageCopyFormatRaw = settings ? settings->imageCopyFormatRaw.get() : std::string()});
}

Gtk::Widget* makeCalloutLine(const document::ItemNode& node,
                             const markup::CalloutDefinition& definition,
                             const SectionEnvironment& environment) {
  if (!environment.richBlocks) return nullptr;
  const RichBlockServices& services = *environment.richBlocks;
  const CalloutLineStyle style = calloutLineStyle(definition);
  // Only weight and slant come from the definition here; no foreground colour is set. A style that
  // is medium and italic gives 500.0 and true, a plain one 400.0 and false. The type, line number,
  // heading and block name tell the row which item it stands for.
  RowItemValues values{.foregroundColor = std::nullopt,
                       .fontWeight = style.medium ? 500.0 : 400.0,
                       .isItalic = style.italic,
                       .itemType = node.type(),
                       .itemLineNumber = node.lineNumber(),
                       .itemSectionHeading = node.cachedSectionHeading(),
                       .itemBlockName = node.parentBlockName()};
  // Display content goes in without segments, since the node's segments belong to its raw text and
  // need not fit other words. Raw text is passed together with its segments, so the two stay
  // matched.
  if (node.displayContent()) {
    values.text = *node.displayContent();
  } else {
    values.text = node.content().rawText;
    values.segments = node.content().segmentView().toVector();
  }
  // The Pango measurer is dereferenced here, so services that are present must carry one.
  auto* row = Gtk::make_managed<RichTextRowWidget>(services.rows, *services.pango);
  row->set_hexpand(true);
  // `values` is moved into the row and must not be read after this call.
  row->update(std::move(values), rowEnvironment(environment));
  return row;
}

Gtk::Widget* makeCalloutItemView(const document::ItemNode& node,
                                 const markup::CalloutDefinition& definition,
                                 const SectionEnvironment& environment) {
  // The line is made first because the card takes it by reference. Returning null before any card
  // exists lets `makeItemView` fall back to its label instead of showing an empty card.
  Gtk::Widget* line = makeCalloutLine(node, definition, environment);
  if (line == nullptr) return nullptr;
  return Gtk::make_managed<CalloutItemView>(node, definition,
                                            environment.context.isCompactMediaPreview,
                                            environment.theme().isDark, *line);
}

Gtk::Widget* makeNamedBlockView(const kf::Text& name, const std::vector<document::ItemPtr>& nodes,
                                const SectionEnvironment& environment,
                                std::function<Gtk::Widget*(const document::ItemPtr&)> itemView,
                                std::function<Gtk::Widget*(Gtk::Widget& header)> copyableHeader) {
  // Only the first item's type decides the tint: a block holding a task and then a bullet is
  // tinted as for a task. An empty block passes no type, and the check also keeps `front` from
  // being called on an empty vector.
  const auto firstType =
      nodes.empty() ? std::nullopt : std::optional<markup::ItemType>(nodes.front()->type());
  // Both functions are moved into the card's options, so whatever they capture must stay valid for
  // as long as the card may call them. Unlike the builders above, this one has no path that
  // returns null.
  return Gtk::make_managed<NamedBlockView>(
      NamedBlockView::Options{.name = name,
                              .nodes = nodes,
                              .tint = drawn(namedBlockTint(environment.theme(), firstType)),
                              .renderedFontSize = environment.fontSize(),
                              .itemView = std::move(itemView),
                              .copyableHeader = std::move(copyableHeader)});
}

}  // namespace kestrow::rendered::ui
