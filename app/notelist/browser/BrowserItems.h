#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/Note.h"
#include "app/notelist/NoteSection.h"
#include "platform/base/Text.h"

namespace kestrow::notelist {
class NoteListViewModel;
}  // namespace kestrow::notelist

namespace kestrow::notelist::browser {

// One line of the note browser's list: a section header or a note. The list toolkit has no
// sections of its own, so the headers are items between the notes.
struct BrowserItem {
  enum class Kind { sectionHeader, note };
  Kind kind = Kind::note;
  // The header's title, or the note's vault path.
  kf::Text key;
  std::optional<NoteSection> section;
  editor::Note note;
  // Items are told apart by kind, key and section; the note's other fields do not count.
  bool operator==(const BrowserItem& other) const {
    return kind == other.kind && key == other.key && section == other.section;
  }
};

// The title of a section's header ("Pinned • Drag to Reorder", "Today", ...).
[[nodiscard]] kf::Text sectionTitle(NoteSection section);

// What the browser lists, top to bottom: while searching the matching notes without headers,
// otherwise each section's header followed by its notes.
[[nodiscard]] std::vector<BrowserItem> flattenBrowserItems(NoteListViewModel& viewModel);

// The header's count: "3 of 12 notes" while a search leaves out some notes, else "12 notes".
[[nodiscard]] std::string browserCountText(int64_t noteCount, int64_t matchCount, bool isSearching);

struct BrowserEmptyState {
  std::string title;
  std::string detail;
  bool operator==(const BrowserEmptyState&) const = default;
};

// What the list shows in place of notes: "No notes yet" without notes, "No results" for a
// search that matches none; nothing otherwise.
[[nodiscard]] std::optional<BrowserEmptyState> browserEmptyState(int64_t noteCount,
                                                                 int64_t matchCount,
                                                                 bool isSearching);

// The title of the first of `notes` whose vault path is `highlighted`; none without a
// highlight or a match. The rendered pane is titled with it while browsing.
[[nodiscard]] std::optional<kf::Text> highlightedTitle(const std::vector<editor::Note>& notes,
                                                       const std::optional<kf::Text>& highlighted);

}  // namespace kestrow::notelist::browser
