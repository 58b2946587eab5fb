/*
 * Shows the markup settings as a column of sections and keeps them equal to a
 * `DisplaySettingsPanel` model, which holds the state. Controls write to the model, and its
 * `changed` signal runs the refresh methods, which read everything back and update existing
 * widgets in place. Content rows live in cached slots that `placeRows` distributes over three
 * boxes, one for each tier and one for the rest. Dragging goes through one controller per tier:
 * `reportFrames` gives it the row positions, `applyOffsets` shows the preview, and list refreshes
 * wait until the drag ends. Callout rows removed during a refresh are destroyed later, from an
 * idle handler.
 */
#include "app/settings/markup/ui/DisplaySettingsPanelView.h"

#include <numbers>
#include <utility>

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/sizegroup.h>

#include "app/commands/ui/ReorderDragGesture.h"
#include "app/commands/ui/ReorderableRow.h"
#include "app/editor/spelling/IgnoredSpellingWords.h"
#include "app/rendered/rows/ui/RowWidgetsSupport.h"
#include "app/settings/SettingsControlStyle.h"
#include "app/settings/markup/ui/CalloutContentRow.h"
#include "app/settings/markup/ui/CalloutDraftRow.h"
#include "app/settings/markup/ui/CalloutSettingsRow.h"
#include "app/settings/markup/ui/EditorOnlyRow.h"
#include "app/settings/markup/ui/EscapeRow.h"
#include "app/settings/markup/ui/IgnoredWordsSettingsRow.h"
#include "app/settings/markup/ui/UnifiedRow.h"
#include "app/settings/ui/SettingsCss.h"
#include "app/settings/ui/SettingsPickerRow.h"
#include "app/settings/ui/SettingsResetButton.h"
#include "app/settings/ui/SettingsSection.h"
#include "app/settings/ui/SettingsToggle.h"
#include "platform/base/L10n.h"

