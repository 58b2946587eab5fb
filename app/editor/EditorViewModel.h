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
#include <utility>
#include <vector>

#include <sigc++/signal.h>

#include "app/editor/AfterRowsQueue.h"
#include "app/editor/EditorCollaborators.h"
#include "app/editor/Note.h"
#include "app/editor/NoteSessionState.h"
#include "app/editor/RemoteMediaReference.h"
#include "app/editor/TextEquivalence.h"
#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/editor/bridge/InboundMessage.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/editor/services/DisplayContentByLine.h"
#include "app/editor/services/LineMove.h"
#include "core/autocomplete/AutocompleteModel.h"
#include "core/document/EditClassifier.h"
#include "core/markup/ItemType.h"
#include "core/markup/ParseSettings.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/ProcessedItem.h"
#include "core/resolution/values/LineChunkedMap.h"
#include "core/resolution/values/ResolverOutput.h"
#include "platform/base/Clock.h"
#include "platform/base/Date.h"
#include "platform/base/Debouncer.h"
#include "platform/base/Fs.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Observable.h"
#include "platform/base/SharedList.h"
#include "platform/base/SharedText.h"
#include "platform/base/Stream.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"
#include "platform/base/Throttler.h"

namespace kestrow::editor::assist::AppFindReplaceResolver {
class InlineMediaPictures;
}  // namespace kestrow::editor::assist::AppFindReplaceResolver
namespace kestrow::resolution {
class ResolveHandoff;
}  // namespace kestrow::resolution
namespace kestrow::sync {
class SyncEngine;
struct SyncResult;
}  // namespace kestrow::sync

namespace kestrow::editor {

class DeferredParsedNote;
class EditorViewModel;
class LocaleSettingsSource;
class NoteModel;
class RenderSettingsSource;
struct RenderSettingsSnapshot;

// An observable member of the editor view model: anyone reads it and connects to `changed`;
// only the view model writes it, through setters that run its change handlers.
template <class T, class Equal = std::equal_to<T>>
class Observed {
 public:
  Observed() = default;
  explicit Observed(T value) : property_(std::move(value)) {}

  [[nodiscard]] const T& get() const { return property_.get(); }
  // Emitted after a change is stored.
  [[nodiscard]] sigc::signal<void()>& changed() { return property_.changed(); }
  // Counts the values stored: while it stays the same, `get` answers the very value it did.
  [[nodiscard]] uint64_t version() const { return version_; }

 private:
  friend class EditorViewModel;
  bool set(T value) {
    ++version_;
    return property_.set(std::move(value));
  }
  // For a value already known to differ: stores and notifies without comparing.
  void replace(T value) {
    ++version_;
    property_.modify([&](T& stored) { stored = std::move(value); });
  }
  kf::Property<T, Equal> property_;
  uint64_t version_ = 0;
};

// The observed note text: as Observed, but held as a shared handle that resyncs, the engine and
// the note model take without copying the text. A holder of one of its values can have it follow
// what that value shares with the values stored after it, so that comparing the two later reads
// only what lies between the places edited meanwhile.
class ObservedText {
 public:
  [[nodiscard]] const kf::Text& get() const { return value_.text(); }
  [[nodiscard]] const kf::SharedText& shared() const { return value_; }
  [[nodiscard]] sigc::signal<void()>& changed() { return changed_; }
  // Counts the values stored: while it stays the same, `get` answers the very value it did.
  [[nodiscard]] uint64_t version() const { return version_; }

  // The ends the value stored now shares with each value stored after it, up to the latest one,
  // for as long as the caller keeps the answer.
  [[nodiscard]] std::shared_ptr<const CommonEnds> follow() {
    auto ends = std::make_shared<CommonEnds>(CommonEnds::all());
    std::erase_if(followed_, [](const std::weak_ptr<CommonEnds>& kept) { return kept.expired(); });
    followed_.push_back(ends);
    return ends;
  }

 private:
  friend class EditorViewModel;
  bool set(kf::SharedText value) { return set(std::move(value), CommonEnds{}); }
  // For a value known to share `known` ends with the stored one: only the units between them
  // are read.
  bool set(kf::SharedText value, CommonEnds known) {
    const CommonEnds ends = TextProperty::endsWith(value_, value, known);
    const bool differs = !CanonicallyEqual::equivalent(value_, value, ends);
    ++version_;
    value_ = std::move(value);
    for (const std::weak_ptr<CommonEnds>& kept : followed_) {
      if (const auto shared = kept.lock()) *shared = shared->then(ends);
    }
    if (differs) changed_.emit();
    return differs;
  }

