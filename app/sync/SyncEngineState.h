#pragma once

// The engine's stored state and the types its own sources share, kept out of SyncEngine.h so that
// the sources that only hold or call an engine do not compile them. For app/sync's sources and
// the tests that look into the engine's steps.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/sync/CompletionBridge.h"
#include "app/sync/ItemSearch.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/RecycledList.h"
#include "app/sync/SyncEngine.h"
#include "app/sync/SyncFootnoteCoordinator.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/NodeID.h"
#include "core/markup/BlockStructureCache.h"
#include "core/markup/ItemType.h"
#include "core/resolution/incremental/IncrementalInputs.h"
#include "core/resolution/incremental/ResolutionFingerprint.h"
#include "core/resolution/tree/BackgroundResolve.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/NoteLinkResolutionPass.h"
#include "platform/base/BoundedLRU.h"

namespace kestrow::sync {

struct SyncEngine::ProjectInput {
  // The parse's rows of the document: owned, or shared with whoever made them (a parsed note
  // of the cache), which only a copy may change.
  std::vector<markup::ProcessedItem> parsedProcessedItems;
  kf::SharedList<markup::ProcessedItem> sharedParsedItems;
  kf::PerfRecorder* recorder = nullptr;
  document::TouchedCategories touched;
  ResolveConfigKey resolveConfig;
  // Shared with the stored output when the resolution was reused.
  std::shared_ptr<const ResolverOutput> resolverOutput;
  std::optional<resolution::IncrementalResolveState> resolveState;
  // The stored output was reused unchanged.
  bool resolutionReused = false;
  std::optional<std::vector<uint64_t>> f1PatchedSubhashes;
  // The same as patches of the stored fingerprint, and the store they patch
  // (`ResolveGate::f1PatchedStore`).
  std::optional<std::vector<std::pair<std::size_t, uint64_t>>> f1SubhashPatches;
  uint64_t f1PatchedStore = 0;
  // `ResolveGate::windowTookEditsInPlace`.
  bool windowTookEditsInPlace = false;
  // The output comes from the incremental resolver, with the segment it covered and the
  // items whose resolution it changed.
  bool incrementalResolve = false;
  std::optional<Segment> segment;
  std::optional<NodeIDSet> applyScope;
  // The items the incremental resolve wrote into the tree when it names them (an off-main run
  // that limited its writes); else the segment's items were written, or every item.
  std::optional<NodeIDSet> resolverWrote;
  // The one windowed edit since the gate, when the resolve is a full one: the stored rows can
  // then be spliced around it instead of being made afresh.
  std::optional<PendingEdit::LineEdit> lineEdit;
};

struct SyncEngine::LinkPhase {
  // The start line of every item the pass gave a link another answer than the one it held, when
  // there is one: it wrote the answers into those items' contents, which their rows' digests
  // read. A pass that wrote none left every row's words as they were.
  std::optional<std::set<int64_t>> answeredLinkLines;
  bool noteLinkStateUnchanged = false;
  // The pass walked only the nodes a windowed edit replaced (or words edited in place): the
  // items it wrote to lie among the rows made afresh or the touched lines.
  bool headOnly = false;
};

// A row of the stored projection an incremental resolve may have changed, with the document's
// item on its line.
struct SyncEngine::ChangedRow {
  std::size_t index = 0;
  LocatedItem located;
};

// How the stored rows map onto the document after one windowed edit: rows [first, last) gave
// way to `inserted`, every row from `last` on is the document's own item, moved by `delta`
// lines, and `changed` (indices into the spliced list, ascending) are the rows above or below
// whose resolution or override changed, already made afresh in the spliced projection.
struct SyncEngine::LineSplice {
  std::size_t first = 0;
  std::size_t last = 0;
  std::vector<LocatedItem> inserted;
  int64_t delta = 0;
  // The first line of the rows that kept their place, and the old first line of those that
  // moved (the largest integer when none did).
  int64_t windowStart = 0;
  int64_t oldMovedFrom = 0;
  std::vector<std::size_t> changed;
  // The rows, not among `changed`, whose item's status names other directive lines than
  // before and nothing else changed: the row is its item and only its processed item's lines
  // are stale.
  std::vector<std::size_t> restamped;
  // The directive lines the processed item of each row of `restamped` takes: its status's, which
  // the resolve wrote into the item.
  struct StatusLines {
    std::optional<int64_t> removedByLine;
    std::optional<int64_t> completedByLine;
  };
  std::vector<StatusLines> restampedLines;
  // The rows of `changed` whose item's status changed: their processed items are derived
  // afresh. A processed item is its item's, and reads none of a row's overrides.
  std::vector<std::size_t> rederived;
  // The items' lines of the rows of `changed` and `restamped`, ascending: the lines whose
  // resolution the splice found changed.
  std::vector<int64_t> resolvedLines;
  // The rows of `changed` outside the window (ascending) whose row before the splice was a
  // copy that its new row reads like in all but its place (see `sameButPlace`): each of their
  // stored subhashes takes `shift`, the new row's group word less the old one's, and the change
  // of its lines word, instead of a fresh hash.
  struct PlaceMove {
    std::size_t row = 0;
    uint64_t shift = 0;
  };
  std::vector<PlaceMove> placeMoved;
  // The moved rows (ascending) of a block whose opening line did not move with them (the edit
  // lies inside the block, or its opening line among the edited ones), and any the walk over
  // the document did not reach: their group words changed, and they are hashed afresh. Every
  // other moved row that is its item keeps its subhashes but where its lines word changed.
  std::vector<std::size_t> movedAfresh;
  // The moved blocks whose opening line moved, each with its rows [begin, end) in the spliced
  // list: their rows' group is the block's new one.
  struct MovedGroup {
    std::size_t begin = 0;
    std::size_t end = 0;
    const document::BlockNode* block = nullptr;
    // What the processed items read of the block to tell whether rows still hold its group
    // text: its id, type, whether its group follows its opening line, and that line. Taken where
    // the block was placed, from the blocks known below an edit when it was carried, so that a
    // long note's blocks below an edit are not read one by one.
    document::NodeID id;
    markup::ItemType type{};
    bool groupFollowsOpening = false;
    int64_t openLine = 0;