namespace kestrow::settings::ui {

namespace {

// The least height of a content row; taller content still makes the row grow.
constexpr int rowHeight = 33;
// Width of the strip at the row's leading edge where a press can start a drag. It is wider than
// the 11 pixel handle symbol, which makes the handle easier to hit.
constexpr int handleWidth = 30;

// Installs the list's colours for the whole display. The provider and its last text are static, so
// all panels share them: a second panel with the same theme changes nothing, and one with another
// theme replaces the rules for both.
void useContentListCss(const themes::Theme& theme) {
  static Glib::RefPtr<Gtk::CssProvider> css;
  static std::string loaded;
  const auto display = Gdk::Display::get_default();
  if (!display) return;
  const std::string text =
      ".kestrow-content-row { border-bottom: 1px solid " + cssColour(theme.secondary, 0.08) +
      "; }\n.kestrow-content-row.kestrow-dragged { background-color: " +
      cssColour(theme.secondary, 0.08) +
      "; }\n.kestrow-content-legend { color: " + cssColour(theme.secondary, 1.0) +
      "; font-size: smaller; }\n";
  // Parsing the same text again would only make GTK restyle its widgets for nothing.
  if (css && text == loaded) return;
  // The provider is added to the display once; later themes just load new text into it.
  if (!css) {
    css = Gtk::CssProvider::create();
    Gtk::StyleContext::add_provider_for_display(display, css,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  css->load_from_data(text);
  loaded = text;
}

std::string tr(const char* text, const char* comment) { return kf::toUtf8(kf::tr(text, comment)); }

}  // namespace

// One entry's row: the content row inside a holder that shifts for the drag preview, a
// transparent handle area over its leading edge that carries the drag, and the row's menu.
class DisplaySettingsPanelView::Slot {
 public:
  ContentEntry entry;
  // Empty in the middle list and before the first placement. Dragging, the menu and Alt+Up or
  // Alt+Down all test it, so a row without a tier cannot be reordered.
  std::optional<ContentTier> tier;
  // Position among the rows shown in the same box, starting at 0, and below it the number of those
  // rows. `placeRows` writes both on each pass; they are stale for a slot that is no longer
  // placed.
  int64_t index = 0;
  int64_t count = 0;
  // Inner widgets first: each goes after the widget that holds it.
  std::unique_ptr<ContentRowView> row;
  Gtk::Box handleArea;
  Gtk::Overlay overlay;
  commands::ui::ReorderableRow holder;
  Gtk::Popover menu;
  Gtk::Box menuColumn{Gtk::Orientation::VERTICAL, 0};
  Gtk::Button moveUp;
  Gtk::Button moveDown;

  explicit Slot(ContentEntry e) : entry(std::move(e)) {}
  // The popover was attached with `set_parent`, so no container detaches it. This body runs before
  // the members are destroyed, while the holder it hangs on still exists.
  ~Slot() { menu.unparent(); }
};

// The model gets a plain pointer to the render host that the panel owns, so the host must exist
// before the model and outlive it. The sections are built first, then the signals are connected,
// and `appear` comes last.
DisplaySettingsPanelView::DisplaySettingsPanelView(kf::Defaults& store,
                                                   std::unique_ptr<DisplayRenderHost> renderHost,
                                                   markup::ParseSettings* parseSettings,
                                                   themes::Theme theme,
                                                   editor::IgnoredSpellingWords* ignoredWords)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 16),
      renderHost_(std::move(renderHost)),
      model_(std::make_unique<DisplaySettingsPanel>(store, renderHost_.get(), parseSettings)),
      theme_(std::move(theme)) {
  set_name("display-settings-panel");
  set_margin_start(24);
  set_margin_end(24);
  useContentListCss(theme_);

  contentTypes_ = std::make_unique<SettingsSection>(
      tr("Content Types", "Title of the settings section listing the content types"), std::nullopt,
      std::nullopt, theme_);
  // The three boxes stay in this order for good; a row changes group by moving from one box to
  // another.
  list_.append(uplifted_);
  list_.append(middle_);
  list_.append(downcast_);
  contentTypes_->content().append(list_);
  buildLegend();
  contentTypes_->content().append(legend_);
  append(*contentTypes_);
  buildEditorOnlySection();
  buildCalloutsSection();
  // A null `ignoredWords` selects the shared list.
  buildSyntaxFeaturesSection(ignoredWords ? *ignoredWords : editor::IgnoredSpellingWords::shared());
  buildTablesSection();
  buildAutocompleteSection();
  buildLocalizationSection();

  // The button touches no widget; what the reset changes is shown by the handler of `changed`
  // below.
  reset_ = std::make_unique<SettingsResetButton>(
      tr("Reset to Defaults", "Button that resets the markup settings"),
      [this] { model_->resetToDefaults(); }, theme_);
  reset_->set_halign(Gtk::Align::START);
  reset_->set_margin_top(4);
  append(*reset_);

  // One signal covers every kind of change, so each refresh has to be cheap and harmless when
  // nothing in its section changed. During a drag only `refresh` holds back; the other sections
  // still update.
  changed_ = model_->changed.connect([this] {
    refresh();
    refreshEditorOnlyRows();
    refreshCallouts();
    refreshSyntaxFeatures();
    refreshAutocomplete();
    refreshPickers();
  });
  upliftDrag_ = model_->controller(ContentTier::uplift).dragState.changed().connect([this] {
    applyOffsets(ContentTier::uplift);
  });
  downcastDrag_ = model_->controller(ContentTier::downcast).dragState.changed().connect([this] {
    applyOffsets(ContentTier::downcast);
  });
  // Last, so that any change the model announces from here on finds the widgets built and the
  // handlers connected.
  model_->appear();
}

// The style sheet recolours row borders and legend text, but the legend's markers are painted by
// hand. Their draw function reads `theme_` each time, so asking for a redraw is enough.
void DisplaySettingsPanelView::setTheme(themes::Theme theme) {
  theme_ = std::move(theme);
  useContentListCss(theme_);
  for (Gtk::DrawingArea* marker : legendMarkers_) marker->queue_draw();
}

DisplaySettingsPanelView::~DisplaySettingsPanelView() {
  // The handlers capture `this` and walk the rows, so they are cut off before the first row goes.
  changed_.disconnect();
  upliftDrag_.disconnect();
  downcastDrag_.disconnect();
  // The rows go before the boxes that hold them.
  for (Gtk::Box* box : {&uplifted_, &middle_, &downcast_}) {
    while (Gtk::Widget* child = box->get_first_child()) box->remove(*child);
  }
  slots_.clear();
  // Gone already when the toolkit destroyed the panel with the column holding it.
  if (editorOnlyList_.gobj() != nullptr) {
    while (Gtk::Widget* child = editorOnlyList_.get_first_child()) editorOnlyList_.remove(*child);
  }
  editorOnlyRows_.clear();
  escapeRow_.reset();
  // A pending idle call would otherwise run on a destroyed panel. The widgets it was to free are
  // cleared at the end of this destructor instead.
  retiredIdle_.disconnect();
  // As with the editor-only list, the C object may already be gone, and asking it for children
  // would then be invalid.
  if (calloutList_.gobj() != nullptr) {
    while (Gtk::Widget* child = calloutList_.get_first_child()) calloutList_.remove(*child);
  }
  calloutRows_.clear();
  draftRow_.reset();
  retired_.clear();
}

void DisplaySettingsPanelView::buildCalloutsSection() {
  callouts_ = std::make_unique<SettingsSection>(
      tr("Callouts", "Title of the settings section listing the callouts"), std::nullopt,
      std::nullopt, theme_);
  callouts_->content().append(calloutList_);

  // Makes a frameless button from an optional symbol and a label. The child is a box rather than a
  // plain label, so the accessible name is set explicitly. The managed widgets belong to their
  // parent and need no member.
  const auto plainButton = [](Gtk::Button& button, const std::string& label, const char* symbol) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
    if (symbol != nullptr) {
      auto* image = Gtk::make_managed<Gtk::Image>();
      image->set_from_icon_name(rendered::ui::symbolIconName(symbol));
      line->append(*image);
    }
    line->append(*Gtk::make_managed<Gtk::Label>(label));
    button.set_child(*line);
    button.set_has_frame(false);
    button.set_cursor("pointer");
    button.add_css_class("kestrow-content-legend");
    gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   label.c_str(), -1);
  };
  plainButton(newCallout_, tr("New Callout", "Button that starts a new callout"), "plus.circle");
  plainButton(restoreBuiltIns_,
              tr("Restore Built-ins", "Button that brings back the removed built-in callouts"),
              nullptr);
  newCallout_.signal_clicked().connect([this] { model_->startNewCallout(); });
  restoreBuiltIns_.signal_clicked().connect([this] { model_->restoreBuiltInCallouts(); });
  calloutButtons_.set_margin_top(8);
  calloutButtons_.append(newCallout_);
  calloutButtons_.append(restoreBuiltIns_);
  callouts_->content().append(calloutButtons_);
  append(*callouts_);
  // Fills the list at once: `changed` is not connected yet while the constructor builds the
  // sections.
  refreshCallouts();
}

