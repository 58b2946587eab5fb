#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sigc++/signal.h>

#include "app/mediabrowser/MediaFileItem.h"
#include "platform/base/Observable.h"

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

 private:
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
};

}  // namespace kestrow::mediabrowser
