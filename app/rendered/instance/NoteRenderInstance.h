#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "app/rendered/DisplayPreference.h"
#include "app/rendered/FindDirectives.h"
#include "app/rendered/RenderInputDigest.h"
#include "app/rendered/RenderedSection.h"
#include "app/rendered/SectionBuilder.h"
#include "app/rendered/gates/LiveGates.h"
#include "app/rendered/instance/LineIndexes.h"
#include "app/rendered/instance/LineRuns.h"
#include "app/rendered/instance/RenderInstancePorts.h"
#include "app/sync/SplicedLines.h"
#include "app/timers/TimerTickReading.h"
#include "app/vault/VaultSettings.h"
#include "core/document/EditClassifier.h"
#include "core/markup/FindDirective.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "core/markup/TimerMode.h"
#include "core/search/FootnotePairing.h"
#include "platform/base/Date.h"
#include "platform/base/Debouncer.h"
#include "platform/base/Observable.h"
#include "platform/base/SharedList.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class DocumentNode;
}
namespace kestrow::sync {
class ParsedNoteSource;
struct ParsedNote;
}  // namespace kestrow::sync
namespace kestrow::vault {
class DisplayPreferenceStore;
class VaultManager;
}  // namespace kestrow::vault
namespace kestrow::editor {
class NoteModel;
class NoteSessionState;
}  // namespace kestrow::editor
namespace kestrow::resolution {
class NoteLinkResolving;
}
namespace kestrow::timers {
struct HeldTimerState;
}

namespace kestrow::rendered {

// The items hash of a note: FNV-1a over each item's content hash (line included).
[[nodiscard]] int64_t itemsHashOf(const std::vector<ItemNodePtr>& nodes);
// The render structure fold of a note: the same fold the sync engine reports.
[[nodiscard]] int64_t renderStructureFoldOf(const std::vector<ItemNodePtr>& nodes);
// The display preference's hash under the fixed seed 0; 0 without a preference. The editor
// side compares it with `lastPrefHash` to skip a rebuild call.
[[nodiscard]] int64_t preferenceHashOf(const std::optional<DisplayPreference>& preference);

// What a vault gives its render instances. Every member may be absent.
struct RenderDependencies {
  sync::ParsedNoteSource* parsedNoteCache = nullptr;
  // The cached parse of a path only while it is current (the vault cache's `freshNote`); absent,
  // every load waits for `parsedNoteCache`.
  std::function<std::shared_ptr<const sync::ParsedNote>(kf::TextView)> freshNote;
  // The generation of the cached parse of a path while it is current (the vault cache's
  // `freshGeneration`); absent, a note shown again is always rebuilt.
  std::function<std::optional<uint64_t>(kf::TextView)> freshGeneration;
  vault::DisplayPreferenceStore* displayPreferenceStore = nullptr;
  resolution::NoteLinkResolving* noteLinkIndex = nullptr;
  // Reads and writes the vault's settings file.
  vault::VaultManager* vaultManager = nullptr;
  std::function<bool()> inlineFormattingDisabled;
};

// The render state of one live note of a window: the sections the rendered pane draws, the
// note's display preference, find directives and metadata, the inputs of the last rebuild,
// the timer caches and the line indexes. Main thread; observed members announce only real
// changes, counters only grow by one.
// How many items at the start and at the end of the last build's items and of the new ones a
// rebuild has found to draw the same, pair by pair (the same objects, or copies of the same
// rendered content): the edit events need not compare those again.
struct SameItemRuns {
  size_t head = 0;
  size_t tail = 0;
  // Whether the new items' lines rise with them, where the rebuild knows.
  std::optional<bool> linesRise;
};

class NoteRenderInstance : public std::enable_shared_from_this<NoteRenderInstance> {
 public:
  struct EditEvent {
    int64_t triggerLine = 0;
    int64_t primaryLine = 0;
    bool operator==(const EditEvent&) const = default;
  };
  enum class RebuildCause : uint8_t { data, preference, both };
  struct InlineTimerMode {
    markup::TimerMode mode = markup::TimerMode::once;
    std::optional<int64_t> repeatCycles;
    bool operator==(const InlineTimerMode&) const = default;
  };
  struct ScrollAnchor {
    int64_t lineNumber = 0;
    double offset = 0;
    bool operator==(const ScrollAnchor&) const = default;
  };
  struct ScrollTop {
    bool operator==(const ScrollTop&) const = default;
  };
  using ScrollRestore = std::variant<ScrollAnchor, ScrollTop>;
  enum class ConvergenceKind : uint8_t { none, topOpenTail, deepBelow, deepAbove };

