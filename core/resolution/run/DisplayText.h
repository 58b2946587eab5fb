#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "core/resolution/values/RunFunctions.h"
#include "platform/base/Text.h"
#include "platform/base/TextHash.h"

namespace kestrow::resolution::ResolutionCore {

// One run's memo of display texts: filled on demand, never cleared during the run, dropped
// with it. Not locked: a run and its memo live on one thread. Looked up by view, so that a hit
// costs no copy of the key.
struct DisplayTextMemo {
  using Map = std::unordered_map<kf::Text, kf::Text, kf::TextViewHash, std::equal_to<>>;
  Map byText;
};

// The text a directive matches for `text`: the text itself when inline formatting is disabled
// (markers included, the memo untouched) or when it holds no marker the formatter reads (the
// memo untouched too); otherwise the inline formatter's display text, looked up in the run's
// memo first, then in the display texts this thread's earlier runs kept
// (bounded; a text found there is not copied into the run's memo), then in the formatter's
// process-wide cache. A text that has to be parsed is stored in the run's memo and in the kept
// texts, so each text is parsed at most once per run.
kf::Text inlineDisplayText(kf::TextView text, bool inlineFormattingDisabled, DisplayTextMemo& memo);

// Binds the run's flag and memo into its display-text function; `memo` must outlive it.
TextTransform makeDisplayText(bool inlineFormattingDisabled, DisplayTextMemo& memo);

// `displayText(text)`, or nothing when `displayText` is a function `makeDisplayText` made and
// `text` is its own display text: the copy such a function would return is saved. Any other
// function is called and its text returned.
std::optional<kf::Text> changedDisplayText(const TextTransform& displayText, kf::TextView text);

// What is known of how a display-text function treats the formatter's markers ("*", "`", "\\"):
// one `makeDisplayText` made with inline formatting enabled reads them (a text that holds none is
// its own display text), one made with it disabled keeps them as text (every text is its own
// display text), and of any other function nothing is known.
enum class DisplayMarkers { unknown, read, keptAsText };

[[nodiscard]] DisplayMarkers displayMarkersOf(const TextTransform& displayText);

}  // namespace kestrow::resolution::ResolutionCore
