#pragma once

#include <string_view>

namespace kestrow::editor {

// Posted on the application's centre each time a main window's editor page reports a loaded
// note painted; work that can wait for the first note on screen starts on it.
inline constexpr std::string_view documentPaintedNotification = "editorDocumentPainted";

}  // namespace kestrow::editor
