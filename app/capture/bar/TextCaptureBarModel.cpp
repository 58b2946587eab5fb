/*
 * Holds the state of the capture bar and reacts to changes in it. Edits, settings and
 * notifications change observable properties; their signals rerun prefix detection, then the
 * previews, then the height metrics, in that order, because each step reads what the one before it
 * produced. Staged media files belong to the bar until submit commits them or they are discarded,
 * and a file is deleted only if it is found in a staging folder. A submit that fails puts the text
 * back, while the input of a successful one is cleared when the bar reports that it was hidden.
 */
#include "app/capture/bar/TextCaptureBarModel.h"

#include <system_error>
#include <utility>

#include "app/capture/bar/CaptureBarRules.h"
#include "app/capture/preview/MatchPreviewEngine.h"
#include "app/capture/snippet/SnippetPreviewViewModel.h"
#include "app/shell/ParsedNoteLoader.h"
#include "platform/base/Defaults.h"
#include "platform/base/Whitespace.h"

namespace kestrow::capture::bar {

namespace {

constexpr std::string_view snippetEnabledKey = "captureBarSnippetEnabled";
constexpr std::string_view calloutDefinitionsKey = "calloutDefinitions";

void removeQuietly(const std::filesystem::path& file) {
  // Errors, such as a file that is already gone, must not stop a submit or a discard. Callers
  // check isStagedFile first, since whatever path arrives here is deleted.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

kf::Text captureFailureMessage(CaptureOutcome outcome) {
  switch (outcome) {
    case CaptureOutcome::insertedInEditor:
    case CaptureOutcome::appendedToFile:
      // Delivered outcomes have no message; submit asks only for the others.
      return {};
    case CaptureOutcome::emptyText:
      return u"Nothing to capture";
    case CaptureOutcome::noDestination:
      return kf::Text(noNoteHintText);
    case CaptureOutcome::targetMissing:
      return u"The capture note is no longer in the vault";
    case CaptureOutcome::unreadableFile:
      return u"The capture note could not be read; nothing was added";
    case CaptureOutcome::writeFailed:
      return u"The capture could not be saved to its note";
  }
  return {};
}

TextCaptureBarModel::TextCaptureBarModel(kf::Defaults& defaults,
                                         std::shared_ptr<MatchPreviewEngine> engine,
                                         std::shared_ptr<SnippetPreviewViewModel> snippet,
                                         CaptureBarPorts ports, kf::NotificationCenter& center)
    : defaults_(defaults),
      engine_(std::move(engine)),
      snippet_(std::move(snippet)),
      ports_(std::move(ports)),
      center_(center) {
  // Both settings are loaded before any handler is connected, so they start no detection and post
  // no height during construction.
  snippetEnabled.set(defaults_.boolForKey(snippetEnabledKey));
  prefixMapping.set(markup::storedPrefixMapping(defaults_));

  const auto follow = [this] {
    redetect();
    refreshPreviews(SnippetUpdate::scheduled);
    postMetricsIfChanged();
  };
  connections_.push_back(inputText.changed().connect(follow));
  connections_.push_back(prefixMapping.changed().connect(follow));
  connections_.push_back(snippetEnabled.changed().connect([this] {
    if (snippetEnabled.get()) {
      // The snippet is not updated while it is off, so switching it on has to hand over the
      // current text and settings.
      const markup::ItemTypeSet disabled = disabledPrefixes();
      const markup::ParseFlags flags = parseFlags();
      snippet_->update(inputText.get(), prefixMapping.get(),
                       {.lockedTypes = disabled,
                        .blocksDisabled = flags.blocksDisabled,
                        .inlineFormattingDisabled = flags.inlineFormattingDisabled,
                        .completionDeletesTask = flags.completionDeletesTask});
    } else {
      snippet_->stop();
    }
    postMetricsIfChanged();
  }));
  connections_.push_back(engine_->preview.changed().connect([this] { previewChanged(); }));
  connections_.push_back(observedHostHeight.changed().connect([this] {
    // This is where a hint kept after the input was emptied finally goes, once the layout reports
    // a collapsed height.
    displayedPreviewContent.set(displayedAfterHostHeightChange(
        displayedPreviewContent.get(), engine_->preview.get(), observedHostHeight.get()));
  }));
  const auto metricsFollow = [this] { postMetricsIfChanged(); };
  connections_.push_back(contentHeight.changed().connect(metricsFollow));
  connections_.push_back(pendingMedia.changed().connect(metricsFollow));
  connections_.push_back(errorMessage.changed().connect(metricsFollow));
  // A change of the snippet's content can change its height, so the signal goes out before the new
  // total is worked out.
  const auto snippetMoved = [this] {
    snippetHeightChanged.emit();
    postMetricsIfChanged();
  };
  connections_.push_back(snippet_->group.changed().connect(snippetMoved));
  connections_.push_back(snippet_->fallback.changed().connect(snippetMoved));
  connections_.push_back(snippet_->noteTitle.changed().connect(snippetMoved));
  connections_.push_back(
      defaults_.changed.connect([this](const std::string& key) { settingChanged(key); }));

  const auto observe = [this](std::string_view name, auto handler) {
    observers_.push_back(center_.addObserver(std::string(name), std::move(handler)));
  };
  observe(didShowNotification, [this](const kf::Notification&) { didShow(); });
  observe(didHideNotification, [this](const kf::Notification&) { didHide(); });
  observe(targetDidChangeNotification, [this](const kf::Notification&) { targetDidChange(); });
  observe(shouldStageMediaNotification,
          [this](const kf::Notification& notification) { stage(notification.userInfo); });
  observe(shouldAppendInputNotification,
          [this](const kf::Notification& notification) { appendInput(notification.userInfo); });
}

TextCaptureBarModel::~TextCaptureBarModel() {
  // The handlers capture `this`, while the defaults, engine and snippet may live longer than the
  // model; a connection left in place would call into a destroyed object.
  for (sigc::connection& connection : connections_) connection.disconnect();
}

markup::CalloutStore TextCaptureBarModel::calloutStore() const {
  if (const auto raw = defaults_.stringForKey(calloutDefinitionsKey)) {
    // Stored text that cannot be read is treated like a missing setting and gives the default
    // callouts.
    if (auto store = markup::CalloutStore::fromRawValue(kf::toUtf16(*raw))) return *store;
  }
  return markup::CalloutStore::defaultStore();
}

markup::ItemTypeSet TextCaptureBarModel::disabledPrefixes() const {
  return shell::loadDisabledPrefixes(defaults_);
}

double TextCaptureBarModel::snippetPreferredHeight() const {
  // Without this port the height is 0, which the metrics count as nothing above the input, seam
  // included.
  return ports_.snippetPreferredHeight ? ports_.snippetPreferredHeight() : 0;
}

markup::ParseFlags TextCaptureBarModel::parseFlags() const {
  // The port's flags win; the stored settings are read only when no port was given.
  if (ports_.parseFlags) return ports_.parseFlags();
  return {.blocksDisabled = defaults_.boolForKey(markup::multiLineBlocksDisabledKey),
          .inlineFormattingDisabled = defaults_.boolForKey(markup::inlineFormattingDisabledKey),
          .completionDeletesTask = defaults_.boolForKey(markup::completionDeletesTaskKey)};
}

void TextCaptureBarModel::settingChanged(const std::string& key) {
  if (key == markup::prefixMappingKey) {
    // Setting the property is enough, as its change signal runs detection, previews and metrics.
    // The disabled prefixes have no property here, so their branch runs the same three steps
    // itself.
    prefixMapping.set(markup::storedPrefixMapping(defaults_));
  } else if (key == "disabledPrefixes") {
    redetect();
    refreshPreviews(SnippetUpdate::scheduled);
    postMetricsIfChanged();
  } else if (key == markup::multiLineBlocksDisabledKey ||
             key == markup::inlineFormattingDisabledKey ||
             key == markup::completionDeletesTaskKey) {
    // Detection takes no parse flags, so the detected type stays valid and only the previews are
    // renewed.
    refreshPreviews(SnippetUpdate::scheduled);
  } else if (key == snippetEnabledKey) {
    snippetEnabled.set(defaults_.boolForKey(snippetEnabledKey));
  } else if (key == calloutDefinitionsKey) {
    calloutsChanged.emit();
  } else if (key == "renderedFontSize" || key == "renderedFontFamily") {
    snippetHeightChanged.emit();
    postMetricsIfChanged();
  }
}

// The displayed hint and the live preview can differ here. After the input is emptied the metrics
// already follow the live preview and post a smaller height, while the old hint stays up until the
// host reports that it has collapsed.
void TextCaptureBarModel::previewChanged() {
  displayedPreviewContent.set(displayedAfterPreviewChange(
      displayedPreviewContent.get(), engine_->preview.get(), inputText.get().empty()));
  postMetricsIfChanged();
}

// ---- The view's events.

void TextCaptureBarModel::appear() {
  // Posts even when the metrics equal the last ones, because a view that has just appeared needs a
  // height. Storing them keeps the next unchanged update from posting again.
  const CaptureBarPostedMetrics now = metrics();
  posted_ = now;
  postCaptureBarPreferredHeight(center_, now.total, now.above);
}

void TextCaptureBarModel::disappear() {
  snippet_->stop();
  discardStagedMedia();
}

bool TextCaptureBarModel::isStagedFile(const std::filesystem::path& file,
                                       const std::optional<std::filesystem::path>& vault) const {
  // With no known staging folder nothing counts as staged, so no file is deleted or committed.
  if (!ports_.stagingFolder) return false;
  // Dropped and copied media are staged in the media folder in force, whatever vault the
  // capture is meant for; a vault's own staging folder counts too.
  if (liesInFolder(file, ports_.stagingFolder(std::nullopt))) return true;
  return vault && liesInFolder(file, ports_.stagingFolder(vault));
}

void TextCaptureBarModel::discardStagedMedia() {
  for (const PendingMedia& item : pendingMedia.get()) {
    // A file outside the staging folders is dropped from the list but left on disk.
    if (isStagedFile(item.stagedURL, item.vaultURL)) removeQuietly(item.stagedURL);
  }
  pendingMedia.set({});
}

void TextCaptureBarModel::submit() {
  kf::Text working = kf::trimmedWhitespaceAndNewlines(inputText.get());
  if (working.empty()) return;
  // Tested before any staged file is touched, so a refusal here leaves both the text and the files
  // ready for another submit.
  if (!ports_.capture || (ports_.captureAvailable && !ports_.captureAvailable())) {
    logger_.error("submit: QuickCaptureService unavailable; keeping the input");
    errorMessage.set(u"Capture is not available yet");
    return;
  }

  const markup::ItemTypeSet disabled = disabledPrefixes();
  for (const PendingMedia& item : pendingMedia.get()) {
    const bool staged = isStagedFile(item.stagedURL, item.vaultURL);
    // The user has removed the name from the text, so the file is no longer wanted and goes
    // without being committed.
    if (!containsReference(working, item.relativePath)) {
      if (staged) removeQuietly(item.stagedURL);
      continue;
    }
    // The commit port sees only files found in a staging folder. For others an error is made here,
    // so they take the same path as a failed commit.
    media::MediaResult<std::string> committed =
        staged ? ports_.commit(item.stagedURL, kf::toUtf8(item.relativePath), item.vaultURL)
               : kf::unexpected(media::MediaStorageError{
                     .domain = "MediaStorage",
                     .code = 3,
                     .description = "The staged file is not in the staging folder"});
    if (committed) {
      const kf::Text name = kf::toUtf16(*committed);
      // The commit may return another name than the one asked for, and the text has to follow it:
      // if "a.png" comes back as "b.png", each whole "a.png" in the text becomes "b.png".
      if (name != item.relativePath) working = replaceReference(working, item.relativePath, name);
    } else {
      logger_.error("commitStagedMedia failed: {} ({} {})", committed.error().description,
                    committed.error().domain, committed.error().code);
      // Without its file the media line would point at nothing, so it goes; other lines that
      // mention the name stay.
      working = removeMediaLinesOf(working, item.relativePath, prefixMapping.get(), disabled);
      if (staged) removeQuietly(item.stagedURL);
    }
  }
  // By now each item has been committed, removed or refused. The list is emptied before the
  // capture, so a failed capture followed by a second submit does not handle the same items again.
  pendingMedia.set({});

  const std::optional<CaptureOutcome> outcome = ports_.capture(working);
  // The service is looked up anew by the port, so it can be gone although the test above found it.
  if (!outcome) {
    logger_.error("submit: QuickCaptureService unavailable; keeping the input");
    // The edited text goes back, not the original one, because it already carries the committed
    // names and lacks the lines of failed media.
    failCapture(working, u"Capture is not available yet");
    return;
  }
  if (!isDelivered(*outcome)) {
    failCapture(working, captureFailureMessage(*outcome));
    return;
  }
  errorMessage.set(std::nullopt);
  // The input still holds the text at this point; didHide clears it.
  center_.post(std::string(shouldDismissNotification));
}

void TextCaptureBarModel::failCapture(const kf::Text& workingText, const kf::Text& message) {
  // Setting the text runs detection and previews again; the message then opens the preview row,
  // even if the text has no match to show.
  inputText.set(workingText);
  errorMessage.set(message);
}

void TextCaptureBarModel::cancel() {
  // Only the media go here. The text is cleared by didHide once the bar is hidden.
  discardStagedMedia();
  center_.post(std::string(shouldDismissNotification));
}

// ---- Following the input.

void TextCaptureBarModel::redetect() {
  // Has to run before refreshPreviews, which passes the stored result on to the engine.
  detected.set(PrefixDetector::detect(inputText.get(), prefixMapping.get(), disabledPrefixes()));
}

void TextCaptureBarModel::refreshPreviews(SnippetUpdate update) {
  const markup::ItemTypeSet disabled = disabledPrefixes();
  const markup::ParseFlags flags = parseFlags();
  const PrefixDetector::Result& result = detected.get();
  // The engine is updated even when the snippet is off, since the hint line, accent and height
  // depend on its preview.
  engine_->update(inputText.get(), result.type, result.isMixed, prefixMapping.get(), disabled,
                  flags, calloutStore());
  if (!snippetEnabled.get()) return;
  const CaptureBarSyncOptions options{.lockedTypes = disabled,
                                      .blocksDisabled = flags.blocksDisabled,
                                      .inlineFormattingDisabled = flags.inlineFormattingDisabled,
                                      .completionDeletesTask = flags.completionDeletesTask};
  // An edit only schedules the snippet, while showing the bar or changing the target refreshes it
  // directly.
  if (update == SnippetUpdate::scheduled) {
    snippet_->update(inputText.get(), prefixMapping.get(), options);
  } else {
    snippet_->refresh(inputText.get(), prefixMapping.get(), options);
  }
}

// ---- Metrics.

CaptureBarPostedMetrics TextCaptureBarModel::metrics() const {
  return captureBarMetrics({.snippetEnabled = snippetEnabled.get(),
                            .snippetPreferredHeight = snippetPreferredHeight(),
                            .contentHeight = contentHeight.get(),
                            .stagedCount = static_cast<int64_t>(pendingMedia.get().size()),
                            .inputIsEmpty = inputText.get().empty(),
                            .livePreview = engine_->preview.get(),
                            .showsError = errorMessage.get().has_value()});
}

void TextCaptureBarModel::postMetricsIfChanged() {
  const CaptureBarPostedMetrics now = metrics();
  // One edit can arrive here through several signals; equal metrics are posted only once.
  if (posted_ == now) return;
  // Stored before posting, so a change made by an observer during the post is compared with the
  // new values.
  posted_ = now;
  postCaptureBarPreferredHeight(center_, now.total, now.above);
}

// ---- Notification handlers.

void TextCaptureBarModel::stage(const kf::PlistDictionary& info) {
  std::optional<StagingRequest> request = readStagingRequest(info);
  if (!request) return;
  // Checked on entry because an accepted item may later be committed or deleted.
  if (!isStagedFile(request->media.stagedURL, request->media.vaultURL)) {
    logger_.error("stage: '{}' is not in the staging folder; ignored",
                  request->media.stagedURL.string());
    return;
  }
  // The markup gets a line of its own, so a failed commit can later take that line out without
  // touching what the user typed.
  if (request->markup) {
    kf::Text text = inputText.get();
    if (!text.empty()) text += u'\n';
    text += *request->markup;
    inputText.set(text);
  }
  pendingMedia.modify(
      [&](std::vector<PendingMedia>& items) { items.push_back(std::move(request->media)); });
}

void TextCaptureBarModel::appendInput(const kf::PlistDictionary& info) {
  const auto found = info.find("text");
  if (found == info.end()) return;
  const std::string* text = found->second.getIf<std::string>();
  // A value of another type and an empty string are both ignored, so no bare line break is added.
  // "def" appended to "abc" gives "abc" and "def" on two lines.
  if (!text || text->empty()) return;
  kf::Text input = inputText.get();
  if (!input.empty()) input += u'\n';
  input += kf::toUtf16(*text);
  inputText.set(input);
}

void TextCaptureBarModel::didShow() {
  // The text may be unchanged since the last time, in which case no signal would renew the type
  // and the previews.
  redetect();
  refreshPreviews(SnippetUpdate::immediate);
}

void TextCaptureBarModel::didHide() {
  // Clearing the text runs the usual change handlers, which only schedule the snippet; the refresh
  // below empties it directly, so the old content is not left for the next showing.
  inputText.set(u"");
  // After a successful submit the list is already empty, so committed files are not affected; this
  // catches a bar hidden without submitting.
  discardStagedMedia();
  errorMessage.set(std::nullopt);
  if (snippetEnabled.get()) {
    const markup::ItemTypeSet disabled = disabledPrefixes();
    const markup::ParseFlags flags = parseFlags();
    snippet_->refresh(u"", prefixMapping.get(),
                      {.lockedTypes = disabled,
                       .blocksDisabled = flags.blocksDisabled,
                       .inlineFormattingDisabled = flags.inlineFormattingDisabled,
                       .completionDeletesTask = flags.completionDeletesTask});
  }
}

// The detected type depends on the text and the prefixes, not on the target, so only the previews
// are redone.
void TextCaptureBarModel::targetDidChange() { refreshPreviews(SnippetUpdate::immediate); }

}  // namespace kestrow::capture::bar
