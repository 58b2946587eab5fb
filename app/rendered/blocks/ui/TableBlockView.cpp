/*
 * Shows a table as a card with a clickable title over a grid, and keeps its inline timers
 * registered. An update resolves the cells only if their inputs changed and the table may hold
 * timers, then registers the countdown keys and pushes everything to the grid. Click, key and menu
 * action all end in the same whole-table copy, which pushes the grid again to make it flash. When
 * the session's timer start dates change, the keys are moved along with their lines without
 * resolving again.
 */
#include "app/rendered/blocks/ui/TableBlockView.h"

#include "app/commands/ui/ContextMenuKey.h"
#include "app/rendered/blocks/ui/BlockWidgets.h"
#include "app/rendered/blocks/ui/FocusStop.h"
#include "app/rendered/tables/TableInlineResolution.h"
#include "app/themes/Theme.h"
#include "core/document/ItemNode.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered::ui {

// The format is ignored here: the text goes out as plain UTF-8 whatever it is. Without a display
// nothing is copied.
void writeCopyToClipboard(const kf::Text& text, CopyFormat) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  gdk_clipboard_set_text(gdk_display_get_clipboard(display), kf::toUtf8(text).c_str());
}

namespace {

void onTitlePressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
  auto* view = static_cast<TableBlockView*>(data);
  const guint button = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture));
  // Only a primary click copies and only a secondary one opens the menu; the others pass on.
  if (button != GDK_BUTTON_PRIMARY && button != GDK_BUTTON_SECONDARY) {
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
    return;
  }
  // The title takes the click; the item wrapper around the table must not copy it again.
  gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
  if (button == GDK_BUTTON_SECONDARY) {
    if (GtkPopover* menu = view->contextMenu()) {
      // The coordinates are relative to the title row, which is also the menu's parent, so they
      // can be used as they come.
      const GdkRectangle at{static_cast<int>(x), static_cast<int>(y), 1, 1};
      gtk_popover_set_pointing_to(menu, &at);
      gtk_popover_popup(menu);
    }
    return;
  }
  view->copyWholeTable();
}

void onCopyAction(GSimpleAction*, GVariant*, gpointer data) {
  static_cast<TableBlockView*>(data)->copyWholeTable();
}

// Return or Space on the focused title copies the table, as a click on it does; so does Ctrl+C.
// The Menu key and Shift+F10 open its menu under the title, as a right click does at the pointer.
gboolean onTitleKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers,
                    gpointer data) {
  auto* view = static_cast<TableBlockView*>(data);
  // Tested before the stop keys, since stopKey knows nothing of the menu keys and would answer
  // none for them.
  if (commands::ui::isContextMenuKey(keyval, modifiers)) {
    GtkPopover* menu = view->contextMenu();
    GtkWidget* title = view->titleRow();
    // Covers the whole title, replacing the pointer position that an earlier right click may have
    // left on the same menu.
    const GdkRectangle at{0, 0, gtk_widget_get_width(title), gtk_widget_get_height(title)};
    gtk_popover_set_pointing_to(menu, &at);
    commands::ui::popUpFromKeyboard(menu, title);
    return TRUE;
  }
  // Every other answer copies, so Ctrl+Return does the same as Return. Returning FALSE lets keys
  // such as Tab go on to their usual handling.
  if (stopKey(keyval, modifiers) == StopKey::none) return FALSE;
  view->copyWholeTable();
  return TRUE;
}

}  // namespace

