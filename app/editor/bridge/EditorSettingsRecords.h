#pragma once

#include <string>
#include <vector>

#include "app/editor/bridge/OutboundRecords.h"

namespace kf {
class Defaults;
}

// The records that follow the user's settings, read from a settings store each time they are
// built (nothing cached), with the defaults the page expects for missing or ill-typed values.
namespace kestrow::editor {

// "editorFontFamily" ("" when missing), "editorFontSize" (16 when missing or not a number),
// "editorPaperStyle" ("none" when missing).
[[nodiscard]] EditorAppearance editorAppearance(const kf::Defaults& settings);

// The behaviour settings with the default texts. `lockedTypes` are the text forms of the item
// types whose prefixes are disabled, in any order: they are sent sorted, so the same set always
// gives the same list.
[[nodiscard]] EditorConfig editorConfig(const kf::Defaults& settings, bool captureBarMode,
                                        std::vector<std::string> lockedTypes);

}  // namespace kestrow::editor
