/*
 * Lists the application's actions for a searchable palette and runs the chosen one. Opening it or
 * changing the query recomputes the results from the registry and puts the selection back on the
 * first row, while moveSelection and selectedItem work on that stored list. The registry is held
 * weakly, and the list is a snapshot, so execute looks the action up again before running it. The
 * handler runs from a spawned main-thread task, after the palette has been marked closed.
 */
#include "app/palette/CommandPaletteModel.h"

#include <algorithm>
#include <utility>

#include "app/shortcuts/ShortcutStore.h"
#include "app/switcher/FuzzyMatchScore.h"
#include "platform/base/MainThread.h"
#include "platform/base/Task.h"

namespace kestrow::palette {

using shortcuts::AppAction;

std::shared_ptr<CommandPaletteModel> CommandPaletteModel::create() {
  return std::shared_ptr<CommandPaletteModel>(new CommandPaletteModel());
}

// computeResults skips these even when the registry has enabled entries for them.
const std::unordered_set<AppAction>& CommandPaletteModel::excludedActions() {
  static const std::unordered_set<AppAction> excluded = {
      AppAction::showCommandPalette, AppAction::showMainWindow, AppAction::textCapture,
      AppAction::clipboardCapture};
  return excluded;
}

// Gives each action its place in the list below, used to break ties between equal scores. Every
// action that computeResults can list must appear here, because it looks the position up with
// at(), which throws for an absent key. A new AppAction therefore needs a line here unless it is
// excluded.
const std::unordered_map<AppAction, int64_t>& CommandPaletteModel::paletteOrder() {
  static const std::unordered_map<AppAction, int64_t> order = [] {
    using A = AppAction;
    const A actions[] = {A::newNote,
                         A::openTodaysNote,
                         A::browseNotes,
                         A::importNote,
                         A::renameNote,
                         A::duplicateNote,
                         A::pinNote,
                         A::squashNote,
                         A::deleteNote,
                         A::showNoteSwitcher,
                         A::previousNote,
                         A::nextNote,
                         A::openReferenceWindow,
                         A::browseMedia,
                         A::jumpToPinnedNote1,
                         A::jumpToPinnedNote2,
                         A::jumpToPinnedNote3,
                         A::jumpToPinnedNote4,
                         A::jumpToPinnedNote5,
                         A::jumpToPinnedNote6,
                         A::jumpToPinnedNote7,
                         A::jumpToPinnedNote8,
                         A::jumpToPinnedNote9,
                         A::toggleRenderedPane,
                         A::toggleTextPane,
                         A::collapseAllSections,
                         A::expandAllSections,
                         A::restartTimers,
                         A::scrollRenderedUp,
                         A::scrollRenderedDown,
                         A::zoomIn,
                         A::zoomOut,
                         A::zoomInEditor,
                         A::zoomOutEditor,
                         A::toggleAppearanceControls,
                         A::pinWindowOnTop,
                         A::findInText,
                         A::findNext,
                         A::findPrevious,
                         A::toggleBold,
                         A::toggleItalic,
                         A::toggleInlineCode,
                         A::toggleNoteLink,
                         A::toggleHeading,
                         A::toggleTask,
                         A::toggleCompletion,
                         A::toggleBullet,
                         A::toggleNumbered,
                         A::toggleQuotation,
                         A::toggleHighlight,
                         A::insertLineAbove,
                         A::insertLineBelow,
                         A::duplicateLines,
                         A::deleteLines,
                         A::joinLineBelow,
                         A::moveLineUp,
                         A::moveLineDown,
                         A::deleteToBeginningOfLine,
                         A::deleteToEndOfLine,
                         A::toggleComment,
                         A::selectWord,
                         A::selectLine,
                         A::selectParagraph,
                         A::addNextOccurrence,
                         A::skipCurrentAndAddNext,
                         A::selectAllOccurrences,
                         A::popLastCursor,
                         A::pageUp,
                         A::pageDown,
                         A::swapTableCellLeft,
                         A::swapTableCellRight,
                         A::swapTableCellUp,
                         A::swapTableCellDown,
                         A::insertTotalRow,
                         A::fillDown,
                         A::copySource,
                         A::copyRendered,
                         A::pasteAsTable,
                         A::pasteAndMatchStyle,
                         A::exportNote,
                         A::printNote,
                         A::savePDF,
                         A::showSettings,
                         A::showCheatSheet,
                         A::restoreTutorialNote,
                         A::showMainWindow,
                         A::showCommandPalette,
                         A::textCapture,
                         A::clipboardCapture};
    std::unordered_map<AppAction, int64_t> positions;
    for (const A action : actions) {
      // The size is read before the insertion, so positions count from 0: newNote gets 0,
      // openTodaysNote 1, browseNotes 2. A repeated action would keep its first position and use
      // up no number.
      positions.emplace(action, static_cast<int64_t>(positions.size()));
    }
    return positions;
  }();
  return order;
}

// The binding is asked for whenever results are computed, so a changed shortcut shows up at the
// next opening or query change, not in rows already listed.
std::optional<shortcuts::KeyCombo> CommandPaletteModel::defaultShortcutProvider(AppAction action) {
  return shortcuts::ShortcutStore::shared().effectiveBinding(action);
}

void CommandPaletteModel::open() {
  kf::assertMain();
  setQuery({});
  // setQuery can return before computing anything, so the results are computed here in any case.
  // That picks up entries, titles and enabled states that changed since the palette was last
  // shown.
  results_.set(computeResults());
  selectionIndex_.set(0);
  // Set last, when the query, the rows and the selection already belong to the new session.
  isOpen_.set(true);
}

void CommandPaletteModel::setQuery(const kf::Text& query) {
  // When set returns false, the rows and the user's current selection stay as they are.
  if (!query_.set(query)) return;
  results_.set(computeResults());
  selectionIndex_.set(0);
}

// Wraps around at both ends and accepts steps longer than the list. The remainder of a negative
// number is negative in C++, hence the added count: with 5 rows, index 0 and delta -1, the
// remainder is -1, plus 5 is 4, the last row.
void CommandPaletteModel::moveSelection(int64_t delta) {
  const auto count = static_cast<int64_t>(results_.get().size());
  if (count == 0) return;
  selectionIndex_.set(((selectionIndex_.get() + delta) % count + count) % count);
}

std::optional<CommandPaletteModel::Item> CommandPaletteModel::selectedItem() const {
  const int64_t index = selectionIndex_.get();
  const auto& rows = results_.get();
  // With no results the index is still 0, so this check is what turns an empty list into no
  // selection.
  if (index < 0 || index >= static_cast<int64_t>(rows.size())) return std::nullopt;
  return rows[static_cast<size_t>(index)];
}

void CommandPaletteModel::execute(const Item& item) {
  kf::assertMain();
  // Closing the palette first makes a repeated call for the same opening, such as a second
  // activation, stop here, so the action is spawned once.
  if (!isOpen_.get()) return;
  isOpen_.set(false);
  // Held weakly: a window closed before the next turn runs nothing.
  kf::spawnMain([registry = registry_, action = item.action]() -> kf::Task<void> {
    // The lock also keeps the registry alive until the handler has returned.
    const auto locked = registry.lock();
    if (!locked) co_return;
    const auto entry = locked->entries().find(action);
    if (entry == locked->entries().end()) co_return;
    // The state is checked again because it may have changed since the row was listed. An entry
    // without an isEnabled function counts as enabled.
    if (entry->second.isEnabled && !entry->second.isEnabled()) co_return;
    // A copy: the handler may change the registry.
    const auto handler = entry->second.handler;
    if (handler) handler();
  });
}

// Builds the rows for the current query, best match first. An expired registry gives an empty list
// rather than an error.
std::vector<CommandPaletteModel::Item> CommandPaletteModel::computeResults() const {
  const auto registry = registry_.lock();
  if (!registry) return {};
  // Pairs a row with its sort keys; only the row leaves this method.
  struct Record {
    Item item;
    int64_t score;
    int64_t order;
  };
  std::vector<Record> records;
  // The query is folded once here, while each title is folded inside the loop.
  const switcher::FoldedText query(query_.get());
  for (const AppAction action : shortcuts::allAppActions()) {
    if (excludedActions().contains(action)) continue;
    const auto entry = registry->entries().find(action);
    if (entry == registry->entries().end()) continue;
    if (entry->second.isEnabled && !entry->second.isEnabled()) continue;
    std::optional<kf::Text> title;
    // An override may itself return nothing, and the action's standard title is then used. The
    // score is taken from the title that the row shows, so a search matches the visible wording.
    if (entry->second.titleOverride) title = entry->second.titleOverride();
    if (!title) title = shortcuts::title(action);
    const auto score = switcher::fuzzyMatchScore(query, switcher::FoldedText(*title));
    // No score means the title does not match the query, so the action is left out.
    if (!score) continue;
    std::optional<std::string> shortcut;
    // Both an unset provider and an action without a binding leave the row without a shortcut.
    if (shortcutProvider_) {
      if (const auto combo = shortcutProvider_(action)) shortcut = combo->displayString();
    }
    records.push_back({.item = {.action = action,
                                .title = *title,
                                .iconName = std::string(shortcuts::iconName(action)),
                                .shortcut = std::move(shortcut)},
                       .score = *score,
                       .order = paletteOrder().at(action)});
  }
  // Positions are unique, so no two records compare as equal and the order is the same each time,
  // although std::sort is not stable. With scores of 40 each, newNote at position 0 comes before
  // pinNote at position 6; a score of 41 would put pinNote first.
  std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.order < b.order;
  });
  std::vector<Item> items;
  items.reserve(records.size());
  // The items are moved out, which leaves the records without their content; they are not read
  // again.
  for (auto& record : records) items.push_back(std::move(record.item));
  return items;
}

}  // namespace kestrow::palette
