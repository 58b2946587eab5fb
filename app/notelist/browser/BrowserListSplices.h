#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/notelist/NoteSection.h"
#include "app/notelist/browser/BrowserItems.h"
#include "platform/base/Text.h"

namespace kestrow::notelist::browser {

// What tells the lines of the browser's list apart from one list to the next: a note keeps its
// line while it stays in the same section (or among the matches), a header while its section is
// shown.
struct BrowserItemId {
  BrowserItem::Kind kind = BrowserItem::Kind::note;
  std::optional<NoteSection> section;
  kf::Text key;
  bool operator==(const BrowserItemId&) const = default;
};

[[nodiscard]] std::vector<BrowserItemId> browserItemIds(const std::vector<BrowserItem>& items);

// One change of a list: `removed` lines taken out at `position`, then `added` lines put in
// there.
struct BrowserListSplice {
  int64_t position = 0;
  int64_t removed = 0;
  int64_t added = 0;
  bool operator==(const BrowserListSplice&) const = default;
};

// The splices that turn the list `before` into `after`, applied one after the other, each at
// the positions the list has once those before it are applied. Every line of both lists that
// keeps its place among the lines common to both is neither removed nor added, and the lines
// kept are as many as they can be: a note that moved is one removal and one addition, the
// other lines stay. Without splices the lists are equal. Lists that repeat a line are replaced
// whole.
[[nodiscard]] std::vector<BrowserListSplice> browserListSplices(
    const std::vector<BrowserItemId>& before, const std::vector<BrowserItemId>& after);

// The lines the splices take out and put in, together.
[[nodiscard]] int64_t changedLineCount(const std::vector<BrowserListSplice>& splices);

}  // namespace kestrow::notelist::browser
