#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/bridge/EditorBridgeCommands.h"
#include "app/editor/services/LineMove.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Task.h"

namespace kestrow::document {
class DocumentNode;
class ItemNode;
struct TouchedCategories;
}  // namespace kestrow::document

namespace kestrow::editor {

// One media line of the document: its zero-based line and its reference text (trimmed, one
// pair of enclosing quotes removed).
struct MediaInput {
  int64_t lineNumber0 = 0;
  std::string content;

  bool operator==(const MediaInput&) const = default;
};

// Marks each media line of the page as resolved, pending (the reference still has to be
// rewritten into the media folder) or failed, with "setMediaLineStates". States are cached per
// reference text, so an edit checks the file system only for the lines it touched; the page
// hears only a list that differs from the one it holds (and always the first after a reset): the
// last one sent, moved with the page's lines where the delivery tells how they moved.
// While any reference is unresolved it is re-checked every 2 s, off the main thread (its answers
// are kept unless a newer check replaced the cached state meanwhile); the notification
// "com.norv.Kestrow.managedMediaDidChange" (user info "path") re-checks the lines naming that
// file at once. Main editor only; main thread.
class MediaValidityProjector : public std::enable_shared_from_this<MediaValidityProjector> {
 public:
  using State = MediaLineState::State;
  using ValidityProvider = std::function<State(std::string_view reference,
                                               const std::vector<std::filesystem::path>& roots,
                                               const std::optional<std::filesystem::path>& vault)>;
  // The page's edit sequence: an unchanged value means no edit happened since it was read.
  using DocumentGenerationProvider = std::function<int64_t()>;

  static constexpr std::string_view managedMediaDidChangeNotification =
      "com.norv.Kestrow.managedMediaDidChange";
  static constexpr std::string_view managedMediaPathKey = "path";
  static constexpr double fallbackDelay = 2.0;

  // Without a validity provider the projector uses mediaReferenceState. The notification centre
  // is the shared one unless a test hands in its own.
  static std::shared_ptr<MediaValidityProjector> create(
      std::shared_ptr<EditorBridgeCommands> bridge, VaultURLProvider vaultURLProvider,
      DocumentGenerationProvider documentGenerationProvider, ValidityProvider validityProvider = {},
      kf::NotificationCenter* notificationCenter = nullptr);
  ~MediaValidityProjector();
  MediaValidityProjector(const MediaValidityProjector&) = delete;
  MediaValidityProjector& operator=(const MediaValidityProjector&) = delete;

  // The media lines outside blocks, in document order: of `mediaNodes` when given, else of
  // every item of the document.
  [[nodiscard]] static std::vector<MediaInput> mediaInputs(
      const document::DocumentNode& document,
      const std::vector<document::ItemNode*>* mediaNodes = nullptr);

  // One delivery after a sync, as the editor view model drives it: counts it, builds the
  // inputs, updates, records the generation and dispatches with the sync's touched categories.
  // `pageMoved`, when known, is how the page's lines moved since the last delivery; with it,
  // `changedLines` are the lines beside the move whose items may read differently (their text or
  // what was resolved of them): the references of the other media items are not read again.
  void deliver(const document::DocumentNode& document, const document::TouchedCategories* touched,
               const std::vector<document::ItemNode*>* mediaNodes = nullptr,
               std::optional<LineMove> pageMoved = std::nullopt,
               const std::set<int64_t>* changedLines = nullptr);

  // The steps of a delivery, for callers that drive them one by one. Without `pageMoved` the
  // page's lines are taken to stand where they stood at the last dispatch.
  void update(std::vector<MediaInput> inputs);
  void dispatch(const std::vector<MediaInput>& inputs,
                const std::vector<std::filesystem::path>& roots,
                const std::optional<std::filesystem::path>& vault,
                const document::TouchedCategories* touched,
                std::optional<LineMove> pageMoved = std::nullopt);
  void setLatestDocumentGeneration(std::optional<int64_t> generation) {
    latestDocumentGeneration_ = generation;
  }
  void incrementUpdateCount() { ++updateCount_; }

  // At the page's "editorReady": observes the managed-media notification and arms the re-check
  // when something is unresolved. Only the first call has an effect.
  void start();
  // Forgets the current document; the next delivery always sends.
  void reset();

