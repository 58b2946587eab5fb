#pragma once

#include <optional>

#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::editor {

// Equality of observable texts and paths: canonical equivalence, so a precomposed and a
// decomposed spelling of the same text count as one value and notify nobody.
struct CanonicallyEqual {
  bool operator()(const kf::Text& a, const kf::Text& b) const {
    if (a == b) return true;
    // Two composed texts are equivalent only when identical; this spares the editor's whole
    // text two normalised copies on every keystroke.
    if (kf::isNfc(a) && kf::isNfc(b)) return false;
    return kf::textEqual(a, b);
  }
  bool operator()(const std::optional<kf::Text>& a, const std::optional<kf::Text>& b) const {
    if (!a || !b) return a.has_value() == b.has_value();
    return (*this)(*a, *b);
  }
};

}  // namespace kestrow::editor
