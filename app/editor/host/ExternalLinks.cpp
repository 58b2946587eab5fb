/*
 * Sorts a link text into open, ignore or unparseable by its characters, its syntax and its scheme,
 * and separately hands a URI to the desktop through GIO. The two halves don't call each other: the
 * launcher applies no filter itself, so a caller has to ask for the decision first.
 */
#include "app/editor/host/ExternalLinks.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <gio/gio.h>

#include "platform/base/Log.h"

namespace kestrow::editor {

namespace {

const kf::Logger& log() {
  static const kf::Logger logger("BridgeEditorHost");
  return logger;
}

class DesktopLinkLauncher : public LinkLauncher {
 public:
  void open(const std::string& uri) override {
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
          GError* error = nullptr;
          // The finish call fills `error` on failure and leaves it owned by this callback, so it
          // is freed once it has been logged.
          if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
            log().error("Opening an editor link failed: {}", error ? error->message : "");
            g_clear_error(&error);
          }
        },
        nullptr);
  }
};

// Characters a URL never holds unescaped: what makes a text no URL at all.
bool isURLCharacter(unsigned char c) {
  // Control characters, the space, DEL and bytes outside ASCII are refused. A raw "é" arrives in
  // UTF-8 as 0xC3 0xA9 and fails here, while its escaped form "%C3%A9" passes.
  if (c <= 0x20 || c >= 0x7f) return false;
  constexpr std::string_view excluded = "<>\"{}|\\^`";
  return excluded.find(static_cast<char>(c)) == std::string_view::npos;
}

}  // namespace

std::shared_ptr<LinkLauncher> desktopLinkLauncher() {
  return std::make_shared<DesktopLinkLauncher>();
}

ExternalLinkDecision externalLinkDecision(std::string_view url) {
  if (url.empty() || !std::ranges::all_of(url, [](char c) {
        return isURLCharacter(static_cast<unsigned char>(c));
      })) {
    return ExternalLinkDecision::unparseable;
  }
  // GLib reads up to a terminating zero, which a string_view doesn't promise.
  const std::string text(url);
  char* rawScheme = g_uri_parse_scheme(text.c_str());
  // The scheme is looked for before the validity check, which accepts absolute URIs only:
  // "notes/today" is ignored here and would be unparseable if the order were swapped.
  if (rawScheme == nullptr) return ExternalLinkDecision::ignore;
  std::string scheme(rawScheme);
  g_free(rawScheme);
  if (!g_uri_is_valid(text.c_str(), G_URI_FLAGS_ENCODED, nullptr)) {
    return ExternalLinkDecision::unparseable;
  }
  // The list below is in lower case and compared exactly, so without this step "MAILTO:x" would be
  // ignored.
  std::ranges::transform(scheme, scheme.begin(),
                         [](char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 4> allowed = {"http", "https", "mailto", "tel"};
  return std::ranges::find(allowed, scheme) != allowed.end() ? ExternalLinkDecision::open
                                                             : ExternalLinkDecision::ignore;
}

}  // namespace kestrow::editor
