/*
 * Plans how a note's Markdown splits into text and file steps, and sends such steps to another
 * application as a chain of URLs, one chain at a time. startExport opens the create URL; the
 * application's callback reaches handleCallbackURL, which stores the note id and lets sendNextStep
 * open the next URL, until no step is left. The chain's state is the config, the pending steps,
 * the note id and the timer, and resetState clears them together when a chain finishes, fails or
 * times out. The generation number ties a timer to the export that armed it. The planners touch
 * none of this state, and the Ulysses authorizations are kept apart in their own map.
 */
#include "app/export/steps/URLSchemeExportManager.h"

#include <cstdio>
#include <algorithm>
#include <map>
#include <utility>

#include "app/export/folder/ExportImageLinks.h"
#include "app/export/folder/ExportReadableFile.h"
#include "platform/base/Base64.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Log.h"
#include "platform/base/MainLoop.h"
#include "platform/base/MainThread.h"
#include "platform/base/Regex.h"

namespace kestrow::exporting {
namespace {

const kf::Logger& stepLog() {
  static const kf::Logger log("URLSchemeExport");
  return log;
}

// "![alt](file:///…)": the alternative text holds no "]" (line breaks allowed), the target
// runs to the first ")".
const kf::Regex& localMediaPattern() {
  static const kf::Regex pattern = *kf::Regex::compile(u"!\\[[^\\]]*\\]\\((file:///[^\\)]+)\\)");
  return pattern;
}

// The comparison is exact, so the extension has to be in lower case already, as references() makes
// it. A name without an extension is no image.
bool isImageExtension(const std::optional<kf::Text>& extension) {
  if (!extension) return false;
  for (const std::u16string_view image : {u"jpg", u"jpeg", u"png", u"gif", u"pdf", u"raw"}) {
    if (*extension == image) return true;
  }
  return false;
}

bool isLineBreak(char16_t c) {
  return c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\u0085' || c == u'\u2028' ||
         c == u'\u2029';
}

// Strips line breaks but not spaces or tabs, so the indentation of a first line survives. Text
// made of line breaks alone becomes empty.
kf::Text trimmedLineBreaks(kf::TextView text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && isLineBreak(text[start])) ++start;
  while (end > start && isLineBreak(text[end - 1])) --end;
  return kf::Text(text.substr(start, end - start));
}

// Works in one pass and does not look at its own output again: three line feeds become two, while
// four become three, the first three giving two and the fourth being copied. Near the end substr
// returns fewer than three characters, which simply don't match.
kf::Text collapsedAndTrimmed(kf::TextView text) {
  kf::Text collapsed;
  collapsed.reserve(text.size());
  size_t index = 0;
  while (index < text.size()) {
    if (text.substr(index, 3) == u"\n\n\n") {
      collapsed += u"\n\n";
      index += 3;
    } else {
      collapsed += text[index++];
    }
  }
  return trimmedLineBreaks(collapsed);
}

// Counts 1048576 bytes to the megabyte: 26214400 gives "25.0". The largest 64-bit size needs 16
// characters, so the buffer suffices.
std::string megabytes(uint64_t size) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(size) / 1048576.0);
  return buffer;
}

// What the file system says of one referenced file, under the local-file rule.
struct FileState {
  // "missing" is also the answer for every refusal other than "outside", not just for a file that
  // doesn't exist.
  enum class Kind { present, missing, outside };
  Kind kind = Kind::missing;
  uint64_t size = 0;
};

FileState fileState(const std::filesystem::path& path,
                    const std::vector<std::filesystem::path>& roots) {
  // No size limit is passed here, unlike in readStepFile, so that a file that is too large still
  // comes back with its size and the planner can report it as oversized.
  auto opened = ExportReadableFile::open(path, std::nullopt, roots);
  if (opened) return {.kind = FileState::Kind::present, .size = opened->size()};
  if (opened.error().cause == ExportFileRefusalCause::outside) {
    return {.kind = FileState::Kind::outside};
  }
  return {};
}

