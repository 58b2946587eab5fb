#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/signal.h>

#include "app/mediabrowser/MediaFileItem.h"
#include "platform/base/Calendar.h"
#include "platform/base/Date.h"
#include "platform/base/Expected.h"
#include "platform/base/Fs.h"
#include "platform/base/Observable.h"

namespace kestrow::media {
struct MediaReferenceVault;
}  // namespace kestrow::media

// The media browser's state in one window: the vault's media files and the user's choices in
// the browser (selection, search, grouping, orphan filter). The load, the sections and search,
// the deletions and the views read and write it. Main thread only.
namespace kestrow::mediabrowser {

// How the browser groups its sections; the raw value is also the label shown for the mode.
enum class SortMode { note, date, type };

inline constexpr std::array<SortMode, 3> allSortModes{SortMode::note, SortMode::date,
                                                      SortMode::type};

// "Note", "Date", "Type".
[[nodiscard]] std::string_view sortModeRawValue(SortMode mode);
// The mode of a raw value, exactly as written ("note" and "Name" give none).
[[nodiscard]] std::optional<SortMode> sortModeFromRawValue(std::string_view rawValue);

// One section of the grid: a stable id (the grid's section identity), a header title (may be
// empty) and its items.
struct MediaSection {
  std::string id;
  std::string title;
  std::vector<MediaFileItem> items;
};

// What a "filter:" word of the search asks for.
enum class MediaSearchFilter { orphaned, referenced };

// The search text read as words: at most one filter, one note filter and the free text.
struct MediaSearchQuery {
  std::optional<MediaSearchFilter> filter;
  // Matched case-insensitively inside the titles of the referencing notes.
  std::optional<std::string> noteFilter;
  // The free words joined by one space; matched as one phrase inside the file name.
  std::optional<std::string> text;
  bool operator==(const MediaSearchQuery&) const = default;
};

// Reads a search text: words split at spaces; "filter:orphaned" and "filter:referenced" (any
// case) set the filter, "note:<title>" the note filter, everything else is free text.
[[nodiscard]] MediaSearchQuery parseMediaSearchQuery(std::string_view searchQuery);

// How the deletions reach the disk and which notes they re-read. Tests replace them.
struct MediaDeletionServices {
  // Moves a file to the user's trash.
  std::function<kf::Expected<void, kf::FsError>(const std::filesystem::path&)> trash =
      [](const std::filesystem::path& file) { return kf::moveToTrash(file); };
  // Every vault bound by an open window, read again before all orphans go; none set: the
  // references of the last load are trusted.
  std::function<std::vector<media::MediaReferenceVault>()> referencingVaults;
};

class MediaBrowserViewModel {
 public:
  MediaBrowserViewModel() = default;
  MediaBrowserViewModel(const MediaBrowserViewModel&) = delete;
  MediaBrowserViewModel& operator=(const MediaBrowserViewModel&) = delete;

  // The items as displayed, in display order.
  [[nodiscard]] const std::vector<MediaFileItem>& items() const { return items_.get(); }
  [[nodiscard]] const std::optional<std::string>& selectedItemId() const {
    return selectedItemId_.get();
  }
  // The search field's raw text.
  [[nodiscard]] const std::string& searchQuery() const { return searchQuery_.get(); }
  [[nodiscard]] bool isSearching() const { return isSearching_.get(); }
  // None: no grouping.
  [[nodiscard]] std::optional<SortMode> sortMode() const { return sortMode_.get(); }
  [[nodiscard]] bool showOrphanedOnly() const { return showOrphanedOnly_.get(); }
  // Every file of the last completed load, in scan order.
  [[nodiscard]] const std::vector<MediaFileItem>& allItems() const { return allItems_.get(); }

  // The two lists notify on every write (their records have no equality); the other fields
  // only when the value changes.
  void setItems(std::vector<MediaFileItem> items) { items_.set(std::move(items)); }
  void setAllItems(std::vector<MediaFileItem> items) { allItems_.set(std::move(items)); }
  void setSelectedItemId(std::optional<std::string> id) { selectedItemId_.set(std::move(id)); }
  void setSearchQuery(std::string query) { searchQuery_.set(std::move(query)); }
  void setIsSearching(bool searching) { isSearching_.set(searching); }
  void setSortMode(std::optional<SortMode> mode) { sortMode_.set(mode); }
  void setShowOrphanedOnly(bool orphanedOnly) { showOrphanedOnly_.set(orphanedOnly); }

