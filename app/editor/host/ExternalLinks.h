#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrow::editor {

// Opens a link the user activated in the editor page with the desktop's handler for it.
class LinkLauncher {
 public:
  virtual ~LinkLauncher() = default;
  virtual void open(const std::string& uri) = 0;
};

// The desktop's default handler (GIO), asynchronously; a failure is logged.
[[nodiscard]] std::shared_ptr<LinkLauncher> desktopLinkLauncher();

enum class ExternalLinkDecision { open, ignore, unparseable };

// What the editor does with a link the page asks it to open: only web, mail and telephone
// links (scheme compared case-insensitively) go to the desktop; a text without a scheme, or
// with any other (file, script, the page's own), is ignored; a text that is no URL at all is
// `unparseable`.
[[nodiscard]] ExternalLinkDecision externalLinkDecision(std::string_view url);

}  // namespace kestrow::editor
