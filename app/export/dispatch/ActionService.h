#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "core/markup/FindDirective.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::clipboard {
class PasteboardWriter;
}
namespace kestrow::rendered {
class RenderedSection;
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

  // Copies the note's sections (as the pane shows them, with its find directives) in the
  // "copyFormat" setting's format (rich text when it is absent or names no format), the rich
  // flavour first and the text last; pictures are addressed in the media folder of the vault
  // at `vaultURL` first. Leaves the export feedback alone; always true.
  static bool copyNote(const std::vector<std::shared_ptr<rendered::RenderedSection>>& sections,
                       const std::vector<markup::FindDirective>& findDirectives,
                       const std::optional<std::filesystem::path>& vaultURL,
                       const kf::Defaults& settings);
  // Replaces the clipboard's contents with the note's Notes-native item (images and tables by
  // "appleNotesRobustExport", on unless it is a Boolean false) and its plain text. Always true.
  static bool exportToAppleNotes(kf::TextView title, kf::TextView markdown,
                                 const kf::Defaults& settings);
  // Flips "windowPinnedOnTop" (absent reads as off); the window applies it.
  static void toggleWindowPinnedOnTop(kf::Defaults& settings);
};

}  // namespace kestrow::exporting
