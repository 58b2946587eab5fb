#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/PlistValue.h"
#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::capture::bar {

// One media file staged for the capture bar: committed into the vault on submit, deleted
// otherwise.
struct PendingMedia {
  kf::Uuid id;
  std::filesystem::path stagedURL;
  // The name under which the input refers to the file.
  kf::Text relativePath;
  std::string ext;
  std::optional<std::filesystem::path> vaultURL;
  bool operator==(const PendingMedia&) const = default;
};

// A staging notification's content: the new item and the media line to add to the input.
struct StagingRequest {
  PendingMedia media;
  std::optional<kf::Text> markup;
};

// Reads the user info of "textCaptureBarShouldStageMedia": "stagedURL" (a file URL), and
// "relativePath" and "ext" (strings) are required, "vaultURL" (a file URL) and "markup" (a
// string) optional; a missing or wrongly typed required key gives none. A fresh id each time.
[[nodiscard]] std::optional<StagingRequest> readStagingRequest(const kf::PlistDictionary& info);

// The path of a "file://" URL; none for another scheme or text that is no URL.
[[nodiscard]] std::optional<std::filesystem::path> pathOfFileURL(const std::string& url);

// Whether `file` (resolved through links) lies directly in `folder` (resolved too).
[[nodiscard]] bool liesInFolder(const std::filesystem::path& file,
                                const std::filesystem::path& folder);

// `text` without the lines that contain `reference` (split at line feeds, empty pieces kept).
[[nodiscard]] kf::Text removeLinesContaining(kf::TextView reference, kf::TextView text);

// Whether `text` names `reference` as a whole name: an occurrence not inside a longer name
// ("a.png" is not named by "aa.png" or "sub/a.png").
[[nodiscard]] bool containsReference(kf::TextView text, kf::TextView reference);
// Every whole occurrence of `reference` replaced by `replacement`.
[[nodiscard]] kf::Text replaceReference(kf::TextView text, kf::TextView reference,
                                        kf::TextView replacement);
// `text` without the media lines that name `reference`; every other line stays as written.
[[nodiscard]] kf::Text removeMediaLinesOf(kf::TextView text, kf::TextView reference,
                                          const markup::PrefixMapping& mapping,
                                          const markup::ItemTypeSet& disabled);

}  // namespace kestrow::capture::bar
