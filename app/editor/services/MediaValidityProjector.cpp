/*
 * Turns the media lines of a document into a per-line state list for the page. A delivery first
 * refreshes the latest inputs, by moving their lines or rebuilding them, then records the document
 * generation, then dispatches. Dispatch looks each reference up in a cache keyed by its text, runs
 * the validity provider for the missing ones and sends the list when the page does not hold it
 * already. A change notification and a delayed re-check alter the same cache and come back through
 * dispatch. Counters on the cache tell these paths whether states or answers obtained earlier
 * still apply.
 */
#include "app/editor/services/MediaValidityProjector.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "app/editor/services/MediaReferenceCoordinator.h"
#include "app/media/MediaFiles.h"
#include "core/document/DocumentNode.h"
#include "core/document/EditClassifier.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "platform/base/MainThread.h"

namespace kestrow::editor {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so that text must outlive it. Line breaks are not
// blanks here and stay.
std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The reference a media line names: display content or raw text, blanks trimmed, one pair of
// enclosing quotes removed.
std::string referenceText(const document::ItemNode& item) {
  const std::string text =
      kf::toUtf8(item.displayContent() ? *item.displayContent() : item.content().rawText);
  std::string_view reference = trimmedBlanks(text);
  if (!reference.empty()) {
    const char first = reference.front();
    if ((first == '\'' || first == '"') && reference.back() == first) {
      // A lone quote character is both front and back of the text, so the size check keeps size()
      // - 2 from wrapping around and yields an empty reference. Blanks inside the quotes survive:
      // the text " a.png " in quotes keeps both of its spaces.
      reference = reference.size() >= 2 ? reference.substr(1, reference.size() - 2) : "";
    }
  }
  return std::string(reference);
}

MediaLineState::State stateOf(int state) {
  switch (state) {
    case 0:
      return MediaLineState::State::resolved;
    case 1:
      return MediaLineState::State::pending;
    // Any value other than 0 and 1 counts as failed.
    default:
      return MediaLineState::State::failed;
  }
}

}  // namespace

std::shared_ptr<MediaValidityProjector> MediaValidityProjector::create(
    std::shared_ptr<EditorBridgeCommands> bridge, VaultURLProvider vaultURLProvider,
    DocumentGenerationProvider documentGenerationProvider, ValidityProvider validityProvider,
    kf::NotificationCenter* notificationCenter) {
  if (!validityProvider) {
    // The default check looks at the roots alone and ignores the vault argument.
    validityProvider = [](std::string_view reference,
                          const std::vector<std::filesystem::path>& roots,
                          const std::optional<std::filesystem::path>&) {
      return stateOf(mediaReferenceState(reference, roots));
    };
  }
  // The constructor is private, so std::make_shared cannot reach it. The object has to be owned by
  // a shared_ptr because start() and the re-check task use weak_from_this(). The notification
  // centre is kept by reference and must outlive the projector.
  return std::shared_ptr<MediaValidityProjector>(new MediaValidityProjector(
      std::move(bridge), std::move(vaultURLProvider), std::move(documentGenerationProvider),
      std::move(validityProvider),
      notificationCenter ? *notificationCenter : kf::NotificationCenter::shared()));
}

MediaValidityProjector::MediaValidityProjector(
    std::shared_ptr<EditorBridgeCommands> bridge, VaultURLProvider vaultURLProvider,
    DocumentGenerationProvider documentGenerationProvider, ValidityProvider validityProvider,
    kf::NotificationCenter& notificationCenter)
    : bridge_(std::move(bridge)),
      vaultURLProvider_(std::move(vaultURLProvider)),
      documentGenerationProvider_(std::move(documentGenerationProvider)),
      validityProvider_(std::move(validityProvider)),
      notificationCenter_(notificationCenter) {}

MediaValidityProjector::~MediaValidityProjector() { fallbackTask_.cancel(); }

std::vector<MediaInput> MediaValidityProjector::mediaInputs(
    const document::DocumentNode& document, const std::vector<document::ItemNode*>* mediaNodes) {
  const std::vector<document::ItemNode*> items =
      mediaNodes ? *mediaNodes : document.flattenedItems();
  std::vector<MediaInput> inputs;
  for (const document::ItemNode* item : items) {
    // Repeated references are not merged: two lines naming the same file give two inputs, which
    // later share one cache entry.
    if (item->type() != markup::ItemType::media || item->parentBlockId()) continue;
    inputs.push_back({.lineNumber0 = item->range().start.line, .content = referenceText(*item)});
  }
  return inputs;
}

