/*
 * Keeps one note's `TimerTickInput` current from read to read, reusing the entries whose items
 * still hold what they were made from. `read` matches timers to entries by place when their count
 * is unchanged and by a short forward search when it is not; `readMoved` skips the matching and
 * sets lines only. Both end in `readRest`, which looks up the stored times last because their keys
 * need the final lines and words. `input_.entries` and `sources_` run in parallel: an index means
 * the same timer in both, and each change to one must be matched in the other.
 */
#include "app/timers/TimerTickReading.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "app/editor/NoteSessionState.h"
#include "core/document/ItemNode.h"

namespace kestrow::timers {

namespace {

// How far past an entry that no longer reads as its item the entries are looked through for the
// item's: a timer removed or added puts the entries after it one place off.
constexpr size_t realignReach = 8;

}  // namespace

// Compares the content by address, not by text. Holding the old content keeps its address from
// being used again for a new one. An equal text in another content object counts as different,
// which only costs making the entry again.
bool TimerTickReading::Source::madeFrom(const document::ItemNode& item) const {
  return content.get() == &item.content() && ownHint == item.ownLanguageHint() &&
         blockHint == item.parentBlockLanguageHint();
}

TimerTickReading::Made TimerTickReading::make(const document::ItemNode& item) {
  ++entriesMade_;
  TimerWords words = timerWords(item);
  return {.entry = {.line = item.lineNumber(),
                    .words = std::move(words.text),
                    .startDate = {},
                    .pausedElapsed = {}},
          .source = {.content = item.sharedContent(),
                     .ownHint = item.ownLanguageHint(),
                     .blockHint = item.parentBlockLanguageHint(),
                     .rawAt = words.rawAt}};
}

bool TimerTickReading::moveLine(TimerTickInput::Entry& entry, int64_t line) {
  if (entry.line == line) return false;
  entry.line = line;
  return true;
}

// Needs no item, which is what lets `readMoved` do without them: the raw text is cut back out of
// the words. With the words "once:5m" and `rawAt` 5, the key's content is "5m".
bool TimerTickReading::readHeld(TimerTickInput::Entry& entry, const Source& source, int64_t line,
                                const std::string& vaultPath,
                                const editor::NoteSessionState& state) {
  // The raw text, as `timerKeyOf` takes it.
  const editor::NoteSessionState::TimerKey key{
      .vaultPath = vaultPath, .lineNumber = line, .content = entry.words.substr(source.rawAt)};
  std::optional<kf::Date> startDate;
  std::optional<double> pausedElapsed;
  const auto& starts = state.timerStartDates.get();
  if (const auto found = starts.find(key); found != starts.end()) startDate = found->second;
  const auto& paused = state.timerPausedElapsed.get();
  if (const auto found = paused.find(key); found != paused.end()) pausedElapsed = found->second;
  // Must come before the two assignments, which overwrite the earlier values.
  const bool changed = startDate != entry.startDate || pausedElapsed != entry.pausedElapsed;
  entry.startDate = startDate;
  entry.pausedElapsed = pausedElapsed;
  return changed;
}

bool TimerTickReading::readAligned(const std::vector<const document::ItemNode*>& timers) {
  bool changed = false;
  for (size_t i = 0; i < timers.size(); ++i) {
    TimerTickInput::Entry& entry = input_.entries[i];
    if (sources_[i].madeFrom(*timers[i])) {
      // `moveLine` stands first so that `||` cannot skip it once `changed` is true; otherwise
      // later entries would keep their old lines.
      changed = moveLine(entry, timers[i]->lineNumber()) || changed;
      continue;
    }
    Made made = make(*timers[i]);
    // The stored times are carried over so that the comparison below sees only a change of line or
    // words. `readRest` reads them afresh afterwards.
    made.entry.startDate = entry.startDate;
    made.entry.pausedElapsed = entry.pausedElapsed;
    changed = changed || made.entry != entry;
    entry = std::move(made.entry);
    sources_[i] = std::move(made.source);
  }
  return changed;
}

// With entries A, B, C and timers A, C, the search for C starts at B, matches one place on and
// makes nothing new. With a new timer X ahead of A, X finds no match and is made, `next` stays at
// 0 and A is still found there.
void TimerTickReading::readRealigned(const std::vector<const document::ItemNode*>& timers) {
  std::vector<TimerTickInput::Entry> entries;
  std::vector<Source> sources;
  entries.reserve(timers.size());
  sources.reserve(timers.size());
  size_t next = 0;
  for (const document::ItemNode* timer : timers) {
    size_t at = next;
    // The cap on the list's size also ends the search at once when no old entries are left.
    const size_t reach = std::min(sources_.size(), next + realignReach);
    while (at < reach && !sources_[at].madeFrom(*timer)) ++at;
    if (at < reach) {
      moveLine(input_.entries[at], timer->lineNumber());
      entries.push_back(std::move(input_.entries[at]));
      sources.push_back(std::move(sources_[at]));
      // Entries passed over are dropped, and none is taken twice; the one just taken has been
      // moved from.
      next = at + 1;
      continue;
    }
    Made made = make(*timer);
    entries.push_back(std::move(made.entry));
    sources.push_back(std::move(made.source));
  }
  // Replaced only after the loop, which still takes entries out of the old lists.
  input_.entries = std::move(entries);
  sources_ = std::move(sources);
}

template <class LineOf>
bool TimerTickReading::readRest(bool hasInlineTimers, const std::string& vaultPath,
                                const editor::NoteSessionState& state, LineOf lineOf) {
  bool changed = input_.vaultPath != vaultPath || input_.hasInlineTimers != hasInlineTimers;
  if (input_.vaultPath != vaultPath) input_.vaultPath = vaultPath;
  input_.hasInlineTimers = hasInlineTimers;
  // Most notes have no timer started: their items' keys are not made to be looked for.
  const bool held = holdsTimerStateOf(state, vaultPath);
  for (size_t i = 0; i < input_.entries.size(); ++i) {
    TimerTickInput::Entry& entry = input_.entries[i];
    if (held) {
      changed = readHeld(entry, sources_[i], lineOf(i), vaultPath, state) || changed;
    } else if (entry.startDate || entry.pausedElapsed) {
      // Nothing is stored for the note any more, but this entry still carries a time from an
      // earlier read.
      entry.startDate.reset();
      entry.pausedElapsed.reset();
      changed = true;
    }
  }
  return changed;
}

bool TimerTickReading::read(const std::vector<document::ItemPtr>& items, bool hasInlineTimers,
                            const std::string& vaultPath, const editor::NoteSessionState& state) {
  std::vector<const document::ItemNode*> timers;
  for (const auto& item : items) {
    if (item && item->type() == markup::ItemType::timer) timers.push_back(item.get());
  }
  bool changed = false;
  // An equal count does not prove the same timers: if one was removed and another added,
  // `readAligned` makes again the entries that do not match in their place.
  if (timers.size() == input_.entries.size()) {
    changed = readAligned(timers);
  } else {
    // Another count is a change in itself, so `readRealigned` has nothing to report.
    changed = true;
    readRealigned(timers);
  }
  // `readRest` stands before `changed` so that it runs in any case. It must follow the matching,
  // since it pairs entry i with timer i.
  return readRest(hasInlineTimers, vaultPath, state,
                  [&](size_t i) { return timers[i]->lineNumber(); }) ||
         changed;
}

bool TimerTickReading::readMoved(const std::vector<int64_t>& lines, bool hasInlineTimers,
                                 const std::string& vaultPath,
                                 const editor::NoteSessionState& state) {
  // The counts must be equal: the loop below indexes the entries by `lines`, and `readRest`
  // indexes `lines` by entry.
  assert(lines.size() == input_.entries.size() && "one line per timer read before");
  bool changed = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    changed = moveLine(input_.entries[i], lines[i]) || changed;
  }
  return readRest(hasInlineTimers, vaultPath, state, [&](size_t i) { return lines[i]; }) || changed;
}

}  // namespace kestrow::timers