  struct RebuildWindow {
    enum class Kind : uint8_t { automatic, complete, range };
    Kind kind = Kind::automatic;
    int64_t lower = 0;
    int64_t upper = 0;
    static RebuildWindow automatic() { return {}; }
    static RebuildWindow complete() { return {.kind = Kind::complete}; }
    static RebuildWindow range(int64_t lower, int64_t upper) {
      return {.kind = Kind::range, .lower = lower, .upper = upper};
    }
  };
  struct RebuildInput {
    // Shared with the sync result it came from: the instance keeps the list, not a copy.
    kf::SharedList<ItemNodePtr> nodes;
    std::shared_ptr<const document::DocumentNode> document;
    std::vector<search::FootnotePair> footnotePairs;
    std::optional<int64_t> itemsHash;
    std::optional<int64_t> renderStructureFold;
    std::optional<document::TouchedCategories> touched;
    // Where the sync can tell, the lines besides the touched ones whose items may draw otherwise
    // than at the last rebuild (their resolution changed); absent when any item's may have.
    // Borrowed for the call from the sync's result: after a line-count edit it names every line
    // of a moved directive's status, thousands in a long note.
    const std::set<int64_t>* changedBesideTouched = nullptr;
    // The edit since the last rebuild where it changed the line count; `changedBesideTouched`
    // then names the lines whose items' resolution may have changed besides the edited ones.
    std::optional<sync::SplicedLines> splice;
    RebuildWindow window;
    bool force = false;
  };
  struct DeepBand {
    int64_t lower = 0;
    int64_t upper = 0;
    int64_t count = 0;
    bool operator==(const DeepBand&) const = default;
  };
  // Placeholder of a section a windowed build left for later.
  struct StubDescriptor {
    kf::Text sectionID;
    std::optional<int64_t> key;
    std::optional<kf::Text> heading;
    std::optional<std::vector<formatting::InlineSegment>> headingSegments;
    int64_t descriptorIndex = 0;
    std::optional<int64_t> startLine;
    std::vector<ItemNodePtr> rawNodes;
    bool hasHeading = false;
  };
  // Shared by the instance and the pane's plan of units, which would otherwise copy every stub.
  using StubDescriptorPtr = std::shared_ptr<const StubDescriptor>;

  NoteRenderInstance();
  ~NoteRenderInstance();
  NoteRenderInstance(const NoteRenderInstance&) = delete;
  NoteRenderInstance& operator=(const NoteRenderInstance&) = delete;

  // ---- Observed members
  kf::Property<std::optional<kf::Text>> vaultPath;
  kf::Property<std::optional<vault::VaultSettings>> vaultSettings;
  kf::Property<std::vector<RenderedSectionPtr>, detail::NeverEqual<std::vector<RenderedSectionPtr>>>
      sections;
  kf::Property<std::optional<DisplayPreference>> displayPreference;
  kf::Property<std::set<kf::Text>> collapsedSections;
  kf::Property<std::vector<markup::FindDirective>> findDirectives;
  kf::Property<markup::MetadataValues> userMetadata;
  kf::Property<int64_t> rebuildGeneration{0};
  kf::Property<int64_t> mediaRefreshGeneration{0};
  // Raised by each reload after a change of a setting that alters what is drawn, just before
  // the rebuild generation it brings: heights measured before it are stale.
  kf::Property<int64_t> displaySettingsGeneration{0};
  kf::Property<int64_t> restoreSeedTick{0};
  kf::Property<int64_t> timerSectionRevision{0};

  // ---- Collaborators, set by the host
  std::optional<RenderDependencies> deps;
  std::weak_ptr<editor::NoteModel> noteModel;  // handed to the active instance only
  std::weak_ptr<editor::NoteSessionState> sessionState;
  std::weak_ptr<RenderedPaneHooks> pane;
  // Not owned; each outlives the instances it is given to.
  const TableCellSource* tableCells = nullptr;
  TimerNotificationSink* timerNotifications = nullptr;
  // The user's "prefixMapping" and "defaultTableFormat" settings, read on every use.
  std::function<markup::PrefixMapping()> prefixMappingSource;
  std::function<markup::TableFormat()> tableFormatSource;
  // Finds the language of a code block without a hint; none when unsure.
  std::function<std::optional<kf::Text>(kf::TextView)> detectCodeLanguage;
  // The user's base display preference when neither the store nor the vault has one.
  std::function<DisplayPreference()> userDefaultPreference;

  // ---- Inputs of the last rebuild
  int64_t lastItemsHash = 0;
  int64_t lastPrefHash = 0;
  std::optional<kf::SharedList<ItemNodePtr>> lastNodes;
  std::shared_ptr<const document::DocumentNode> lastDocument;
  std::vector<search::FootnotePair> lastFootnotePairs;
  std::optional<RenderInputDigest> lastRenderDigest;
  // The whole-text readings of the find lines as the last full rebuild decided them.
  WholeTextReadings keptFindReadings;
  // What the shown sections were built from, while they were built whole.
  std::optional<BuiltSections> builtSections;
  // When the parse shown last was made; absent until a loaded note was shown.
  std::optional<kf::Date> activeParsedAt;
  // The parsed-note cache entry (its generation) stored from the editor sync the rows show:
  // while that entry is the current one, the note shown again keeps its rows.
  std::optional<uint64_t> shownCacheEntry;

