/*
 * Derives what the note list shows: its lines, count, empty message and highlighted title.
 * flattenBrowserItems asks the view model for matches or sections and copies each note into an
 * item, using sectionTitle for the headers. The remaining functions work only on the values passed
 * in and keep no state.
 */
#include "app/notelist/browser/BrowserItems.h"

#include "app/notelist/NoteListViewModel.h"

namespace kestrow::notelist::browser {

kf::Text sectionTitle(NoteSection section) {
  switch (section) {
    case NoteSection::pinned:
      return u"Pinned \u2022 Drag to Reorder";
    case NoteSection::today:
      return u"Today";
    case NoteSection::yesterday:
      return u"Yesterday";
    case NoteSection::thisWeek:
      return u"This Week";
    case NoteSection::earlier:
      return u"Earlier";
  }
  // Reached only by a value that is none of the enumerators; the switch has no default, so a
  // compiler can warn when a new section lacks a case.
  return u"Earlier";
}

std::vector<BrowserItem> flattenBrowserItems(NoteListViewModel& viewModel) {
  std::vector<BrowserItem> items;
  const auto noteItem = [](const editor::Note& note, std::optional<NoteSection> section) {
    return BrowserItem{
        .kind = BrowserItem::Kind::note, .key = note.vaultPath, .section = section, .note = note};
  };
  if (viewModel.isSearching.get()) {
    // Matches carry no section. As equality compares sections, a note found by a search is a
    // different item from the same note under its header.
    for (const editor::Note& note : viewModel.filteredNotes()) {
      items.push_back(noteItem(note, std::nullopt));
    }
    return items;
  }
  // Groups are never empty, so no header stands without notes. Two groups of 2 and 1 notes give 5
  // items.
  for (const NoteSectionGroup& group : viewModel.groupNotesIntoSections()) {
    items.push_back(BrowserItem{.kind = BrowserItem::Kind::sectionHeader,
                                .key = sectionTitle(group.section),
                                .section = group.section,
                                .note = {}});
    for (const editor::Note& note : group.notes) items.push_back(noteItem(note, group.section));
  }
  return items;
}

std::string browserCountText(int64_t noteCount, int64_t matchCount, bool isSearching) {
  // A search matching all 12 of 12 notes reads "12 notes"; one matching none reads "0 of 12
  // notes".
  if (isSearching && matchCount < noteCount) {
    return std::to_string(matchCount) + " of " + std::to_string(noteCount) + " notes";
  }
  return std::to_string(noteCount) + " notes";
}

std::optional<BrowserEmptyState> browserEmptyState(int64_t noteCount, int64_t matchCount,
                                                   bool isSearching) {
  // Tested before the search, so an empty list reads "No notes yet" even while searching.
  if (noteCount == 0) {
    return BrowserEmptyState{.title = "No notes yet",
                             .detail = "Create one with the toolbar below"};
  }
  if (isSearching && matchCount == 0) {
    return BrowserEmptyState{.title = "No results", .detail = "Try a different search"};
  }
  return std::nullopt;
}

std::optional<kf::Text> highlightedTitle(const std::vector<editor::Note>& notes,
                                         const std::optional<kf::Text>& highlighted) {
  if (!highlighted) return std::nullopt;
  for (const editor::Note& note : notes) {
    if (note.vaultPath == *highlighted) return note.title;
  }
  return std::nullopt;
}

}  // namespace kestrow::notelist::browser