  kf::SharedText value_;
  sigc::signal<void()> changed_;
  uint64_t version_ = 0;
  std::vector<std::weak_ptr<CommonEnds>> followed_;
};

// For members whose every assignment is a change (references, dependency bundles).
struct AlwaysDifferent {
  template <class T>
  bool operator()(const T&, const T&) const {
    return false;
  }
};

// Prefix mappings are the same when their JSON texts are.
struct SameRawValue {
  bool operator()(const markup::PrefixMapping& a, const markup::PrefixMapping& b) const {
    return a.rawValue() == b.rawValue();
  }
};

// The state behind the text pane of one main window: the open note's text, caret line,
// selections, scroll offset, title and path; the window's sync engine and autocomplete
// controller, built on first use and replaced together when the prefix mapping changes; the
// throttle that coalesces resyncs and the debouncers of title saves (0.2 s), note file writes
// (1.5 s) and session-state recording (1.0 s).
//
// Made with `create` (owned by a shared pointer: debounced actions, stream tasks and providers
// hold it weakly and do nothing once it is gone). While `isLoadingNote` is raised the change
// handlers of the text, selections, scroll offset and title start no save, no resync and no
// recording. Main thread only.
class EditorViewModel : public NoteRenameParticipant,
                        public std::enable_shared_from_this<EditorViewModel> {
 public:
  using Selection = NoteSessionState::Selection;
  using SelectionRange = NoteSessionState::Range;

  static constexpr double resyncInterval = 0.15;
  static constexpr double titleSaveDelay = 0.2;
  static constexpr double bodyWriteDelay = 1.5;
  // A body that could not be written is written again this long after the failure, until a
  // write succeeds.
  static constexpr double bodyRetryDelay = 5;
  static constexpr double sessionRecordingDelay = 1.0;
  // How long typing must pause before the find lines of a long note are judged again.
  static constexpr double findLineSettleDelay = 0.3;
  // From this many items on, an edit's delivery gives the find lines their last states (moved
  // with their items) and judges them again only once typing pauses: a pass over every item
  // would take longer than the page allows for a keystroke.
  static constexpr std::size_t findLineDeferralItems = 2000;
  // A long note just opened is drawn in both panes before its find lines are first judged:
  // they are judged this long after the page reports the note painted, or after the delivery
  // when the page had painted it already; at the latest `findLineOpenDelay` after the delivery.
  static constexpr double findLineOpenDelay = 3.0;
  // A pass over a long note's find lines holds the main loop this long at a time, and leaves
  // it this long to frames and input before it goes on.
  static constexpr double findLinePartBudget = 0.004;
  static constexpr double findLinePartGap = 0.004;

  // `clock` gives today's date for an empty committed title and the times of syncs and saves;
  // the engine's off-main resolves go through `handoff` (none: the standard one). Both must
  // outlive the model.
  [[nodiscard]] static std::shared_ptr<EditorViewModel> create(
      const kf::Clock& clock = kf::systemClock(), resolution::ResolveHandoff* handoff = nullptr);
  ~EditorViewModel() override;
  EditorViewModel(const EditorViewModel&) = delete;
  EditorViewModel& operator=(const EditorViewModel&) = delete;

  // How every view model builds its autocomplete controller (installed once by the
  // application). Without one, controllers accept their settings and suggest nothing.
  static void setAutocompleteControllerFactory(AutocompleteControllerFactory factory);
  // Where note openings are recorded for crash reports (none: nothing is recorded).
  static void setNoteOpenBreadcrumbRecorder(NoteOpenBreadcrumbRecorder recorder);

  // ---- State, in the order the pane reads it.
  ObservedText text;
  // 0-based line of the primary selection's start.
  Observed<int64_t> cursorLine;
  // In UTF-16 units, in the order the page reports them.
  Observed<Selection> selectedRanges{Selection{SelectionRange{}}};
  Observed<double> scrollOffsetY;
  Observed<std::weak_ptr<NoteSessionState>, AlwaysDifferent> sessionState;
  // The window's live rendered notes and note model; plain fields set by the window.
  std::weak_ptr<NoteRenderHost> renderHost;
  std::weak_ptr<NoteModel> noteModel;
  // Stores remote images and videos of media lines; none: nothing is downloaded.
  std::shared_ptr<RemoteMediaDownloader> remoteMediaDownloader;
  // The user's disabled line prefixes, read at the start of every sync; none: nothing disabled.
  std::function<markup::ItemTypeSet()> disabledPrefixes;
  // The rendered pane's settings, attached by the window; read by Squash Note.
  std::weak_ptr<RenderSettingsSource> renderSettings;
  // The typography locale of text that Squash Note writes; none: the application's settings.
  std::shared_ptr<LocaleSettingsSource> localeSettings;
  // The pictures of media references that rows show, so that Squash Note matches find terms
  // against what the reader sees; none: media read as their labels.
  std::shared_ptr<assist::AppFindReplaceResolver::InlineMediaPictures> inlineMediaPictures;
  // Published from each applied sync result.
  // Shared, by runs of lines, with the result and the resolver's output.
  Observed<resolution::LineChunkedMap<bool>> completionResults;
  Observed<resolution::LineChunkedMap<resolution::ActionLineState>> actionLineStates;
  // The engine's list, shared: a new sync's list is a new object.
  Observed<kf::SharedList<markup::ProcessedItem>> lastProcessedItems;
  // Shared with the page's services and the autocomplete requests; never null.
  Observed<SharedDisplayContent, SameDisplayContent> fuzzyTargetDisplayContentByLine{
      noDisplayContent()};
  // The open note's file changed on disk while open.
  Observed<bool> externallyModified;
  // A message for the user about the open note's file that stands until closed: where the
  // other version went when an outside change was not taken in, or that a note could not be
  // opened. None: nothing to tell.
  Observed<std::optional<kf::Text>> notice;
  // Whether the editor takes typing. False while it stands over no note file of the bound vault
  // (none could be opened or made): typing would reach no file, so the page is read-only until
  // a note loads.
  Observed<bool> isEditable{true};
  Observed<kf::Text, CanonicallyEqual> noteTitle;
  Observed<std::optional<kf::Text>, CanonicallyEqual> noteVaultPath;
  Observed<std::optional<kf::Date>> noteCreatedAt;
  Observed<std::optional<double>> editorTitleCapTopPx;
  // Absent while no vault is bound.
  Observed<std::optional<Dependencies>, AlwaysDifferent> deps;
  Observed<markup::PrefixMapping, SameRawValue> prefixMapping;
  Observed<std::set<autocomplete::TriggerKind>> autocompleteEnabledKinds;
  // The next resync is the first after a load.
  Observed<bool> pendingFirstSync;
  Observed<bool> isLoadingNote;
  // The baselines of every save: the title as last loaded or confirmed by a rename, the text as
  // last loaded or written.
  Observed<kf::Text, CanonicallyEqual> loadedTitle;
  ObservedText loadedText;
  // The task consuming the page's edit events, and the one mirroring its selection and
  // viewport.
  Observed<kf::TaskHandle> astMutatorTask;
  // Remote media references being downloaded.
  Observed<std::set<kf::Text>> activeDownloads;
  Observed<std::weak_ptr<EditEventPublisher>, AlwaysDifferent> cachedPublisher;
  Observed<std::weak_ptr<EditorPageHost>, AlwaysDifferent> bridgeHost;
  Observed<kf::TaskHandle> bridgeMirrorTask;

  // Emitted each time the throttled resync runs.
  sigc::signal<void()> resyncRan;
  // Emitted with the new `cursorLine` when the page reports the caret on another line and no
  // edit came since its previous report (arrow keys, a click, a find match, a jump): the rendered
  // pane keeps that line in view. A caret an edit moved is not announced here: the rebuild the
  // edit leads to keeps the edit's line in view, nor is one reported before the page painted
  // the note last loaded (the page placing the loaded text and its saved selection).
  sigc::signal<void(int64_t line)> cursorMovedWithoutEdit;

  // ---- Assignments through the change handlers.
  // Shares the text's buffer (a plain text is taken over as it is). With `known`, the ends the
  // value shares with the text stored now: only the units between them are read.
  void setText(kf::SharedText value, CommonEnds known = {});
  void setCursorLine(int64_t value);
  void setSelectedRanges(Selection value);
  void setScrollOffsetY(double value);
  void setSessionState(std::weak_ptr<NoteSessionState> value);
  void setExternallyModified(bool value);
  // Shows `message` in place of any notice standing; a later load keeps it.
  void showNotice(kf::Text message);
  void closeNotice();
  // loadNote makes the editor editable again.
  void setEditable(bool value);
  // A typed title: saved 0.2 s after the last change.
  void setNoteTitle(kf::Text value);
  // Moves this model's entry in the open-note registry.
  void setNoteVaultPath(std::optional<kf::Text> value);
  void setNoteCreatedAt(std::optional<kf::Date> value);
  void setEditorTitleCapTopPx(std::optional<double> value);
  void setDeps(std::optional<Dependencies> value);
  // A mapping with another JSON text replaces the sync engine and the autocomplete controller
  // and asks for a resync.
  void setPrefixMapping(markup::PrefixMapping value);
  void setAutocompleteEnabledKinds(std::set<autocomplete::TriggerKind> value);
  void setPendingFirstSync(bool value);
  void setIsLoadingNote(bool value);
  void setLoadedTitle(kf::Text value);
  // Shares the text's buffer; the editor's own text lets later comparisons with it read only
  // what typing changed since.
  void setLoadedText(kf::SharedText value);

  // Whether remote images may be downloaded ("allowRemoteMedia" in the application's settings,
  // true unless set).
  [[nodiscard]] bool allowRemoteMedia() const;
  void setAllowRemoteMedia(bool allowed);

  // ---- Collaborators built on first use.
  sync::SyncEngine& syncEngine();
  AutocompleteController& autocomplete();
  [[nodiscard]] bool hasBuiltSyncEngine() const { return syncEngine_ != nullptr; }
  [[nodiscard]] bool hasBuiltAutocomplete() const { return autocomplete_ != nullptr; }

  // The resync the throttle runs.
  [[nodiscard]] kf::Task<void> runThrottledResync();

  // ---- Resync and result application.
  // Syncs the open note's text once the engine has taken in the page's published edits, then
  // applies the result unless the text or the note changed meanwhile.
  [[nodiscard]] kf::Task<void> resync();
  // Waits (yielding) until the live document of `path` has applied the publisher's last edit:
  // at most 64 yields without progress, 8192 in all. `engine` must outlive the wait.
  [[nodiscard]] kf::Task<void> awaitEditStreamCatchUp(kf::Text path, sync::SyncEngine& engine);
  // What a sync parses the text under: the disabled prefixes and the parser switches.
  struct ParseSettingsKey {
    markup::ItemTypeSet disabledPrefixes;
    markup::ParseFlags flags;
    bool operator==(const ParseSettingsKey&) const = default;
  };
  // `textVersion`: the version of `text` that `textAtStart` was taken from; while `text` keeps
  // it, the two are known to be the same without comparing them. `parsedUnder`: the settings
  // the sync ran under (absent: the current ones); a sync under settings changed since reaches
  // neither the rendered note nor the parsed-note cache, and another sync follows. `parsedWith`:
  // the prefix mapping of the engine that ran it (absent: the current one); a tree parsed under
  // a mapping changed since is never written back, and another sync follows.
  [[nodiscard]] kf::Task<void> applySyncResult(
      sync::SyncResult result, kf::Text path, kf::SharedText textAtStart, kf::Date startedAt,
      std::optional<uint64_t> textVersion = std::nullopt,
      std::optional<ParseSettingsKey> parsedUnder = std::nullopt,
      std::optional<markup::PrefixMapping> parsedWith = std::nullopt);
  // Runs now what the syncs applied so far left for after the rendered pane's rows (see
  // `applySyncResult`). Called before anything reads or changes what that work reads or sets.
  void runWorkAfterRows();
  // Hands the result to the page's services; returns the display content by line (empty
  // without a host, whose share is carried to the next delivery), or nothing when it is the
  // one the last delivery returned.
  std::optional<SharedDisplayContent> deliverToBridge(const sync::SyncResult& result,
                                                      const kf::SharedText& text);
  // How a delivery's tree came from the last one's: edited in place, or parsed anew (an edit it
  // could not apply in place), every item then a new object that a judged state or replaced
  // display finds by the identifier carried across to it.
  enum class FindLineTree { edited, rebuilt };
  // Moves the find lines' last judged states and replaced display texts to their items' lines
  // in `document` (items gone since are left out). `splice`, when given, is how the delivery's
  // lines moved from the last one's, and off it only the items on `changedLines` may be other
  // objects than those on their lines before.
  void placeFindLines(const document::DocumentNode& document, const sync::SplicedLines* splice,
                      const std::set<int64_t>* changedLines,
                      FindLineTree tree = FindLineTree::edited);
  void rememberFindLines(const document::DocumentNode& document,
                         FindLineStateProjector::Projection find, const void* host);
  // Adds a carried delivery's changes to those since the last pass: `changedLines` and `splice`
  // as the kept scan was given them.
  void gatherFindLineChanges(const std::set<int64_t>* changedLines,
                             const sync::SplicedLines* splice);
  // Judges the find lines of the last delivery again and hands them to the page's services.
  void projectSettledFindLines();
  // Hands the page's services the action line states merged with the find lines' states,
  // unless they are those the same host was last handed on lines that did not move. `moved`:
  // how the page's lines moved since the last delivery, when known. `findStatesGeneration`
  // numbers `findStates` as the placing of the find lines does.
  void deliverActionLines(const std::shared_ptr<EditorPageHost>& host,
                          const std::map<int64_t, FindLineState>& findStates,
                          uint64_t findStatesGeneration,
                          const resolution::LineChunkedMap<resolution::ActionLineState>& states,
                          const std::set<int64_t>& clauseAsPayloadLines,
                          std::optional<LineMove> moved = std::nullopt);
  // Puts the note's entry in the vault's list (updated at `now`) and its metadata in step.
  void refreshNoteListEntry(const kf::Text& path, kf::Date now);
  // The note list entry of a sync whose text differs from the saved one: refreshed now when it
  // is the first since the last save, else kept for the write (`listPendingEntry`).
  void listTypedText(const kf::Text& path, kf::Date startedAt);
  // Refreshes the entry kept by `listTypedText`, when it is still the open note's.
  void listPendingEntry();
  // The typing is saved (or replaced): the next typed text is listed at once again.
  void forgetListedTyping();
  [[nodiscard]] const document::TouchedCategories& carriedTouched() const {
    return carriedTouched_;
  }
  [[nodiscard]] bool requiresNoteLinkWalkOnNextDelivery() const {
    return requiresNoteLinkWalkOnNextDelivery_;
  }

  // ---- Squash Note.
  // Writes the open note's resolved directives into its text: brings the note up to date,
  // syncs it once more and applies the squash plan. True when the text was rewritten.
  [[nodiscard]] kf::Task<bool> squashNote();
  // The command once the note is up to date: `result` is the engine's synchronous sync of
  // `path` over `syncedText`, which is squashed when the result's tree is usable and the plan
  // changes something. `snapshot` is the render settings as the command started (none: the
  // stored user settings).
  bool squashSyncedText(const sync::SyncResult& result, const kf::Text& path,
                        const kf::Text& syncedText, const RenderSettingsSnapshot* snapshot);
  // Replaces the whole text with one written outside the page (a squash, rewritten links):
  // through the page when one is attached, after its spelling, media and autocomplete services
  // forgot the old document, else straight into `text`; `text` holds the new text when this
  // returns either way. Nothing when the text is the same.
  void replaceWholeText(const kf::Text& newText);

  // ---- Loading, flush and reload.
  // Saves at once what the open note still owes the vault: title rename, synchronous sync,
  // body write, note-list entry, pending link rewriting.
  void flushPendingChanges();
  // Asks for a resync of the open note through the 0.15 s throttle (after something outside
  // the editor changed how the note syncs, e.g. a settings change).
  void submitResync();
  // Shows `note` with its stored selection (fitted to the text) and scroll offset, and starts
  // its first resync. Takes the note's text as the editor's: a caller done with the note moves
  // it in, so that a long note is not copied at its open.
  void loadNote(Note note, const std::optional<Selection>& selections, double scrollOffset);
  // Replaces the editor text by the file's content (the "Reload" answer to an outside change).
  void reloadFromDisk();
  // Writes the editor text over the file (the "Dismiss" answer to an outside change).
  void dismissExternalChange();
  void pushReloadedText(const kf::SharedText& text);
  // The page's key of a note's stored editor state: vault folder, U+0000, vault path.
  [[nodiscard]] std::optional<std::string> documentKey(const std::optional<kf::Text>& path) const;

  // ---- Remote media.
  // Downloads the remote images and videos of media lines (public hosts only) and points their
  // lines at the stored files. A pass that ends after another note (or vault) was loaded drops
  // what it fetched: the stored files stay, and the note open then runs its own pass.
  [[nodiscard]] kf::Task<void> localizeRemoteImages();
  // Has a pass of `localizeRemoteImages` run as a task of its own, one pass at a time: a pass
  // asked for while one runs follows it, reading the text as it is then. A sync hands its pass
  // on this way rather than awaiting it, since the next sync waits for the one before to end
  // and a download takes as long as the network does.
  void startRemoteImagePass();
  // The first retry of a failed download waits this long; each further failure doubles it.
  static constexpr double remoteMediaRetryDelay = 60;
  static constexpr double remoteMediaMaxRetryDelay = 6 * 60 * 60;

  // ---- Session state.
  // Stores the selections and scroll offset of the open note into the session state.
  void recordSessionState();
  // Keeps only the first selection when there are several.
  void collapseSelection();

  // ---- Note file writes and title saves.
  // Schedules the body write 1.5 s after the last edit (or from now, with no edit since the note
  // was loaded), replacing a waiting one: a sync that finishes late, or one run for another
  // reason (settings, links), does not push the write back.
  void scheduleBodyWrite();
  // Hands the open note's body to the background writer (an atomic write; the echo is recorded
  // just before the file changes). The file is the one of `noteVaultPath`, whatever title is
  // shown: a title that failed to save must not send the body to another note's file. A note the
  // vault no longer lists is dropped with a log line. When the write is done, the main loop takes
  // in its result (settleBodyWrites): a failed write is logged and leaves `loadedText` as it was,
  // so the next write retries.
  void writePendingBody();
  // Waits for the body writes still on their way and takes in their results, oldest first:
  // `loadedText` follows each one written while its note is open, failures are logged. The
  // synchronous saves and reloads call it first, so they start from what the file holds.
  void settleBodyWrites();
  // Whether a body write was handed to the background writer and not yet settled.
  [[nodiscard]] bool hasBodyWriteOnItsWay() const;
  // Whether the open note's text is not what its file was last known to hold while the vault
  // still lists the note: after a flush, the text that could not be written (or whose write
  // waits for the vault folder), which leaving the note or quitting would lose.
  [[nodiscard]] bool hasUnsavedBody() const;
  // Shows again the notice of the body that could not be saved (closed or replaced since), as
  // when the user tries to leave the note.
  void showUnsavedBodyNotice();
  // Whether `fileText`, read from the open note's file, is the editor's own version of it: the
  // text it loaded or last saved (`loadedText`) or one of its writes still on their way. A file
  // event for such a text is no change made outside, however late it comes: the watcher's echo
  // window is a span of time, and a stalled main loop or a slow disk can outlast it.
  [[nodiscard]] bool isOwnFileVersion(const kf::SharedText& fileText) const;
  // Whether the vault has no note at `path` (also when no vault is bound or no path is given),
  // or the open note was read from another vault than the one bound now: its path then names a
  // file of the new vault the editor never read.
  [[nodiscard]] bool isOpenNoteMissing(const std::optional<kf::Text>& path) const;
  [[nodiscard]] bool isOpenNoteFromAnotherVault() const;
  // The text to store: the note model's document written back with the current prefix mapping
  // when the model holds this note's document for the current text, else `text`.
  [[nodiscard]] kf::Text bodyTextForWrite() const;
  // The same text as the UTF-8 bytes of the note's file, written from the document without the
  // UTF-16 text between when it comes from the document.
  [[nodiscard]] std::string bodyBytesForWrite() const;
  // Whether the note model's document is this note's at the current text, parsed under the
  // current prefix mapping: it then writes what the file is to hold. A tree parsed under another
  // mapping would write its items with the prefixes of the current one, not the ones typed.
  [[nodiscard]] bool isModelDocumentCurrent() const;
  // The debounced title save: renames to the sanitised title unless it is empty.
  void runTitleSave();
  // Renames the open note; the failures are logged.
  enum class TitleSave { saved, titleTaken, notSaved };
  TitleSave saveTitle(const kf::Text& title);
  // The title field was left (Return, or the focus went elsewhere) on a title it has not saved:
  // saved now, and a title another note has gives way to the note's real title, which the note
  // keeps everywhere.
  void settleTitleEdit();
  // Logs why a rename failed: a taken title in so many words, a file error by its code (its
  // message names the note's path).
  void logRenameFailure(std::string_view step, const NoteRenameFailure& failure) const;
  // Shows `title` without scheduling a save.
  void setNoteTitleWithoutSaving(const kf::Text& title);
  // The title field's actions: commit (Return), cancel (Escape) and blur.
  void commitTitleEdit(const kf::Text& title);
  void cancelTitleEdit();
  void endTitleEdit(const kf::Text& title);
  void noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) override;