void MediaValidityProjector::deliver(const document::DocumentNode& document,
                                     const document::TouchedCategories* touched,
                                     const std::vector<document::ItemNode*>* mediaNodes,
                                     std::optional<LineMove> pageMoved,
                                     const std::set<int64_t>* changedLines) {
  incrementUpdateCount();
  // The short cut needs the move, the changed lines and the media nodes together; with one of them
  // absent the inputs are rebuilt from the document.
  const bool followed =
      pageMoved && changedLines && mediaNodes && followMove(*mediaNodes, *pageMoved, *changedLines);
  if (!followed) update(mediaInputs(document, mediaNodes));
  // In builds with assertions this reads all references again to prove that the short cut gave the
  // same inputs as a rebuild.
  assert(latestInputs_ == mediaInputs(document, mediaNodes));
  // The re-check and the change notification compare against this value later to see whether the
  // line numbers in latestInputs_ still fit the page.
  setLatestDocumentGeneration(documentGenerationProvider_());
  const std::optional<std::filesystem::path> vault = vaultURLProvider_();
  // Pass latestInputs_ itself, not a copy: dispatch compares addresses to decide whether the kept
  // states may be used.
  dispatch(latestInputs_, media::mediaSearchDirectories(vault), vault, touched, pageMoved);
}

bool MediaValidityProjector::followMove(const std::vector<document::ItemNode*>& mediaNodes,
                                        const LineMove& moved,
                                        const std::set<int64_t>& changedLines) {
  // As many media items as last time and none on a line the delivery changed: the same items in
  // the same order (one added and one gone would put one on a changed line).
  if (mediaNodes.size() != latestInputs_.size()) return false;
  for (const document::ItemNode* item : mediaNodes) {
    const int64_t line = item->range().start.line;
    const bool onNewLine = line >= moved.from && line < moved.newEnd();
    if (item->type() != markup::ItemType::media || item->parentBlockId() || onNewLine ||
        changedLines.contains(line)) {
      return false;
    }
  }
  // Only the lines change: the references, and what is kept of them, stay.
  for (std::size_t at = 0; at < mediaNodes.size(); ++at) {
    latestInputs_[at].lineNumber0 = mediaNodes[at]->range().start.line;
  }
  return true;
}

void MediaValidityProjector::update(std::vector<MediaInput> inputs) {
  kf::assertMain();
  // Most edits leave every reference as it was, on whatever line.
  const bool sameReferences =
      std::equal(inputs.begin(), inputs.end(), latestInputs_.begin(), latestInputs_.end(),
                 [](const MediaInput& a, const MediaInput& b) { return a.content == b.content; });
  latestInputs_ = std::move(inputs);
  if (sameReferences) return;
  // The kept states go by position, so they must go even when the set of texts is unchanged, as
  // when two references swap places.
  statesOfLatest_.reset();
  std::set<std::string> contents;
  for (const MediaInput& input : latestInputs_) contents.insert(input.content);
  if (contents == activeContents_) return;
  // A text that no line names any more loses its cached state, so it is checked afresh if it comes
  // back.
  for (const std::string& old : activeContents_) {
    if (!contents.contains(old)) eraseCached(old);
  }
  activeContents_ = std::move(contents);
  contentsByManagedRef_.clear();
  for (const std::string& content : activeContents_) {
    // Strips the managed prefix so that a reference written with it and one written without it
    // share a key. That is why a key holds a set of contents. The keys must match what
    // relativePathUnderMediaRoots returns for a changed file.
    std::string key(trimmedBlanks(content));
    if (key.starts_with(media::managedMediaPrefix)) key.erase(0, media::managedMediaPrefix.size());
    contentsByManagedRef_[key].insert(content);
  }
}

void MediaValidityProjector::updateRoots(const std::vector<std::filesystem::path>& roots) {
  // The order of the roots counts too: the same folders in another order empty the cache.
  if (cachedRoots_ && *cachedRoots_ == roots) return;
  cachedRoots_ = roots;
  clearCache();
}