// One local media reference of the text.
struct Reference {
  // Covers the whole link from "![" to ")", so cutting this range leaves nothing of it in the
  // text.
  kf::Range range;
  // Nothing when the target is no file URL.
  std::optional<std::filesystem::path> path;
  // Stays empty, like the extension, when there is no path.
  kf::Text filename;
  std::optional<kf::Text> extension;
};

// Returns the references in text order; attachmentSteps relies on that when it walks them
// backwards.
std::vector<Reference> references(kf::TextView markdown) {
  std::vector<Reference> found;
  for (const kf::RegexMatch& match : localMediaPattern().allMatches(markdown)) {
    const kf::Range target = match.group(1);
    Reference reference{.range = match.range};
    reference.path = localImagePath(markdown.substr(target.location, target.length));
    if (reference.path) {
      reference.filename = lastPathComponent(*reference.path);
      // The extension is what follows the last dot, in lower case: "Photo.JPG" gives "jpg" and
      // "a.tar.gz" gives "gz". A name without a dot has none.
      const size_t dot = reference.filename.rfind(u'.');
      if (dot != kf::Text::npos) {
        reference.extension = kf::lowerPosix(kf::TextView(reference.filename).substr(dot + 1));
      }
    }
    // A reference without a path is kept as well, so that the planners still cut its link out of
    // the text, although it yields neither a step nor a drop.
    found.push_back(std::move(reference));
  }
  return found;
}

MediaDrop drop(const Reference& reference, MediaDrop::Reason reason, kf::Text detail = {}) {
  return {.filename = reference.filename, .reason = reason, .detail = std::move(detail)};
}

MediaDrop noAccessDrop(const Reference& reference) {
  stepLog().error("Skipping file outside the vault and media folders: {}", reference.filename);
  return drop(reference, MediaDrop::Reason::noFolderAccess);
}

// The text and file steps of the text, interleaved. `accepts` decides each reference: a step,
// a drop, or nothing.
template <class Decide>
MediaStepPlan interleaved(kf::TextView markdown, bool collapse, Decide decide) {
  MediaStepPlan plan;
  const auto piece = [&](int64_t from, int64_t to) {
    // Two links side by side, or one at the very start or end, leave no text between them.
    if (to <= from) return;
    const kf::TextView text = markdown.substr(from, to - from);
    kf::Text cleaned = collapse ? collapsedAndTrimmed(text) : trimmedLineBreaks(text);
    if (!cleaned.empty()) plan.steps.emplace_back(TextStep{std::move(cleaned)});
  };
  int64_t previousEnd = 0;
  for (const Reference& reference : references(markdown)) {
    piece(previousEnd, reference.range.location);
    previousEnd = reference.range.end();
    decide(reference, plan);
  }
  piece(previousEnd, static_cast<int64_t>(markdown.size()));
  return plan;
}

std::vector<std::filesystem::path> defaultRoots() { return exportReadableRoots(); }

}  // namespace

URLSchemeExportManager::URLSchemeExportManager() : URLSchemeExportManager(Services{}) {}

URLSchemeExportManager::URLSchemeExportManager(Services services) : services_(std::move(services)) {
  // Filling in the default here lets readStepFile call the function without checking it.
  if (!services_.readableRoots) services_.readableRoots = defaultRoots;
}

URLSchemeExportManager& URLSchemeExportManager::shared() {
  // Allocated once and never deleted, so the pointer captured by a running timer can't dangle
  // while the program shuts down.
  static auto* manager = new URLSchemeExportManager();
  return *manager;
}

bool URLSchemeExportManager::isIdle() const {
  return !currentConfig_ && pendingSteps_.empty() && !noteId_ && !timeout_.isPending();
}