void DisplaySettingsPanelView::buildSyntaxFeaturesSection(
    editor::IgnoredSpellingWords& ignoredWords) {
  syntaxFeatures_ = std::make_unique<SettingsSection>(
      tr("Syntax Features", "Title of the settings section of the markup features"), std::nullopt,
      std::nullopt, theme_);
  struct Row {
    SyntaxFeature feature;
    std::string title;
    std::optional<std::string> help;
  };
  const std::vector<Row> rows{
      {SyntaxFeature::multiLineBlocks, tr("Multi-Line Blocks", "Syntax feature switch"),
       tr("Allow content between matching prefix delimiters to form blocks",
          "Help of Multi-Line Blocks")},
      {SyntaxFeature::listContinuation, tr("List Continuation", "Syntax feature switch"),
       tr("Return after a bullet, numbered, or task line inserts the next item. Return on an "
          "empty item exits the list.",
          "Help of List Continuation")},
      {SyntaxFeature::inlineFormatting, tr("Inline Formatting", "Syntax feature switch"),
       tr("Render *italic*, **bold**, and `code` styles within lines",
          "Help of Inline Formatting")},
      {SyntaxFeature::smartTypography, tr("Smart Typography", "Syntax feature switch"),
       tr("Polish punctuation and symbols in render", "Help of Smart Typography")},
      {SyntaxFeature::spellCheck, tr("Spell-check while typing", "Syntax feature switch"),
       tr("Underline misspelled words with the system spell-checker. Code blocks are always "
          "excluded.",
          "Help of Spell-check while typing")},
      {SyntaxFeature::completedTasksDisappear,
       tr("Completed Tasks Disappear", "Syntax feature switch"),
       kf::toUtf8(model_->completedTasksHelp())},
  };
  for (const Row& row : rows) {
    // Copied because the closures below live as long as the switch, while `rows` ends with this
    // method.
    const SyntaxFeature feature = row.feature;
    auto toggle = std::make_unique<SettingsToggle>(
        row.title, row.help,
        ToggleBinding{.get = [this, feature] { return model_->isSyntaxFeatureOn(feature); },
                      .set = [this, feature](bool on) { model_->setSyntaxFeatureOn(feature, on); }},
        theme_);
    syntaxFeatures_->content().append(*toggle);
    syntaxToggles_.push_back(std::move(toggle));
  }
  // Works on the word list directly rather than through the model, and so takes no part in the
  // refreshes that `changed` starts.
  ignoredWords_ = std::make_unique<IgnoredWordsSettingsRow>(ignoredWords, theme_);
  syntaxFeatures_->content().append(*ignoredWords_);
  append(*syntaxFeatures_);
}

void DisplaySettingsPanelView::refreshSyntaxFeatures() {
  for (const auto& toggle : syntaxToggles_) toggle->refresh();
  // The help names the completion prefix, which the content rows edit.
  syntaxToggle(SyntaxFeature::completedTasksDisappear)
      .setSubtitle(kf::toUtf8(model_->completedTasksHelp()));
}

void DisplaySettingsPanelView::buildTablesSection() {
  tables_ = std::make_unique<SettingsSection>(
      tr("Tables", "Title of the settings section of the tables"), std::nullopt,
      tr("Format used to read tables written without an explicit type (a bare & or &&). Tables "
         "you paste keep their detected format, and an explicit hint like &&csv always wins.",
         "Footer of the Tables settings"),
      theme_);
  // No size groups here: the single picker has no neighbours to line up with.
  tableFormat_ =
      std::make_unique<SettingsPickerRow>(model_->tableFormatPicker(), theme_, nullptr, nullptr);
  tables_->content().append(*tableFormat_);
  append(*tables_);
}

void DisplaySettingsPanelView::buildAutocompleteSection() {
  autocomplete_ = std::make_unique<SettingsSection>(
      tr("Autocomplete", "Title of the settings section of the autocomplete switches"),
      std::nullopt, std::nullopt, theme_);
  for (const AutocompleteRow& row : model_->autocompleteSection()) {
    // The key, not the row, goes into the closures and the list of switches, because the model
    // hands out the rows anew on every refresh.
    const std::string key = row.key;
    auto toggle = std::make_unique<SettingsToggle>(
        kf::toUtf8(row.title), kf::toUtf8(row.help),
        ToggleBinding{.get = [this, key] { return model_->isSwitchOn(key); },
                      .set = [this, key](bool on) { model_->setSwitchOn(key, on); }},
        theme_);
    autocomplete_->content().append(*toggle);
    autocompleteToggles_.emplace_back(key, std::move(toggle));
  }
  append(*autocomplete_);
}

// Asks the model for the rows again to get their current help texts, then finds each switch by
// key. The set of switches is fixed when the section is built, so a key without one is passed
// over.
void DisplaySettingsPanelView::refreshAutocomplete() {
  const std::vector<AutocompleteRow> rows = model_->autocompleteSection();
  for (const AutocompleteRow& row : rows) {
    if (SettingsToggle* toggle = autocompleteToggle(row.key)) {
      toggle->refresh();
      toggle->setSubtitle(kf::toUtf8(row.help));
    }
  }
}

