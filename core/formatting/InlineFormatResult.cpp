/*
 * Builds a parse result by moving each argument into its member.
 */
#include "core/formatting/InlineFormatResult.h"

#include <utility>

namespace kestrow::formatting {

// `text_` is declared before `sourceMap_` and so initialized first; the identity map must read the
// member, since the parameter has been moved from by then.
InlineFormatResult::InlineFormatResult(kf::Text text, std::vector<InlineFormat> formats,
                                       std::vector<kf::Range> inputCodeRanges,
                                       std::optional<SourceDisplayRangeMap> sourceMap,
                                       std::vector<InlineFormatSourceSpan> sourceSpans)
    : text_(std::move(text)),
      formats_(std::move(formats)),
      inputCodeRanges_(std::move(inputCodeRanges)),
      sourceMap_(sourceMap ? std::move(*sourceMap) : SourceDisplayRangeMap::identity(text_)),
      sourceSpans_(std::move(sourceSpans)) {}

}  // namespace kestrow::formatting