URLOpenResult URLSchemeExportManager::startExport(const ExportAppConfig& config, kf::TextView title,
                                                  std::vector<ExportStep> steps,
                                                  std::vector<kf::UrlQueryItem> extraItems) {
  kf::assertMain();
  // Starting an export abandons a chain that is still waiting. The new generation number then
  // makes any timer of the old chain return without effect.
  resetState();
  ++exportGeneration_;
  const size_t stepCount = steps.size();
  currentConfig_ = config;
  pendingSteps_ = std::move(steps);
  noteId_.reset();

  kf::Text createText;
  // A leading text step travels in the create URL, so [text, file, text] leaves [file, text]
  // pending. When a file comes first, as in the plans of attachmentSteps, the note is created
  // without body text and all steps stay pending.
  if (!pendingSteps_.empty()) {
    if (auto* first = std::get_if<TextStep>(&pendingSteps_.front())) {
      createText = std::move(first->text);
      pendingSteps_.erase(pendingSteps_.begin());
    }
  }
  // Ulysses gets the title as a heading, so title "Plan" and text "Body" become "# Plan\n\nBody";
  // Bear gets it as a query item.
  if (config.name == u"Ulysses") createText = u"# " + kf::Text(title) + u"\n\n" + createText;
  if (config.name == u"Bear") {
    extraItems.push_back({.name = "title", .value = kf::toUtf8(title)});
  }
  std::optional<std::string> callback;
  // A callback is requested just when steps remain, because they need the note id it brings.
  if (!pendingSteps_.empty()) callback = exportStepCallback(config.appKey);

  const std::optional<std::string> url =
      config.buildCreateURL ? config.buildCreateURL(createText, callback, extraItems)
                            : std::nullopt;
  // A config without a create URL builder ends here too. The default result carries no message,
  // which tells this case from a failed open.
  if (!url) {
    stepLog().error("Failed to build {} create URL", config.name);
    resetState();
    return {};
  }
  stepLog().info("Starting {} export with {} steps", config.name, stepCount);
  // Armed before the URL is opened, so that a callback arriving while the opener still runs finds
  // the timer in place and can replace or cancel it. If the open fails, resetState cancels it.
  if (callback) armTimeout(exportGeneration_);
  URLOpenResult opened = openURLWithInstalledApp(*url, services_.opener);
  if (opened.isOpened) return opened;
  stepLog().error("Failed to open {} URL \u2014 is it installed?", config.name);
  resetState();
  return opened;
}

void URLSchemeExportManager::handleCallback(std::string_view identifier) {
  kf::assertMain();
  stepLog().info("handleCallback: id='{}', gen={}, pending={}", identifier, exportGeneration_,
                 pendingSteps_.size());
  // The first callback has to bring an id, since the steps after it have no note to address
  // otherwise. Later callbacks may come without one; the stored id is kept even if they name
  // another.
  if (!noteId_) {
    if (identifier.empty()) {
      stepLog().error(
          "handleCallback: identifier is empty and noteId is nil \u2014 skipping {} remaining "
          "steps",
          pendingSteps_.size());
      resetState();
      return;
    }
    noteId_ = kf::toUtf16(identifier);
    stepLog().info("Note created: {}", identifier);
  }
  // A callback that arrives after the chain was reset does no harm to a later one: with no config
  // left, sendNextStep skips its loop and resets again, which clears the id just stored.
  sendNextStep();
}

bool URLSchemeExportManager::handleCallbackURL(std::string_view url) {
  // Returning false for any other URL tells the caller that it was not meant for this chain.
  const auto components = kf::UrlComponents::parse(url);
  if (!components || !components->hasScheme("kestrow") || components->host != "x-callback-url" ||
      components->path != "/export-step") {
    return false;
  }
  // The id is read from "identifier", then from "targetId". With neither, an empty string goes on,
  // which handleCallback accepts once it knows the note.
  std::string identifier = components->queryValue("identifier")
                               .value_or(components->queryValue("targetId").value_or(""));
  handleCallback(identifier);
  return true;
}