  // The list the windowed build was given, shared with it: the converging builds take it again.
  std::optional<kf::SharedList<ItemNodePtr>> windowedDeferredNodes;
  std::shared_ptr<const document::DocumentNode> windowedDeferredDocument;
  std::vector<search::FootnotePair> windowedDeferredFootnotePairs;
  int64_t windowedDeferredItemsHash = 0;
  std::optional<std::vector<StubDescriptorPtr>> windowedStubDescriptors;
  std::optional<DeepBand> windowedDeepBand;
  bool deepRestorePinActive = false;
  ConvergenceKind convergenceKind = ConvergenceKind::none;

  std::optional<DisplayPreference> cachedDisplayPreference;
  std::optional<int64_t> cachedTransformConfigHash;
  std::optional<std::pair<kf::Text, bool>> cachedTransformConfigInputs;
  std::optional<int64_t> cachedFootnoteHash;
  std::optional<std::vector<search::FootnotePair>> cachedFootnoteHashPairs;

  // ---- Timer caches, valid while their revision equals `timerSectionRevision`
  struct TimerNodesCache {
    int64_t sectionRevision = 0;
    std::vector<ItemNodePtr> value;
  };
  struct InlineDescriptorsCache {
    int64_t sectionRevision = 0;
    std::vector<TableInlineTimerDescriptor> value;
  };
  struct InlineModesCache {
    int64_t sectionRevision = 0;
    std::map<TableInlineTimerDescriptor, InlineTimerMode> value;
  };
  std::optional<TimerNodesCache> cachedTimerNodes;
  std::optional<InlineDescriptorsCache> cachedInlineTimerDescriptors;
  std::optional<InlineModesCache> cachedInlineTimerModes;
  // What the timers last read of their items, under the number `timerReadingGeneration` gave it.
  struct TimerReading;
  std::shared_ptr<TimerReading> lastTimerReading;
  // What the last synchronisation sent the notifications from, and the note's saved timer state
  // and dismissal it left: a rebuild that finds the timers reading the same, to the same sink
  // and path, with that state and dismissal as they were, has nothing to let go or send again.
  // The lines its timers stood on and what it sent let a splice that only moved them send the
  // same notifications at the lines moved, without working them out again.
  struct TimerSync {
    int64_t reading = 0;
    const TimerNotificationSink* sink = nullptr;
    kf::Text path;
    std::map<TableInlineTimerDescriptor, InlineTimerMode> modes;
    std::shared_ptr<const timers::HeldTimerState> held;  // none when it held nothing
    std::optional<std::string> dismissal;
    // The note's find lines it read the timers through: they time and name what it sent.
    std::vector<markup::FindDirective> directives;
    int64_t readingBesideLines = 0;
    std::vector<int64_t> itemLines;
    std::vector<int64_t> inlineLines;
    std::vector<TimerNotificationDescriptor> sent;
  };
  std::optional<TimerSync> lastTimerSync;
  int64_t timerSyncsSkipped = 0;
  // Synchronisations that sent the last notifications again at the lines a splice moved.
  int64_t timerSyncsMoved = 0;
  // How many times `timerReadingGeneration` brought its reading up to date.
  int64_t timerReadingWalks = 0;
  // How many of those brought the reading up to date from what a rebuild said of the timer
  // items (`timerItemsVouch`) without reading them.
  int64_t timerReadingsVouched = 0;
  // While a rebuild runs no item changes in place: the generation a reading found stands for
  // the rest of the rebuild while the timer lists it read stay the lists built then. Those who
  // follow the sections and the revision ask once for each, and the end of the rebuild once
  // more.
  struct RebuildTimerReading {
    uint64_t listsBuilt = 0;
    int64_t generation = 0;
  };
  bool isRebuilding = false;
  std::optional<RebuildTimerReading> rebuildTimerReading;
  // Moves whenever the timer items' list or the inline timers' list is made or changed.
  uint64_t timerListsBuilt = 0;
  // Moves whenever the timer items' list is made anew: under the same number it holds the same
  // items in the same order.
  uint64_t timerItemListsMade = 0;
  // Counts the rebuilds begun; the one running while `isRebuilding`.
  uint64_t rebuildsBegun = 0;
  // The inline caches a line-count edit dropped, for a spliced rebuild of the same revision that
  // keeps the timers to take back with their lines moved; let go by the next rebuild.
  std::optional<InlineDescriptorsCache> setAsideInlineTimerDescriptors;
  std::optional<InlineModesCache> setAsideInlineTimerModes;
  // Where one shown group holds timers, read once while the group stays as it is (its derived
  // fact, under this stamp, tells so): the caches above are put together from these without
  // visiting the items of the groups that hold none.
  struct GroupTimerRows {
    std::weak_ptr<const CategoryGroup> group;
    uint64_t stamp = 0;
    // Where an item sits among the group's chunks; ordered as the items are.
    struct ItemPlace {
      uint32_t chunk = 0;
      uint32_t item = 0;  // among the chunk's items
      auto operator<=>(const ItemPlace&) const = default;
    };
    // The places of the group's timer items and of its items with inline timers.
    std::vector<ItemPlace> timerItems;
    std::vector<ItemPlace> inlineHolders;
    // One of its table blocks, with what its items and columns alone tell of timers, looked at
    // when first asked under the tables' context.
    struct TableTimers {
      uint32_t chunk = 0;
      std::optional<bool> rowsMayHoldTimers;
      // Whether its items' lines rise, as they keep doing while the group stays: lines put in or
      // taken out elsewhere move them alike.
      bool inLineOrder = false;
    };
    std::vector<TableTimers> tables;
    // The last time the caches were put together with the group shown.
    uint64_t seen = 0;
  };
  struct TimerRows {
    // A group's fact stamped before this was read before its items may have changed in place.
    uint64_t epoch = 0;
    uint64_t assemblies = 0;
    int64_t reads = 0;
    // Only the groups holding something.
    std::unordered_map<const CategoryGroup*, GroupTimerRows> groups;
    // The items those groups hold as timer items and as items with inline timers: an edit in
    // place that makes any other item one of them must read the groups again.
    std::unordered_set<document::NodeID> timerItems;
    std::unordered_set<document::NodeID> inlineHolders;
    // Whether a group was read again or let go since the two were made.
    bool heldChanged = false;
    // What the tables were looked at under.
    struct TableContext {
      const TableCellSource* cells = nullptr;
      kf::Text mapping;
      bool operator==(const TableContext&) const = default;
    };
    TableContext tableContext;
    // The shown groups that hold something, in display order, as the sections were at the
    // revision.
    std::vector<std::pair<CategoryGroupPtr, GroupTimerRows*>> shown;
    std::optional<int64_t> shownRevision;
  };
  using ShownTimerGroup = std::pair<CategoryGroupPtr, GroupTimerRows*>;
  TimerRows timerRows;

