#pragma once

#include <string_view>

#include <sigc++/signal.h>

#include "core/markup/PrefixMapping.h"

namespace kf {
class Defaults;
}

namespace kestrow::markup {

// The three parser switches as one value, taken at the start of every parse and sync run.
struct ParseFlags {
  bool blocksDisabled = false;
  bool inlineFormattingDisabled = false;
  bool completionDeletesTask = false;

  bool operator==(const ParseFlags&) const = default;
};

inline constexpr std::string_view multiLineBlocksDisabledKey = "multiLineBlocksDisabled";
inline constexpr std::string_view inlineFormattingDisabledKey = "inlineFormattingDisabled";
inline constexpr std::string_view completionDeletesTaskKey = "completionDeletesTask";

// The switches as stored in `defaults`; an absent key reads as false.
ParseFlags readParseFlags(const kf::Defaults& defaults);

// "inlineFormattingDisabled" as the writers of copies, exports and table cells read it: true
// (inline markers stay plain characters) until the user stores a Boolean. The parser and the
// rendered pane read a key never stored as false.
[[nodiscard]] bool writersInlineFormattingDisabled(const kf::Defaults& defaults);

inline constexpr std::string_view prefixMappingKey = "prefixMapping";

// The user's prefix mapping as stored in `defaults`; absent or unreadable, the default one.
[[nodiscard]] PrefixMapping storedPrefixMapping(const kf::Defaults& defaults);

// The user's parser switches over the user-defaults store: read once at construction, and
// each real change written back at once and announced through `onChange`, to which every
// reader that follows the switches connects (the application's re-parse, the markup settings,
// the cheat sheet). Main thread only.
// Borrows `defaults`, which must outlive it.
class ParseSettings {
 public:
  explicit ParseSettings(kf::Defaults& defaults);
  ParseSettings(const ParseSettings&) = delete;
  ParseSettings& operator=(const ParseSettings&) = delete;

  [[nodiscard]] bool multiLineBlocksDisabled() const { return flags_.blocksDisabled; }
  [[nodiscard]] bool inlineFormattingDisabled() const { return flags_.inlineFormattingDisabled; }
  [[nodiscard]] bool completionDeletesTask() const { return flags_.completionDeletesTask; }

  // Setting a switch to the value it has writes nothing and calls nothing.
  void setMultiLineBlocksDisabled(bool value);
  void setInlineFormattingDisabled(bool value);
  void setCompletionDeletesTask(bool value);

  [[nodiscard]] ParseFlags flags() const { return flags_; }

  // Emitted on the main thread after a switch changed and was written to the store.
  sigc::signal<void()> onChange;

 private:
  void change(bool ParseFlags::*field, std::string_view key, bool value);

  kf::Defaults& defaults_;
  ParseFlags flags_;
};

}  // namespace kestrow::markup
