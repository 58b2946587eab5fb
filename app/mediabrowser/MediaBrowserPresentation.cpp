/*
 * Turns the media browser model's state into plain values for the views, and turns keys and button
 * presses into calls on the model. The free functions keep nothing between calls: columns, rows,
 * texts and preview lines come from their arguments alone. The column count given to gridRows must
 * also go to handleMediaBrowserKey, or the up and down arrows would not match the rows. Only
 * MediaDeleteConfirmations holds state: two independent armings, each with its own timer, where a
 * second request in time passes the delete to the model.
 */
#include "app/mediabrowser/MediaBrowserPresentation.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/base/CaseFold.h"

namespace kestrow::mediabrowser {

int64_t columnCount(double width) {
  // An infinite or NaN width has no integer to convert to, so it counts as one column.
  if (!std::isfinite(width)) return 1;
  // n cells take n * 160 + (n - 1) * 8 points between the insets, so adding one gap to the width
  // lets every cell count as 168. A width of 800 gives (800 - 48 + 8) / 168 = 4.52, so 4 columns;
  // the fourth first fits at 712.
  const double columns =
      std::floor((width - 2 * gridInset + cellSpacing) / (cellSpacing + minimumCellWidth));
  return columns < 1 ? 1 : static_cast<int64_t>(columns);
}

// Filters and sorts afresh through orderedItems instead of reading the model's stored items, so
// each call costs a full pass.
std::vector<std::string> orderedItemIds(const MediaBrowserViewModel& model) {
  std::vector<std::string> ids;
  for (const MediaFileItem& item : model.orderedItems()) ids.push_back(item.id);
  return ids;
}

// The step runs over the flat list, not the drawn rows: with 4 columns, down from the first tile
// of a section of 2 lands on the third item of the next section.
void moveSelection(MediaBrowserViewModel& model, int64_t step) {
  const std::vector<std::string> ids = orderedItemIds(model);
  if (ids.empty()) return;
  const std::optional<std::string>& selected = model.selectedItemId();
  const auto found = selected ? std::find(ids.begin(), ids.end(), *selected) : ids.end();
  if (found == ids.end()) {
    model.setSelectedItemId(ids.front());
    return;
  }
  const auto last = static_cast<int64_t>(ids.size()) - 1;
  // With 10 items, 4 down from position 8 gives 12, cut to 9; 4 up from position 2 gives -2,
  // raised to 0.
  const int64_t position = std::clamp<int64_t>((found - ids.begin()) + step, 0, last);
  model.setSelectedItemId(ids[static_cast<size_t>(position)]);
}

std::string headerCountText(int64_t displayed, int64_t total, bool orphanedOnly) {
  if (orphanedOnly) return std::to_string(displayed) + " orphaned files";
  if (total <= displayed) return std::to_string(total) + " files";
  return std::to_string(displayed) + " of " + std::to_string(total) + " files";
}

EmptyStateTexts emptyStateTexts(bool isSearching) {
  return {.title = "No media files",
          .hint = isSearching ? "Try a different search"
                              : "Add images to your notes with the @ prefix"};
}

std::vector<MediaGridRow> gridRows(const std::vector<MediaSection>& sections, int64_t columns) {
  // A step of 0 would keep the tile loop below from ever advancing.
  const auto perRow = static_cast<size_t>(std::max<int64_t>(columns, 1));
  std::vector<MediaGridRow> rows;
  for (const MediaSection& section : sections) {
    if (!section.title.empty()) {
      rows.push_back({.kind = MediaGridRow::Kind::caption,
                      .sectionId = section.id,
                      .title = section.title,
                      .items = {}});
    }
    // Ten items at 4 a row give rows of 4, 4 and 2. The items are copied, so the rows do not
    // depend on the sections staying alive.
    for (size_t start = 0; start < section.items.size(); start += perRow) {
      const size_t end = std::min(start + perRow, section.items.size());
      rows.push_back({.kind = MediaGridRow::Kind::tiles,
                      .sectionId = section.id,
                      .title = {},
                      .items = std::vector<MediaFileItem>(
                          section.items.begin() + static_cast<std::ptrdiff_t>(start),
                          section.items.begin() + static_cast<std::ptrdiff_t>(end))});
    }
  }
  return rows;
}

// Caption rows hold no items and so never match, but they count in the index: with two captioned
// sections of one tile row each, an item of the second is in row 3.
std::optional<size_t> rowOfItem(const std::vector<MediaGridRow>& rows, std::string_view id) {
  for (size_t index = 0; index < rows.size(); ++index) {
    for (const MediaFileItem& item : rows[index].items) {
      if (item.id == id) return index;
    }
  }
  return std::nullopt;
}

bool handleMediaBrowserKey(MediaBrowserViewModel& model, MediaBrowserKey key,
                           MediaBrowserKeyModifiers modifiers, int64_t columns,
                           const MediaBrowserKeyHandlers& handlers) {
  switch (key) {
    case MediaBrowserKey::right:
      moveSelection(model, 1);
      return true;
    case MediaBrowserKey::left:
      moveSelection(model, -1);
      return true;
    case MediaBrowserKey::down:
      moveSelection(model, columns);
      return true;
    case MediaBrowserKey::up:
      moveSelection(model, -columns);
      return true;
    case MediaBrowserKey::returnKey: {
      // A copy, so the id handed to onInsert stays intact if the handler changes the selection.
      const std::optional<std::string> selected = model.selectedItemId();
      if (!selected) return false;
      if (handlers.onInsert) handlers.onInsert(*selected);
      return true;
    }
    case MediaBrowserKey::f:
      if (!modifiers.control || modifiers.shift || modifiers.alt || modifiers.super) return false;
      if (handlers.openSearch) handlers.openSearch();
      return true;
    case MediaBrowserKey::escape:
    case MediaBrowserKey::other:
      return false;
  }
  return false;
}

std::vector<MediaToolbarButton> mediaToolbarButtons(bool showRenderedPane) {
  return {
      {.action = MediaToolbarAction::showSettings,
       .symbol = "gearshape",
       .isActive = false,
       .help = "Settings",
       .group = 0},
      {.action = MediaToolbarAction::close,
       .symbol = "photo.on.rectangle.angled",
       .isActive = true,
       .help = "Close Media Browser",
       .group = 0},
      {.action = MediaToolbarAction::find,
       .symbol = "magnifyingglass",
       .isActive = false,
       .help = "Find",
       .group = 1},
      {.action = MediaToolbarAction::toggleRenderedPane,
       .symbol = "sidebar.right",
       .isActive = showRenderedPane,
       .help = showRenderedPane ? "Hide Rendered Pane" : "Show Rendered Pane",
       .group = 2},
  };
}

void toggleSearch(MediaBrowserViewModel& model) {
  model.setIsSearching(!model.isSearching());
  // Dropping the query on closing makes the next search start empty.
  if (!model.isSearching()) model.setSearchQuery({});
}

// With the query gone and searching off, filteredItems keeps everything but the orphans-only
// restriction, and refreshItems then rebuilds the displayed list from that.
void closeSearch(MediaBrowserViewModel& model) {
  model.setSearchQuery({});
  model.setIsSearching(false);
  model.refreshItems();
}

void MediaDeleteConfirmations::requestDelete(MediaBrowserViewModel& model,
                                             const MediaFileItem& item) {
  // Only a second request for the same id confirms. After arming one tile, a request for another
  // moves the arming there, and the first is back to needing two.
  if (confirmingDeleteId_ == item.id) {
    deleteConfirmed(model, item);
    return;
  }
  confirmingDeleteId_ = item.id;
  confirmResetTask_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(window), [this] {
    confirmingDeleteId_.reset();
    changed.emit();
  });
  changed.emit();
}