void MediaValidityProjector::eraseCached(const std::string& content) {
  // Counts only a real removal, since each new generation makes the states kept for the latest
  // inputs unusable.
  if (validityCache_.erase(content) != 0) ++cacheGeneration_;
}

void MediaValidityProjector::clearCache() {
  if (validityCache_.empty()) return;
  validityCache_.clear();
  ++cacheGeneration_;
}

void MediaValidityProjector::dispatch(const std::vector<MediaInput>& inputs,
                                      const std::vector<std::filesystem::path>& roots,
                                      const std::optional<std::filesystem::path>& vault,
                                      const document::TouchedCategories* touched,
                                      std::optional<LineMove> pageMoved) {
  kf::assertMain();
  // Must come before the lookups: states found under other roots do not apply to these.
  updateRoots(roots);
  if (touched) {
    if (touched->lineStructureChanged || touched->fellBackToFullRebuild) {
      clearCache();
    } else if (!touched->touchedLines.empty()) {
      for (const MediaInput& input : inputs) {
        if (touched->touchedLines.contains(input.lineNumber0)) eraseCached(input.content);
      }
    }
  }
  std::vector<MediaLineState> states;
  states.reserve(inputs.size());
  // The latest inputs' references, each in the state the cache held for it at the last dispatch
  // of them, while the cache has not changed since: a long note's hundreds of references are not
  // looked up again at each keystroke that left them as they were.
  const bool statesKept = &inputs == &latestInputs_ && statesOfLatest_ &&
                          statesOfLatest_->cacheGeneration == cacheGeneration_ &&
                          statesOfLatest_->states.size() == inputs.size();
  if (statesKept) {
    for (std::size_t at = 0; at < inputs.size(); ++at) {
      const State state = statesOfLatest_->states[at];
      assert(validityCache_.contains(inputs[at].content) &&
             validityCache_.at(inputs[at].content).state == state && "a kept state is the cache's");
      states.push_back(
          {.lineNumber = static_cast<double>(inputs[at].lineNumber0 + 1), .state = state});
    }
  } else {
    // The cache's own keys: no reference is copied unless the unresolved ones changed.
    std::vector<std::string_view> unresolved;
    // Kept apart from the list to send because that one is sorted below, while these must stay in
    // input order to be matched by position later.
    std::vector<State> inputStates;
    inputStates.reserve(inputs.size());
    for (const MediaInput& input : inputs) {
      auto cached = validityCache_.find(input.content);
      if (cached == validityCache_.end()) {
        // Runs at once on the main thread, and only for texts the cache does not hold.
        const State state = validityProvider_(input.content, roots, vault);
        // The new check number makes the answer of a re-check that started from an earlier entry
        // for this text count as outdated.
        cached = validityCache_.emplace(input.content, CachedState{state, ++lastCheck_}).first;
        ++cacheGeneration_;
      }
      const State state = cached->second.state;
      // Adding entries to a std::map leaves existing keys in place, so these views hold until
      // keepUnresolved has copied what it needs. Nothing may be erased from the cache in between.
      if (state != State::resolved) unresolved.push_back(cached->first);
      inputStates.push_back(state);
      states.push_back({.lineNumber = static_cast<double>(input.lineNumber0 + 1), .state = state});
    }
    // The unresolved references of the same states are those kept: only a lookup can change them.
    keepUnresolved(std::move(unresolved));
    if (&inputs == &latestInputs_) {
      statesOfLatest_ =
          InputStates{.cacheGeneration = cacheGeneration_, .states = std::move(inputStates)};
    } else {
      statesOfLatest_.reset();
    }
  }
  // pageHolds compares by position, so both lists must be in line order. Callers may pass inputs
  // in another order.
  std::stable_sort(
      states.begin(), states.end(),
      [](const MediaLineState& a, const MediaLineState& b) { return a.lineNumber < b.lineNumber; });
  if (!hasDispatchedSnapshot_ || !pageHolds(states, pageMoved)) {
    lastDispatched_ = states;
    hasDispatchedSnapshot_ = true;
    bridge_->setMediaLineStates(states);
    ++dispatchCount_;
  } else {
    lastDispatched_ = std::move(states);
  }
  scheduleFallbackIfNeeded();
}