    bool operator==(const MovedGroup&) const = default;
  };
  std::vector<MovedGroup> movedGroups;
  // The places of the stored rows were known: the moved rows' places are moved from them.
  bool placedFromStored = false;
  // The moved blocks below the nodes the tree vouched for were taken from the blocks known
  // for the stored rows, moved, without reading those nodes.
  bool blocksCarried = false;
  // The top-level node holding the row above the edited lines (the first node when there is
  // none) and the index of its first row: the walks over the document below the edit (placing
  // the moved rows, moving the fingerprint) start there, for no node above it changed.
  std::size_t walkNode = 0;
  std::size_t walkRow = 0;
  // A heading among the edited lines came, went or changed: the moved rows up to the next
  // section (`retitled`, ascending) read another heading, and are hashed afresh. Those that are
  // copies were made afresh too. Their processed items stand: they read no heading.
  bool sectionsRetitled = false;
  std::vector<std::size_t> retitled;
};

// The blocks of a tree from its top-level node `fromNode` on, taken at the tree's revision
// `revision`. A line-count edit's walk over the nodes below it stops where the tree's record of
// that edit vouches for the nodes below, and takes their blocks from here: a long note's nodes
// below an edit are then not read one by one. None is known without a revision.
struct SyncEngine::BlockRows {
  // A block placed by the nodes from its own to the tree's last and the rows from its first to
  // the tree's last: the same for each block below an edit before and after the edit, so that
  // the blocks below stay as they are.
  struct Block {
    uint32_t nodesToEnd = 0;
    uint32_t rowsToEnd = 0;
    const document::BlockNode* block = nullptr;
    // The block's facts its moved group carries (see `LineSplice::MovedGroup`), its opening
    // line as the lines from it to the first line of the tree's last node: the same before and
    // after an edit above both.
    document::NodeID id;
    markup::ItemType type{};
    bool groupFollowsOpening = false;
    int64_t linesToLast = 0;