  // ---- Edit events
  std::optional<RebuildCause> lastRebuildCause;
  // How many rebuilds moved the sections of the last build by a line-count edit's splice,
  // building again only those it reached.
  int64_t splicedRebuilds = 0;
  // How many of those patched the line indexes across the edited lines alone, and how many
  // kept the timer caches.
  int64_t lineIndexSplices = 0;
  int64_t timerCachesMoved = 0;
  // How many rebuilds after words typed in a heading built again only that heading's section.
  int64_t headingRebuilds = 0;
  // How many rebuilds after words typed in table rows, comments or metadata lines built again
  // only the sections holding them.
  int64_t touchedRebuilds = 0;
  // What the last rebuild that built some sections alone (spliced, heading or touched) did to
  // the shown sections, for a pane that planned its units from them: each kept section's line
  // shift, none for one built again or whose rows were swapped. It holds for the sections as they
  // were under `from` (the timer section revision and `CategoryGroup::chunkAssignments()`) and
  // became under `to`; any other change moves either.
  struct SectionSplice {
    struct Stamp {
      int64_t sectionRevision = 0;
      uint64_t chunkAssignments = 0;
      bool operator==(const Stamp&) const = default;
    };
    Stamp from;
    Stamp to;
    std::vector<std::optional<int64_t>> shifts;
  };
  std::optional<SectionSplice> lastSectionSplice;
  [[nodiscard]] SectionSplice::Stamp sectionStamp() const;
  // Whether the lines of `lastNodes` rise with the items, where the edit events learnt it: a
  // later edit that moved the lines below it by one count need only look at the lines it put in.
  std::optional<bool> lastNodesRise;
  // The lines of the items the last rebuild added, in the items' order, as the items stood at
  // that rebuild: each is an event whose trigger and primary line are that line. Kept as runs,
  // since a note opened whole adds an item for each of its lines.
  LineRuns lastAddedLineRuns;
  std::vector<EditEvent> lastExternalEditEvents;
  // The last rebuild's events: the added ones, then the external ones. Made on each call, so
  // that a note opened whole does not keep a list of an event a line.
  [[nodiscard]] std::vector<EditEvent> lastEditEvents() const {
    std::vector<EditEvent> events;
    events.reserve(lastAddedLineRuns.size() + lastExternalEditEvents.size());
    for (const int64_t line : lastAddedLineRuns.lines()) events.push_back({line, line});
    events.insert(events.end(), lastExternalEditEvents.begin(), lastExternalEditEvents.end());
    return events;
  }
  // The lines of the last rebuild's added events.
  [[nodiscard]] std::set<int64_t> lastAddedLines() const {
    const std::vector<int64_t> lines = lastAddedLineRuns.lines();
    return {lines.begin(), lines.end()};
  }
  std::optional<int64_t> lastSyncCursorLine;
  std::vector<EditEvent> pendingExternalEvents;

  // ---- Scroll state
  std::optional<ScrollRestore> pendingScrollRestore;
  int64_t scrollIntentGeneration = 0;
  std::unique_ptr<LiveScrollGate> scrollViewGate;
  std::unique_ptr<LiveResizeGate> resizeGate;
  // Source line -> y of its rendered anchor in the pane's document coordinates (y grows
  // downwards); written by the pane.
  std::map<int64_t, double> anchorFrames;
  // Debounces the capture of the pane's scroll anchor into the session state.
  kf::Debouncer captureDebouncer{0.15};

