#pragma once

#include "platform/base/Text.h"

namespace kf {

// The form findCi and findAllCi search in: each character folded on its own (the default
// folding, no locale) and normalised. Whenever findCi(text, term) finds a match,
// searchFoldedForm(term) occurs in searchFoldedForm(text); the converse does not hold (a match
// must also start and end between characters of the text). Lets a caller rule out many terms
// at once against one text with a multi-pattern matcher before searching for each.
[[nodiscard]] Text searchFoldedForm(TextView text);

}  // namespace kf
