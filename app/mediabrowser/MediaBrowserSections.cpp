/*
 * Decides which media files the browser shows and in what order. The loaded list passes through
 * filteredItems, which applies the orphans-only switch and the parsed search, then through
 * sections, which groups and sorts by the current mode, and orderedItems flattens the result.
 * These steps work on copies and leave the model alone; refreshItems stores the outcome and
 * repairs the selection, so it has to follow each change to the full list. finishLoad is the way
 * in for a finished load and turns away an outdated one.
 */
#include <algorithm>
#include <utility>

#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Text.h"

namespace kestrow::mediabrowser {

namespace {

// Both prefixes must stay in lower case, as they are compared with the lowered token.
constexpr std::u16string_view filterPrefix = u"filter:";
constexpr std::u16string_view notePrefix = u"note:";

// Both sides of a search comparison need the same lowering, or a match could be missed.
kf::Text lowered(std::string_view text) { return kf::lowerDefault(kf::toUtf16(text)); }

// Ascending by the locale's case-insensitive order of the file names; ties keep their order.
void orderByFileName(std::vector<MediaFileItem>& items) {
  std::vector<std::pair<kf::Text, MediaFileItem>> keyed;
  keyed.reserve(items.size());
  // The sort key is converted once per item instead of in every comparison. std::move is only a
  // cast here: the item is moved inside emplace_back, after its name has been read.
  for (auto& item : items) keyed.emplace_back(kf::toUtf16(item.filename), std::move(item));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return kf::localizedCiCompare(a.first, b.first) < 0;
  });
  items.clear();
  for (auto& [key, item] : keyed) items.push_back(std::move(item));
}

void orderNewestFirst(std::vector<MediaFileItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return a.addedDate.secondsSinceReference > b.addedDate.secondsSinceReference;
  });
}

}  // namespace

// Splits at spaces only, so a note filter is a single word: "Filter:Orphaned note:My Trip" gives
// the orphaned filter, the note filter "My" and the text "Trip". When a filter is repeated, the
// last one wins.
MediaSearchQuery parseMediaSearchQuery(std::string_view searchQuery) {
  MediaSearchQuery query;
  std::vector<std::string> words;
  size_t start = 0;
  // The last token sets start to size + 1, which ends the loop; an empty query makes one pass with
  // an empty token.
  while (start <= searchQuery.size()) {
    size_t end = searchQuery.find(' ', start);
    if (end == std::string_view::npos) end = searchQuery.size();
    const std::string_view token = searchQuery.substr(start, end - start);
    start = end + 1;
    if (token.empty()) continue;
    const kf::Text typed = kf::toUtf16(token);
    const kf::Text prefixTest = kf::lowerPosix(typed);
    if (prefixTest.starts_with(filterPrefix)) {
      const kf::Text rest = kf::lowerPosix(kf::TextView(typed).substr(filterPrefix.size()));
      if (rest == u"orphaned") {
        query.filter = MediaSearchFilter::orphaned;
      } else if (rest == u"referenced") {
        query.filter = MediaSearchFilter::referenced;
      } else {
        // An unknown filter word is searched for as ordinary text, prefix included.
        words.emplace_back(token);
      }
    } else if (prefixTest.starts_with(notePrefix)) {
      const kf::Text rest = typed.substr(notePrefix.size());
      // A bare "note:" is dropped: it sets no filter and does not join the text.
      if (!rest.empty()) query.noteFilter = kf::toUtf8(rest);
    } else {
      words.emplace_back(token);
    }
  }
  if (!words.empty()) {
    std::string text;
    // Words are joined by single spaces, so runs of spaces in the typed query do not matter.
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    query.text = std::move(text);
  }
  return query;
}

MediaSearchQuery MediaBrowserViewModel::parseSearchQuery() const {
  return parseMediaSearchQuery(searchQuery());
}