// A linear search through the few switches; null for a key that has none.
SettingsToggle* DisplaySettingsPanelView::autocompleteToggle(const std::string& key) const {
  for (const auto& [rowKey, toggle] : autocompleteToggles_) {
    if (rowKey == key) return toggle.get();
  }
  return nullptr;
}

void DisplaySettingsPanelView::buildLocalizationSection() {
  localization_ = std::make_unique<SettingsSection>(
      tr("Localization", "Title of the settings section of the locale choices"), std::nullopt,
      tr("Automatic values follow your system locale.", "Footer of the Localization settings"),
      theme_);
  // One column: the titles share a width, and so do the drop-downs.
  localizationLabels_ = Gtk::SizeGroup::create(Gtk::SizeGroup::Mode::HORIZONTAL);
  localizationDropDowns_ = Gtk::SizeGroup::create(Gtk::SizeGroup::Mode::HORIZONTAL);
  for (rendered::SettingsPicker<std::string>& picker : model_->localizationSection()) {
    auto row = std::make_unique<SettingsPickerRow>(std::move(picker), theme_, localizationLabels_,
                                                   localizationDropDowns_);
    localization_->content().append(*row);
    localizationRows_.push_back(std::move(row));
  }
  append(*localization_);
}

// Pickers read their choice again in place, so the drop-downs are not rebuilt.
void DisplaySettingsPanelView::refreshPickers() {
  if (tableFormat_) tableFormat_->refresh();
  for (const auto& row : localizationRows_) row->refresh();
}

// Takes a widget off the screen now and destroys it later. The request often comes from the widget
// itself: a click on a row's remove button reaches the model, whose change leads back here while
// that button's handler is still running, and deleting the row at once would pull it from under
// the handler. A parent, if there is one, must be a `Gtk::Box`; otherwise the cast throws.
void DisplaySettingsPanelView::retire(std::unique_ptr<Gtk::Widget> widget) {
  if (Gtk::Widget* parent = widget->get_parent()) dynamic_cast<Gtk::Box&>(*parent).remove(*widget);
  retired_.push_back(std::move(widget));
  // One idle call frees everything collected until it runs, so a second is not scheduled while one
  // is pending.
  if (retiredIdle_.connected()) return;
  retiredIdle_ = Glib::signal_idle().connect([this] {
    retired_.clear();
    // Returning false ends the handler after one run; the next retired widget schedules a new one.
    return false;
  });
}

// Brings the list in line with the store in steps: retire rows whose callout is gone, create or
// update one row per definition, do the same for the draft, then re-place the widgets if their
// sequence differs. Existing rows are kept, since rebuilding them would lose the focus and the
// state of an open editor.
void DisplaySettingsPanelView::refreshCallouts() {
  const markup::CalloutStore store = model_->calloutStore();
  const std::optional<kf::Text>& expanded = model_->expandedCalloutId();
  // Both bindings are copied into each new row, not moved, because the loop needs them again. They
  // go through the model on every call, so a row never works on an old copy of the store or the
  // mapping.
  PrefixMappingBinding mapping{
      .get = [this] { return model_->prefixMapping(); },
      .set = [this](markup::PrefixMapping value) { model_->setPrefixMapping(value); }};
  CalloutStoreBinding callouts{
      .get = [this] { return model_->calloutStore(); },
      .set = [this](markup::CalloutStore value) { model_->setCalloutStore(value); }};

  for (auto it = calloutRows_.begin(); it != calloutRows_.end();) {
    if (store.definitionForId(it->first)) {
      ++it;
    } else {
      // The map entry is left with a null pointer after the move, so it is erased right away;
      // `erase` returns the next entry and keeps the loop valid.
      retire(std::move(it->second));
      it = calloutRows_.erase(it);
    }
  }
  std::vector<Gtk::Widget*> wanted;
  for (const markup::CalloutDefinition& definition : store.definitions()) {
    // `operator[]` inserts a null pointer for an id it does not know, which is how a new callout
    // is recognised below.
    auto& row = calloutRows_[definition.id];
    // An empty optional equals no id, so with nothing expanded each row gets false.
    const bool isExpanded = expanded == definition.id;
    if (!row) {
      // The closures outlive `store`, so they keep their own copy of the id.
      const kf::Text id = definition.id;
      row = std::make_unique<CalloutSettingsRow>(
          definition, isExpanded, callouts, mapping,
          CalloutRowActions{.onToggleExpand = [this, id] { model_->toggleCalloutExpanded(id); },
                            .onDelete =
                                [this, id] {
                                  // Looked up at the time of the click: the definition may have
                                  // been edited since the row was made. If it is gone by then,
                                  // nothing is deleted.
                                  if (const auto found =
                                          model_->calloutStore().definitionForId(id)) {
                                    model_->deleteCallout(*found);
                                  }
                                }},
          theme_);
      row->add_css_class("kestrow-content-row");
      row->set_margin_start(4);
    } else {
      row->setCallout(definition);
      row->setExpanded(isExpanded);
      row->mappingChanged();
    }
    wanted.push_back(row.get());
  }

  const auto& draft = model_->newCalloutDraft();
  // The draft row survives refreshes as long as the draft keeps its id, so typing is not
  // interrupted. When one draft replaces another, the old row is retired here and, `draftRow_` now
  // being null, the next condition builds the new one in the same pass.
  if (draftRow_ && (!draft || draft->id != draftId_)) retire(std::move(draftRow_));
  if (draft && !draftRow_) {
    draftId_ = draft->id;
    draftRow_ = std::make_unique<CalloutDraftRow>(
        *draft, callouts, mapping, [this] { model_->cancelDraft(); },
        [this] {
          // The row's own version of the draft goes to the model before the model finishes adding
          // it; the other way round, edits made in the row would come too late.
          if (draftRow_) model_->updateDraft(draftRow_->controller().draft());
          model_->finishAddingCallout();
        },
        theme_);
    draftRow_->add_css_class("kestrow-content-row");
    draftRow_->set_margin_start(4);
  }
  // The draft comes after the stored callouts.
  if (draftRow_) wanted.push_back(draftRow_.get());

  std::vector<Gtk::Widget*> current;
  for (Gtk::Widget* child = calloutList_.get_first_child(); child;
       child = child->get_next_sibling()) {
    current.push_back(child);
  }
  // Taking a widget out of its box costs it the focus, so this happens only when the sequence
  // differs. Deleting B from A, B, C does not get here: `retire` has already taken B out, and both
  // lists read A, C. Adding a draft to A, B does, and all three are placed again.
  if (current != wanted) {
    for (Gtk::Widget* child : current) calloutList_.remove(*child);
    for (Gtk::Widget* widget : wanted) calloutList_.append(*widget);
  }
  // Only one draft can be open at a time.
  newCallout_.set_sensitive(!draft);
  restoreBuiltIns_.set_visible(model_->canRestoreBuiltIns());
}

