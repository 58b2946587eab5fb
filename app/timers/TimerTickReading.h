#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/timers/TimerTickInput.h"
#include "core/document/SharedItem.h"
#include "core/formatting/InlineSegment.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::editor {
class NoteSessionState;
}

namespace kestrow::timers {

// What a note's timer items read but for their lines, as its render instance tells it: a number
// no other reading of any note gives while the items' words, hints and parsed times stay, and
// the list of items read. An equal stamp means the same items reading the same but for their
// lines.
struct TimerWordsStamp {
  int64_t besideLines = 0;
  uint64_t itemList = 0;
  bool operator==(const TimerWordsStamp&) const = default;
};

// One note's `TimerTickInput`, read again as the note changes. An entry whose item still holds
// the content and the hints it was made from is kept and only given the item's line: a Return
// above the timers moves every line under it and makes no signature again, an edit of one
// timer's line makes only that one's. Main thread.
class TimerTickReading {
 public:
  // Brings `input()` to what `TimerTickInput::make` gives for the same arguments; returns
  // whether it differs from what it was.
  bool read(const std::vector<document::ItemPtr>& items, bool hasInlineTimers,
            const std::string& vaultPath, const editor::NoteSessionState& state);
  // The same for the timer items of the last read, known to read as they did but for their
  // lines (the same `TimerWordsStamp`), now on `lines`, one per entry in their order: only the
  // entries' lines are set, without the items or the entries' words being looked at.
  bool readMoved(const std::vector<int64_t>& lines, bool hasInlineTimers,
                 const std::string& vaultPath, const editor::NoteSessionState& state);
  [[nodiscard]] const TimerTickInput& input() const { return input_; }
  // How many entries were made from their items' words and hints, over all reads.
  [[nodiscard]] int64_t entriesMade() const { return entriesMade_; }

 private:
  // What an entry was made from. The content is held: a content never changes once made, so
  // while an item holds it the item's words are those the signature was made from.
  struct Source {
    formatting::SharedContent content;
    std::optional<kf::Text> ownHint;
    std::optional<kf::Text> blockHint;
    // Where the raw text starts in the entry's words.
    size_t rawAt = 0;

    [[nodiscard]] bool madeFrom(const document::ItemNode& item) const;
  };
  struct Made {
    TimerTickInput::Entry entry;
    Source source;
  };
  [[nodiscard]] Made make(const document::ItemNode& item);
  // Keeps `entry` for an item now on `line`; returns whether the line moved.
  static bool moveLine(TimerTickInput::Entry& entry, int64_t line);
  // Reads the stored start date and paused time of the item `entry` was made from, now on
  // `line`, under its key (vault path, line, words); returns whether they changed.
  static bool readHeld(TimerTickInput::Entry& entry, const Source& source, int64_t line,
                       const std::string& vaultPath, const editor::NoteSessionState& state);
  // The entries read again from as many timers, each from the one in its place; returns whether
  // any signature changed.
  bool readAligned(const std::vector<const document::ItemNode*>& timers);
  // The path, the inline timers' presence and each entry's stored times read again, the entries
  // now on `lineOf(i)`; returns whether any changed.
  template <class LineOf>
  bool readRest(bool hasInlineTimers, const std::string& vaultPath,
                const editor::NoteSessionState& state, LineOf lineOf);
  // The entries read again from another count of timers, each kept entry taken in order from
  // those a little past the last one taken.
  void readRealigned(const std::vector<const document::ItemNode*>& timers);

  TimerTickInput input_;
  std::vector<Source> sources_;  // one per entry of `input_`
  int64_t entriesMade_ = 0;
};

}  // namespace kestrow::timers