std::vector<MediaFileItem> MediaBrowserViewModel::filteredItems() const {
  std::vector<MediaFileItem> kept;
  const bool orphanedOnly = showOrphanedOnly();
  for (const auto& item : allItems()) {
    if (!orphanedOnly || item.isOrphaned()) kept.push_back(item);
  }
  // The orphans-only switch holds with or without a search; the query counts only while searching.
  if (!isSearching() || searchQuery().empty()) return kept;
  const MediaSearchQuery query = parseSearchQuery();
  const std::optional<kf::Text> noteFilter =
      query.noteFilter ? std::optional(lowered(*query.noteFilter)) : std::nullopt;
  const std::optional<kf::Text> text =
      query.text ? std::optional(lowered(*query.text)) : std::nullopt;
  // An item must pass every condition given. A query of spaces alone sets none and keeps all.
  std::erase_if(kept, [&](const MediaFileItem& item) {
    if (query.filter == MediaSearchFilter::orphaned && !item.isOrphaned()) return true;
    if (query.filter == MediaSearchFilter::referenced && item.isOrphaned()) return true;
    if (noteFilter) {
      // An item without notes matches no title, so any note filter removes the orphans.
      const bool named = std::any_of(
          item.referencingNotes.begin(), item.referencingNotes.end(),
          [&](const MediaReferencingNote& note) {
            return kf::lowerDefault(note.noteTitle).find(*noteFilter) != kf::Text::npos;
          });
      if (!named) return true;
    }
    // The text is matched as one phrase: "beach 2024" finds "Beach 2024.png" but not "2024
    // beach.png".
    return text && lowered(item.filename).find(*text) == kf::Text::npos;
  });
  return kept;
}

std::vector<MediaSection> MediaBrowserViewModel::dateSections(
    std::vector<MediaFileItem> items) const {
  // The clock is read once, so all the bounds below belong to the same day.
  const kf::Date now = now_ ? now_() : kf::Date::now();
  const kf::Calendar calendar = calendar_ ? *calendar_ : kf::Calendar::current();
  const kf::Date today = calendar.startOfDay(now);
  const auto daysBefore = [&](int days) {
    // If the calendar cannot give the day, the bound falls back to today. That bucket then stays
    // empty, because "Today" has already taken those items.
    return calendar.adding(kf::CalendarUnit::day, -days, today).value_or(today);
  };
  kf::Date yearStart = today;
  if (const auto parts = calendar.components(now)) {
    yearStart = calendar.date(parts->year, 1, 1).value_or(today);
  }
  struct Bucket {
    const char* id;
    const char* title;
    std::optional<kf::Date> from;
  };
  // Order matters, as an item goes to the first bucket whose start it reaches. On 15 January "This
  // Month" starts on 16 December, before the year does, so "This Year" stays empty. A date in the
  // future lands in "Today".
  const std::array<Bucket, 6> buckets{{
      {"date-today", "Today", today},
      {"date-yesterday", "Yesterday", daysBefore(1)},
      {"date-week", "This Week", daysBefore(7)},
      {"date-month", "This Month", daysBefore(30)},
      {"date-year", "This Year", yearStart},
      {"date-earlier", "Earlier", std::nullopt},
  }};
  std::array<std::vector<MediaFileItem>, 6> filled;
  for (auto& item : items) {
    for (size_t index = 0; index < buckets.size(); ++index) {
      const auto& from = buckets[index].from;
      // The last bucket has no start and takes whatever is left, so no item is lost.
      if (!from || item.addedDate.secondsSinceReference >= from->secondsSinceReference) {
        filled[index].push_back(std::move(item));
        break;
      }
    }
  }
  std::vector<MediaSection> sections;
  for (size_t index = 0; index < buckets.size(); ++index) {
    if (filled[index].empty()) continue;
    orderNewestFirst(filled[index]);
    sections.push_back({buckets[index].id, buckets[index].title, std::move(filled[index])});
  }
  return sections;
}