CalloutSettingsRow* DisplaySettingsPanelView::calloutRow(const kf::Text& calloutId) const {
  const auto found = calloutRows_.find(calloutId);
  return found == calloutRows_.end() ? nullptr : found->second.get();
}

// Builds one row per editor-only type and the escape row after them. The set of rows is fixed from
// then on; `refreshEditorOnlyRows` only passes new states to them.
void DisplaySettingsPanelView::buildEditorOnlySection() {
  editorOnly_ = std::make_unique<SettingsSection>(
      tr("Editor-Only Prefixes", "Title of the settings section of the editor-only prefixes"),
      std::nullopt, std::nullopt, theme_);
  editorOnlyList_.set_halign(Gtk::Align::START);
  PrefixMappingBinding mapping{
      .get = [this] { return model_->prefixMapping(); },
      .set = [this](markup::PrefixMapping value) { model_->setPrefixMapping(value); }};
  for (const markup::ItemType type : DisplaySettingsPanel::editorOnlyTypes()) {
    auto row = std::make_unique<EditorOnlyRow>(
        type, model_->isTypeDisabled(type), mapping,
        [this, type] { model_->toggleTypeDisabled(type); }, theme_);
    editorOnlyList_.append(*row);
    editorOnlyRows_.push_back(std::move(row));
  }
  escapeRow_ = std::make_unique<EscapeRow>(mapping, theme_);
  editorOnlyList_.append(*escapeRow_);
  editorOnly_->content().append(editorOnlyList_);
  append(*editorOnly_);
}

void DisplaySettingsPanelView::refreshEditorOnlyRows() {
  for (const auto& row : editorOnlyRows_) {
    row->setDisabled(model_->isTypeDisabled(row->type()));
    row->mappingChanged();
  }
  if (escapeRow_) escapeRow_->mappingChanged();
}

// Null for a type that is not editor-only.
EditorOnlyRow* DisplaySettingsPanelView::editorOnlyRow(markup::ItemType type) const {
  for (const auto& row : editorOnlyRows_) {
    if (row->type() == type) return row.get();
  }
  return nullptr;
}

namespace {

// The legend's marker, the rows' on/off indicator at the legend's text size.
constexpr int legendMarkerSize = 10;

// Paints the marker in the middle of the area, first the optional fill, then the ring over its
// edge. Without a fill only the ring is drawn.
void drawLegendMarker(const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height,
                      const IndicatorPaint& paint) {
  // The ring is thinned in the same proportion as the diameter, so the small marker keeps the look
  // of the large one.
  const double scale = legendMarkerSize / IndicatorGeometry::diameter;
  const double ringWidth = IndicatorGeometry::ringWidth * scale;
  const double radius = legendMarkerSize / 2.0;
  if (paint.fill) {
    cairo->arc(width / 2.0, height / 2.0, radius, 0, 2 * std::numbers::pi);
    cairo->set_source_rgba(paint.fill->red, paint.fill->green, paint.fill->blue, paint.fill->alpha);
    cairo->fill();
  }
  // A stroke is centred on its path, so the path lies half a ring width inside the edge. With a
  // radius of 5 and a ring 1 wide it runs at 4.5 and covers 4 to 5, staying within the marker.
  cairo->arc(width / 2.0, height / 2.0, radius - ringWidth / 2, 0, 2 * std::numbers::pi);
  cairo->set_line_width(ringWidth);
  cairo->set_source_rgba(paint.ring.red, paint.ring.green, paint.ring.blue, paint.ring.alpha);
  cairo->stroke();
}

}  // namespace

