#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/signal.h>

#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "app/mediabrowser/MediaFileItem.h"
#include "platform/base/MainLoop.h"

// What the media browser's views show and decide, apart from their widgets: the grid's columns
// and rows, the keyboard's moves, the header's and the empty state's texts, the toolbar's
// buttons, the two-step deletes and the preview's lines. Main thread only.
namespace kestrow::mediabrowser {

// The gap between grid columns and between grid rows, points.
inline constexpr double cellSpacing = 8;
// The grid's horizontal inset on each side, points.
inline constexpr double gridInset = 24;
// The narrowest a grid cell gets, points.
inline constexpr double minimumCellWidth = 160;

// How many grid columns a browser `width` wide holds: at least 1.
[[nodiscard]] int64_t columnCount(double width);

// The ids of the model's displayed items, in grid order.
[[nodiscard]] std::vector<std::string> orderedItemIds(const MediaBrowserViewModel& model);

// Moves the selection `step` positions through the displayed items, clamped to the ends; with
// nothing selected (or a selection no longer shown) it selects the first item. Nothing happens
// on an empty display.
void moveSelection(MediaBrowserViewModel& model, int64_t step);

// "12 files", "3 of 12 files", or "2 orphaned files" while only orphans are shown.
[[nodiscard]] std::string headerCountText(int64_t displayed, int64_t total, bool orphanedOnly);

struct EmptyStateTexts {
  std::string title;
  std::string hint;
};
// The message over an empty display; the hint names "@" whatever prefix the user configured.
[[nodiscard]] EmptyStateTexts emptyStateTexts(bool isSearching);

// One row of the grid's list: a section's caption, or up to `columns` of its tiles.
struct MediaGridRow {
  enum class Kind { caption, tiles };
  Kind kind = Kind::tiles;
  std::string sectionId;
  std::string title;                 // captions only
  std::vector<MediaFileItem> items;  // tiles only
  [[nodiscard]] bool isOrphanedCaption() const {
    return kind == Kind::caption && sectionId == "orphaned";
  }
};
// The sections laid out as rows: a caption before each titled section, then its items `columns`
// a row (at least 1).
[[nodiscard]] std::vector<MediaGridRow> gridRows(const std::vector<MediaSection>& sections,
                                                 int64_t columns);
// The row holding the item with `id`, if any.
[[nodiscard]] std::optional<size_t> rowOfItem(const std::vector<MediaGridRow>& rows,
                                              std::string_view id);

// The browser's keys, read from the toolkit's key press.
enum class MediaBrowserKey { right, left, down, up, returnKey, f, escape, other };
struct MediaBrowserKeyModifiers {
  bool control = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};
// What the browser does with a key.
struct MediaBrowserKeyHandlers {
  std::function<void(const std::string&)> onInsert;
  std::function<void()> openSearch;
};
// Arrows move the selection (`columns` a step up and down), Return inserts the selection,
// Ctrl+F opens the search. Whether the key was consumed: arrows always are, Return only with a
// selection, "f" only with exactly Control held, anything else never (Escape is the window's).
bool handleMediaBrowserKey(MediaBrowserViewModel& model, MediaBrowserKey key,
                           MediaBrowserKeyModifiers modifiers, int64_t columns,
                           const MediaBrowserKeyHandlers& handlers);

// What a toolbar button does.
enum class MediaToolbarAction { showSettings, close, find, toggleRenderedPane };
struct MediaToolbarButton {
  MediaToolbarAction action;
  std::string symbol;
  bool isActive = false;
  std::string help;  // the tooltip and the accessible label
  // Which of the row's three places: 0 leading group, 1 centre, 2 trailing.
  int group = 0;
};
// Settings and Close, then Find, then the rendered-pane button.
[[nodiscard]] std::vector<MediaToolbarButton> mediaToolbarButtons(bool showRenderedPane);

// The search's opening and closing as the Find button and Escape ask them.
void toggleSearch(MediaBrowserViewModel& model);
void closeSearch(MediaBrowserViewModel& model);

// The two deletes that ask "Sure?" first: one tile's and the orphaned section's "Delete All".
// An arming lasts `window` seconds on the main loop's clock; a newer arming, a confirmation or
// a disarming cancels the older timer, so it never ends a newer arming.
class MediaDeleteConfirmations {
 public:
  static constexpr double window = 3;

  MediaDeleteConfirmations() = default;
  MediaDeleteConfirmations(const MediaDeleteConfirmations&) = delete;
  MediaDeleteConfirmations& operator=(const MediaDeleteConfirmations&) = delete;

  [[nodiscard]] const std::optional<std::string>& confirmingDeleteId() const {
    return confirmingDeleteId_;
  }
  [[nodiscard]] bool isConfirmingDeleteAllOrphaned() const { return confirmingAll_; }

  // The tile's "Delete": arms `item` unless it is armed; then deletes it through the model.
  void requestDelete(MediaBrowserViewModel& model, const MediaFileItem& item);
  // The context menu's "Delete": at once, ending any tile's arming.
  void deleteConfirmed(MediaBrowserViewModel& model, const MediaFileItem& item);
  // "Delete All": arms, or deletes every orphan the model knows when armed.
  void requestDeleteAllOrphaned(MediaBrowserViewModel& model);
  // Ends the "Delete All" arming (the sort mode changed).
  void endDeleteAllOrphaned();

  // "Sure?" while armed, else "Delete" / "Delete All".
  [[nodiscard]] std::string deleteLabel(std::string_view itemId) const;
  [[nodiscard]] std::string deleteAllLabel() const;

  // After every change of either arming.
  sigc::signal<void()> changed;

 private:
  std::optional<std::string> confirmingDeleteId_;
  kf::MainTimer confirmResetTask_;
  bool confirmingAll_ = false;
  kf::MainTimer confirmAllResetTask_;
};

// The notes that reference a file, each once (its first title kept), by title in the user's
// locale, case ignored.
[[nodiscard]] std::vector<MediaReferencingNote> distinctReferencingNotes(const MediaFileItem& item);
// "Orphaned", or "Referenced by N note(s)" counting distinct notes.
[[nodiscard]] std::string previewStatusText(const MediaFileItem& item);
// "4000 × 3000"; none unless both sides are at least 1 pixel.
[[nodiscard]] std::optional<std::string> previewDimensionsText(int64_t width, int64_t height);
// The references block: at most 5 rows, and "+N more" for the rest.
struct PreviewReferences {
  std::vector<MediaReferencingNote> shown;
  std::optional<std::string> moreText;
};
inline constexpr size_t maximumShownReferences = 5;
[[nodiscard]] PreviewReferences previewReferences(const MediaFileItem& item);

}  // namespace kestrow::mediabrowser
