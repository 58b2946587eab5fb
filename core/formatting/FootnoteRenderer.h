#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "core/formatting/SentinelToken.h"
#include "platform/base/Text.h"

namespace kestrow::formatting {

// Footnote sentinels as readers see them: superscript ordinals in place of the caret.
namespace FootnoteRenderer {

// Shown for a sentinel that no definition answers (U+02E3 MODIFIER LETTER SMALL X).
inline constexpr kf::TextView orphanMarker = u"\u02E3";

// The superscript form of one decimal digit; any other character gives "".
[[nodiscard]] kf::Text superscriptDigit(char16_t digit);

// The ordinal in superscript digits ("¹²" for 12); an ordinal below 1 gives `orphanMarker`.
[[nodiscard]] kf::Text marker(int64_t ordinal);

// Replaces the one UTF-16 unit at each sentinel's offset by `replacementAt(i)`, i being the
// sentinel's index in `sentinels`. Sentinels are handled from the largest offset down, so a
// longer replacement never shifts one still to come; an offset outside the text is skipped.
[[nodiscard]] kf::Text replaceSentinels(kf::TextView text, std::span<const SentinelToken> sentinels,
                                        const std::function<kf::Text(size_t)>& replacementAt);

// Each sentinel's caret becomes the superscript of the ordinal at the same index. Only as many
// sentinels as there are ordinals are replaced: a sentinel without an ordinal keeps its caret.
[[nodiscard]] kf::Text substituteSentinels(kf::TextView text,
                                           std::span<const SentinelToken> sentinels,
                                           std::span<const int64_t> ordinals);

}  // namespace FootnoteRenderer

}  // namespace kestrow::formatting