void MediaValidityProjector::keepUnresolved(std::vector<std::string_view> unresolved) {
  // Sorted and without repeats, the views stand in the order of the std::set and can be compared
  // with it element by element.
  std::sort(unresolved.begin(), unresolved.end());
  unresolved.erase(std::unique(unresolved.begin(), unresolved.end()), unresolved.end());
  // Most deliveries leave every reference as resolved as it was.
  if (std::equal(unresolved.begin(), unresolved.end(), unresolvedContents_.begin(),
                 unresolvedContents_.end())) {
    return;
  }
  // Copies the texts, since a cache entry, and its key with it, can be erased while the reference
  // still waits for a re-check.
  unresolvedContents_ = std::set<std::string>(unresolved.begin(), unresolved.end());
}

bool MediaValidityProjector::pageHolds(const std::vector<MediaLineState>& states,
                                       std::optional<LineMove> moved) const {
  if (!moved) return states == lastDispatched_;
  if (states.size() != lastDispatched_.size()) return false;
  for (std::size_t at = 0; at < states.size(); ++at) {
    const MediaLineState& held = lastDispatched_[at];
    const std::optional<int64_t> line =
        movedLine(*moved, static_cast<int64_t>(held.lineNumber) - 1);
    if (!line || states[at].lineNumber != static_cast<double>(*line + 1) ||
        states[at].state != held.state) {
      return false;
    }
  }
  return true;
}

// Arms a single delayed check rather than a loop: the next one is armed when a later dispatch gets
// here. Before start(), or with nothing unresolved, it cancels what is waiting.
void MediaValidityProjector::scheduleFallbackIfNeeded() {
  if (hasStarted_ && !unresolvedContents_.empty()) {
    // The waiting task reads the unresolved references after its sleep, so it also covers those
    // that appear in the meantime.
    if (isRecheckPending()) return;
    fallbackTask_ = kf::spawnMain(weak_from_this(), [this]() -> kf::Task<> {
      co_await kf::sleepFor(fallbackDelay);
      // Only the cancellation flag decides; a sleep cut short for another reason still counts.
      if (kf::isCurrentTaskCancelled()) co_return;
      std::optional<std::vector<RecheckedReference>> references = referencesToRecheck();
      if (!references) {
        fallbackTask_ = {};
        co_return;
      }
      // The missing files of a long note take milliseconds to look for, also while typing. The
      // work is a named local: g++ 12 mishandles a temporary with captures in a co_await.
      auto work = [references = std::move(*references), roots = *cachedRoots_,
                   vault = vaultURLProvider_(),
                   provider = validityProvider_](const kf::CancellationToken& token) mutable {
        for (RecheckedReference& reference : references) {
          // Leaves the remaining references at their default state, failed, so the answers of a
          // cancelled run must not reach applyRecheck.
          if (token.isCancelled()) break;
          reference.state = provider(reference.content, roots, vault);
        }
        return std::move(references);
      };
      isRecheckRunning_ = true;
      std::vector<RecheckedReference> answers =
          co_await kf::onBackground(kf::TaskPriority::utility, std::move(work));
      isRecheckRunning_ = false;
      if (kf::isCurrentTaskCancelled()) co_return;
      // Cleared before the answers are applied: the dispatch in applyRecheck ends by arming the
      // next re-check, which it would skip if this task still counted as pending.
      fallbackTask_ = {};
      applyRecheck(answers);
    });
    return;
  }
  fallbackTask_.cancel();
  fallbackTask_ = {};
}

bool MediaValidityProjector::isRecheckPending() const {
  // True from the start of the sleep until the handle is cleared, so it covers the background
  // checks as well.
  return fallbackTask_ && !fallbackTask_.isFinished() && !fallbackTask_.isCancelled();
}

bool MediaValidityProjector::documentUnchanged() const {
  // Without a recorded generation the document counts as changed.
  return latestDocumentGeneration_ && *latestDocumentGeneration_ == documentGenerationProvider_();
}