  [[nodiscard]] const kf::Debouncer& titleDebouncer() const { return titleDebouncer_; }
  [[nodiscard]] const kf::Debouncer& fileWriteDebouncer() const { return fileWriteDebouncer_; }
  [[nodiscard]] const kf::Debouncer& sessionStateDebouncer() const {
    return sessionStateDebouncer_;
  }

  // ---- The editor page's streams.
  // Consumes the host's edit events and mirrors its selection and viewport; replaces the tasks
  // of an earlier host.
  void attachBridgeHost(const std::shared_ptr<EditorPageHost>& host);
  // Consumes `publisher`'s edit events from now on, ending the earlier consumer.
  void subscribeToEditEvents(const std::shared_ptr<EditEventPublisher>& publisher);
  // Applies one page selection (anchor/head offsets) to `selectedRanges` and `cursorLine`.
  void applyPageSelection(const std::vector<InboundSelectionRange>& ranges, int64_t mainIndex);
  // Whether `text` is the text the edit publisher holds now, brought in from its edits (true in
  // the handlers of the change that brought it): the page shows it already, which a handler
  // learns without comparing a long note's texts.
  [[nodiscard]] bool textIsPublishersLatest() const;
  // Whether `selectedRanges` is changing to a selection the page reported (true in the handlers
  // of that change): the page holds it, or a later one, already.
  [[nodiscard]] bool isTakingPageSelection() const { return takingPageSelection_; }

