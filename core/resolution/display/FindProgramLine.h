#pragma once

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::resolution::ResolutionCore {

// Whether a line belongs to the note's find program: a find line, or a removal aimed at one
// through any chain of item-form removals ("_ , term", "_ _ , term"). An edit to such a line
// can change the program, so an incremental run that touches it must rebuild the program.
// `content` is the line's text after its own prefix.
[[nodiscard]] bool targetsFindDirective(markup::ItemType type, kf::TextView content,
                                        const markup::PrefixMapping& mapping);

}  // namespace kestrow::resolution::ResolutionCore
