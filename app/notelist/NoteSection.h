#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "app/editor/Note.h"

namespace kestrow::notelist {

// The sections of the note list when no search runs, in the order they are shown.
enum class NoteSection { pinned, today, yesterday, thisWeek, earlier };

inline constexpr std::array<NoteSection, 5> allNoteSections = {
    NoteSection::pinned, NoteSection::today, NoteSection::yesterday, NoteSection::thisWeek,
    NoteSection::earlier};

// "Pinned", "Today", "Yesterday", "This Week", "Earlier".
[[nodiscard]] std::string_view rawValue(NoteSection section);
// The section of a raw value; nothing for any other text.
[[nodiscard]] std::optional<NoteSection> noteSectionFromRawValue(std::string_view raw);

// One section of the list with its notes in display order; never empty.
struct NoteSectionGroup {
  NoteSection section = NoteSection::today;
  std::vector<editor::Note> notes;
};

}  // namespace kestrow::notelist