 private:
  EditorViewModel(const kf::Clock& clock, resolution::ResolveHandoff* handoff);

  std::unique_ptr<sync::SyncEngine> makeSyncEngine();
  std::unique_ptr<AutocompleteController> makeAutocomplete();
  // Drops a resync waiting in the throttle (one already running goes on).
  void cancelThrottledResync();
  void scheduleSessionRecording();
  std::shared_ptr<sync::SyncEngine> sharedSyncEngine();
  // The engine for a sync under `settings`. One whose trees were parsed under other settings is
  // replaced first: a sync of text its tree already holds hands that tree back as it is, so it
  // would keep what the old settings made of the text.
  std::shared_ptr<sync::SyncEngine> syncEngineParsingUnder(const ParseSettingsKey& settings);
  [[nodiscard]] ParseSettingsKey currentParseSettings() const;
  // The folder of the vault the editor is bound to; none without a vault.
  [[nodiscard]] std::optional<std::filesystem::path> boundVaultURL() const;
  // Rebuilds the render instance of `path` from the sync when its rows differ; returns that
  // instance when its rows are now the sync's.
  std::shared_ptr<NoteRenderInstance> applyToRenderInstance(const sync::SyncResult& result,
                                                            const kf::Text& path);
  bool writeBody(const kf::Text& path);
  void writeBodyInBackground(const kf::Text& path);
  // Takes in the results of the body writes up to and including `ticket`.
  void settleBodyWritesThrough(uint64_t ticket);
  // The body of the open note `path` could not be written (`error`; none while the vault folder
  // is away): the notice says so and why, and the write is tried again after bodyRetryDelay.
  // The failure is logged when it is the first one since the last success or its reason
  // changed, so a retry that keeps failing does not fill the log.
  void bodyWriteFailed(const kf::Text& path, const std::optional<kf::FsError>& error);
  void logBodyWriteFailure(const kf::Text& path, const std::optional<kf::FsError>& error) const;
  // A body write of the open note `path` succeeded: a failure told before is logged as mended,
  // and its notice goes (clearBodyWriteFailure).
  void bodyWriteSucceeded(const kf::Text& path);
  // The open note titled `oldTitle` could not be renamed to `newTitle`: the notice says why.
  void renameFailed(const kf::Text& oldTitle, const kf::Text& newTitle,
                    const NoteRenameFailure& failure);
  // A rename succeeded, or another note is loaded: the rename failure notice goes.
  void clearRenameFailure();
  // A body write of the open note succeeded, or another note is loaded: the failure notice
  // goes, no retry waits.
  void clearBodyWriteFailure();
  // The parse settings the next sync runs with.
  [[nodiscard]] markup::ItemTypeSet currentDisabledPrefixes() const;
  [[nodiscard]] markup::ParseFlags currentParseFlags() const;
  // Puts the note of an applied sync in the parsed-note cache, built when first read, dated
  // `mtime`.
  // Returns the entry's generation.
  std::optional<uint64_t> storeCacheEntry(const sync::SyncResult& result, const kf::Text& path,
                                          kf::SharedText rawText, kf::Date mtime);
  // The date a cache entry of `path` carries when its text is the one loaded from the file: the
  // note list's date of the file while it is still the one the note was loaded with (the entry
  // then stays fresh for the next reader), else `fallback`.
  [[nodiscard]] kf::Date loadedFileDate(const kf::Text& path, kf::Date fallback) const;
  // Called before anything edits or resyncs the live tree of `path`.
  void liveTreeWillChange(const kf::Text& path);
  // The note is left: builds the deferred cache entry now while the live tree still allows a
  // plain copy, so that a later reader gets the tree as this editor left it.
  void releaseCacheEntry();
  // Saves the file of `path`, when it holds a version the editor neither loaded nor is about to
  // write, as the note's first free conflict copy. False when that copy could not be written.
  bool keepOutsideVersion(const kf::Text& path);
  static void recordNoteOpenBreadcrumb(int64_t size);

