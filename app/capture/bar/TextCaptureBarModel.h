#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sigc++/connection.h>

#include "app/capture/CapturedContent.h"
#include "app/capture/PrefixDetector.h"
#include "app/capture/bar/CaptureBarMetrics.h"
#include "app/capture/bar/PendingMedia.h"
#include "app/capture/preview/MatchPreview.h"
#include "app/media/MediaFiles.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Observable.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::capture {
class MatchPreviewEngine;
class MatchPreviewTarget;
class SnippetPreviewViewModel;
}  // namespace kestrow::capture

namespace kestrow::capture::bar {

// What the capture bar reaches outside itself.
struct CaptureBarPorts {
  // Hands trimmed text to the capture service; none when the service cannot be reached.
  std::function<std::optional<CaptureOutcome>(const kf::Text& text)> capture;
  // Whether the capture service can be reached now (always, when not given).
  std::function<bool()> captureAvailable;
  // Moves a staged file into the vault's media folder; the name it now has.
  std::function<media::MediaResult<std::string>(const std::filesystem::path& stagedURL,
                                                std::string_view relativePath,
                                                const std::optional<std::filesystem::path>& vault)>
      commit;
  // The staging folder of a vault, or without one the media folder in force's (the only
  // places staged files are taken from or deleted in).
  std::function<std::filesystem::path(const std::optional<std::filesystem::path>& vault)>
      stagingFolder;
  // The snippet's preferred height for the rendered font.
  std::function<double()> snippetPreferredHeight;
  // The parse settings in use: the application's, else the bar's own from the settings store.
  std::function<markup::ParseFlags()> parseFlags;
};
// The application's: its capture service, media folders and parse settings.
[[nodiscard]] CaptureBarPorts appCaptureBarPorts();
// The application's capture target for the match preview, looked up afresh on every use.
[[nodiscard]] std::shared_ptr<const MatchPreviewTarget> appCaptureBarTarget();

// The state and rules of the capture bar: what is typed, what it is detected as, the staged
// media, the hint shown, the error line, submit and cancel, and the notifications to and from
// the panel around it. The widgets only show this state and forward their events. Settings are
// read from `defaults` and followed through its change signal. Main thread only.
class TextCaptureBarModel {
 public:
  enum class SnippetUpdate : uint8_t { scheduled, immediate };
  // How long an error stays in the error line.
  static constexpr double errorDismissAfter = 4;

  TextCaptureBarModel(kf::Defaults& defaults, std::shared_ptr<MatchPreviewEngine> engine,
                      std::shared_ptr<SnippetPreviewViewModel> snippet, CaptureBarPorts ports,
                      kf::NotificationCenter& center = kf::NotificationCenter::shared());
  ~TextCaptureBarModel();
  TextCaptureBarModel(const TextCaptureBarModel&) = delete;
  TextCaptureBarModel& operator=(const TextCaptureBarModel&) = delete;

  kf::Property<kf::Text> inputText;
  kf::Property<double> contentHeight{0};
  kf::Property<PrefixDetector::Result> detected;
  kf::Property<std::vector<PendingMedia>> pendingMedia;
  kf::Property<MatchPreview> displayedPreviewContent{MatchPreview::none()};
  kf::Property<double> observedHostHeight{56};
  kf::Property<std::optional<kf::Text>> errorMessage;
  kf::Property<bool> snippetEnabled{false};
  kf::Property<markup::PrefixMapping> prefixMapping{markup::PrefixMapping::defaultMapping()};
  // The stored callout definitions changed (the accent and badge read them).
  sigc::signal<void()> calloutsChanged;
  // The snippet's preferred height may have changed (the rendered font, the snippet).
  sigc::signal<void()> snippetHeightChanged;

  [[nodiscard]] MatchPreviewEngine& engine() const { return *engine_; }
  [[nodiscard]] const std::shared_ptr<SnippetPreviewViewModel>& snippet() const { return snippet_; }
  [[nodiscard]] markup::CalloutStore calloutStore() const;
  [[nodiscard]] markup::ItemTypeSet disabledPrefixes() const;
  [[nodiscard]] double snippetPreferredHeight() const;

  // ---- The view's events.
  // Put on screen: posts the current metrics once.
  void appear();
  // Taken off screen: stops the snippet and discards the staged media.
  void disappear();
  // The editor's Return: captures the text, its still-referenced media committed.
  void submit();
  // The editor's Escape: discards the staged media and asks to be dismissed.
  void cancel();
  void discardStagedMedia();

  // ---- Following the input.
  void redetect();
  void refreshPreviews(SnippetUpdate update);

  // ---- Metrics.
  [[nodiscard]] CaptureBarPostedMetrics metrics() const;
  [[nodiscard]] const std::optional<CaptureBarPostedMetrics>& lastPostedMetrics() const {
    return posted_;
  }
  // Posts the metrics when they differ from the last posted ones.
  void postMetricsIfChanged();

  // ---- Notification handlers (also called by tests).
  void stage(const kf::PlistDictionary& info);
  void appendInput(const kf::PlistDictionary& info);
  void didShow();
  void didHide();
  void targetDidChange();

 private:
  void settingChanged(const std::string& key);
  void previewChanged();
  void failCapture(const kf::Text& workingText, const kf::Text& message);
  [[nodiscard]] markup::ParseFlags parseFlags() const;
  [[nodiscard]] bool isStagedFile(const std::filesystem::path& file,
                                  const std::optional<std::filesystem::path>& vault) const;

  kf::Defaults& defaults_;
  std::shared_ptr<MatchPreviewEngine> engine_;
  std::shared_ptr<SnippetPreviewViewModel> snippet_;
  CaptureBarPorts ports_;
  kf::NotificationCenter& center_;
  std::optional<CaptureBarPostedMetrics> posted_;
  std::vector<sigc::connection> connections_;
  std::vector<kf::ObserverToken> observers_;
  kf::Logger logger_{"CAPTURE-BAR"};
};

// The message the error line shows for a capture that was not delivered.
[[nodiscard]] kf::Text captureFailureMessage(CaptureOutcome outcome);

}  // namespace kestrow::capture::bar
