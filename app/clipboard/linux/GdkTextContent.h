#pragma once

#include <string_view>

#include <gdk/gdk.h>

namespace kestrow::clipboard {

// A content provider offering `text` (UTF-8) as "text/plain;charset=utf-8" and "text/plain",
// each from its own bytes, and as GTK's string type for readers in this process. GTK writes
// bytes straight into the requestor's stream and closes that stream asynchronously, so a text of
// any size reaches another client of the display in as many chunks as it needs while the main loop
// keeps turning. (A provider of GTK's string type goes through a converter stream instead, whose
// disposal closes the display's stream synchronously on the main thread: with a chunked transfer
// still under way that close waits for the main loop it is blocking, and the program hangs.) The
// caller owns the result.
[[nodiscard]] GdkContentProvider* newTextContentProvider(std::string_view text);

// Keeps the text of every copy made in this process onto `clipboard` served as bytes: when a
// copy that GTK's string type carries (a web view's own copy, a selectable label's, a
// gdk_clipboard_set_text) takes `clipboard`, the same content is offered again at once with the
// text's bytes ahead of it, so that other clients read the text through
// `newTextContentProvider` and every other format as the copy offered it. Content that lists
// "text/plain;charset=utf-8" itself (`newTextContentProvider`'s, a text view's) writes its text
// from its own data and is left as it is. Installs once per clipboard; main thread.
void serveCopiedTextAsBytes(GdkClipboard* clipboard);

}  // namespace kestrow::clipboard