  // ---- Editor follow state, written by the pane's follow driver
  std::optional<int64_t> activeFollowLine;
  double activeFollowFontSize = 0;
  double activeFollowFraction = 0;
  double activeFollowFallbackInset = 0;
  double activeFollowMediaMaxHeight = 400;
  int64_t activeFollowGeneration = 0;
  // The generation of the follow that jumped last: its landing's cells are still made a turn
  // each after a newer follow that does not jump takes over.
  int64_t jumpedFollowGeneration = 0;
  bool followAwaitingAnchor = false;
  // Goes on following the editor's line once the line's anchor is known; set by the follow
  // driver, called on a later main-loop turn with the reason the anchor came.
  std::function<void(const kf::Text& reason)> continueFollow;

  // ---- Line indexes, replaced by each full rebuild
  LineIndex renderedLineOrderIndex;
  std::set<int64_t> multiplyRenderedLines;
  // One line where a section draws it, and how it is anchored: the section's own heading has no
  // anchor; a chunk's first line (a preview's own line) is the line the chunk is anchored at,
  // which its later lines are anchored at too. In four bytes, as every line of a long note has
  // one: a chunk's later lines find its anchor in the placements before them.
  class LinePlacement {
   public:
    enum class Anchoring : uint8_t { heading, opensChunk, inChunk };
    // Lines stay far inside 30 bits.
    LinePlacement(int32_t line, Anchoring anchoring)
        : bits_(static_cast<uint32_t>(line) << 2 | static_cast<uint32_t>(anchoring)) {
      assert(line >= 0 && line < (int32_t{1} << 30));
    }
    [[nodiscard]] int32_t line() const { return static_cast<int32_t>(bits_ >> 2); }
    [[nodiscard]] Anchoring anchoring() const { return static_cast<Anchoring>(bits_ & 3); }

   private:
    uint32_t bits_;
  };
  // The lines each shown section drew when the indexes were made, by the section (held weakly:
  // its owner is told apart from a later section's without reading either), and its heading
  // line, which every anchored line of it is under (the smallest integer for none). A section
  // moved by an edit keeps its placements as they were and counts the move in
  // `lineShift`: a placement's line and anchor are its stored ones plus the shift. `firstLine`
  // and `lastLine` bound the stored lines (first above last without placements).
  struct PlacedSection {
    std::weak_ptr<const RenderedSection> section;
    int64_t headingLine = 0;
    int64_t lineShift = 0;
    int32_t firstLine = std::numeric_limits<int32_t>::max();
    int32_t lastLine = std::numeric_limits<int32_t>::min();
    std::vector<LinePlacement> placements;
  };
  std::vector<PlacedSection> sectionPlacements;
  // Where each section's placements start in the rendering order, counted when a line is looked
  // up first after the placements change.
  mutable std::optional<std::vector<uint32_t>> placementStarts;
  // A section of a rebuild that is a shown one reused, moved by `shift` lines.
  struct ReusedSection {
    size_t shownIndex = 0;  // its place among the sections shown before the rebuild
    int64_t shift = 0;
  };
  // The lines an edit replaced: [from, oldEnd) of the last build (oldEnd the largest integer for
  // every line from `from` on), those from `oldEnd` on moved `delta` lines.
  struct SplicedLineSpan {
    int64_t from = 0;
    int64_t oldEnd = 0;
    int64_t delta = 0;

    // Where a line of the last build stands now; none for the lines the edit replaced.
    [[nodiscard]] std::optional<int64_t> movedLine(int64_t line) const {
      if (line < from) return line;
      if (line >= oldEnd) return line + delta;
      return std::nullopt;
    }
  };
  // Said by a rebuild that keeps the timer items' list: off the lines it was told were touched
  // or resolved anew, those items read as when the last rebuild read them but for their lines,
  // which `moved` moves (none moved without it). A reading made in that rebuild is then brought
  // up to date reading only the items of `toRead` (their places in the list).
  struct TimerItemsVouch {
    uint64_t rebuild = 0;
    uint64_t itemList = 0;
    std::optional<SplicedLineSpan> moved;
    std::vector<uint32_t> toRead;
  };
  std::optional<TimerItemsVouch> timerItemsVouch;

  // ---- Operations
  // A pane published `line`'s anchor: when the follow waits for exactly that line (and, when
  // given, that follow generation), it stops waiting and goes on with `reason` on a later turn.
  void handleAnchorPublished(int64_t line, std::optional<int64_t> generation, kf::TextView reason);
  // Collapses or expands every section and stores the choice in the note's preference.
  void setAllSectionsCollapsed(bool collapsed);
  // Re-reads the note through the parsed-note cache on a later main-loop turn and rebuilds;
  // `force` re-chunks even when nothing changed (a settings change that alters rendering).
  void reloadFromVault(bool force);
  // The reload after a change of a setting that alters what is drawn (table format, math
  // convention, display settings): forced, so unchanged items are still chunked anew.
  void reloadAfterSettingsChange();
  // The same reload, awaited; a failed read is logged and changes nothing.
  [[nodiscard]] kf::Task<void> reloadFromVaultNow();
  // Re-resolves the note links of the last input and rebuilds; nothing without note links.
  void refreshNoteLinks();
  void restartTimers(editor::NoteSessionState& state);
  [[nodiscard]] bool referencesMedia(kf::TextView name) const;
  void installScrollGates();