// The registration reads services_, not the parameter, which has been moved from by then;
// services_ must therefore stay declared before registration_. A missing clock falls back to the
// system date, a missing writer to the plain clipboard one.
TableBlockView::TableBlockView(Services services)
    : services_(std::move(services)),
      registration_(services_.sessionState,
                    services_.now ? services_.now : std::function<kf::Date()>(kf::Date::now)) {
  if (!services_.writer) services_.writer = writeCopyToClipboard;
  // The session is held weakly: if it is already gone, no connection is made and the view works
  // without following moved lines.
  if (const auto session = services_.sessionState.lock()) {
    sessionConnection_ = session->timerStartDates.changed().connect([this] { followMovedLines(); });
  }
  card_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_ref_sink(card_);
  gtk_widget_set_hexpand(card_, TRUE);

  // One button for assistive technologies, labelled with the name as typed; the capitals
  // label inside it is hidden from them. A stop of the pane's Tab order.
  titleRow_ = newFocusStopBox();
  g_object_set(titleRow_, "accessible-role", GTK_ACCESSIBLE_ROLE_BUTTON, nullptr);
  makeFocusStop(titleRow_);
  gtk_widget_set_margin_start(titleRow_, 10);
  gtk_widget_set_margin_end(titleRow_, 10);
  gtk_widget_set_margin_top(titleRow_, 12);
  gtk_widget_set_margin_bottom(titleRow_, 6);
  gtk_widget_set_hexpand(titleRow_, TRUE);
  title_ = GTK_LABEL(gtk_label_new(nullptr));
  gtk_label_set_xalign(title_, 0);
  gtk_box_append(GTK_BOX(titleRow_), GTK_WIDGET(title_));
  gtk_widget_set_cursor_from_name(titleRow_, "pointer");
  gtk_accessible_update_state(GTK_ACCESSIBLE(title_), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

  GtkGesture* click = gtk_gesture_click_new();
  // Button 0 means any button; by default the gesture would report the primary one only, and a
  // right click would never reach the handler.
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  g_signal_connect(click, "pressed", G_CALLBACK(onTitlePressed), this);
  gtk_widget_add_controller(titleRow_, GTK_EVENT_CONTROLLER(click));

  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(onTitleKey), this);
  gtk_widget_add_controller(titleRow_, keys);

  // Read by assistive technologies as "table.copy-table".
  GSimpleActionGroup* actions = g_simple_action_group_new();
  GSimpleAction* copy = g_simple_action_new("copy-table", nullptr);
  g_signal_connect(copy, "activate", G_CALLBACK(onCopyAction), this);
  g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(copy));
  // The group keeps its own reference to the action, as the title row does to the group, so both
  // local references are dropped.
  g_object_unref(copy);
  gtk_widget_insert_action_group(titleRow_, "table", G_ACTION_GROUP(actions));
  g_object_unref(actions);

  gtk_box_append(GTK_BOX(card_), titleRow_);
  gtk_box_append(GTK_BOX(card_), services_.grid->widget());
}

TableBlockView::~TableBlockView() {
  // The slot captures this, so it has to go before the members it uses.
  sessionConnection_.disconnect();
  // The menu was attached with gtk_widget_set_parent, not as a child of the box, so it must be
  // detached by hand before the title row is destroyed.
  if (menu_ != nullptr) gtk_widget_unparent(GTK_WIDGET(menu_));
  if (GtkWidget* parent = gtk_widget_get_parent(card_)) {
    if (GTK_IS_BOX(parent)) gtk_box_remove(GTK_BOX(parent), card_);
  }
  g_object_unref(card_);
}

// Built on first use and then reused. The title row owns the menu through its parent link; menu_
// is only a borrowed pointer.
GtkPopover* TableBlockView::contextMenu() {
  if (menu_ != nullptr) return menu_;
  GMenu* model = g_menu_new();
  g_menu_append(model, kf::toUtf8(kf::tr("Copy Table", "Context menu of a table's title")).c_str(),
                "table.copy-table");
  menu_ = GTK_POPOVER(gtk_popover_menu_new_from_model(G_MENU_MODEL(model)));
  g_object_unref(model);
  gtk_popover_set_has_arrow(menu_, FALSE);
  // Action names are looked up from the popover through its ancestors, so under the title row
  // "table.copy-table" finds the group installed there.
  gtk_widget_set_parent(GTK_WIDGET(menu_), titleRow_);
  return menu_;
}

void TableBlockView::update(TableBlockContent content, const TableBlockEnvironment& environment) {
  content_ = std::move(content);
  // Rebuilt at every update, so the title copies the latest content even when the cells are not
  // resolved again.
  copy_ = std::make_unique<WholeTableCopy>(content_.tableCopyContent, content_.tableCopyFormat,
                                           services_.writer);
  const themes::Theme& theme = *environment.theme;
  styleCard(card_, theme.table, 0.05);
  gtk_accessible_update_property(
      GTK_ACCESSIBLE(card_), GTK_ACCESSIBLE_PROPERTY_LABEL,
      kf::toUtf8(tableAccessibilityLabel(content_.columns.size(), content_.nodes.size())).c_str(),
      -1);

  const std::optional<kf::Text> title = tableTitle(content_.name);
  gtk_widget_set_visible(titleRow_, title.has_value());
  // Reading the name inside relies on tableTitle giving a title only when the content has a name.
  if (title) {
    setTitleLabel(title_, *title, environment.renderedFontSize * 0.8, theme.table);
    // Read as one button named as typed, whose action copies the table.
    gtk_accessible_update_property(GTK_ACCESSIBLE(titleRow_), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   kf::toUtf8(*content_.name).c_str(), -1);
  }

  // An input that changes how cells resolve belongs both in this request and in the inputs below.
  // Left out of the inputs, a change in it would leave the old texts and timers standing. The
  // current time and the note link resolver stay out, because updateGrid takes them in at every
  // update.
  const TableInlineRequest request{.nodes = content_.nodes,
                                   .columns = content_.columns,
                                   .format = content_.format,
                                   .prefixMapping = *environment.prefixMapping,
                                   .findDirectives = environment.findDirectives,
                                   .context = environment.inlineContext};
  // The cells resolve again only when something they are resolved from changed.
  ResolutionInputs inputs{
      .columns = content_.columns,
      .format = content_.format,
      .prefixMapping = *environment.prefixMapping,
      .findDirectives = environment.findDirectives,
      .vaultPath = environment.currentNoteVaultPath,
      .smartTypography = environment.inlineContext.smartTypography,
      .inlineFormattingDisabled = environment.inlineContext.inlineFormattingDisabled,
      .blocksDisabled = environment.inlineContext.blocksDisabled,
      .allowRemoteMedia = environment.inlineContext.allowRemoteMedia,
      .locale = environment.inlineContext.locale};
  for (const ItemNodePtr& node : content_.nodes) {
    inputs.lines.emplace_back(node->lineNumber(), node->contentRawText());
  }
  // Empty before the first update, so that one always gets past this test.
  if (!resolvedFrom_ || !(*resolvedFrom_ == inputs)) {
    resolvedFrom_ = std::move(inputs);
    // Only the timer scan needs the cells resolved here, and a table without "{", or whose "{"
    // open no timer (formulas, which the grid works out), never needs it: the grid resolves its
    // own cells, so such a table is not resolved twice.
    if (tables::containsInlineEmbed(content_.nodes, content_.columns) &&
        tables::tableMayContainInlineTimers(content_.nodes, content_.columns,
                                            *environment.prefixMapping,
                                            environment.findDirectives)) {
      ResolvedInlineTable table = services_.inlineSource->resolve(request);
      // The scan reads the whole table, so it has to come before the texts are moved out of it.
      scan_ = timerScanOf(table, content_.nodes, environment.currentNoteVaultPath);
      resolvedTexts_ = std::move(table.texts);
    } else {
      // Clears what an earlier version of the table left, so that removed timers do not stay
      // registered and the grid is not handed old texts.
      scan_ = TableTimerScan{};
      resolvedTexts_.reset();
    }
  }
  // Runs even when nothing was resolved again. A table that shows no inline timers hands over an
  // empty list, which replaces the keys of the update before.
  registration_.update(scan_.showsInlineTimers ? scan_.countdownKeys : std::vector<TimerKey>{});
  updateGrid(environment);
}

