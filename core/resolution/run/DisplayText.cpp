#include "core/resolution/run/DisplayText.h"

#include "core/formatting/InlineFormatter.h"

namespace kestrow::resolution::ResolutionCore {

kf::Text inlineDisplayText(kf::TextView text, bool inlineFormattingDisabled,
                           DisplayTextMemo& memo) {
  if (inlineFormattingDisabled) return kf::Text(text);
  kf::Text key(text);
  if (const auto found = memo.byText.find(key); found != memo.byText.end()) return found->second;
  kf::Text display = formatting::InlineFormatter::cachedParse(text)->text();
  memo.byText.emplace(std::move(key), display);
  return display;
}

TextTransform makeDisplayText(bool inlineFormattingDisabled, DisplayTextMemo& memo) {
  return [inlineFormattingDisabled, &memo](kf::TextView text) {
    return inlineDisplayText(text, inlineFormattingDisabled, memo);
  };
}

}  // namespace kestrow::resolution::ResolutionCore