// Opens at most one URL per call and then returns, because the next step has to wait for the
// callback of this one. The loop goes round again just for a file that can't be read.
void URLSchemeExportManager::sendNextStep() {
  while (currentConfig_ && !pendingSteps_.empty()) {
    ExportStep step = std::move(pendingSteps_.front());
    // The step leaves the queue before it is sent, so it is not retried, and isLast below means
    // that nothing follows it. The last step therefore asks for no callback.
    pendingSteps_.erase(pendingSteps_.begin());
    const bool isLast = pendingSteps_.empty();
    const int64_t generation = exportGeneration_;
    std::optional<std::string> callback;
    if (!isLast) callback = exportStepCallback(currentConfig_->appKey);
    const kf::Text noteId = noteId_.value_or(kf::Text());

    if (const auto* text = std::get_if<TextStep>(&step)) {
      stepLog().info("sendNextStep: text, {} chars, isLast={}", text->text.size(), isLast);
      // From here on an error ends the whole chain: the steps still pending are dropped, while the
      // note and what was already added to it stay in the application.
      if (!currentConfig_->buildTextURL) {
        stepLog().error("App {} doesn't support text append", currentConfig_->name);
        resetState();
        return;
      }
      const auto url = (*currentConfig_->buildTextURL)(noteId, text->text, callback);
      if (!url) {
        stepLog().error("Failed to build text URL");
        resetState();
        return;
      }
      openURL(*url, generation, isLast);
      return;
    }
    if (const auto* file = std::get_if<FileStep>(&step)) {
      stepLog().info("sendNextStep: file '{}', isLast={}", file->filename, isLast);
      // The file is read when its turn comes, not during planning. If it has gone or grown too
      // large since then, the chain loses this file alone.
      const std::optional<std::string> contents = readStepFile(*file);
      if (!contents) {
        stepLog().error("Could not read file at {}, skipping", file->path);
        continue;
      }
      const auto url = currentConfig_->buildImageURL
                           ? currentConfig_->buildImageURL(noteId, kf::base64Encode(*contents),
                                                           file->filename, callback)
                           : std::nullopt;
      if (!url) {
        stepLog().error("Failed to build image URL");
        resetState();
        return;
      }
      openURL(*url, generation, isLast);
      return;
    }
    // The variant has three alternatives and the other two have returned or continued above, so
    // this get can't throw.
    const auto& keywords = std::get<UlyssesKeywordsStep>(step);
    stepLog().info("sendNextStep: ulysses attach-keywords, isLast={}", isLast);
    const auto url =
        UlyssesURLBuilders::attachKeywords(noteId, keywords.keywords, keywords.token, callback);
    if (!url) {
      stepLog().error("Failed to build attach-keywords URL");
      resetState();
      return;
    }
    openURL(*url, generation, isLast);
    return;
  }
  // Reached when there is no chain, or when the last steps were unreadable files: with a single
  // such file pending, the loop skips it and ends with an empty queue.
  stepLog().info("Export complete");
  resetState();
}

std::optional<std::string> URLSchemeExportManager::readStepFile(const FileStep& step) const {
  // Applies the size limit and the roots anew, since the file may have changed between planning
  // and sending.
  auto opened = ExportReadableFile::open(step.path, static_cast<uint64_t>(stepFileSizeLimit),
                                         services_.readableRoots());
  if (!opened) return std::nullopt;
  auto contents = opened->readAll();
  if (!contents) return std::nullopt;
  return std::move(*contents);
}

void URLSchemeExportManager::openURL(const std::string& url, int64_t generation, bool isLast) {
  const auto components = kf::UrlComponents::parse(url);
  // The query can hold note text, file contents and the Ulysses token, so the log gets just the
  // length and the path.
  stepLog().info("openURL: {} chars, path={}", url.size(), components ? components->path : "");
  // Each step that expects an answer gets a full waiting time of its own. The last one expects
  // none, and the reset below cancels the timer left from the step before.
  if (!isLast) armTimeout(generation);
  if (!openURLWithInstalledApp(url, services_.opener).isOpened) {
    stepLog().error("Failed to open URL for step ({} chars)", url.size());
    resetState();
    return;
  }
  if (isLast) {
    stepLog().info("Export complete");
    resetState();
  }
}

void URLSchemeExportManager::armTimeout(int64_t generation) {
  timeout_.cancel();
  timeout_ =
      kf::MainTimer(kf::mainLoopNow() + kf::mainLoopDuration(timeoutSeconds), [this, generation] {
        // exportGeneration_ grows with each startExport, so a timer armed for export 3 does
        // nothing once export 4 has begun.
        if (exportGeneration_ != generation) return;
        stepLog().error("Export timed out waiting for callback");
        resetState();
      });
}

