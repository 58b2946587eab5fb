/*
 * Decides where a clicked URL goes and holds the single handler for in-app requests.
 * openClickedURL branches on the scheme: a file URL is compared with the scope's roots through
 * isInside, any other URL is offered to routeInAppKestrowURL, and what that declines goes to
 * openExternalURL. The handler is shared state, so the functions that read or replace it first
 * assert that they run on the main thread.
 */
#include "app/rendered/rows/RowServices.h"

#include <algorithm>
#include <memory>

#include <glib.h>

#include "app/rendered/settings/ExternalURL.h"
#include "platform/base/Log.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

// Created on first use and empty until setInAppNavigationHandler stores a function in it.
InAppNavigationHandler& installedHandler() {
  static InAppNavigationHandler handler;
  return handler;
}

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPointer = std::unique_ptr<GUri, UriDeleter>;

// The result is null when GLib cannot parse the text. The temporary string supplies the
// terminating null that a string_view need not have.
UriPointer parse(std::string_view url) {
  return UriPointer(g_uri_parse(std::string(url).c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr));
}

std::string lowerScheme(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  std::string lowered = scheme != nullptr ? scheme : "";
  std::ranges::transform(lowered, lowered.begin(),
                         [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return lowered;
}

// The local path of a file URL on this machine; none for other hosts or malformed URLs.
std::optional<std::filesystem::path> localPath(std::string_view url) {
  // GLib allocates both strings, so both are freed on the single way out, after the path has been
  // copied into the result. The host stays null when the URL names none, and g_free accepts null.
  gchar* host = nullptr;
  gchar* path = g_filename_from_uri(std::string(url).c_str(), &host, nullptr);
  std::optional<std::filesystem::path> result;
  if (path != nullptr && (host == nullptr || std::string_view(host) == "localhost")) {
    result = std::filesystem::path(path);
  }
  g_free(path);
  g_free(host);
  return result;
}

const kf::Logger& inAppLinkLog() {
  static const kf::Logger logger("InAppLink");
  return logger;
}

// A step that fails falls back to the path before it, so there is still something to compare.
// weakly_canonical follows links in the part that exists and keeps the rest as written, so the
// file itself need not exist.
std::filesystem::path normalised(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  if (error) resolved = absolute;
  return resolved.lexically_normal();
}

}  // namespace

void setInAppNavigationHandler(InAppNavigationHandler handler) {
  kf::assertMain();
  installedHandler() = std::move(handler);
}

bool hasInAppNavigationHandler() {
  kf::assertMain();
  return static_cast<bool>(installedHandler());
}

bool sendInAppRequest(const InAppLinkAction& request) {
  kf::assertMain();
  // A copy: the handler may install another handler while it runs.
  const InAppNavigationHandler handler = installedHandler();
  if (!handler) return false;
  handler(request);
  return true;
}

bool routeInAppKestrowURL(std::string_view url) {
  const std::string text(url);
  // Lower-cased and interned by GLib: nothing to free.
  const char* peeked = g_uri_peek_scheme(text.c_str());
  const std::string scheme = peeked != nullptr ? peeked : "";
  // Without a handler the URL is declined, not swallowed, and openClickedURL then passes it to
  // openExternalURL.
  if (scheme != "kestrow" || !hasInAppNavigationHandler()) return false;
  // Every address of the scheme stays inside the application, understood or not.
  if (auto action = InAppLinkAction::parse(url)) {
    sendInAppRequest(*action);
  } else {
    inAppLinkLog().info("Ignoring non-open kestrow:// URL clicked in-app: {}", kf::pub(text));
  }
  return true;
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  if (root.empty()) return false;
  const std::filesystem::path base = normalised(root);
  const std::filesystem::path candidate = normalised(path);
  auto baseIt = base.begin();
  auto candidateIt = candidate.begin();
  // Whole path elements are compared, not characters, so /notes-old is not inside /notes. The root
  // must run out first; whatever the candidate has left over lies below it.
  for (; baseIt != base.end(); ++baseIt, ++candidateIt) {
    // A trailing separator leaves an empty last element.
    if (baseIt->empty() && std::next(baseIt) == base.end()) return true;
    if (candidateIt == candidate.end() || *candidateIt != *baseIt) return false;
  }
  return true;
}

void openClickedURL(std::string_view url, const LocalOpeningScope& scope) {
  const UriPointer uri = parse(url);
  if (!uri) return;
  if (lowerScheme(uri.get()) == "file") {
    const std::optional<std::filesystem::path> path = localPath(url);
    ExternalURLOpener* opener = externalURLOpener();
    // A file URL that gives no local path, or that finds no opener, ends here and is not offered
    // to the routes below.
    if (!path || opener == nullptr) return;
    // With no roots this is false, so the file is only revealed.
    const bool inScope = std::ranges::any_of(
        scope.roots, [&](const std::filesystem::path& root) { return isInside(*path, root); });
    if (inScope) {
      // Inside the vault the usual gate still shows, not opens, what could run.
      openExternalURL(url, *opener);
    } else {
      opener->revealFile(std::string(url));
    }
    return;
  }
  if (routeInAppKestrowURL(url)) return;
  openExternalURL(url);
}

}  // namespace kestrow::rendered
