#include "core/resolution/run/DisplayText.h"

#include <cstddef>

#include "core/formatting/InlineFormatter.h"

namespace kestrow::resolution::ResolutionCore {

namespace {

// The display texts the runs on this thread worked out, kept from one run to the next so that
// resolving an unchanged note again parses nothing (the formatter's own cache is far smaller
// than a long note). The display text is a pure function of the text, so a kept answer is
// never stale. Bounded by an estimate of its bytes: past the budget it starts over.
class KeptDisplayTexts {
 public:
  static KeptDisplayTexts& forThisThread() {
    thread_local KeptDisplayTexts kept;
    return kept;
  }

  [[nodiscard]] const kf::Text* find(kf::TextView text) const {
    const auto found = byText_.find(text);
    return found == byText_.end() ? nullptr : &found->second;
  }

  void store(kf::TextView text, const kf::Text& display) {
    const std::size_t bytes = (text.size() + display.size()) * sizeof(char16_t) + nodeBytes;
    if (bytes_ + bytes > byteBudget) {
      byText_.clear();
      bytes_ = 0;
    }
    if (byText_.try_emplace(kf::Text(text), display).second) bytes_ += bytes;
  }

 private:
  // Two strings, a link and a bucket slot, roughly.
  static constexpr std::size_t nodeBytes = 2 * sizeof(kf::Text) + 3 * sizeof(void*);
  // Enough for the display texts of a note of a few hundred thousand lines: a budget below what
  // one resolve reads starts over within every resolve and then keeps almost nothing.
  static constexpr std::size_t byteBudget = std::size_t{64} << 20;
  DisplayTextMemo::Map byText_;
  std::size_t bytes_ = 0;
};

// Whether `text` is its own display text. A text without markers is answered at once: on a
// long note the memos `markedDisplayText` reads are large, and a lookup there costs more (in
// missed cache lines) than reading the text. Such texts are the most common ones, and keeping
// them out also keeps the memos small.
bool showsAsWritten(kf::TextView text, bool inlineFormattingDisabled) {
  return inlineFormattingDisabled || formatting::InlineFormatter::isOwnDisplayText(text);
}

// The function `makeDisplayText` makes, as a type of its own so that `changedDisplayText` can
// tell it from any other.
struct BoundDisplayText {
  bool inlineFormattingDisabled = false;
  DisplayTextMemo* memo = nullptr;

  kf::Text operator()(kf::TextView text) const {
    return inlineDisplayText(text, inlineFormattingDisabled, *memo);
  }
};

// The display text of a text that may hold markers, through the memos.
kf::Text markedDisplayText(kf::TextView text, DisplayTextMemo& memo) {
  if (const auto found = memo.byText.find(text); found != memo.byText.end()) return found->second;
  // A text this thread's earlier runs kept is answered from there, and not copied into the run's
  // memo: on a note resolved again that copy would be made for every text of the note, while
  // the kept answer stays for the rest of the run (only a full budget starts it over, and then
  // the run's memo takes what is parsed again).
  KeptDisplayTexts& kept = KeptDisplayTexts::forThisThread();
  if (const kf::Text* display = kept.find(text)) return *display;
  kf::Text display = formatting::InlineFormatter::cachedParse(text)->text();
  kept.store(text, display);
  memo.byText.emplace(kf::Text(text), display);
  return display;
}

}  // namespace

kf::Text inlineDisplayText(kf::TextView text, bool inlineFormattingDisabled,
                           DisplayTextMemo& memo) {
  if (showsAsWritten(text, inlineFormattingDisabled)) return kf::Text(text);
  return markedDisplayText(text, memo);
}

TextTransform makeDisplayText(bool inlineFormattingDisabled, DisplayTextMemo& memo) {
  return BoundDisplayText{.inlineFormattingDisabled = inlineFormattingDisabled, .memo = &memo};
}

DisplayMarkers displayMarkersOf(const TextTransform& displayText) {
  const auto* bound = displayText.target<BoundDisplayText>();
  if (bound == nullptr) return DisplayMarkers::unknown;
  return bound->inlineFormattingDisabled ? DisplayMarkers::keptAsText : DisplayMarkers::read;
}

std::optional<kf::Text> changedDisplayText(const TextTransform& displayText, kf::TextView text) {
  const auto* bound = displayText.target<BoundDisplayText>();
  if (bound == nullptr) return displayText(text);
  if (showsAsWritten(text, bound->inlineFormattingDisabled)) return std::nullopt;
  return markedDisplayText(text, *bound->memo);
}

}  // namespace kestrow::resolution::ResolutionCore