  [[nodiscard]] int64_t updateCount() const { return updateCount_; }
  [[nodiscard]] int64_t dispatchCount() const { return dispatchCount_; }
  [[nodiscard]] bool hasStarted() const { return hasStarted_; }
  [[nodiscard]] bool isRecheckPending() const;
  // Whether a re-check's file-system checks are running off the main thread.
  [[nodiscard]] bool isRecheckRunning() const { return isRecheckRunning_; }
  [[nodiscard]] const std::vector<MediaLineState>& lastDispatched() const {
    return lastDispatched_;
  }

 private:
  MediaValidityProjector(std::shared_ptr<EditorBridgeCommands> bridge,
                         VaultURLProvider vaultURLProvider,
                         DocumentGenerationProvider documentGenerationProvider,
                         ValidityProvider validityProvider,
                         kf::NotificationCenter& notificationCenter);

  // A cached state and the check it came from: the counter tells a re-check's answer whether
  // the state it re-checked is still the cached one.
  struct CachedState {
    State state = State::failed;
    uint64_t check = 0;
  };
  struct RecheckedReference {
    std::string content;
    uint64_t check = 0;
    State state = State::failed;
  };

  void updateRoots(const std::vector<std::filesystem::path>& roots);
  // Change the cache, counting the change in `cacheGeneration_`.
  void eraseCached(const std::string& content);
  void clearCache();
  void scheduleFallbackIfNeeded();
  // The unresolved references to re-check with their cached checks; none when nothing is shown.
  [[nodiscard]] std::optional<std::vector<RecheckedReference>> referencesToRecheck() const;
  // Keeps the answers whose cached state is still the one re-checked and sends the states when
  // the page was not edited since the last delivery.
  void applyRecheck(const std::vector<RecheckedReference>& answers);
  void handleManagedMediaChange(const kf::Notification& notification);
  [[nodiscard]] bool documentUnchanged() const;
  // Moves the last inputs to the lines of `mediaNodes` when the delivery left every media item
  // as it was, on its line moved, and tells whether it did; leaves them as they were otherwise.
  [[nodiscard]] bool followMove(const std::vector<document::ItemNode*>& mediaNodes,
                                const LineMove& moved, const std::set<int64_t>& changedLines);
  // Keeps the references now unresolved (in any order, repeated) as the ones to re-check.
  void keepUnresolved(std::vector<std::string_view> unresolved);
  // Whether the page holds `states`: the list last sent, its lines moved as `moved` says.
  [[nodiscard]] bool pageHolds(const std::vector<MediaLineState>& states,
                               std::optional<LineMove> moved) const;

  std::shared_ptr<EditorBridgeCommands> bridge_;
  VaultURLProvider vaultURLProvider_;
  DocumentGenerationProvider documentGenerationProvider_;
  ValidityProvider validityProvider_;
  kf::NotificationCenter& notificationCenter_;
  int64_t updateCount_ = 0;
  int64_t dispatchCount_ = 0;
  bool hasStarted_ = false;
  std::vector<MediaLineState> lastDispatched_;
  bool hasDispatchedSnapshot_ = false;
  std::map<std::string, CachedState> validityCache_;
  // Counts the changes of `validityCache_`: an entry added, erased or re-checked.
  uint64_t cacheGeneration_ = 0;
  // The cached state of each of `latestInputs_`'s references, in their order, as the last
  // dispatch of them read it from the cache at `cacheGeneration`; none once the references
  // changed or another list was dispatched.
  struct InputStates {
    uint64_t cacheGeneration = 0;
    std::vector<State> states;
  };
  std::optional<InputStates> statesOfLatest_;
  uint64_t lastCheck_ = 0;
  bool isRecheckRunning_ = false;
  std::optional<std::vector<std::filesystem::path>> cachedRoots_;
  std::set<std::string> activeContents_;
  std::set<std::string> unresolvedContents_;
  std::vector<MediaInput> latestInputs_;
  std::optional<int64_t> latestDocumentGeneration_;
  std::map<std::string, std::set<std::string>> contentsByManagedRef_;
  kf::ObserverToken mediaChangeObserver_;
  kf::TaskHandle fallbackTask_;
};

}  // namespace kestrow::editor
