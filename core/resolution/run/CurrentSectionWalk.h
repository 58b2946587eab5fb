#pragma once

#include <optional>

#include "core/markup/ItemType.h"
#include "core/resolution/run/HandlerContext.h"
#include "core/resolution/values/ResolutionEntry.h"

namespace kestrow::resolution::ResolutionCore {

// Advances the section a line-ordered walk of a note is in past `entry`: a heading opens its
// own section and a horizontal rule closes the current one, so a directive just below a rule
// stands in no section even when a heading stands above the rule. Other entries leave it.
template <ResolutionIdentity ID>
void followSection(std::optional<CurrentSection>& section, const ResolutionEntry<ID>& entry) {
  if (entry.type == markup::ItemType::horizontalRule) section.reset();
  if (entry.type == markup::ItemType::heading) {
    section = CurrentSection{.line = entry.line, .heading = entry.content};
  }
}

}  // namespace kestrow::resolution::ResolutionCore
