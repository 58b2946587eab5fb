#pragma once

#include <string_view>

// The symbol pictures the rendered views draw inline (timers, media placeholders), by name. One
// pure table of the names we ship a picture for, so that text forms which count a picture as one
// U+FFFC agree with what is drawn, without asking an icon theme at run time.
namespace kestrow::editor::assist::SymbolCatalog {

// Whether a picture exists for `name`; a form leaves out the picture (and the space after it)
// of a name that has none.
[[nodiscard]] bool isAvailable(std::string_view name);

}  // namespace kestrow::editor::assist::SymbolCatalog
