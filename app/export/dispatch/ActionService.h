#pragma once

#include "platform/base/Text.h"

namespace kestrow::clipboard {
class PasteboardWriter;
}

namespace kestrow::exporting {

// The export command's operations that need no destination. Main thread.
class ActionService {
 public:
  ActionService() = delete;

  // The fallback of an export without destinations: replaces the clipboard's contents with
  // `plainText` and a whole HTML document of `htmlBody` (opened by `title` as its heading when
  // the title is not empty). True when the clipboard took both; false without a clipboard,
  // which also empties the export errors.
  static bool copyNoteToClipboard(kf::TextView plainText, kf::TextView htmlBody, kf::TextView title,
                                  clipboard::PasteboardWriter* pasteboard);
  // The same through the clipboard installed at launch.
  static bool copyNoteToClipboard(kf::TextView plainText, kf::TextView htmlBody,
                                  kf::TextView title);
};

}  // namespace kestrow::exporting
