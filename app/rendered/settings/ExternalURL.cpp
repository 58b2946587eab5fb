/*
 * Decides which addresses leave the application and whether a local file is opened or only shown.
 * A URL is parsed first, then routed by its lower-cased scheme: file URLs go through the file
 * checks, the listed schemes go straight to the opener, and the rest are dropped. The opener is a
 * single borrowed pointer shared by the whole process, and callers can also pass their own.
 */
#include "app/rendered/settings/ExternalURL.h"

#include <algorithm>
#include <memory>

#include <gio/gio.h>
#include <sys/stat.h>

namespace kestrow::rendered {
namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPointer = std::unique_ptr<GUri, UriDeleter>;

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Changes only the bytes A to Z, whatever the C locale, so UTF-8 bytes pass through untouched.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  });
  return lower;
}

// GLib's parser accepts spaces and control characters that no URI may hold; such text is a
// sentence or a damaged value, never a link. Absent for text that is not an absolute URI.
UriPointer parseAbsoluteURI(std::string_view text) {
  // The bytes are compared as unsigned char; as signed values, UTF-8 bytes of 0x80 and above would
  // be negative and count as control characters. A zero byte is refused too, so c_str() below
  // covers the whole text.
  const bool hasForbidden =
      std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
  if (text.empty() || hasForbidden) return nullptr;
  const std::string owned(text);
  return UriPointer(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, nullptr));
}

std::string schemeOf(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  return scheme != nullptr ? lowerAscii(scheme) : std::string();
}

// Returns a reference to the pointer itself, so the setter can assign through it.
ExternalURLOpener*& installedOpener() {
  static ExternalURLOpener* opener = nullptr;
  return opener;
}

bool endsWithDesktop(const std::filesystem::path& path) {
  const std::string name = lowerAscii(path.filename().string());
  constexpr std::string_view suffix = ".desktop";
  return name.size() >= suffix.size() && name.ends_with(suffix);
}

}  // namespace

const std::set<std::string, std::less<>>& allowedExternalSchemes() {
  static const std::set<std::string, std::less<>> schemes{"http", "https", "mailto", "tel"};
  return schemes;
}

std::optional<std::string> linkableURL(std::string_view text) {
  const UriPointer uri = parseAbsoluteURI(text);
  if (!uri) return std::nullopt;
  const std::string scheme = schemeOf(uri.get());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  // Text such as "http:path" parses as an absolute URI yet has no host, so the scheme check alone
  // is not enough.
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || *host == '\0') return std::nullopt;
  return std::string(text);
}

void setExternalURLOpener(ExternalURLOpener* opener) { installedOpener() = opener; }

ExternalURLOpener* externalURLOpener() { return installedOpener(); }

void openExternalURL(std::string_view url) {
  if (ExternalURLOpener* opener = installedOpener()) openExternalURL(url, *opener);
}

void openExternalURL(std::string_view url, ExternalURLOpener& opener) {
  const UriPointer uri = parseAbsoluteURI(url);
  if (!uri) return;
  const std::string scheme = schemeOf(uri.get());
  const std::string text(url);
  if (scheme == "file") {
    // A file on another host cannot be examined before it is opened, so it is not opened.
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(text.c_str(), &host, nullptr);
    const bool isLocal =
        path != nullptr && (host == nullptr || std::string_view(host) == "localhost");
    // Copies the path before the GLib strings are freed. The empty text is used because a path
    // cannot be constructed from a null pointer.
    const std::filesystem::path local(isLocal ? path : "");
    g_free(path);
    g_free(host);
    if (!isLocal) return;
    if (fileOpening(local) == FileOpening::open) {
      opener.openURI(text);
    } else {
      opener.revealFile(text);
    }
    return;
  }
  if (allowedExternalSchemes().contains(scheme)) opener.openURI(text);
}

// Runs from the cheapest check to the most specific, and every doubt ends in reveal. The query
// follows symbolic links, so type, mode and content type describe the target, while the first
// check judges the name as given.
FileOpening fileOpening(const std::filesystem::path& path) {
  if (endsWithDesktop(path)) return FileOpening::reveal;
  const std::unique_ptr<GFile, ObjectDeleter> file(g_file_new_for_path(path.c_str()));
  const std::unique_ptr<GFileInfo, ObjectDeleter> info(
      g_file_query_info(file.get(),
                        G_FILE_ATTRIBUTE_STANDARD_TYPE "," G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE
                                                       "," G_FILE_ATTRIBUTE_UNIX_MODE,
                        G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  if (!info) return FileOpening::reveal;
  // Must come before the execute-bit check, because folders normally carry those bits to allow
  // entry and would otherwise only be shown.
  if (g_file_info_get_file_type(info.get()) == G_FILE_TYPE_DIRECTORY) return FileOpening::open;
  std::error_code error;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  // A link "note.txt" to "app.desktop" passes the first name check, so the resolved name is tested
  // as well. A path that cannot be resolved, such as a broken link, is shown.
  if (error || endsWithDesktop(target)) return FileOpening::reveal;
  // One execute bit for owner, group or others is enough: 0744 & 0111 is 0100, so the file is
  // shown, while 0644 & 0111 is 0 and the checks go on.
  if (g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_UNIX_MODE) &&
      (g_file_info_get_attribute_uint32(info.get(), G_FILE_ATTRIBUTE_UNIX_MODE) &
       (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
    return FileOpening::reveal;
  }
  const char* contentType = g_file_info_get_content_type(info.get());
  if (contentType == nullptr || g_content_type_can_be_executable(contentType)) {
    return FileOpening::reveal;
  }
  return FileOpening::open;
}

}  // namespace kestrow::rendered