  [[nodiscard]] sigc::signal<void()>& itemsChanged() { return items_.changed(); }
  [[nodiscard]] sigc::signal<void()>& selectedItemIdChanged() { return selectedItemId_.changed(); }
  [[nodiscard]] sigc::signal<void()>& searchQueryChanged() { return searchQuery_.changed(); }
  [[nodiscard]] sigc::signal<void()>& isSearchingChanged() { return isSearching_.changed(); }
  [[nodiscard]] sigc::signal<void()>& sortModeChanged() { return sortMode_.changed(); }
  [[nodiscard]] sigc::signal<void()>& showOrphanedOnlyChanged() {
    return showOrphanedOnly_.changed();
  }
  [[nodiscard]] sigc::signal<void()>& allItemsChanged() { return allItems_.changed(); }

  // Derived from the fields on every call; nothing is cached.
  [[nodiscard]] MediaSearchQuery parseSearchQuery() const;
  // `allItems` after the orphan filter and the search, in `allItems` order.
  [[nodiscard]] std::vector<MediaFileItem> filteredItems() const;
  // The filtered items grouped for the sort mode.
  [[nodiscard]] std::vector<MediaSection> sections() const;
  // The items of `sections`, section after section: the grid's order.
  [[nodiscard]] std::vector<MediaFileItem> orderedItems() const;
  // Sets `items` to `orderedItems`; a selection no longer shown moves to the first shown item
  // (none when nothing shows); no selection stays none.
  void refreshItems();
  // The shown item with the selected id.
  [[nodiscard]] std::optional<MediaFileItem> selectedItem() const;
  // Bytes over every file of the library, shown or not.
  [[nodiscard]] int64_t totalFileSize() const;

  // A load's result: replaces `allItems` and refreshes, unless a later load started or a
  // deletion happened since `generation` was taken (then it is dropped and false returned).
  [[nodiscard]] uint64_t beginLoad() { return ++generation_; }
  bool finishLoad(uint64_t generation, std::vector<MediaFileItem> items);

  // Moves the item's file to the trash; on success it leaves `allItems` and both caches and the
  // shown list is refreshed. False when the file could not be moved (nothing changes then).
  bool deleteItem(const MediaFileItem& requested);
  // Moves every file no note of any open vault uses to the trash, hidden ones included, and
  // returns how many went. The references are read again first; when a note cannot be read
  // nothing goes and the fresh references are shown instead.
  int64_t deleteOrphanedFiles();

  // The clock and calendar the date sections use (now and the user's current calendar unless
  // set).
  void setClock(std::function<kf::Date()> now, std::optional<kf::Calendar> calendar) {
    now_ = std::move(now);
    calendar_ = std::move(calendar);
  }
  void setDeletionServices(MediaDeletionServices services) { deletion_ = std::move(services); }

 private:
  void forgetDeletedFile(const MediaFileItem& item);
  void showFreshReferences(bool changed, std::vector<MediaFileItem> items);
  std::vector<MediaSection> dateSections(std::vector<MediaFileItem> items) const;

  // Every write of a list counts as a change.
  struct NeverEqual {
    bool operator()(const std::vector<MediaFileItem>&, const std::vector<MediaFileItem>&) const {
      return false;
    }
  };

  kf::Property<std::vector<MediaFileItem>, NeverEqual> items_;
  kf::Property<std::optional<std::string>> selectedItemId_;
  kf::Property<std::string> searchQuery_;
  kf::Property<bool> isSearching_{false};
  kf::Property<std::optional<SortMode>> sortMode_{SortMode::note};
  kf::Property<bool> showOrphanedOnly_{false};
  kf::Property<std::vector<MediaFileItem>, NeverEqual> allItems_;

  std::function<kf::Date()> now_;
  std::optional<kf::Calendar> calendar_;
  MediaDeletionServices deletion_;
  // Raised by every load and every deletion: an older load's result is stale.
  uint64_t generation_ = 0;
};

}  // namespace kestrow::mediabrowser