std::optional<std::vector<MediaValidityProjector::RecheckedReference>>
MediaValidityProjector::referencesToRecheck() const {
  if (latestInputs_.empty() || unresolvedContents_.empty() || !cachedRoots_) return std::nullopt;
  std::vector<RecheckedReference> references;
  for (const std::string& content : unresolvedContents_) {
    const auto cached = validityCache_.find(content);
    if (cached == validityCache_.end()) continue;  // the next dispatch checks it
    // The check number travels with the text so that applyRecheck can tell whether the entry was
    // replaced while the files were being looked for.
    references.push_back({.content = content, .check = cached->second.check});
  }
  return references;
}

void MediaValidityProjector::applyRecheck(const std::vector<RecheckedReference>& answers) {
  for (const RecheckedReference& answer : answers) {
    const auto cached = validityCache_.find(answer.content);
    // If a reference was taken along with check 7 and then erased and looked up again as check 8,
    // the answer for 7 is dropped. An entry that is gone is not brought back.
    if (cached != validityCache_.end() && cached->second.check == answer.check) {
      // Most re-checks find every missing file still missing: a state confirmed as it was
      // leaves the states kept for the latest inputs as they are, so neither this dispatch nor
      // the next delivery looks each reference up again.
      if (cached->second.state != answer.state) ++cacheGeneration_;
      cached->second = {.state = answer.state, .check = ++lastCheck_};
    }
  }
  if (latestInputs_.empty() || !documentUnchanged()) return;  // the next delivery sends them
  const std::optional<std::filesystem::path> vault = vaultURLProvider_();
  // No touched categories are passed, so the answers just stored are not erased before they are
  // read.
  dispatch(latestInputs_, media::mediaSearchDirectories(vault), vault, nullptr);
}

void MediaValidityProjector::start() {
  kf::assertMain();
  if (hasStarted_) return;
  hasStarted_ = true;
  mediaChangeObserver_ = notificationCenter_.addObserver(
      std::string(managedMediaDidChangeNotification),
      [weak = weak_from_this()](const kf::Notification& notification) {
        if (auto self = weak.lock()) self->handleManagedMediaChange(notification);
      });
  // Dispatches made before the start may have left unresolved references without arming a
  // re-check.
  scheduleFallbackIfNeeded();
}

void MediaValidityProjector::handleManagedMediaChange(const kf::Notification& notification) {
  const auto found = notification.userInfo.find(managedMediaPathKey);
  if (found == notification.userInfo.end()) return;
  const std::string* path = found->second.getIf<std::string>();
  if (!path || latestInputs_.empty()) return;
  const std::optional<std::filesystem::path> vault = vaultURLProvider_();
  const std::vector<std::filesystem::path> roots = media::mediaSearchDirectories(vault);
  // The path is resolved against the current roots, so the cache has to match them first. If they
  // changed, the whole cache is emptied, even when no line names this file.
  updateRoots(roots);
  const std::optional<std::string> key = media::relativePathUnderMediaRoots(*path, roots);
  if (!key) return;
  const auto named = contentsByManagedRef_.find(*key);
  if (named == contentsByManagedRef_.end()) return;
  // Happens before the generation check on purpose: if the page was edited, nothing is sent now,
  // but the next delivery finds no cached state and checks the file again.
  for (const std::string& content : named->second) eraseCached(content);
  if (!documentUnchanged()) return;
  // Because this is a copy, dispatch looks each reference up and drops the kept states; the next
  // delivery builds them again.
  const std::vector<MediaInput> inputs = latestInputs_;
  dispatch(inputs, roots, vault, nullptr);
}

// Leaves the started flag, the observer and the check counter alone. As the counter runs on, an
// answer from before the reset cannot match an entry made after it.
void MediaValidityProjector::reset() {
  kf::assertMain();
  fallbackTask_.cancel();
  fallbackTask_ = {};
  latestInputs_.clear();
  latestDocumentGeneration_.reset();
  activeContents_.clear();
  unresolvedContents_.clear();
  contentsByManagedRef_.clear();
  clearCache();
  statesOfLatest_.reset();
  cachedRoots_.reset();
  lastDispatched_.clear();
  // Makes the next dispatch send its list even if it is empty and so equal to the cleared one.
  hasDispatchedSnapshot_ = false;
}

}  // namespace kestrow::editor