// Fills the legend from left to right in the order of the calls below. Each symbol is followed by
// a word that explains it, so the symbols themselves are hidden from screen readers.
void DisplaySettingsPanelView::buildLegend() {
  legend_.add_css_class("kestrow-content-legend");
  legend_.set_margin_start(4);
  const auto addText = [this](const std::string& text) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_valign(Gtk::Align::CENTER);
    legend_.append(*label);
  };
  const auto addSymbol = [this](const char* symbol) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(rendered::ui::symbolIconName(symbol));
    image->set_pixel_size(10);
    image->set_valign(Gtk::Align::CENTER);
    gtk_accessible_update_state(GTK_ACCESSIBLE(image->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
    legend_.append(*image);
  };
  addSymbol("eye");
  addText(tr("visibility", "Legend of the content types: the eye button"));
  addText("·");
  addSymbol("arrow.up.to.line");
  addText(tr("uplift", "Legend of the content types: the group-at-top button"));
  addText("/");
  addSymbol("arrow.down.to.line");
  addText(tr("downcast", "Legend of the content types: the group-at-bottom button"));
  addText("·");
  // The rows' on/off marker in its two states, drawn as the rows draw it.
  const auto addMarker = [this](bool isEnabled) {
    auto* marker = Gtk::make_managed<Gtk::DrawingArea>();
    marker->set_content_width(legendMarkerSize);
    marker->set_content_height(legendMarkerSize);
    marker->set_valign(Gtk::Align::CENTER);
    // Drawn for the eye; the legend's words say what the marker does.
    gtk_accessible_update_state(GTK_ACCESSIBLE(marker->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE,
                                -1);
    // The theme is looked up when drawing, not captured, which lets `setTheme` recolour the marker
    // with a redraw.
    marker->set_draw_func(
        [this, isEnabled](const Cairo::RefPtr<Cairo::Context>& cairo, int width, int height) {
          drawLegendMarker(cairo, width, height, indicatorPaint(theme_, isEnabled));
        });
    legend_.append(*marker);
    // Plain pointers to widgets that `legend_` owns; they are valid as long as the markers stay in
    // it.
    legendMarkers_.push_back(marker);
  };
  addMarker(true);
  addText("/");
  addMarker(false);
  addText(tr("enable/disable ·", "Legend of the content types: the on/off marker"));
  addSymbol("line.3.horizontal");
  addText(tr("reorder", "Legend of the content types: the drag handle"));
}

// A slot outlives its place in the lists, so finding one is not enough: without a parent its row
// is not on show and the answer is null.
ContentRowView* DisplaySettingsPanelView::row(const kf::Text& key) const {
  const auto found = slots_.find(key);
  if (found == slots_.end() || found->second->holder.get_parent() == nullptr) return nullptr;
  return found->second->row.get();
}

// Returns the entry's slot, building it on first use. Slots stay until the panel is destroyed and
// the map holds them by pointer, so the handlers below may keep `raw`. The flags, tier and index
// are not set here; `placeRows` does that right after.
DisplaySettingsPanelView::Slot* DisplaySettingsPanelView::slotFor(const ContentEntry& entry) {
  const kf::Text key = entry.id();
  if (const auto found = slots_.find(key); found != slots_.end()) return found->second.get();

  std::optional<markup::CalloutDefinition> definition;
  if (entry.kind == ContentEntry::Kind::callout) {
    definition = model_->calloutStore().definitionForId(entry.calloutId);
    // A callout that no longer exists draws nothing.
    if (!definition) return nullptr;
  }
  auto slot = std::make_unique<Slot>(entry);
  Slot* raw = slot.get();
  PrefixMappingBinding mapping{
      .get = [this] { return model_->prefixMapping(); },
      .set = [this](markup::PrefixMapping value) { model_->setPrefixMapping(value); }};
  // The closures hold the key and the entry by value, because the caller's list of entries is
  // temporary.
  ContentRowActions actions{
      .onToggleVisibility = [this, key] { model_->toggleHidden(key); },
      .onToggleUplift = [this, entry] { model_->toggleUplift(entry); },
      .onToggleDowncast = [this, entry] { model_->toggleDowncast(entry); },
      .onToggleDisabled =
          [this, entry, key] {
            // Types are switched through the same call as in the editor-only section, callouts by
            // their key.
            if (entry.kind == ContentEntry::Kind::type) {
              model_->toggleTypeDisabled(entry.type);
            } else {
              model_->toggleDisabled(key);
            }
          },
  };
  if (definition) {
    slot->row = std::make_unique<CalloutContentRow>(entry.calloutId, *definition, ContentRowFlags{},
                                                    std::move(mapping), std::move(actions), theme_);
  } else {
    // Plain paragraphs get no on/off indicator, hence the comparison with `plainText`.
    slot->row = std::make_unique<UnifiedRow>(entry.type, ContentRowFlags{},
                                             entry.type != markup::ItemType::plainText,
                                             std::move(mapping), std::move(actions), theme_);
  }
  slot->row->set_margin_start(4);
  slot->row->set_margin_end(4);
  slot->overlay.set_child(*slot->row);
  slot->overlay.add_css_class("kestrow-content-row");
  slot->overlay.set_size_request(-1, rowHeight);
  slot->handleArea.set_size_request(handleWidth, rowHeight);
  slot->handleArea.set_halign(Gtk::Align::START);
  slot->handleArea.set_valign(Gtk::Align::FILL);
  // Lies above the row, so within its width it gets the pointer first; the rest of the row
  // receives clicks as usual.
  slot->overlay.add_overlay(slot->handleArea);
  slot->holder.setChild(slot->overlay);

  // One gesture per tier, each reaching its tier's controller: a row takes part in the one of
  // the tier it is shown in.
  for (const ContentTier tier : {ContentTier::uplift, ContentTier::downcast}) {
    commands::ui::reorderDragGesture<kf::Text>(
        slot->handleArea,
        [this, raw, tier]() -> std::optional<std::pair<kf::Text, int64_t>> {
          // Tested at each press, since the row may have changed tier after the gesture was made.
          // For a row in the uplift tier the uplift gesture returns its key and index and the
          // downcast one returns nothing; for a row in the middle both return nothing.
          if (raw->tier != tier) return std::nullopt;
          // Rows move only with layout: their frames are read when a press may start a drag.
          reportFrames(tier);
          return std::pair{raw->entry.id(), raw->index};
        },
        model_->controller(tier), commands::ui::ReorderSpace{.space = &tierBox(tier), .scroll = {}},
        commands::ui::handleDragDistance);
  }

  // "Move Up" and "Move Down": the row's menu and Alt+Up, Alt+Down.
  slot->moveUp.set_label(tr("Move Up", "Moves a content type up within its group"));
  slot->moveDown.set_label(tr("Move Down", "Moves a content type down within its group"));
  for (Gtk::Button* button : {&slot->moveUp, &slot->moveDown}) {
    button->set_has_frame(false);
    slot->menuColumn.append(*button);
  }
  slot->moveUp.signal_clicked().connect([this, raw] {
    // Closed before the move, which can take the holder the menu hangs on out of its box and put
    // it back.
    raw->menu.popdown();
    (void)moveRow(raw->entry.id(), -1);
  });
  slot->moveDown.signal_clicked().connect([this, raw] {
    raw->menu.popdown();
    (void)moveRow(raw->entry.id(), 1);
  });
  slot->menu.set_child(slot->menuColumn);
  // Has to be paired with the `unparent` in `~Slot`.
  slot->menu.set_parent(slot->holder);
  slot->menu.set_has_arrow(false);
  auto click = Gtk::GestureClick::create();
  click->set_button(GDK_BUTTON_SECONDARY);
  click->signal_pressed().connect([raw](int, double x, double y) {
    // Rows in the middle list have no order to change, so they show no menu.
    if (!raw->tier) return;
    // In a tier of three, index 0 can only go down, 1 can go both ways and 2 can only go up; a
    // lone row has both items greyed out.
    raw->moveUp.set_sensitive(raw->index > 0);
    raw->moveDown.set_sensitive(raw->index < raw->count - 1);
    // The click position is relative to the holder, which is also the menu's parent, so it needs
    // no conversion.
    raw->menu.set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    raw->menu.popup();
  });
  slot->holder.add_controller(click);
  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this, raw](guint keyval, guint, Gdk::ModifierType state) {
        // Other modifiers held along with Alt do not matter. The key counts as handled only if the
        // row moved, so Alt+Up on the first row goes on to other handlers.
        if ((state & Gdk::ModifierType::ALT_MASK) != Gdk::ModifierType::ALT_MASK) return false;
        if (keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up) return moveRow(raw->entry.id(), -1);
        if (keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down) {
          return moveRow(raw->entry.id(), 1);
        }
        return false;
      },
      false);
  slot->holder.add_controller(keys);

  // Moves the pointer, not the slot, so `raw` stays valid.
  slots_.emplace(key, std::move(slot));
  return raw;
}