// Leaves the generation number alone, because startExport is what moves it on.
void URLSchemeExportManager::resetState() {
  pendingSteps_.clear();
  noteId_.reset();
  currentConfig_.reset();
  timeout_.cancel();
}

namespace {

// The destinations whose token this run asked Ulysses for, with when it asked (main-loop time).
std::map<std::string, int64_t>& ulyssesAuthorizations() {
  static std::map<std::string, int64_t> started;
  return started;
}

constexpr double ulyssesAuthorizationSeconds = 600;

}  // namespace

bool URLSchemeExportManager::authorizeUlysses(const kf::Uuid& destination, UrlOpener* opener) {
  const auto url = UlyssesURLBuilders::authorize(ulyssesAuthorizeCallback(destination));
  if (!url) return false;
  if (!openURLWithInstalledApp(*url, opener).isOpened) return false;
  // Recorded after the URL was opened, so a failed request leaves no entry. Asking again for the
  // same destination overwrites the time and starts the period anew.
  ulyssesAuthorizations()[destination.string()] = kf::mainLoopNow();
  return true;
}

bool URLSchemeExportManager::takeUlyssesAuthorization(const kf::Uuid& destination) {
  auto& started = ulyssesAuthorizations();
  const auto found = started.find(destination.string());
  if (found == started.end()) return false;
  const int64_t at = found->second;
  // The entry is removed before its age is judged, so one request is good for one answer, even a
  // late one. An answer after exactly 600 seconds still counts; a second take finds nothing and
  // returns false.
  started.erase(found);
  return kf::mainLoopNow() - at <= kf::mainLoopDuration(ulyssesAuthorizationSeconds);
}

// ---- Planning.

MediaStepPlan URLSchemeExportManager::inlineFileSteps(kf::TextView markdown, int64_t limit) {
  return inlineFileSteps(markdown, limit, defaultRoots());
}

MediaStepPlan URLSchemeExportManager::inlineFileSteps(
    kf::TextView markdown, int64_t limit, const std::vector<std::filesystem::path>& roots) {
  MediaStepPlan plan =
      interleaved(markdown, false, [&](const Reference& reference, MediaStepPlan& into) {
        // No path means nothing to send or report, but interleaved has already passed over the
        // link, so it is missing from the text steps.
        if (!reference.path) return;
        const FileState state = fileState(*reference.path, roots);
        if (state.kind == FileState::Kind::outside) {
          into.drops.push_back(noAccessDrop(reference));
        } else if (state.kind == FileState::Kind::missing) {
          stepLog().error("File not found, skipping: {}", *reference.path);
          into.drops.push_back(drop(reference, MediaDrop::Reason::missingFile));
        } else if (state.size > static_cast<uint64_t>(limit)) {
          const std::string size = megabytes(state.size);
          stepLog().error("Skipping oversized file ({} MB): {}", kf::priv(size),
                          reference.filename);
          into.drops.push_back(
              drop(reference, MediaDrop::Reason::oversized, kf::toUtf16(size + " MB")));
        } else {
          into.steps.emplace_back(
              FileStep{.path = *reference.path, .filename = reference.filename});
        }
      });
  // The flag says that the text has a local media link, even when every file behind one was
  // dropped; attachmentSteps sets it by the files that remain.
  plan.flag = localMediaPattern().firstMatch(markdown).has_value();
  // Without such a link the original text replaces the trimmed piece, so its outer line breaks
  // survive and an empty text still gives one step.
  if (!plan.flag) plan.steps = {TextStep{kf::Text(markdown)}};
  return plan;
}

MediaStepPlan URLSchemeExportManager::attachmentSteps(kf::TextView markdown, int64_t limit) {
  return attachmentSteps(markdown, limit, defaultRoots());
}

