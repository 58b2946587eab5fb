/*
 * Wraps the code and table block views in boxes that can sit among the section's widgets. A
 * factory first checks that the environment's services draw that kind of block, and returns null
 * otherwise, on which CategoryGroupView falls back to plain labels. The host's constructor then
 * makes the view, fills it with one update and appends its card. Theme, font size and settings are
 * read during construction.
 */
#include "app/rendered/section/ui/BlockHosts.h"

#include "app/rendered/section/SectionServices.h"
#include "app/rendered/section/ui/RenderServices.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/themes/Theme.h"
#include "platform/base/Defaults.h"

namespace kestrow::rendered::ui {

namespace {

RenderSettings& settingsOf(const SectionEnvironment& environment) {
  return environment.context.settings ? *environment.context.settings : RenderSettings::shared();
}

// The view hands over a plain GtkWidget, so it is appended through the C call. CategoryGroupView
// takes the host's first child as the element its copy wrapper is read by, so the card must stay
// first.
void showCard(Gtk::Box& host, GtkWidget* card) {
  host.set_hexpand(true);
  gtk_box_append(host.gobj(), card);
}

}  // namespace

CodeBlockHost::CodeBlockHost(CodeBlockContent content, const SectionEnvironment& environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
  set_name("codeBlock");
  view_ = std::make_unique<CodeBlockView>(environment.services->code);
  view_->update(
      std::move(content), std::make_shared<const themes::Theme>(environment.theme()),
      settingsOf(environment),
      CopySourceContext::current(environment.context.findDirectives, environment.prefixMapping()));
  showCard(*this, view_->widget());
}

// The view removes its card from this box while the box still stands.
CodeBlockHost::~CodeBlockHost() { view_.reset(); }

TableBlockHost::TableBlockHost(TableBlockContent content,
                               std::shared_ptr<const SectionEnvironment> environment)
    : Gtk::Box(Gtk::Orientation::VERTICAL), mapping_(environment->prefixMapping()) {
  set_name("tableBlock");
  const RenderServices& services = *environment->services;
  CopyPasteboard* pasteboard = services.pasteboard;
  // The clock keeps this raw pointer and asks for the time on each call, so the services must
  // outlive the view. timerNow below is instead a single reading taken at construction.
  const RenderServices* held = &services;
  view_ = std::make_unique<TableBlockView>(
      TableBlockView::Services{.grid = services.makeTableGrid(*environment),
                               .inlineSource = services.tableInlineSource,
                               .sessionState = environment->context.noteSessionState,
                               .now = [held] { return held->now(); },
                               .writer =
                                   [pasteboard](const kf::Text& text, CopyFormat format) {
                                     if (pasteboard != nullptr) pasteboard->write(text, format);
                                   }});
  const RenderSettings& settings = settingsOf(*environment);
  kf::Defaults& store = environment->defaults ? *environment->defaults : kf::Defaults::standard();
  // The table environment points at the host's own mapping_, not at a temporary. mapping_ is
  // declared before view_, so it is built earlier and destroyed later.
  TableBlockEnvironment tableEnvironment{
      .theme = std::make_shared<const themes::Theme>(environment->theme()),
      .renderedFontSize = environment->fontSize(),
      .prefixMapping = &mapping_,
      .findDirectives = environment->context.findDirectives,
      .inlineContext = TableInlineContext::from(settings, LocaleSettings::shared(), store),
      .currentNoteVaultPath =
          environment->context.currentNoteVaultPath
              ? std::optional(kf::toUtf8(*environment->context.currentNoteVaultPath))
              : std::nullopt,
      .noteLinkResolver = environment->context.noteLinkResolver,
      .timerNow = services.now()};
  view_->update(std::move(content), tableEnvironment);
  showCard(*this, view_->widget());
}

TableBlockHost::~TableBlockHost() { view_.reset(); }

// The constructor dereferences the services unchecked, so this test has to come first.
CodeBlockHost* makeCodeBlockView(CodeBlockContent content, const SectionEnvironment& environment) {
  if (!environment.services || !environment.services->drawsCodeBlocks()) return nullptr;
  return Gtk::make_managed<CodeBlockHost>(std::move(content), environment);
}

// The environment itself must not be null; only its services may be.
TableBlockHost* makeTableBlockView(TableBlockContent content,
                                   const std::shared_ptr<const SectionEnvironment>& environment) {
  if (!environment->services || !environment->services->drawsTables()) return nullptr;
  return Gtk::make_managed<TableBlockHost>(std::move(content), environment);
}

}  // namespace kestrow::rendered::ui