    bool operator==(const Block&) const = default;
  };
  std::optional<uint64_t> revision;
  std::size_t fromNode = 0;
  // The tree's top-level nodes and items.
  std::size_t nodes = 0;
  std::size_t rows = 0;
  // The last block first: an edit replaces the blocks at the end of the list. A block's rows
  // are those up to the next block's, less the items between.
  std::vector<Block> blocks;

  bool operator==(const BlockRows&) const = default;
};

struct SyncEngine::Digests {
  int64_t nodesHash = 0;
  int64_t renderStructureFold = 0;
  bool nodesChanged = false;
};

// The stored per-row digests, made for the rows the splice was made from (one of each per
// stored row), patched for `projected`: the window's rows and those the splice made or placed
// afresh hashed, every other row kept with its lines word exchanged where it changed (the
// first moved row, a row after a row made afresh, a row whose heading moved otherwise than
// the heading of the row before it).
struct SyncEngine::RowDigests {
  std::vector<uint64_t> content;
  std::vector<uint64_t> render;
  std::vector<RowPlace> places;
};

// The note's stored state is lent to the off-main run in flight until the run ends. A recalled
// run (a later sync waits for the state) is not applied: it gives its state back.
struct SyncEngine::StateLoan {
  bool recalled = false;
  std::vector<Resumer1<bool>> waiters;
};

// Ends the loan of `loan` once, when the run's frame goes at the latest.
struct SyncEngine::LoanEnd {
  SyncEngine* engine = nullptr;
  kf::Text path;
  std::shared_ptr<StateLoan> loan;

  LoanEnd(SyncEngine* owner, kf::Text note, std::shared_ptr<StateLoan> lent)
      : engine(owner), path(std::move(note)), loan(std::move(lent)) {}
  LoanEnd(const LoanEnd&) = delete;
  LoanEnd& operator=(const LoanEnd&) = delete;
  ~LoanEnd() { end(); }
  void end() {
    if (engine != nullptr) std::exchange(engine, nullptr)->endLoan(path, loan);
  }
};

// A state given back by a run that was not applied: it describes the note as that run saw it,
// later than the stored output, the stored rows and the tree's items. Valid while it is the
// stored state (compared by identity), for the same document and settings.
struct SyncEngine::AheadState {
  std::weak_ptr<const resolution::IncrementalResolveState> state;
  std::weak_ptr<const document::DocumentNode> document;
  ResolveConfigKey config;
  // The edits from the stored rows to the note the state describes, as one window, when they
  // fit one: the rows are then spliced around it and the edits made since.
  std::optional<PendingEdit::LineEdit> rowsWindow;
  // The items whose status, references or cached words in the state can differ from the tree's,
  // when the runs that led to it named every item they wrote.
  std::optional<NodeIDSet> writtenSinceTree;
};

// Runs of rows of one version of a note's processed items that hold one block's group text:
// the moved groups a splice wrote there, none of whose rows was written since. `list` names
// the version only while it is the stored one or the one kept back before it. A version kept
// back is not written until it is brought level, which leaves a run's rows holding the text they
// were given: the text a block spells from its opening line is told by that line, so that asking
// whether the rows still hold their block's text reads the block alone, not the rows; a text
// spelled otherwise is read from the rows.
struct SyncEngine::WrittenGroups {
  // Rows [begin, end) hold one group text: that of the block `block`, which spelled it from the
  // opening line `spelledLine` of a block of type `type` (`notSpelled` when it did not).
  struct Run {
    static constexpr int64_t notSpelled = std::numeric_limits<int64_t>::min();
    std::size_t begin = 0;
    std::size_t end = 0;
    document::NodeID block;
    int64_t spelledLine = notSpelled;
    markup::ItemType type{};
  };
  kf::Text path;
  const void* list = nullptr;
  std::vector<Run> runs;
};

// The directives of the resolved document that decide incremental eligibility, by line, kept
// through edits in place so that a keystroke need not walk every item to answer.
struct SyncEngine::DirectiveCensus {
  enum class Kind : uint8_t { blockScoped, taskMove, otherMove, ruleRemoval, otherRemoval };
  std::weak_ptr<const document::DocumentNode> document;
  std::map<int64_t, Kind> byLine;
  std::array<int64_t, 5> counts{};

