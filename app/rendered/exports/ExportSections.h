#pragma once

#include <vector>

#include "app/rendered/RenderedSection.h"
#include "core/interchange/FootnoteLoweringPolicy.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::rendered {

class NoteRenderInstance;

// The sections a copy or export of the note walks. Normally the very list the pane shows; when
// footnotes are to be lowered and the note has some, sections built afresh from the last parsed
// document with its footnotes lowered first, grouped as the pane groups them. A note whose first
// build is still windowed is built whole from the deferred inputs, so the export never stops at
// the sections on screen. `mapping` is the user's prefix mapping. Changes nothing in the
// instance. Main thread.
[[nodiscard]] std::vector<RenderedSectionPtr> exportSections(
    const NoteRenderInstance& instance, const interchange::FootnoteLoweringPolicy& policy,
    const markup::PrefixMapping& mapping);

// Whether the instance's dependencies turn inline formatting off.
[[nodiscard]] bool inlineFormattingDisabledOf(const NoteRenderInstance& instance);

}  // namespace kestrow::rendered