  kf::Task<void> consumeEditEvents(kf::Stream<EditEvent> stream,
                                   std::weak_ptr<EditEventPublisher> publisher);
  // Takes the event's lines into the tree's edit when the event names no splice: the model
  // then reads the publisher's whole text, and an event that replaced the text lists every line.
  void handleEditEvent(EditEvent event, const std::weak_ptr<EditEventPublisher>& publisher);
  // Brings `text` to the publisher's text after `event`: by the event's own splice when `text` is
  // the text just before it, else by reading the publisher's whole text.
  void followPublishedText(const EditEvent& event, const EditEventPublisher& source);
  // Stores `value` as `text` (sharing `known` ends with it), as the publisher's text after the
  // event numbered `sequence`.
  void setPublishedText(kf::SharedText value, CommonEnds known, uint64_t sequence);
  kf::Task<void> mirrorBridgeState(kf::Stream<InboundMessage> stream);

  const kf::Clock* clock_;
  resolution::ResolveHandoff* handoff_;
  // What undelivered sync results touched, carried to the next delivery.
  document::TouchedCategories carriedTouched_;
  bool requiresNoteLinkWalkOnNextDelivery_ = false;
  // The last delivery's scan of the document's items, patched by the next where it can be.
  KeptDeliveryScan keptScan_;
  std::unique_ptr<AutocompleteController> autocomplete_;
  // A resync asked for while the throttle runs waits, once the interval is over, for the next
  // edit (until an interval has passed since it was asked for) and starts with it: an edit that
  // came while its off-main resolve ran would have its result thrown away, and the next resync
  // would then project the whole note afresh.
  kf::Throttler throttler_{resyncInterval, kf::ThrottledStart::withNextSubmission};
  kf::Debouncer titleDebouncer_{titleSaveDelay};
  kf::Debouncer fileWriteDebouncer_{bodyWriteDelay};
  kf::Debouncer bodyRetryDebouncer_{bodyRetryDelay};
  // When the last edit reached `text` (main-loop time); none since the note was loaded.
  std::optional<int64_t> lastEditAt_;
  // The note list entry of typing not yet written. The first sync after a save refreshes the
  // entry at once; later ones leave their refresh here until the write runs, so that a burst of
  // keystrokes re-sorts and redraws the note list (thousands of rows in a big vault) once, not
  // once a keystroke, which would hold up the keystrokes after it and the write with them.
  struct PendingListEntry {
    kf::Text path;
    kf::Date startedAt;
  };
  bool listedSinceSave_ = false;
  std::optional<PendingListEntry> pendingListEntry_;
  // The notice shown for the open note's body that could not be saved, while it stands.
  std::optional<kf::Text> saveFailureNotice_;
  // The notice shown for a title that could not be saved, while it stands.
  std::optional<kf::Text> renameFailureNotice_;
  // The body writes on their way, oldest first; shared so that the type stays in the writes'
  // source.
  struct BodyWrites;
  std::shared_ptr<BodyWrites> bodyWrites_;
  kf::Debouncer sessionStateDebouncer_{sessionRecordingDelay};
  // Shared with running resyncs, which keep a replaced engine alive until they finish.
  std::shared_ptr<sync::SyncEngine> syncEngine_;
  // The parse settings of the syncs `syncEngine_` ran; absent until its first.
  std::optional<ParseSettingsKey> engineParseSettings_;
  // The prefix mapping the note model's last document from this model's syncs was parsed
  // under; none before the first.
  std::optional<markup::PrefixMapping> modelDocumentMapping_;
  // Bumped to drop the resync waiting in the throttle.
  uint64_t resyncGeneration_ = 0;
  struct RemoteMediaRetry {
    kf::Date notBefore;
    double delay = 0;
  };
  // The cache entry of the last applied sync while it may still be unbuilt.
  std::shared_ptr<DeferredParsedNote> pendingCacheEntry_;
  // What `loadedText` shares with `text`, while it is a value `text` had.
  std::shared_ptr<const CommonEnds> loadedTextEnds_;
  // The publisher's text as `text` holds it: the sequence number of the last edit event whose
  // text `text` is, while `text` is still at `textVersion` (no other assignment since). The next
  // event spliced by the publisher is then spliced into `text` the same way.
  struct PublishedTextMark {
    uint64_t sequence = 0;
    uint64_t textVersion = 0;
  };
  std::optional<PublishedTextMark> publishedText_;
  // A place whose line is known in `text` at `textVersion`: the last caret, kept through the
  // splices after it (moved to a splice's start when the splice came before it). The caret's
  // line is counted from it when it is nearer than the start of the note.
  struct LineAnchor {
    uint64_t textVersion = 0;
    std::size_t offset = 0;
    int64_t line = 0;
  };
  std::optional<LineAnchor> lineAnchor_;
  // Whether the page reported an edit of its own ("textChanged", which it sends ahead of the
  // selection the edit leaves) since its last selection report, and the version of `text` at
  // that report (a text stored meanwhile is an edit made here, or another note).
  bool pageEditedSinceSelection_ = false;
  bool takingPageSelection_ = false;
  uint64_t selectionTextVersion_ = 0;
  // The note list's date of the file when `loadNote` took its text.
  std::optional<kf::Date> loadedListedAt_;
  // The folder of the vault bound when `loadNote` took the open note (none: no vault was bound).
  std::optional<std::filesystem::path> openNoteVault_;
  // The text last put in the note model and, when it was `text`'s value then, what it shares
  // with `text`: while the model still holds that buffer, the next text put there is compared
  // with it between the edited places only.
  kf::SharedText modelText_;
  std::shared_ptr<const CommonEnds> modelTextEnds_;
  // Remote references whose download failed, and when to try again.
  std::map<kf::Text, RemoteMediaRetry> remoteMediaRetries_;
  // The remote references of `text` as last read, and what that value of `text` shares with
  // the one stored now: the next read goes through the lines edited since.
  RemoteReferenceScan remoteReferenceScan_;
  std::shared_ptr<const CommonEnds> remoteScanEnds_;
  // Whether a pass of remote media downloads runs, and whether another was asked for since it
  // began.
  bool remotePassRunning_ = false;
  bool remotePassWanted_ = false;
  // Counts the notes loaded into the editor: a download pass writes its results only into the
  // load it read its references from.
  uint64_t noteLoads_ = 0;
  // The find lines last judged, by item: they follow their items when lines move, and leave
  // with them.
  struct JudgedFindLines {
    kf::Text document;           // the tree's identifier
    const void* host = nullptr;  // the page host they were judged for (compared only)
    // Each item judged matched or unmatched, with its line in `placed` (none when it was not
    // found there) and its state.
    struct JudgedState {
      document::WeakConstItemPtr item;
      document::NodeID id;  // the item's, for finding it in a tree parsed anew
      std::optional<int64_t> line;
      FindLineState state = FindLineState::neutral;
    };
    std::vector<JudgedState> states;
    // The item of each display text a directive replaced, by the text's position in the map
    // `placed` shares: `placed` tells its line. An item not found when judged is not held, and
    // its text is left out of the next placing. Held, not watched: a weak handle's watch is an
    // allocation and an entry in the table of watches for each of a long note's thousands of
    // displays. An item held here alone has left the tree, as a weak handle to it would have
    // expired, and the next placing lets it go.
    struct ReplacedDisplay {
      document::ConstItemPtr item;
      document::NodeID id;  // the item's, for finding it in a tree parsed anew
    };
    std::vector<ReplacedDisplay> replacedDisplays;
    // Whether `placed` holds a text whose item is not held.
    bool displaysUnheld = false;
    // The tree's revision when `replacedDisplays` were last placed on its lines: while it is
    // the same, each names the item on its line.
    uint64_t placedAtRevision = 0;
    // The same by line, as last handed to the page.
    struct Placed {
      std::map<int64_t, FindLineState> lineStates;
      // The number of `lineStates`: a placing whose states differ from the last one's takes a
      // new number, so that one number stands for one map.
      uint64_t statesGeneration = 0;
      SharedDisplayContent displayContentByLine = noDisplayContent();
    } placed;
  };
  std::optional<JudgedFindLines> judgedFindLines_;
  uint64_t findStatesGenerations_ = 0;
  // What the settled pass judges: the last delivery whose find lines were carried over.
  struct UnsettledFindLines {
    kf::Text path;
    std::shared_ptr<document::DocumentNode> document;
    // The tree's last applied edit then: a later one brings its own delivery.
    uint64_t appliedSequence = 0;
    std::vector<search::FootnotePair> footnotePairs;
    std::set<int64_t> clauseAsPayloadLines;
    std::vector<int64_t> bareFindPrefixLines;
    resolution::LineChunkedMap<resolution::ActionLineState> actionLineStates;
    // Whether the page's services have begun the pass over this tree, and what a pass that took
    // more than one part came to, for the page to be handed on a turn of its own.
    bool passUnderWay = false;
    std::optional<FindLineStateProjector::Projection> judged;
  };
  std::optional<UnsettledFindLines> unsettledFindLines_;
  // The lines changed since the tree the last pass judged, gathered over the deliveries that
  // carried the find lines: the settled pass judges only those when it can.
  FindLineChanges findLineChanges_;
  // The lines changed since the find lines were last placed (by deliveries that moved no line,
  // numbered as that placing left them): off them, the items the placing stood the states and
  // displays on are still in the tree.
  FindLineChanges changedSincePlacing_;
  // What the page's services were last handed for the action lines, and by which host.
  struct DeliveredActionLines {
    std::weak_ptr<EditorPageHost> host;
    // The find lines' states by their number: a long note's map is not copied at each delivery.
    uint64_t findStatesGeneration = 0;
    resolution::LineChunkedMap<resolution::ActionLineState> states;
    std::set<int64_t> clauseAsPayloadLines;
  };
  std::optional<DeliveredActionLines> deliveredActionLines_;
  // Set by loading a note, taken by its first delivery.
  bool findLinesAwaitOpening_ = false;
  // Whether the page reported a paint since the note was loaded, and whether the first pass of
  // the note just opened waits for it.
  bool pagePaintedSinceLoad_ = false;
  bool findLinesAwaitPaint_ = false;
  // Whether the page ever reported a paint: until then it is still loading (the program's
  // first note), and the first sync lets its messages through before the rendered pane's build.
  bool pageHasPainted_ = false;
  void scheduleFindLinePass(double delay);
  kf::MainTimer findLineTimer_;
  // What `applySyncResult` leaves for after the rendered pane has the result's rows.
  struct AppliedSync {
    sync::SyncResult result;
    kf::Text path;
    kf::SharedText textAtStart;
    kf::Date startedAt;
    std::optional<uint64_t> textVersion;
    std::optional<markup::PrefixMapping> parsedWith;
    std::shared_ptr<NoteRenderInstance> instance;
    bool settingsCurrent = false;
    bool differsFromLoaded = false;
  };
  // The rest of a sync's application once its rows are in the rendered pane: the page's
  // services, the published state, the note model, the parsed-note cache, the note list and the
  // body write.
  void finishSyncResult(AppliedSync applied);
  // Declared last, so that it goes first: its steps are dropped while what they name stands.
  AfterRowsQueue afterRows_;
};

}  // namespace kestrow::editor