std::vector<MediaSection> MediaBrowserViewModel::sections() const {
  std::vector<MediaFileItem> items = filteredItems();
  const std::optional<SortMode> mode = sortMode();
  if (!mode) {
    orderByFileName(items);
    // This section is returned even without items, whereas the sort modes leave out empty
    // sections. Its empty title keeps gridRows from adding a caption.
    return {MediaSection{.id = "all", .title = "", .items = std::move(items)}};
  }
  std::vector<MediaSection> sections;
  switch (*mode) {
    case SortMode::note: {
      // Grouped under the first referencing note only; keys compare exactly.
      std::vector<std::pair<kf::Text, std::vector<MediaFileItem>>> groups;
      std::vector<MediaFileItem> orphans;
      for (auto& item : items) {
        if (item.isOrphaned()) {
          orphans.push_back(std::move(item));
          continue;
        }
        // front() needs at least one note, which is why the orphans are taken out first. The title
        // refers into the item, so it must be used before the item is moved below.
        const kf::Text& title = item.referencingNotes.front().noteTitle;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& entry) { return entry.first == title; });
        // Inserting may move the vector's storage, so the iterator is taken from the insertion.
        if (group == groups.end()) group = groups.insert(groups.end(), {title, {}});
        group->second.push_back(std::move(item));
      }
      std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        return kf::localizedCiCompare(a.first, b.first) < 0;
      });
      for (auto& [title, members] : groups) {
        orderByFileName(members);
        const std::string name = kf::toUtf8(title);
        sections.push_back({"note-" + name, name, std::move(members)});
      }
      if (!orphans.empty()) {
        orderByFileName(orphans);
        // MediaGridRow::isOrphanedCaption looks for exactly this id. The "note-" prefix above
        // keeps a note titled "orphaned" from sharing it.
        sections.push_back({"orphaned", "Orphaned", std::move(orphans)});
      }
      break;
    }
    case SortMode::date:
      sections = dateSections(std::move(items));
      break;
    case SortMode::type: {
      std::vector<MediaFileItem> images;
      std::vector<MediaFileItem> videos;
      for (auto& item : items) (item.isVideo ? videos : images).push_back(std::move(item));
      orderByFileName(images);
      orderByFileName(videos);
      if (!images.empty()) sections.push_back({"images", "Images", std::move(images)});
      if (!videos.empty()) sections.push_back({"videos", "Videos", std::move(videos)});
      break;
    }
  }
  return sections;
}

// Follows the sections' order, so a step through this list matches the tiles as gridRows lays them
// out.
std::vector<MediaFileItem> MediaBrowserViewModel::orderedItems() const {
  std::vector<MediaFileItem> ordered;
  for (auto& section : sections()) {
    for (auto& item : section.items) ordered.push_back(std::move(item));
  }
  return ordered;
}

void MediaBrowserViewModel::refreshItems() {
  setItems(orderedItems());
  const auto& selected = selectedItemId();
  if (!selected) return;
  const auto& shown = items();
  if (std::any_of(shown.begin(), shown.end(),
                  [&](const MediaFileItem& item) { return item.id == *selected; })) {
    return;
  }
  // The selected item is no longer shown, so the first one takes its place, or nothing when the
  // display is empty. A missing selection was left missing above.
  setSelectedItemId(shown.empty() ? std::nullopt : std::optional(shown.front().id));
}

std::optional<MediaFileItem> MediaBrowserViewModel::selectedItem() const {
  const auto& selected = selectedItemId();
  if (!selected) return std::nullopt;
  // Looks among the items that pass the current filter, so a selected id that is filtered out
  // gives nothing.
  for (auto& item : orderedItems()) {
    if (item.id == *selected) return std::move(item);
  }
  return std::nullopt;
}

int64_t MediaBrowserViewModel::totalFileSize() const {
  int64_t total = 0;
  // Sums the full list, whatever the search or the orphans-only switch hides.
  for (const auto& item : allItems()) total += item.fileSize;
  return total;
}

bool MediaBrowserViewModel::finishLoad(uint64_t generation, std::vector<MediaFileItem> items) {
  // Deletions raise generation_. A load started at 7 is refused once a delete has made it 8;
  // otherwise its older listing could bring the deleted file back.
  if (generation != generation_) return false;
  setAllItems(std::move(items));
  refreshItems();
  return true;
}

}  // namespace kestrow::mediabrowser
