#pragma once

#include <array>
#include <string>
#include <string_view>

#include "app/shell/CrashReportClient.h"
#include "platform/base/PlistValue.h"

namespace kestrow::shell {

// What leaves the machine in a crash or error report is scrubbed: note content goes, local
// paths of the application's folders are masked, and automation URLs lose their queries.
namespace DiagnosticsScrubbing {

// Entries under these keys are dropped from every scrubbed dictionary: note text, and the
// paths of notes and vaults (which name the user's folders and note titles).
inline constexpr std::array<std::string_view, 7> sensitiveKeys = {
    "note", "title", "body", "selection", "clipboard", "vaultPath", "path"};
// Texts longer than this many UTF-8 bytes are cut at a character boundary and end in "…".
inline constexpr size_t maxTextBytes = 256;

struct Paths {
  // The application's sandbox folder: home, "/.var/app/", the application identifier.
  std::string container;
  // The application support folder.
  std::string support;

  // This user's paths, computed once.
  [[nodiscard]] static const Paths& forThisProcess();
};

// Masks `paths.container` as "<container>", then `paths.support` as "<app-support>", then
// replaces every "kestrow://…?…" up to the next white space with "kestrow://<redacted>". A
// "kestrow://" URL without a query stays.
[[nodiscard]] std::string redact(std::string_view text, const Paths& paths);
// At most `maxTextBytes` bytes of whole characters, then "…"; a short text stays as it is.
[[nodiscard]] std::string truncate(std::string_view text);
// Texts truncated then redacted, dictionaries and arrays scrubbed within, other values kept.
[[nodiscard]] kf::PlistValue scrubValue(const kf::PlistValue& value, const Paths& paths);
// Drops the sensitive keys and scrubs every other value.
[[nodiscard]] kf::PlistDictionary scrubDictionary(const kf::PlistDictionary& dictionary,
                                                  const Paths& paths);
// The event hook: the message redacted (not truncated), extra data and every context scrubbed.
void scrubEvent(CrashEvent& event, const Paths& paths);
// The breadcrumb hook: the message redacted, the data scrubbed.
void scrubBreadcrumb(Breadcrumb& breadcrumb, const Paths& paths);

}  // namespace DiagnosticsScrubbing

}  // namespace kestrow::shell