void MediaDeleteConfirmations::deleteConfirmed(MediaBrowserViewModel& model,
                                               const MediaFileItem& item) {
  confirmingDeleteId_.reset();
  confirmResetTask_.cancel();
  changed.emit();
  // The item is copied: deleting it may replace the list it came from.
  const MediaFileItem deleted = item;
  (void)model.deleteItem(deleted);
}

void MediaDeleteConfirmations::requestDeleteAllOrphaned(MediaBrowserViewModel& model) {
  // This arming is separate from the tiles': neither starts, ends or confirms the other.
  if (confirmingAll_) {
    // Disarmed before the delete, so the label is already back when the files go. The model reads
    // the references again first, so it may delete fewer files than were listed as orphaned, or
    // none.
    confirmAllResetTask_.cancel();
    confirmingAll_ = false;
    changed.emit();
    (void)model.deleteOrphanedFiles();
    return;
  }
  confirmingAll_ = true;
  confirmAllResetTask_ = kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(window), [this] {
    confirmingAll_ = false;
    changed.emit();
  });
  changed.emit();
}

void MediaDeleteConfirmations::endDeleteAllOrphaned() {
  confirmAllResetTask_.cancel();
  // Without an arming there is nothing to redraw, so `changed` stays silent.
  if (!confirmingAll_) return;
  confirmingAll_ = false;
  changed.emit();
}

std::string MediaDeleteConfirmations::deleteLabel(std::string_view itemId) const {
  // With nothing armed the optional is empty and equals no id, not even an empty one.
  return confirmingDeleteId_ == itemId ? "Sure?" : "Delete";
}

std::string MediaDeleteConfirmations::deleteAllLabel() const {
  return confirmingAll_ ? "Sure?" : "Delete All";
}

std::vector<MediaReferencingNote> distinctReferencingNotes(const MediaFileItem& item) {
  std::vector<MediaReferencingNote> notes;
  std::set<kf::Text> seen;
  for (const MediaReferencingNote& note : item.referencingNotes) {
    // Notes are told apart by path, not title: two notes that share a title both stay, while a
    // note that references the file twice is kept once.
    if (seen.insert(note.vaultPath).second) notes.push_back(note);
  }
  // Stable, so notes with equal titles stay in the order of their references.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const MediaReferencingNote& a, const MediaReferencingNote& b) {
                     return kf::localizedCiCompare(a.noteTitle, b.noteTitle) < 0;
                   });
  return notes;
}

std::string previewStatusText(const MediaFileItem& item) {
  if (item.referencingNotes.empty()) return "Orphaned";
  // Counts by path as distinctReferencingNotes does, so the number agrees with the listed notes:
  // three references from two paths give 2.
  std::set<kf::Text> paths;
  for (const MediaReferencingNote& note : item.referencingNotes) paths.insert(note.vaultPath);
  return "Referenced by " + std::to_string(paths.size()) + " note(s)";
}

std::optional<std::string> previewDimensionsText(int64_t width, int64_t height) {
  if (width < 1 || height < 1) return std::nullopt;
  return std::to_string(width) + " \u00d7 " + std::to_string(height);
}

PreviewReferences previewReferences(const MediaFileItem& item) {
  PreviewReferences references;
  std::vector<MediaReferencingNote> notes = distinctReferencingNotes(item);
  // Eight distinct notes show the first 5 by title and "+3 more"; exactly 5 leave moreText unset.
  if (notes.size() > maximumShownReferences) {
    references.moreText = "+" + std::to_string(notes.size() - maximumShownReferences) + " more";
    notes.resize(maximumShownReferences);
  }
  references.shown = std::move(notes);
  return references;
}

}  // namespace kestrow::mediabrowser