// Moves a row one place, with `step` -1 for up and 1 for down, and tells whether it did. Menu and
// keyboard both end here.
bool DisplaySettingsPanelView::moveRow(const kf::Text& key, int step) {
  const auto found = slots_.find(key);
  if (found == slots_.end() || !found->second->tier) return false;
  const Slot& slot = *found->second;
  const int64_t target = slot.index + step;
  // Index 0 with step -1 gives -1, and index 2 of 3 with step 1 gives 3; both are refused before
  // the model is asked.
  if (target < 0 || target >= slot.count) return false;
  if (step < 0) {
    model_->moveUpInTier(slot.index, slot.count, *slot.tier);
  } else {
    model_->moveDownInTier(slot.index, slot.count, *slot.tier);
  }
  return true;
}

// Rebuilds the order of all three lists from the model. A call during a drag is dropped, and
// `applyOffsets` makes up for it when the drag ends.
void DisplaySettingsPanelView::refresh() {
  // The drag's rows stay where they are until it ends.
  if (model_->isDragging()) return;
  placeRows(uplifted_, model_->upliftedEntries(), ContentTier::uplift);
  placeRows(middle_, model_->middleEntries(), std::nullopt);
  placeRows(downcast_, model_->downcastEntries(), ContentTier::downcast);
}