  // Counts the directive of the item on `line` (nothing when it is none) in place of what the
  // census held for that line.
  void count(int64_t line, const document::ItemNode& item);
  void uncount(int64_t line);
  [[nodiscard]] int64_t of(Kind kind) const { return counts[static_cast<std::size_t>(kind)]; }
  // What isSegmentEligible and hasOnlyTaskAndRuleDirectives answer for the census's document.
  [[nodiscard]] bool segmentEligible() const;
  [[nodiscard]] bool onlyTaskAndRuleDirectives() const;
};

// The edits the tree took since the note's last gate as one record of the tree (read as a
// `document::WindowedEditRecord`): from revision `revisionBefore` to `revisionAfter`, the last
// `tailNodes` nodes of the list stayed the very objects they were, moved by `lineShift` lines,
// and the first `headNodes` stayed as they were, on their lines.
struct SyncEngine::TreeEdits {
  uint64_t revisionBefore = 0;
  uint64_t revisionAfter = 0;
  int64_t lineShift = 0;
  std::size_t tailNodes = 0;
  std::size_t headNodes = 0;
};

// The off-main resolve in flight, with what its gate consumed: a gate that cancels it takes
// that over, since the cancelled resolve's result never reaches the stored state. Dropping or
// cancelling the resolver drops its completion.
struct SyncEngine::InflightResolve {
  std::shared_ptr<resolution::BackgroundResolver> resolver;
  document::TouchedCategories touched;
  std::optional<PendingEdit> pending;
};

// The text a note was last synced for. A note's text is large: a sync that the editor's edits
// alone brought the tree up to keeps the edits it took instead of a copy of the text (the text
// is made from them when read), or the caller's shared buffer when it was given one.
class SyncEngine::RawText {
 public:
  // The text of the last sync.
  [[nodiscard]] const kf::Text& synced() const;
  // Copies `text` in.
  void assign(kf::TextView text);
  // Shares `text`'s buffer (its lines are still counted).
  void assign(kf::SharedText text);
  // Keeps an edit the tree took since, to be replayed on the text once a sync commits it; an
  // edit whose lines do not fit the text makes the next commit fail.
  void follow(const document::EditEvent& edit);
  // Makes the text the edits followed so far give the synced text, when `text` (the text the
  // sync was given) has its length; false (nothing changed) when it has not, when an edit could
  // not be replayed or when too many are held.
  bool commitFollowed(kf::TextView text);
  // Like commitFollowed, but takes `text`'s buffer as the synced text instead of replaying
  // the edits on the last one: the line lengths the edits left are its lines.
  bool adoptFollowed(const kf::SharedText& text);
  // The synced text is no longer the one the followed edits start from.
  void stopFollowing() { replayable_ = false; }

  // The edits a text keeps before a commit copies the text instead.
  static constexpr std::size_t maxKeptEdits = 64;

 private:
  // `text_` with the first `committed_` of `edits_` applied. `lineLengths_` are the lengths of
  // its lines once every kept edit is, and `length_` their text's length.
  mutable kf::SharedText text_;
  mutable std::vector<document::EditEvent> edits_;
  mutable std::size_t committed_ = 0;
  // 32-bit: no line of a note is two billion units long.
  std::vector<int32_t> lineLengths_;
  int64_t length_ = 0;
  bool replayable_ = true;
};

struct SyncEngine::State {
  template <class Value>
  using NoteMap = kf::BoundedLRU<kf::Text, Value>;

  explicit State(const markup::PrefixMapping& prefixMapping);

