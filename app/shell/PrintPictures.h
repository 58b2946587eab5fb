#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrow::shell {

// The largest picture file the print page carries inline; a bigger one keeps its file address
// (and so prints as a missing picture) rather than making the page too big to lay out.
inline constexpr uintmax_t maximumInlinedPictureBytes = 32 * 1024 * 1024;

// The note's HTML with each `<img src="file:…">` whose file is a picture (by its content, not
// its name) that can be read in full turned into a "data:" address of the same bytes. The print
// page is loaded without a base address and may fetch nothing (its Content-Security-Policy only
// allows data: pictures), so this is how the note's local pictures reach the PDF and the
// printout without giving the off-screen web view any access to files. Any other `src` (web
// addresses, unreadable or non-picture files) is left as it is. Main thread or any other: it
// only reads files.
[[nodiscard]] std::string withInlinedPictures(std::string_view bodyHTML);

}  // namespace kestrow::shell
