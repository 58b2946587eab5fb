#pragma once

#include <cstdint>
#include <vector>

#include "core/formatting/InlineFormatResult.h"
#include "core/formatting/InlineParseCache.h"
#include "core/formatting/SourceDisplayRangeMap.h"
#include "platform/base/Text.h"

// The inline formatter: an item text's emphasis runs ("*", "**", "***"), backtick code spans and
// backslash escapes become display text with formats over display ranges, a source map and one
// source span per format. Note links, embeds and inline metadata are not its business: callers
// mask them first. A pure function of the text, safe on any thread.
namespace kestrow::formatting::InlineFormatter {

// The parse of `text` through the process-wide cache.
[[nodiscard]] ParseCacheBox parse(kf::TextView text);

// The display text of `text` (through the cache).
[[nodiscard]] kf::Text stripMarkers(kf::TextView text);

// Looks `text` up in `cache`; on a miss parses it outside any lock and stores the result.
[[nodiscard]] ParseCacheBox cachedParse(kf::TextView text,
                                        InlineParseCache& cache = InlineParseCache::shared());

// Whether `text` holds none of the characters the formatter reads ("*", "`", "\\"): such a
// text is its own display text, with no formats, and needs neither a parse nor a cache.
[[nodiscard]] bool isOwnDisplayText(kf::TextView text);

// The parse itself, without the cache.
[[nodiscard]] InlineFormatResult parseUncached(kf::TextView text);

// The map of a source of `sourceLength` units shown as `displayLength` units after the `removed`
// ranges were dropped and each `opaque` range was shown as one display unit. Edits that overlap an
// earlier one or reach past the source are ignored; when the display units do not add up to
// `displayLength` the map keeps both lengths and has no segments (it is unusable).
[[nodiscard]] SourceDisplayRangeMap buildSourceMap(int64_t sourceLength, int64_t displayLength,
                                                   const std::vector<kf::Range>& removed,
                                                   const std::vector<kf::Range>& opaque);

}  // namespace kestrow::formatting::InlineFormatter