// Keeps the countdown keys on their items when lines shift between updates. It does nothing before
// the first update or without countdowns, and it leaves the grid alone, since only the registered
// keys change.
void TableBlockView::followMovedLines() {
  if (!resolvedFrom_ || scan_.countdownKeys.empty()) return;
  std::vector<int64_t> foundAt;
  foundAt.reserve(resolvedFrom_->lines.size());
  // One entry per node, in node order, holding the line where the last resolution found it.
  for (const auto& line : resolvedFrom_->lines) foundAt.push_back(line.first);
  if (!moveTimerKeysWithItems(scan_.countdownKeys, foundAt, content_.nodes)) return;
  // Writes the positions back into the remembered inputs, so the next update does not take the
  // move alone for a change and resolve the table again. The list must not have grown in the call,
  // as its size bounds the index into lines.
  for (size_t index = 0; index < foundAt.size(); ++index) {
    resolvedFrom_->lines[index].first = foundAt[index];
  }
  registration_.update(scan_.showsInlineTimers ? scan_.countdownKeys : std::vector<TimerKey>{});
}

void TableBlockView::updateGrid(const TableBlockEnvironment& environment) {
  // Worked out at every update, apart from the cell inputs, because the links depend on a resolver
  // that those inputs do not cover.
  noteLinks_ = tables::tableNoteLinkResolution(
      content_.nodes, content_.columns, environment.findDirectives,
      environment.currentNoteVaultPath
          ? std::optional(kf::toUtf16(*environment.currentNoteVaultPath))
          : std::nullopt,
      environment.noteLinkResolver);
  // Tables without timers never see the tick.
  timerNow_ = scan_.showsInlineTimers ? environment.timerNow : std::nullopt;
  pushGrid();
}

// Works from members only, so a copy can push the grid again without an environment. The header
// and rows are passed as pointers into resolvedTexts_, valid until the next resolution replaces or
// clears it; null leaves the grid to resolve its own cells.
void TableBlockView::pushGrid() {
  services_.grid->update({.nodes = content_.nodes,
                          .columns = content_.columns,
                          .format = content_.format,
                          .flashWholeTableToken = flashCount_,
                          .timerNow = timerNow_,
                          .noteLinkResolution = noteLinks_,
                          .resolvedHeader = resolvedTexts_ ? &resolvedTexts_->header : nullptr,
                          .resolvedRows = resolvedTexts_ ? &resolvedTexts_->rows : nullptr,
                          .tableCopyContent = content_.tableCopyContent,
                          .tableCopyFormat = content_.tableCopyFormat});
}

void TableBlockView::copyWholeTable() {
  // Nothing can be copied before the first update has made copy_.
  if (!copy_) return;
  copy_->copy();
  // A token the grid has not seen makes it flash the whole table.
  ++flashCount_;
  // Sends the same nodes, links and time as the last push; only the token differs, for example 1
  // after 0 for the first copy.
  pushGrid();
}

}  // namespace kestrow::rendered::ui