  // ---- Loading and unloading
  // Binds the instance to the note at `path`: shows the cached parse at once when it is current,
  // else after a load on a later turn (dropped when the instance was bound elsewhere meanwhile).
  void load(const kf::Text& path, RenderDependencies dependencies,
            std::optional<ScrollRestore> restore);
  // Renders `nodes` under `preference`, without a document (the preview window's path).
  void applyDisplayPreference(const DisplayPreference& preference,
                              const std::vector<ItemNodePtr>& nodes);
  // Back to the empty state; dependencies, collaborators and the scroll intent stay.
  void unload();
  // Saves the pane's scroll position for the note in the session state, unless a restore is
  // still pending or there is no scroll view, note or session state.
  void captureScrollAnchor();
  // The capture the pane asks for while the user scrolls, 0.15 s after the last request.
  void scheduleScrollAnchorCapture();

  // ---- Scroll restore and convergence
  void seedScrollRestore(ScrollRestore restore);
  // The last step of a deep windowed build: builds every section. Called by the pane after it
  // has applied a `deepBelow` step.
  void convergeDeepAbove();
  // The source line the pane keeps in view after the last rebuild, if any.
  [[nodiscard]] std::optional<int64_t> externalEditAnchorLine() const;

  // ---- Lines looked up in the placements
  // Where a shown section draws `line` in a chunk: the line the chunk is anchored at (its first
  // line, or a preview's own), and the heading line of that section when it has one. None for a
  // line drawn only as a heading or not drawn. A line drawn more than once answers with its last
  // drawing in a chunk, and with the heading of the last such drawing under a heading.
  [[nodiscard]] std::optional<int64_t> scrollAnchorLine(int64_t line) const;
  [[nodiscard]] std::optional<int64_t> sectionHeadingLine(int64_t line) const;

  // ---- Display preference operations (nothing without a note and dependencies)
  void toggleSectionCollapsed(const kf::Text& key);
  struct SectionCollapseState {
    bool anyCollapsible = false;
    bool allCollapsed = false;
    bool operator==(const SectionCollapseState&) const = default;
  };
  [[nodiscard]] SectionCollapseState sectionCollapseState() const;
  void toggleHiddenCategory(const kf::Text& category);
  void toggleUpliftedCategory(const kf::Text& category);
  void toggleDowncastCategory(const kf::Text& category);
  void setCategoryOrder(std::vector<kf::Text> order);
  // Adds one to `rebuildGeneration`.
  void bumpRebuildGeneration();

  // True when the sections were rebuilt; the caller then bumps `rebuildGeneration`.
  bool rebuild(RebuildInput input);
  // The editor's check after a sync: false when the sync's items hash and the hash of the
  // cached preference both equal what the last rebuild recorded, so the call can be skipped.
  [[nodiscard]] bool needsRebuildAfterSync(int64_t nodesHash) const {
    return nodesHash != lastItemsHash || preferenceHashOf(cachedDisplayPreference) != lastPrefHash;
  }

