/*
 * Distributes the view model's notes over the displayed sections and orders each one. Grouping
 * refreshes the day boundaries, filters archived notes, fills one bucket per section, and then
 * sorts each bucket that has notes: pins by pin order, the date sections by priority. Archive
 * flags and priorities come through metadataFor, so a pass that finds its cache stale may read
 * note files.
 */
#include <algorithm>
#include <array>

#include "app/notelist/NoteListViewModel.h"
#include "core/markup/MetadataPriority.h"
#include "core/markup/ReservedMetadataKey.h"

namespace kestrow::notelist {

// noteSectionFromRawValue matches against these strings, so changing one also changes what it
// accepts.
std::string_view rawValue(NoteSection section) {
  switch (section) {
    case NoteSection::pinned:
      return "Pinned";
    case NoteSection::today:
      return "Today";
    case NoteSection::yesterday:
      return "Yesterday";
    case NoteSection::thisWeek:
      return "This Week";
    case NoteSection::earlier:
      return "Earlier";
  }
  // Reached only by a value that no case names, for example one cast from an integer.
  return "Earlier";
}

// The match is exact, case included: "Today" gives the section, "today" gives nothing.
std::optional<NoteSection> noteSectionFromRawValue(std::string_view raw) {
  for (const NoteSection section : allNoteSections) {
    if (rawValue(section) == raw) return section;
  }
  return std::nullopt;
}

void NoteListViewModel::renewDayBoundaries() {
  const kf::Calendar calendar = calendar_ ? *calendar_ : kf::Calendar::current();
  const kf::Date startOfToday = calendar.startOfDay(clock_->now());
  // The constructor's distant past equals no real day start, so the first call fills all three
  // boundaries; later calls on the same day stop here.
  if (startOfToday == dayBoundaries_.startOfToday) return;
  // Calendar days, not multiples of 24 hours: the boundaries stay at midnight across a
  // daylight-saving change.
  dayBoundaries_ = DayBoundaries{
      .startOfToday = startOfToday,
      .startOfYesterday = calendar.adding(kf::CalendarUnit::day, -1, startOfToday)
                              .value_or(startOfToday.addingSeconds(-86'400)),
      .startOfWeek = calendar.adding(kf::CalendarUnit::day, -7, startOfToday)
                         .value_or(startOfToday.addingSeconds(-7 * 86'400)),
  };
}

std::vector<NoteSectionGroup> NoteListViewModel::groupNotesIntoSections() {
  ++listPasses_;
  renewDayBoundaries();
  // Indexed by the section's numeric value: the enumerators must run from 0 without gaps, or the
  // index would leave the array.
  std::array<std::vector<editor::Note>, allNoteSections.size()> members;
  const auto& entries = pinStoreState_.entries;
  const MetadataReading reading = metadataReading();
  for (const auto& note : notes_.get()) {
    // Tested before the pin, so an archived note is hidden even when pinned. A value that parses
    // as no boolean counts as not archived.
    const auto archived = metadataFor(note, reading).value(u"archived");
    if (archived && markup::ReservedMetadataKey::parseBool(*archived).value_or(false) &&
        !showArchived.get()) {
      continue;
    }
    NoteSection section = NoteSection::earlier;
    // The first match wins, so the boundaries must be tested from latest to earliest. With today
    // starting Wednesday 00:00, a note of Tuesday 10:00 is yesterday's, and This Week reaches back
    // to the previous Wednesday 00:00.
    if (vault::PinState::isPinned(note.vaultPath, entries)) {
      section = NoteSection::pinned;
    } else if (note.updatedAt >= dayBoundaries_.startOfToday) {
      section = NoteSection::today;
    } else if (note.updatedAt >= dayBoundaries_.startOfYesterday) {
      section = NoteSection::yesterday;
    } else if (note.updatedAt >= dayBoundaries_.startOfWeek) {
      section = NoteSection::thisWeek;
    }
    members[static_cast<size_t>(section)].push_back(note);
  }
  std::vector<NoteSectionGroup> groups;
  for (const NoteSection section : allNoteSections) {
    auto& notes = members[static_cast<size_t>(section)];
    if (notes.empty()) continue;
    groups.push_back(NoteSectionGroup{
        .section = section,
        .notes = section == NoteSection::pinned ? pinnedNotesInOrder(notes, entries)
                                                : sortSectionNotes(std::move(notes)),
    });
  }
  return groups;
}

std::vector<editor::Note> NoteListViewModel::sortSectionNotes(std::vector<editor::Note> notes) {
  // Each note's priority is read once, not at every comparison.
  std::vector<std::pair<std::optional<markup::MetadataPriority>, editor::Note>> keyed;
  keyed.reserve(notes.size());
  const MetadataReading reading = metadataReading();
  for (auto& note : notes) {
    // Must be read before the note is moved into `keyed` below.
    const auto value = metadataFor(note, reading).value(u"priority");
    keyed.emplace_back(value ? markup::parseMetadataPriority(*value) : std::nullopt,
                       std::move(note));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    // The lesser priority value sorts first. Notes (none, 12:00), (P, 9:00) and (P, 11:00) with
    // the same P come out as 11:00, 9:00, 12:00.
    if (a.first != b.first) {
      if (!a.first || !b.first) return a.first.has_value();
      return *a.first < *b.first;
    }
    return a.second.updatedAt > b.second.updatedAt;
  });
  std::vector<editor::Note> sorted;
  sorted.reserve(keyed.size());
  for (auto& [priority, note] : keyed) sorted.push_back(std::move(note));
  return sorted;
}

}  // namespace kestrow::notelist
