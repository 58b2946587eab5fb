/*
 * Cleans crash events and breadcrumbs in place. The two hooks, scrubEvent and scrubBreadcrumb,
 * send messages straight to redact and dictionaries to scrubDictionary, which recurses through
 * scrubValue until it reaches plain texts. The folders to mask come in as an argument, so the
 * functions keep no state between calls.
 */
#include "app/shell/DiagnosticsScrubbing.h"

#include <algorithm>
#include <utility>

#include <glib.h>

#include "app/shell/BundleInfo.h"
#include "platform/base/Paths.h"
#include "platform/base/Regex.h"
#include "platform/base/Text.h"
#include "platform/base/Unicode.h"

namespace kestrow::shell::DiagnosticsScrubbing {

namespace {

constexpr std::string_view urlScheme = "kestrow://";

// The search resumes behind the inserted text, so a replacement is not scanned again. An empty
// `target` would match at each position without end; redact rules that out before calling.
std::string replacingAll(std::string text, std::string_view target, std::string_view with) {
  size_t position = 0;
  while ((position = text.find(target, position)) != std::string::npos) {
    text.replace(position, target.size(), with);
    position += with.size();
  }
  return text;
}

const kf::Regex& urlWithQuery() {
  static const kf::Regex pattern = *kf::Regex::compile(u"kestrow://[^\\s?]*\\?[^\\s]*");
  return pattern;
}

bool isSensitive(std::string_view key) {
  return std::find(sensitiveKeys.begin(), sensitiveKeys.end(), key) != sensitiveKeys.end();
}

}  // namespace

const Paths& Paths::forThisProcess() {
  static const Paths paths{.container = std::string(g_get_home_dir()) + "/.var/app/" +
                                        BundleInfo::main().identifier.value_or("com.norv.Kestrow"),
                           .support = kf::applicationSupportFolder().string()};
  return paths;
}

std::string redact(std::string_view text, const Paths& paths) {
  std::string result(text);
  // The container goes first, so when the support folder lies inside it, a path there comes out as
  // "<container>/…" and the second search no longer finds it. An empty path skips its step.
  if (!paths.container.empty() && result.find(paths.container) != std::string::npos) {
    result = replacingAll(std::move(result), paths.container, "<container>");
  }
  if (!paths.support.empty() && result.find(paths.support) != std::string::npos) {
    result = replacingAll(std::move(result), paths.support, "<app-support>");
  }
  if (result.find(urlScheme) != std::string::npos) {
    result = kf::toUtf8(urlWithQuery().replaceAll(kf::toUtf16(result), u"kestrow://<redacted>"));
  }
  return result;
}

// Whole grapheme clusters are added while they fit: after 255 ASCII bytes a two-byte "é" would
// make 257, so it is left out. The "…" adds three bytes on top, which makes 259 the longest result
// for a text that was cut.
std::string truncate(std::string_view text) {
  if (text.size() <= maxTextBytes) return std::string(text);
  const kf::Text utf16 = kf::toUtf16(text);
  std::string kept;
  for (const kf::Range range : kf::graphemeRanges(utf16)) {
    const std::string character = kf::toUtf8(kf::TextView(utf16).substr(
        static_cast<size_t>(range.location), static_cast<size_t>(range.length)));
    if (kept.size() + character.size() > maxTextBytes) break;
    kept += character;
  }
  return kept + "…";
}

kf::PlistValue scrubValue(const kf::PlistValue& value, const Paths& paths) {
  if (const auto* text = value.getIf<std::string>()) return redact(truncate(*text), paths);
  if (const auto* dictionary = value.getIf<kf::PlistDictionary>()) {
    return scrubDictionary(*dictionary, paths);
  }
  if (const auto* array = value.getIf<kf::PlistArray>()) {
    kf::PlistArray scrubbed;
    scrubbed.reserve(array->size());
    for (const kf::PlistValue& element : *array) scrubbed.push_back(scrubValue(element, paths));
    return scrubbed;
  }
  return value;
}

kf::PlistDictionary scrubDictionary(const kf::PlistDictionary& dictionary, const Paths& paths) {
  kf::PlistDictionary scrubbed;
  for (const auto& [key, value] : dictionary) {
    // The entry goes whatever type its value has, so a dictionary under "note" vanishes whole. As
    // scrubValue leads back here, this also holds for dictionaries nested in arrays.
    if (isSensitive(key)) continue;
    scrubbed.emplace(key, scrubValue(value, paths));
  }
  return scrubbed;
}

void scrubEvent(CrashEvent& event, const Paths& paths) {
  if (event.message) event.message = redact(*event.message, paths);
  event.extra = scrubDictionary(event.extra, paths);
  for (auto& [name, context] : event.contexts) context = scrubDictionary(context, paths);
}

void scrubBreadcrumb(Breadcrumb& breadcrumb, const Paths& paths) {
  if (breadcrumb.message) breadcrumb.message = redact(*breadcrumb.message, paths);
  if (breadcrumb.data) breadcrumb.data = scrubDictionary(*breadcrumb.data, paths);
}

}  // namespace kestrow::shell::DiagnosticsScrubbing