  // ---- Timers
  [[nodiscard]] const std::vector<ItemNodePtr>& timerNodes();
  // The timer items as their rows show them: an item whose text the note's find lines replace
  // is a display copy (same id, same key) whose phases or instant are read from the replaced
  // text, so that the full-pane timer and the notifications name and time it as its row does.
  [[nodiscard]] std::vector<ItemNodePtr> shownTimerNodes();
  // Every inline timer the note draws: in an item, a table cell or a section heading, each under
  // the line of the item, row or heading that holds it. Cached per revision of the sections.
  [[nodiscard]] const std::vector<TableInlineTimerDescriptor>& inlineTimerDescriptors();
  [[nodiscard]] const std::map<TableInlineTimerDescriptor, InlineTimerMode>& inlineTimerModes(
      const std::vector<TableInlineTimerDescriptor>& descriptors);
  // A number that moves whenever what the timers read of the note changes: each timer item's
  // line, words, hints and parsed times, and the inline timers. Read live from the caches' items,
  // so that an item changed in place, under the same revision, moves it too. Numbers are never
  // given twice, across instances as well: an equal number means an equal reading.
  [[nodiscard]] int64_t timerReadingGeneration();
  // What the timer items read besides their lines as `timerReadingGeneration` last read them,
  // while that reading is of the timer items' list the caches hold; none otherwise. Good right
  // after that call, as no item changed in place since.
  [[nodiscard]] std::optional<timers::TimerWordsStamp> timerWordsStamp() const;
  // The lines the timer items stood on at that reading, in their order.
  [[nodiscard]] std::vector<int64_t> timerLines() const;
  void invalidateTimerCaches();
  // The sections changed: the caches are put together again when next asked, from what the
  // groups the change left alone told before.
  void timerSectionsChanged();
  // The sections changed by a splice of `edit`'s lines that took out, put in or made again no
  // item that bears on the timers: the same timers stay, those below moved with their lines, so
  // the caches are kept under the new revision with their lines moved.
  void timerSectionsMoved(const SplicedLineSpan& edit);
  // The sections changed where no line moved and every item that bears on the timers stayed
  // the same object in its place: the caches are kept as they are under the new revision. With
  // `groupsStay` the groups holding timers are the same groups too, and are not read again.
  void timerSectionsKept(bool groupsStay);
  // Says, for the rebuild running, that the timer items read as the last rebuild read them but
  // for their lines, moved by `moved` where given, and for the items of the lines `input` names
  // as touched or resolved anew, when the reading was made in the last rebuild from the list the
  // caches hold now and a timer on the lines `moved` replaced is none of them.
  void vouchForTimerItems(const RebuildInput& input, std::optional<SplicedLineSpan> moved);
  // Whether `item` bears on the timers the caches list: a timer item, one holding an inline
  // timer, or a table row, whose cells may.
  [[nodiscard]] static bool bearsOnTimers(const document::ItemNode& item);
  // Forgets where the groups hold timers: they are read again when next asked.
  void forgetTimerRows();
  // Forgets them when an item of the touched lines became a timer item or one with inline
  // timers in place, where no group told of it.
  void checkTouchedTimerRows(const std::set<int64_t>& touchedLines,
                             const std::vector<ItemNodePtr>& nodes);
  // Where `group` holds timers; none when it holds none.
  [[nodiscard]] GroupTimerRows* timerRowsOf(const CategoryGroupPtr& group);
  // Forgets what the tables told when what they are looked at under changed, or always.
  void checkTableContext(bool always = false);
  // Whether the table block `chunk` (`table` of its group) may hold inline timers, its items and
  // columns looked at once while they stay; `directivesMay`: whether the directives may give some.
  [[nodiscard]] bool tableMayHoldTimers(GroupTimerRows::TableTimers& table, const ChunkValue& chunk,
                                        const markup::PrefixMapping& mapping, bool directivesMay);
  // The shown groups that hold timers, with where they hold them, in display order: read from
  // the sections once per revision.
  const std::vector<ShownTimerGroup>& shownTimerGroups();
  void updateTimerCaches(const std::set<int64_t>& touchedLines,
                         const std::vector<ItemNodePtr>& nodes, bool checkTimerItems);
  void reconcileInlineTimerCache(const std::vector<ItemNodePtr>& nodes, int64_t itemsHash,
                                 const std::optional<document::TouchedCategories>& touched);
  void applyEditEvents(const std::set<int64_t>& touchedLines);

  // ---- Indexes and timer synchronisation (end of a full rebuild)
  void rebuildLineIndexes();
  // The same, with the lines of the sections `reused` names (one entry per shown section, none
  // for a section built anew) moved from their last placements instead of read again.
  // With `edit`, the lines of a spliced rebuild, whose kept sections lie wholly above or below
  // the edited lines, only the sections built anew and the lines of kept ones whose place in
  // the rendering order moved otherwise are visited.
  void rebuildLineIndexes(const std::vector<std::optional<ReusedSection>>& reused,
                          std::optional<SplicedLineSpan> edit = std::nullopt);
  // The indexes made afresh from every placement of `placed`.
  void indexLines(const std::vector<PlacedSection>& placed);
  // In debug builds, checks that the indexes patched in place equal those made afresh from
  // every placement (which it leaves in place of them), and that every line looks up in the
  // placements as in indexes of anchors and headings made from every placement; nothing in
  // release builds.
  void checkPatchedLineIndexes();
  struct LineAnchoring {
    std::optional<int64_t> anchor;
    std::optional<int64_t> heading;
  };
  [[nodiscard]] LineAnchoring anchoringOf(int64_t line) const;
  [[nodiscard]] const std::vector<uint32_t>& placementStartsNow() const;
  // With every section of `reused` in its own place or built anew, the placements updated
  // where they lie and the indexes with them: where only a run of sections between a kept part
  // above (unmoved) and a kept part below (moved by one count) changed and their lines do not
  // interleave, only the lines from the changed run on are visited. False, with nothing
  // changed, for sections of another shape.
  bool placeInPlace(const std::vector<std::optional<ReusedSection>>& reused);
  // The same across the lines of `edit`, where every kept section lies wholly above the edited
  // lines, unmoved, or wholly below them, moved with them, while the sections built anew may
  // draw lines anywhere: the indexes are spliced like the lines, and only the sections built
  // anew are taken out and put in again. False, with nothing changed, for sections of another
  // shape, where a kept section's place in the rendering order moves by another count than the
  // lines around it, or where a line the sections built anew drew is drawn twice.
  bool placeAcrossSplice(const std::vector<std::optional<ReusedSection>>& reused,
                         const SplicedLineSpan& edit);
  // The last placements of the section shown at `k` that `reused` names, when they are of that
  // section.
  PlacedSection* lastPlacementsOf(const std::vector<std::optional<ReusedSection>>& reused,
                                  size_t k);
  // `moved`, when the rebuild spliced lines, is the splice: timers it only moved send what they
  // sent last at their new lines.
  void synchroniseTimers(std::optional<SplicedLineSpan> moved = std::nullopt);
  // The lines the timers stand on in the current reading, kept in `sync`.
  void keepTimerLines(TimerSync& sync) const;
  // Whether the timers read as when `lastTimerSync` sent them, but for their lines, each moved
  // by `moved` (none in the lines it replaced), with the same inline modes moved alike.
  [[nodiscard]] bool timersOnlyMovedSinceSync(const SplicedLineSpan& moved);