  std::shared_ptr<markup::MarkupParser> parser_;
  document::DocumentBuilder builder_;
  NoteMap<int64_t> lastSyncHashes_{hashCapacity};
  NoteMap<std::shared_ptr<document::DocumentNode>> lastDoc_{noteCapacity};
  NoteMap<std::shared_ptr<RawText>> lastDocRawText_{noteCapacity};
  NoteMap<std::shared_ptr<const ResolverOutput>> lastResolverOutput_{noteCapacity};
  // Shared with the results that carry it: changed in place only while the engine alone holds
  // it.
  NoteMap<std::shared_ptr<ItemList>> lastProjectedNodes_{noteCapacity};
  // The version of a note's projection before the stored one, recycled into the next.
  RecycledList<document::ItemPtr> projectionRecycler_;
  SyncFootnoteCoordinator footnotes_;
  NoteMap<std::vector<uint64_t>> perNodeSubhash_{noteCapacity};
  NoteMap<std::vector<uint64_t>> perNodeRenderSubhash_{noteCapacity};
  // Paired with perNodeSubhash_: the place of each of its rows.
  NoteMap<std::vector<RowPlace>> perNodePlace_{noteCapacity};
  // Paired with perNodeSubhash_ and perNodeRenderSubhash_: their folds by runs of rows.
  NoteMap<ChunkedNoteFolds> perNodeFolds_{noteCapacity};
  // The blocks the last splice of a note's rows found below its edit.
  NoteMap<BlockRows> blockRows_{noteCapacity};
  NoteMap<int64_t> lastRenderStructureFold_{noteCapacity};
  // Shared with the results that carry it: patched in place by the splice only while the engine
  // alone holds it.
  NoteMap<std::shared_ptr<std::vector<markup::ProcessedItem>>> lastDerivedProcessedItems_{
      noteCapacity};
  // The version of a note's processed items before the stored one, recycled into the next.
  RecycledList<markup::ProcessedItem> processedRecycler_;
  // Of the stored processed items, and of the version kept back before them.
  WrittenGroups groupsInStored_;
  WrittenGroups groupsInPrior_;
  NoteMap<int64_t> lastNoteLinkGeneration_{noteCapacity};
  // The last note-link pass over a note: what it found, the tree's revision once it was done and
  // the resolver's generation it asked under. A windowed edit of that very revision leaves the
  // findings of its tail standing.
  struct NoteLinkRecord {
    resolution::NoteLinkResolutionPass::Outcome outcome;
    uint64_t revision = 0;
    int64_t generation = 0;
  };
  NoteMap<NoteLinkRecord> lastNoteLinks_{noteCapacity};
  NoteMap<document::TouchedCategories> touchedSinceLastTick_{noteCapacity};
  NoteMap<PendingEdit> pendingEdit_{noteCapacity};
  // The state the last resolve returned, paired with lastResolverOutput_ (an output stored
  // without a state drops it). Held by pointer so that an incremental resolve can take it over
  // instead of copying it.
  NoteMap<std::shared_ptr<resolution::IncrementalResolveState>> lastCoreResult_{noteCapacity};
  // The document object last resolved; compared by identity, never dereferenced.
  NoteMap<std::weak_ptr<const document::DocumentNode>> lastResolvedDoc_{noteCapacity};
  NoteMap<std::shared_ptr<DirectiveCensus>> directiveCensus_{noteCapacity};
  NoteMap<ResolveConfigKey> lastResolveConfig_{noteCapacity};
  NoteMap<uint64_t> resolveEpoch_{noteCapacity};
  NoteMap<InflightResolve> inflightResolve_{noteCapacity};
  NoteMap<TreeEdits> treeEdits_{noteCapacity};
  NoteMap<std::shared_ptr<StateLoan>> stateLoans_{noteCapacity};
  NoteMap<AheadState> stateAheadOfTree_{noteCapacity};
  NoteMap<std::vector<uint64_t>> perNodeResolutionSubhash_{noteCapacity};
  NoteMap<resolution::ResolutionContexts> perNodeResolutionCtx_{noteCapacity};
  // How many fingerprints (of any note) have been stored: a gate's patches name the store they
  // were read from by this count.
  uint64_t fingerprintsStored_ = 0;
  markup::BlockStructureCache blockCache_;
  // What a projection let go of last (the resolver output its line splice was made from), freed
  // once the rows are on their way: by a job posted after the main loop's pending events, or by
  // the next resolve, whichever comes first. The posted job finds it through a weak pointer.
  std::shared_ptr<std::shared_ptr<const void>> retired_ =
      std::make_shared<std::shared_ptr<const void>>();
};

}  // namespace kestrow::sync