MediaStepPlan URLSchemeExportManager::attachmentSteps(
    kf::TextView markdown, int64_t limit, const std::vector<std::filesystem::path>& roots) {
  const std::vector<Reference> found = references(markdown);
  if (found.empty()) return {.steps = {TextStep{kf::Text(markdown)}}};
  MediaStepPlan plan;
  std::vector<ExportStep> files;
  kf::Text remaining(markdown);
  // Goes from the last reference to the first, because erasing a link shifts everything after it.
  // With links at 5 and 40, erasing the one at 40 first leaves position 5 valid.
  for (auto reference = found.rbegin(); reference != found.rend(); ++reference) {
    if (reference->path) {
      // The format is checked before the file is opened, so an unsupported file is reported as
      // such even if it is missing too.
      if (!isImageExtension(reference->extension)) {
        stepLog().info("Skipping unsupported format for attachment: {}", reference->filename);
        plan.drops.push_back(drop(*reference, MediaDrop::Reason::unsupportedFormat));
      } else {
        const FileState state = fileState(*reference->path, roots);
        if (state.kind == FileState::Kind::outside) {
          plan.drops.push_back(noAccessDrop(*reference));
        } else if (state.kind == FileState::Kind::missing) {
          stepLog().error("Skipping missing file: {}", reference->filename);
          plan.drops.push_back(drop(*reference, MediaDrop::Reason::missingFile));
        } else if (state.size > static_cast<uint64_t>(limit)) {
          const std::string size = megabytes(state.size);
          stepLog().error("Skipping oversized file ({} MB): {}", kf::priv(size),
                          reference->filename);
          plan.drops.push_back(
              drop(*reference, MediaDrop::Reason::oversized, kf::toUtf16(size + " MB")));
        } else {
          // Inserting at the front turns the backward walk into text order again; the drops get
          // the same effect from the reverse after the loop.
          files.insert(files.begin(),
                       FileStep{.path = *reference->path, .filename = reference->filename});
        }
      }
    }
    // The link is removed whether its file was accepted, dropped or had no path.
    remaining.erase(static_cast<size_t>(reference->range.location),
                    static_cast<size_t>(reference->range.length));
  }
  std::reverse(plan.drops.begin(), plan.drops.end());
  plan.flag = !files.empty();
  plan.steps = std::move(files);
  // The text follows all files as one step, with the gaps left by the links narrowed. It is added
  // even when nothing remains of the text.
  plan.steps.emplace_back(TextStep{collapsedAndTrimmed(remaining)});
  return plan;
}

MediaStepPlan URLSchemeExportManager::splitImageSteps(kf::TextView markdown, int64_t limit) {
  return splitImageSteps(markdown, limit, defaultRoots());
}

MediaStepPlan URLSchemeExportManager::splitImageSteps(
    kf::TextView markdown, int64_t limit, const std::vector<std::filesystem::path>& roots) {
  // Text without a local link is returned untouched, before any trimming. For the rest, a negative
  // limit counts as 0 in the cap below; converted directly to unsigned, -1 would become a huge
  // number and let every size through.
  if (!localMediaPattern().firstMatch(markdown)) return {.steps = {TextStep{kf::Text(markdown)}}};
  // Never more than a file read of an export may take.
  const uint64_t cap = std::min(static_cast<uint64_t>(std::max<int64_t>(limit, 0)), exportReadCap);
  MediaStepPlan plan =
      interleaved(markdown, true, [&](const Reference& reference, MediaStepPlan& into) {
        if (!reference.path) return;
        if (!isImageExtension(reference.extension)) {
          stepLog().info("Skipping unsupported format: {}", reference.filename);
          into.drops.push_back(drop(reference, MediaDrop::Reason::unsupportedFormat));
          return;
        }
        const FileState state = fileState(*reference.path, roots);
        if (state.kind == FileState::Kind::outside) {
          into.drops.push_back(noAccessDrop(reference));
        } else if (state.kind == FileState::Kind::missing || state.size > cap) {
          // Missing and oversized files share one reason here and carry no size, unlike in the
          // other two planners.
          stepLog().error("Skipping missing or oversized file: {}", reference.filename);
          into.drops.push_back(drop(reference, MediaDrop::Reason::missingFile));
        } else {
          into.steps.emplace_back(
              FileStep{.path = *reference.path, .filename = reference.filename});
          // Set for an accepted file alone, so a text whose links were all dropped comes back with
          // the flag unset.
          into.flag = true;
        }
      });
  return plan;
}

}  // namespace kestrow::exporting