  // The category lists the note's display preference gives its sections (the defaults without
  // one), and the table format the sections are built with.
  [[nodiscard]] CategoryLists categoryLists() const;
  [[nodiscard]] markup::TableFormat tableFormat() const;

  // Counts table resolutions, for tests of the caches.
  [[nodiscard]] int64_t tableResolutions() const { return tableResolutions_; }
  // Counts the groups whose items were read for timers, for the same tests.
  [[nodiscard]] int64_t timerGroupReads() const { return timerRows.reads; }

 private:
  enum class Reload { ifChanged, forced, forcedForDisplaySettings };
  void reload(Reload kind);
  [[nodiscard]] markup::PrefixMapping currentPrefixMapping() const;
  [[nodiscard]] bool inlineFormattingDisabled() const;
  [[nodiscard]] DisplayPreference basePreference() const;
  void resolveDisplayPreference();
  [[nodiscard]] ResolvedTableCells resolveTable(const ChunkValue& chunk,
                                                const std::vector<ItemNodePtr>& items,
                                                const std::vector<kf::Text>& columns) const;
  [[nodiscard]] std::vector<TableInlineTimerDescriptor> descriptorsOfNode(const ItemNodePtr& node,
                                                                          int64_t line,
                                                                          bool oldEmpty) const;
  void deriveEditEvents(const std::vector<ItemNodePtr>& previous,
                        const std::vector<ItemNodePtr>& nodes, SameItemRuns known = {});
  // Remembers what a rebuild was made from, for the next rebuild to compare with.
  void recordBuiltInput(const RebuildInput& input, int64_t itemsHash, int64_t prefHash,
                        const RenderInputDigest& digest);
  // The end of a rebuild that built some sections again and kept the others: the edit events
  // from `previous` to `nodes` (none when `anyBuilt` is false or the items did not change), and
  // what it was made from.
  void finishSectionRebuild(const RebuildInput& input, int64_t itemsHash, int64_t prefHash,
                            const RenderInputDigest& digest,
                            const std::vector<ItemNodePtr>& previous,
                            const std::vector<ItemNodePtr>& nodes, bool anyBuilt,
                            SameItemRuns known = {});
  // The rebuild of an edit that changed only the words of tables, comments or metadata lines:
  // the sections holding those items are built again, every other one is kept. Whether any
  // section was built again; none, with nothing changed, when the edit can reach what another
  // section shows.
  std::optional<bool> rebuildTouchedSections(const RebuildInput& input,
                                             const RenderInputDigest& digest, int64_t itemsHash,
                                             int64_t prefHash);
  // The rebuild of an edit that changed the line count with items that reach no other section
  // (running text, tasks, block content): the section holding the edit is built again, the
  // others are kept and moved by the edit's line count, read from the last build; none, with
  // nothing changed, when the edit can reach what another section shows.
  std::optional<bool> rebuildSplicedSections(const RebuildInput& input,
                                             const RenderInputDigest& digest, int64_t itemsHash,
                                             int64_t prefHash);
  // The rebuild of words typed in a heading: its section is built again from the items under it,
  // every other one is kept; none, with nothing changed, when the words can reach what another
  // section shows (an item elsewhere resolved anew, a removed heading of the same words).
  std::optional<bool> rebuildHeadingSection(const RebuildInput& input,
                                            const RenderInputDigest& digest, int64_t itemsHash,
                                            int64_t prefHash);
  void scheduleConvergence();
  void convergeWindowedBuild();
  // Ends after the pane has drawn the note's rows, or when it waited long enough (a later
  // main-loop turn without a pane).
  [[nodiscard]] kf::Task<void> paneRowsDrawn();
  void rebuildLoadedNote(const sync::ParsedNote& note);
  // The rows of a parsed note as the pane shows them: the tree's items, each carrying the section
  // its move or write-to places it in where the parse resolved the note.
  static std::vector<ItemNodePtr> rowsOfParsedNote(const sync::ParsedNote& note);
  // Forgets an outstanding windowed build: its inputs, stubs and band, and the step kind.
  void dropWindowedDeferral();
  // The preference the display operations start from.
  [[nodiscard]] DisplayPreference operationBase() const;
  // Stores `preference` as the note's: observed member, cache and the per-note store.
  void commitPreference(const DisplayPreference& preference);
  // After the collapsed keys alone changed from a preference hashing to `formerPrefHash`: which
  // sections fold is the pane's, so the sections built under the former keys are those the
  // current ones build, and the next edit is spliced into them as it would have been.
  void keepBuildPastCollapseChange(int64_t formerPrefHash);
  void rebuildAfterCategoryChange();
  // Copies the application-wide category lists into the vault's settings file.
  void writeVaultDisplayDefaults();

  mutable int64_t tableResolutions_ = 0;
};

using NoteRenderInstancePtr = std::shared_ptr<NoteRenderInstance>;

}  // namespace kestrow::rendered
