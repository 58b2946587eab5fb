#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/media/MediaFiles.h"
#include "core/markup/PrefixMapping.h"

namespace kf {
class NotificationCenter;
}

// Media dropped on the capture bar or taken from the clipboard by the clipboard capture: copied
// into the staging folder under a generated name and announced to the bar, which commits it
// when the capture is submitted.
namespace kestrow::media::capture {

inline constexpr std::string_view stageMediaNotification = "textCaptureBarShouldStageMedia";
inline constexpr std::string_view appendInputNotification = "textCaptureBarShouldAppendInput";

// Where captured media goes: the capture's prefix mapping and the open vault. None while there
// is no capture target note.
struct CaptureTarget {
  markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
  std::optional<std::filesystem::path> vaultURL;
};
using CaptureTargetProvider = std::function<std::optional<CaptureTarget>()>;

// What one drop or the clipboard offers, read in full before it is handled; a format not
// offered is none.
struct CapturePayload {
  std::optional<std::string> uriList;  // "text/uri-list"
  std::optional<std::string> png;      // "image/png"
  std::optional<std::string> tiff;     // "image/tiff"
  std::optional<std::string> text;     // plain text, UTF-8
};

// How files and image data reach the staging folder; the real ones by default.
struct CaptureStagingPorts {
  std::function<MediaResult<StagedMedia>(const std::filesystem::path&)> stageFile;
  std::function<MediaResult<StagedMedia>(std::string_view png)> stageImageData;
};
[[nodiscard]] CaptureStagingPorts realCaptureStagingPorts();

// Writes PNG bytes as a new file of the staging folder under a generated name ending in
// ".png"; a taken name gives way to another.
[[nodiscard]] MediaResult<StagedMedia> stageImageData(std::string_view png);

// The PNG form of TIFF (or any decodable image) bytes; none when they cannot be read.
[[nodiscard]] std::optional<std::string> pngOfImageData(std::string_view bytes);

// Posts "textCaptureBarShouldStageMedia": "markup" (the media prefix, a space, the name),
// "stagedURL", "relativePath", "ext" and, with a vault, "vaultURL". Main thread.
void postStagedMedia(const StagedMedia& staged, const CaptureTarget& target,
                     kf::NotificationCenter& center);

// The handling shared by the drop target and the clipboard capture. Main thread.
class CaptureStager {
 public:
  CaptureStager(CaptureTargetProvider target, kf::NotificationCenter& center,
                CaptureStagingPorts ports = realCaptureStagingPorts());

  // A drop on the capture bar: the media files of a uri-list (each staged and announced, true
  // even when every copy failed), else PNG, else TIFF made PNG, else non-empty text posted as
  // "textCaptureBarShouldAppendInput". False without a capture target or anything to take.
  bool performDrop(const CapturePayload& payload) const;
  // The clipboard capture: media files, else PNG, else TIFF made PNG; never text.
  bool stageClipboardMedia(const CapturePayload& payload) const;

 private:
  // The accepted files of the list: regular files with a visual media extension.
  [[nodiscard]] static std::vector<std::filesystem::path> acceptedFiles(
      const std::optional<std::string>& uriList);
  void stageFiles(const std::vector<std::filesystem::path>& files, const CaptureTarget& target,
                  std::string_view failureLog) const;
  [[nodiscard]] bool stageData(std::string_view png, const CaptureTarget& target,
                               std::string_view failureLog) const;

  CaptureTargetProvider target_;
  kf::NotificationCenter& center_;
  CaptureStagingPorts ports_;
};

// The clipboard capture's entry point, as the capture bar's controller calls it.
class ClipboardCaptureHandler {
 public:
  explicit ClipboardCaptureHandler(CaptureStager stager) : stager_(std::move(stager)) {}
  // True when at least one item was staged or one accepted file was found.
  bool stageMedia(const CapturePayload& clipboard) const {
    return stager_.stageClipboardMedia(clipboard);
  }

 private:
  CaptureStager stager_;
};

}  // namespace kestrow::media::capture
