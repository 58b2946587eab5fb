#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestrow::rendered {

// The schemes a rendered view may hand to the desktop: "http", "https", "mailto", "tel" (lower
// case; a URL's scheme is lower-cased before it is looked up). Built once.
[[nodiscard]] const std::set<std::string, std::less<>>& allowedExternalSchemes();

// `text`, unchanged, when it is an absolute http or https address (scheme in any case, with a
// host); none for anything else: other schemes, a bare host name, text that does not parse as
// a URI or holds spaces or control characters. Pure; any thread.
[[nodiscard]] std::optional<std::string> linkableURL(std::string_view text);

// What the desktop is asked to do. Implemented on the desktop's launcher in
// app/rendered/settings/linux; tests use a fake.
class ExternalURLOpener {
 public:
  virtual ~ExternalURLOpener() = default;

  // Opens `uri` in the application the desktop chose for it. Failures are the desktop's to
  // report.
  virtual void openURI(const std::string& uri) = 0;
  // Shows the local file `fileURI` selected in the file manager, without opening it.
  virtual void revealFile(const std::string& fileURI) = 0;
};

// Chooses the opener `openExternalURL(url)` uses (the application installs the desktop's at
// launch); nullptr removes it. Borrowed: the opener must outlive its installation. Main
// thread.
void setExternalURLOpener(ExternalURLOpener* opener);
// The installed opener, or nullptr. Main thread.
[[nodiscard]] ExternalURLOpener* externalURLOpener();

// The one gate through which links, media and images leave the application. A file URL opens
// in its default application, except that a file that could run (see `fileOpening`) is only
// shown in the file manager; http, https, mailto and tel URLs (scheme in any case) are opened;
// anything else (no scheme, javascript:, data:, ftp:, custom schemes, text that is no URI) is
// ignored without a word. Nothing is reported back. With no opener installed nothing happens.
// Main thread.
void openExternalURL(std::string_view url);
void openExternalURL(std::string_view url, ExternalURLOpener& opener);

enum class FileOpening : uint8_t { open, reveal };

// Whether a local file may be opened in its default application, or only shown: a ".desktop"
// file (any case), a file with an execute bit, a file whose content type can be executable
// (which includes scripts and every text type), and a file that cannot be examined (missing,
// unreadable folder) are shown; folders and everything else open. Symbolic links are judged
// by their name and their target.
[[nodiscard]] FileOpening fileOpening(const std::filesystem::path& path);

}  // namespace kestrow::rendered
