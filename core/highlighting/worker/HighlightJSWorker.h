#pragma once

#include "core/highlighting/worker/HighlightJSRuntime.h"

namespace kestrow::highlighting {

// Answers the host's requests read from `in` on `out` until the host closes the socket (or
// sends something that is no message); returns the process exit status. Requests and answers:
//   "highlight" code language  -> "ok" html            | "none"
//   "auto" code                -> "ok" language score  | "none"   (score: a native double)
//   "languageFiles"            -> "ok" count                      (count: a native int64)
// Anything else is answered "none".
int serveHighlightJSRequests(int in, int out, HighlightJSRuntime& runtime);

}  // namespace kestrow::highlighting
