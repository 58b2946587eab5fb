// The media browser's search over arbitrary text: the first line is the search text, every
// further line a file name, every third one referenced by a note named after the search's
// last word. Whatever the text: the filtered files keep the library's order, every section
// mode shows each filtered file exactly once, and a closed search filters nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/mediabrowser/MediaBrowserViewModel.h"
#include "platform/base/Text.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kestrow::mediabrowser;
using kestrow::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (!kf::isValidUtf8(input)) return 0;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= input.size() && lines.size() < 64) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    lines.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::string query = lines.front();
  (void)parseMediaSearchQuery(query);
  const size_t space = query.rfind(' ');
  const std::u16string note = kf::toUtf16(space == std::string::npos ? query : query.substr(space + 1));
  std::vector<MediaFileItem> items;
  for (size_t index = 1; index < lines.size(); ++index) {
    MediaFileItem item{.id = std::to_string(index) + "/" + lines[index], .filename = lines[index]};
    item.isVideo = index % 2 == 0;
    if (index % 3 == 0) item.referencingNotes.push_back({.vaultPath = note, .noteTitle = note});
    items.push_back(std::move(item));
  }
  MediaBrowserViewModel model;
  model.setAllItems(items);
  model.setSearchQuery(query);
  model.setIsSearching(false);
  check(model.filteredItems().size() == items.size(), "a closed search filters nothing");
  model.setIsSearching(true);
  const auto filtered = model.filteredItems();
  size_t at = 0;
  for (const auto& item : filtered) {
    while (at < items.size() && items[at].id != item.id) ++at;
    check(at < items.size(), "filtered files keep the library's order", item.id);
    ++at;
  }
  for (const std::optional<SortMode> mode :
       {std::optional(SortMode::note), std::optional(SortMode::date),
        std::optional(SortMode::type), std::optional<SortMode>()}) {
    model.setSortMode(mode);
    check(model.orderedItems().size() == filtered.size(), "every filtered file shows once");
  }
  model.setSelectedItemId(items.empty() ? std::string("none") : items.front().id);
  model.refreshItems();
  check(model.selectedItemId().has_value() == !model.items().empty(),
        "a refresh selects a shown file exactly when one shows");
  return 0;
}