// Puts the entries' rows into one box in order, then updates every row shown, moved or not. `tier`
// is empty for the middle list and decides whether the rows can be dragged.
void DisplaySettingsPanelView::placeRows(Gtk::Box& box, const std::vector<ContentEntry>& entries,
                                         std::optional<ContentTier> tier) {
  const std::set<kf::Text> hidden = model_->hiddenKeys();
  const std::set<kf::Text> uplifted = model_->upliftedKeys();
  const std::set<kf::Text> downcast = model_->downcastKeys();
  const std::set<kf::Text> disabled = model_->disabledKeys();
  const markup::CalloutStore callouts = model_->calloutStore();

  std::vector<Slot*> shown;
  for (const ContentEntry& entry : entries) {
    // `slotFor` checks the callout only when it builds a slot; for one already cached, this test
    // is what keeps a deleted callout off the list.
    if (entry.kind == ContentEntry::Kind::callout && !callouts.definitionForId(entry.calloutId)) {
      continue;
    }
    if (Slot* slot = slotFor(entry)) shown.push_back(slot);
  }
  // Only a change of order re-places the rows: a focused prefix field keeps its focus.
  std::vector<Gtk::Widget*> current;
  for (Gtk::Widget* child = box.get_first_child(); child; child = child->get_next_sibling()) {
    current.push_back(child);
  }
  std::vector<Gtk::Widget*> wanted;
  for (Slot* slot : shown) wanted.push_back(&slot->holder);
  if (current != wanted) {
    for (Gtk::Widget* child : current) box.remove(*child);
    for (Gtk::Widget* widget : wanted) {
      // A widget can have only one parent. A row going from the downcast tier to the middle is
      // still in the downcast box when the middle is filled, as that box has its turn later, so it
      // is taken out here.
      if (Gtk::Widget* parent = widget->get_parent()) {
        dynamic_cast<Gtk::Box&>(*parent).remove(*widget);
      }
      box.append(*widget);
    }
  }
  const auto count = static_cast<int64_t>(shown.size());
  for (int64_t i = 0; i < count; ++i) {
    Slot& slot = *shown[static_cast<size_t>(i)];
    const kf::Text key = slot.entry.id();
    // Stored on every pass, because the drag, the menu and the keys read the position from the
    // slot and not from the box.
    slot.tier = tier;
    slot.index = i;
    slot.count = count;
    slot.row->setFlags({.isDraggable = tier.has_value(),
                        .isHidden = hidden.contains(key),
                        .isUplifted = uplifted.contains(key),
                        .isDowncasted = downcast.contains(key),
                        .isDisabled = disabled.contains(key)});
    slot.row->mappingChanged();
    // The cached row may show an older definition, so a callout edited further down the panel is
    // passed on here.
    if (auto* callout = dynamic_cast<CalloutContentRow*>(slot.row.get())) {
      if (const auto definition = callouts.definitionForId(slot.entry.calloutId)) {
        callout->setDefinition(*definition);
      }
    }
    slot.handleArea.set_cursor(tier ? "grab" : "default");
    // In the middle list the strip lets the pointer through to the row beneath.
    slot.handleArea.set_can_target(tier.has_value());
    // The row already stands in its final place, so an offset left from a drag is removed without
    // animation; sliding back would show the move twice.
    slot.holder.setOffset(0, commands::ui::ReorderableRow::Motion::immediate);
    slot.overlay.remove_css_class("kestrow-dragged");
    const std::string name = kf::toUtf8(slot.row->name());
    gtk_accessible_update_property(GTK_ACCESSIBLE(slot.holder.gobj()),
                                   GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
  }
}

// Tells the tier's drag controller where its rows are, measured in the tier's box, which is also
// the space given to the gesture. Three rows 33 pixels high without gaps are reported at 0, 33 and
// 66.
void DisplaySettingsPanelView::reportFrames(ContentTier tier) {
  using Key = commands::ReorderRowsKey<kf::Text>;
  Key::Value rows = Key::defaultValue();
  Gtk::Box& box = tierBox(tier);
  for (const auto& [key, slot] : slots_) {
    // Slots that are no longer placed keep their old tier, so the parent is checked as well.
    if (slot->tier != tier || slot->holder.get_parent() != &box) continue;
    double x = 0;
    double y = 0;
    if (!slot->holder.translate_coordinates(box, 0, 0, x, y)) continue;
    Key::reduce(rows,
                {{key, commands::ReorderRowInfo{
                           .index = slot->index,
                           .frame = {.minY = y,
                                     .height = static_cast<double>(slot->holder.get_height())}}}});
  }
  // Replaces the whole set, so rows that have left the tier do not linger in it.
  model_->controller(tier).liveRows.set(std::move(rows));
}

// Runs on each change of the tier's drag state and shifts the rows to preview the drop. The boxes
// keep their order meanwhile; only offsets, cursor and highlight change.
void DisplaySettingsPanelView::applyOffsets(ContentTier tier) {
  auto& controller = model_->controller(tier);
  const bool dragging = controller.isDragging();
  for (const auto& [key, slot] : slots_) {
    if (slot->tier != tier) continue;
    // Rows glide while the drag is on. At its end the offsets change at once, because `refresh`
    // then puts the rows in their real order.
    slot->holder.setOffset(controller.offset(slot->index),
                           dragging ? commands::ui::ReorderableRow::Motion::animated
                                    : commands::ui::ReorderableRow::Motion::immediate);
    const bool dragged = controller.isDragged(key);
    slot->handleArea.set_cursor(dragged ? "grabbing" : "grab");
    if (dragged) {
      slot->overlay.add_css_class("kestrow-dragged");
    } else {
      slot->overlay.remove_css_class("kestrow-dragged");
    }
  }
  // The drop's new order shows once the drag is over.
  if (!dragging) refresh();
}

}  // namespace kestrow::settings::ui
