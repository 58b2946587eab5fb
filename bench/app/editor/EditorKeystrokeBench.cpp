// One keystroke in a long generated note as the running editor lives through it: the edit applied
// to the engine's live tree, the text handed to the view model, the caret the page reports after
// it, the throttled resync (gate, resolve or reuse, projection, the SyncResult) and the
// application of its result (published state, the window's note model, the parsed-note cache).
// The 50,000-line figure is to be read against a 16.7 ms frame; the gap to the engine's own
// keystroke bench is what the editor adds.
// Typing a letter, Return and a paste of three lines, in a task, a paragraph, a line inside a
// block and a paragraph with a note link; without the window, with the page host's share, and
// with the rendered note's as well.
// The time is the main thread's; "offMain_us" is the resolve work the program runs off it.
// The rendered note is wired as the window wires it: its table cells, the session's timer
// state, the timer notifications, and the pane's and toolbar's models that read its timers.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "app/editor/EditorCollaborators.h"
#include "app/editor/EditorViewModel.h"
#include "app/editor/Note.h"
#include "app/editor/NoteModel.h"
#include "app/editor/NoteSessionState.h"
#include "app/editor/bridge/BridgeEditEventTranslator.h"
#include "app/editor/services/ActionLineStateProjector.h"
#include "app/editor/services/DeliveryScan.h"
#include "app/editor/services/FindLineStateProjector.h"
#include "app/rendered/host/NoteRenderHost.h"
#include "app/rendered/instance/EditorRenderInstancePort.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/multiplex/MultiplexedPaneModel.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "app/rendered/toolbar/RenderedPaneToolbarModel.h"
#include "app/sync/ColdLoadEngine.h"
#include "app/sync/NodeRenderSubhash.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/sync/SyncEngine.h"
#include "app/timers/TimerActivity.h"
#include "app/vault/NoteMetadataStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"
#include "app/vault/VaultStore.h"
#include "app/vault/WriteEchoTracker.h"
#include "bench/support/AllocatorStatistics.h"
#include "bench/support/GeneratedNotes.h"
#include "bench/support/NullEditorBridge.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/MarkupParser.h"
#include "core/resolution/tree/BackgroundResolve.h"
#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/NoteLinkResolving.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Clock.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Defaults.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "platform/base/SharedText.h"
#include "platform/base/Stream.h"
#include "platform/base/Text.h"

namespace {

using kestrow::bench::allocatedBytes;
using kestrow::bench::allocatorStatistic;

using namespace kestrow;

enum class Where : int64_t {
  task = 0,
  paragraph = 1,
  block = 2,
  linkingParagraph = 3,
  heading = 4,
  tableRow = 5,
  comment = 6,
  metadata = 7,
  quote = 8,
  // The note's last item, with nothing but blank lines after it: a Return there moves no item.
  noteEnd = 9,
  // A top-level bullet right before a math block.
  beforeMath = 10,
  // A top-level numbered item.
  numbered = 11,
  // A line inside a list of bullets.
  bulletList = 12,
  // A line inside a list of numbered items.
  numberedList = 13
};
enum class Edit : int64_t {
  type = 0,
  newline = 1,
  paste = 2,
  newlineTyped = 3,
  pasteJoined = 4,
  letterAfterReturn = 5
};
// How much of the window takes the sync's result: none, the page host, or the page host and the
// rendered note (its rebuild and its rows' in-place refresh; the pane's drawing is left out).
enum class Window : int64_t { none = 0, page = 1, rendered = 2 };

// The find-line projector's providers with the program's default settings.
editor::FindLineStateProjector::Providers findLineProviders() {
  return {.prefixMapping = [] { return markup::PrefixMapping::defaultMapping(); },
          .inlineFormattingDisabled = [] { return false; },
          .smartTypography = [] { return true; },
          .typographyLocale = [] { return formatting::TypographyLocale{}; },
          .vaultURL = [] { return std::optional<std::filesystem::path>(); },
          .disabledPrefixes = [] { return markup::ItemTypeSet{}; }};
}

// The window's page host as far as a sync result reaches it on the main thread: the find lines
// are judged and the directive lines' marks listed by the projectors the program uses (the
// marks to a page that sends nothing); the page calls the other services would make are left
// out (they only queue messages for the page).
class BenchPageServices final : public editor::EditorPageServices {
 public:
  explicit BenchPageServices(const kf::Defaults& settings)
      : projector_(findLineProviders(), settings),
        actionLines_(std::make_shared<bench::NullEditorBridge>()) {}
  [[nodiscard]] markup::PrefixMapping currentPrefixMapping() const override {
    return markup::PrefixMapping::defaultMapping();
  }
  void updateCodeBlocks(const std::shared_ptr<document::DocumentNode>&,
                        const editor::EditedLines*) override {}
  [[nodiscard]] editor::FindLineStateProjector::Projection projectFindLines(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines, bool, const std::vector<int64_t>&) override {
    return projector_.project(document, footnotePairs, clauseAsPayloadLines);
  }
  // As the window's host judges them once typing pauses: in parts, told the lines changed since
  // the last pass.
  [[nodiscard]] std::optional<editor::FindLineStateProjector::Projection> projectFindLinesPart(
      const document::DocumentNode& document,
      const std::vector<search::FootnotePair>& footnotePairs,
      const std::set<int64_t>& clauseAsPayloadLines,
      const std::vector<int64_t>& bareFindPrefixLines, editor::FindLinePassPart part,
      std::chrono::steady_clock::time_point deadline,
      const editor::FindLineChanges* changes) override {
    return projector_.continueSettledPass(document, footnotePairs, clauseAsPayloadLines,
                                          bareFindPrefixLines, part, deadline, changes);
  }
  void updateActionLines(const editor::ActionLineMarks& marks) override {
    actionLines_.update(marks);
  }
  void updateMediaValidity(const document::DocumentNode&, const std::vector<document::ItemNode*>&,
                           const document::TouchedCategories&, std::optional<editor::LineMove>,
                           const std::set<int64_t>*) override {}
  void updateNoteLinks(const std::shared_ptr<document::DocumentNode>&,
                       const std::vector<document::ItemNode*>&, bool) override {}
  void updateRemovedLines(const document::DocumentNode&, const std::vector<int64_t>&,
                          std::optional<editor::LineMove>) override {}
  void updateSpelling(const std::shared_ptr<document::DocumentNode>&, const kf::SharedText&,
                      const document::TouchedCategories&) override {}
  void updateAutocomplete(const std::shared_ptr<document::DocumentNode>&,
                          const editor::SharedDisplayContent&, const std::set<int64_t>&) override {}
  void updateMediaReferences(const std::shared_ptr<document::DocumentNode>&,
                             const std::vector<document::ItemNode*>&) override {}
  void resetSpelling() override {}
  void holdSpellingUntilPainted() override {}
  void pagePainted() override {}
  void resetMediaValidity() override {}
  void resetAutocomplete() override {}
  void resetMediaReferences() override {}

 private:
  editor::FindLineStateProjector projector_;
  editor::ActionLineStateProjector actionLines_;
};

// The process's timer notifications as far as a note's report reaches them: an equal report is
// dropped, another one kept.
class BenchTimerNotifications final : public rendered::TimerNotificationSink {
 public:
  void updateNote(const kf::Text&, const kf::Text&,
                  const std::vector<rendered::TimerNotificationDescriptor>& descriptors) override {
    if (descriptors != last_) last_ = descriptors;
  }

 private:
  std::vector<rendered::TimerNotificationDescriptor> last_;
};

// The window's live rendered notes: the one note the bench edits, set up as the window sets up
// each of its notes, with the rendered pane's model (on screen) and its toolbar's over them.
class BenchRenderHost final : public editor::NoteRenderHost {
 public:
  BenchRenderHost(const kf::Text& path, kf::Defaults& settings, const kf::Clock& clock)
      : sessionState_(editor::NoteSessionState::create(std::nullopt, clock)),
        instance_(std::make_shared<rendered::NoteRenderInstance>()),
        port_(std::make_shared<rendered::EditorRenderInstancePort>(instance_)),
        renderSettings_(settings) {
    instance_->tableCells = &rendered::tables::RenderedTableCells::shared();
    instance_->timerNotifications = &timerNotifications_;
    instance_->sessionState = sessionState_;
    instance_->vaultPath.set(path);
    instance_->deps = rendered::RenderDependencies{};
    host_.aliveInstances.set({instance_});
    host_.activeVaultPath.set(path);
    pane_ = std::make_unique<rendered::MultiplexedPaneModel>(
        rendered::MultiplexedPaneInputs{},
        rendered::MultiplexedPaneModel::Services{.host = &host_,
                                                 .settings = renderSettings_,
                                                 .sessionState = sessionState_,
                                                 .timers = timers::ActivityTimerServices::shared(),
                                                 .clock = clock});
    pane_->appeared();
    toolbar_ = std::make_unique<rendered::RenderedPaneToolbarModel>(
        rendered::ToolbarServices{.host = &host_});
  }
  [[nodiscard]] std::vector<std::shared_ptr<editor::NoteRenderInstance>> aliveInstances()
      const override {
    return {port_};
  }
  [[nodiscard]] std::shared_ptr<editor::NoteRenderInstance> activeRenderInstance() const override {
    return port_;
  }
  [[nodiscard]] const rendered::NoteRenderInstance& instance() const { return *instance_; }

 private:
  std::shared_ptr<editor::NoteSessionState> sessionState_;
  BenchTimerNotifications timerNotifications_;
  std::shared_ptr<rendered::NoteRenderInstance> instance_;
  std::shared_ptr<rendered::EditorRenderInstancePort> port_;
  rendered::RenderSettings renderSettings_;
  rendered::NoteRenderHost host_{1};
  std::unique_ptr<rendered::MultiplexedPaneModel> pane_;
  std::unique_ptr<rendered::RenderedPaneToolbarModel> toolbar_;
};

class BenchPageHost final : public editor::EditorPageHost {
 public:
  explicit BenchPageHost(const kf::Defaults& settings) : services_(settings) {}
  [[nodiscard]] std::shared_ptr<editor::BridgeEditEventTranslator> translator() const override {
    return nullptr;
  }
  [[nodiscard]] editor::EditorPageServices& services() override { return services_; }

 private:
  BenchPageServices services_;
};

// Runs the off-main resolve at once on the calling thread, no thread hop. With a state to time,
// the background part is left out of the iteration's time (the program runs it on another
// thread) and added up on its own, so the time read is the main thread's.
class InlineHandoff final : public resolution::ResolveHandoff {
 public:
  void runInBackground(std::function<void()> job) override {
    if (timed_ == nullptr || inBackground_) {
      job();
      return;
    }
    inBackground_ = true;
    timed_->PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    job();
    background_ += std::chrono::steady_clock::now() - start;
    timed_->ResumeTiming();
    inBackground_ = false;
  }
  void runOnMain(std::function<void()> job) override {
    if (!inBackground_ || timed_ == nullptr) {
      job();
      return;
    }
    // Main-thread work the background part hands back counts again.
    const auto start = std::chrono::steady_clock::now();
    timed_->ResumeTiming();
    job();
    timed_->PauseTiming();
    background_ -= std::chrono::steady_clock::now() - start;
  }
  void time(benchmark::State* state) { timed_ = state; }
  [[nodiscard]] double backgroundMicroseconds() const {
    return std::chrono::duration<double, std::micro>(background_).count();
  }

 private:
  benchmark::State* timed_ = nullptr;
  bool inBackground_ = false;
  std::chrono::steady_clock::duration background_{};
};

// The page's side of the edit stream: numbers each edit and keeps the text it leaves, as the
// bridge's line mirror does, and names the units its splice replaced.
class BenchPublisher final : public editor::EditEventPublisher {
 public:
  kf::Stream<editor::EditEvent> editEvents() override {
    auto [stream, sender] = kf::makeStream<editor::EditEvent>();
    sender_.emplace(std::move(sender));
    return std::move(stream);
  }
  [[nodiscard]] uint64_t currentSequence() const override { return sequence_; }
  [[nodiscard]] kf::Text currentText() const override { return text_.substr(); }
  [[nodiscard]] kf::SharedText currentSharedText() const override { return text_; }
  [[nodiscard]] std::optional<kf::SharedText> textAfter(uint64_t sequence) const override {
    if (sequence + 1 != sequence_) return std::nullopt;
    return text_;
  }
  [[nodiscard]] std::size_t currentTextLength() const override { return text_.size(); }

  // `text` is the text after the edit; an edit naming the units it replaced is spliced into the
  // text before it instead, as the bridge's mirror takes it.
  void publish(editor::EditEvent event, kf::Text text) {
    event.sequence = sequence_++;
    const std::optional<editor::CharSpan> span = event.replacedChars;
    if (span && !text_.empty() && span->from >= 0 && span->from <= span->to &&
        static_cast<std::size_t>(span->to) <= text_.size()) {
      kf::Text inserted = kf::joinLines(event.newLines);
      const auto from = static_cast<std::size_t>(span->from);
      const auto to = static_cast<std::size_t>(span->to);
      if (text_.size() - (to - from) + inserted.size() == text.size()) {
        text_ = kf::SharedText::spliced(text_, from, to, std::move(inserted));
        sender_->send(std::move(event));
        return;
      }
    }
    text_ = std::move(text);
    sender_->send(std::move(event));
  }

 private:
  std::optional<kf::StreamSender<editor::EditEvent>> sender_;
  uint64_t sequence_ = 0;
  kf::SharedText text_;
};

// A parsed-note cache whose loads all fail: the editor then parses and resolves the note itself.
std::shared_ptr<vault::ParsedNoteCache> cacheThatLoadsNothing() {
  return vault::ParsedNoteCache::create(
      8,
      [](kf::Text path) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
        co_return kf::unexpected(vault::ParsedNoteCache::cancellationError(path));
      },
      [](const kf::Text&) { return std::optional<kf::Date>(); });
}

kf::Text readNote(int64_t lines) {
  return bench::readGeneratedNote(KESTROW_EDITOR_BENCH_NOTES, lines);
}

using bench::joined;
using bench::splitText;

// The first top-level item of the wanted kind from the middle of the note on.
int64_t editLine(const document::DocumentNode& document, Where where) {
  if (where == Where::quote) {
    // The first line of an unnamed quote block, as the program's typing bench types at.
    const std::vector<document::Node>& children = document.children();
    for (std::size_t i = children.size() / 2; i < children.size(); ++i) {
      const document::BlockNode* block = children[i].block();
      if (block != nullptr && block->type() == markup::ItemType::quotation && !block->name() &&
          !block->innerItems().empty() &&
          block->innerItems().front()->content().rawText.size() >= 4) {
        return block->innerItems().front()->range().start.line;
      }
    }
    return -1;
  }
  if (where == Where::beforeMath) {
    const std::vector<document::Node>& children = document.children();
    for (std::size_t i = children.size() / 2; i + 1 < children.size(); ++i) {
      const document::ItemNode* item = children[i].item();
      const document::BlockNode* next = children[i + 1].block();
      if (item != nullptr && item->type() == markup::ItemType::bullet && next != nullptr &&
          next->type() == markup::ItemType::math && item->content().rawText.size() >= 4)
        return item->range().start.line;
    }
    return -1;
  }
  const std::vector<document::ItemNode*> items = document.flattenedItems();
  if (where == Where::noteEnd) {
    if (items.empty() || items.back()->isInBlock()) return -1;
    return items.back()->range().start.line;
  }
  for (std::size_t i = items.size() / 2; i < items.size(); ++i) {
    const document::ItemNode& item = *items[i];
    if (item.content().rawText.size() < 4) continue;
    const markup::ItemType type = item.type();
    if (where == Where::block) {
      if (item.isInBlock()) return item.range().start.line;
      continue;
    }
    if (where == Where::bulletList || where == Where::numberedList) {
      const auto listed =
          where == Where::bulletList ? markup::ItemType::bullet : markup::ItemType::numbered;
      if (type == listed && item.isInBlock()) return item.range().start.line;
      continue;
    }
    // A row of a table block, past its header.
    if (where == Where::tableRow) {
      if (type == markup::ItemType::table && item.isInBlock() && i >= 2 &&
          items[i - 2]->parentBlockId() == item.parentBlockId())
        return item.range().start.line;
      continue;
    }
    if (item.isInBlock()) continue;
    if ((where == Where::task && type == markup::ItemType::task) ||
        (where == Where::paragraph && type == markup::ItemType::plainText) ||
        (where == Where::linkingParagraph && type == markup::ItemType::plainText &&
         sync::containsNoteLinkSegment(item)) ||
        (where == Where::heading && type == markup::ItemType::heading) ||
        (where == Where::comment && type == markup::ItemType::comment) ||
        (where == Where::metadata && type == markup::ItemType::metadata) ||
        (where == Where::numbered && type == markup::ItemType::numbered))
      return item.range().start.line;
  }
  return -1;
}

// A vault's link index over the few notes the generated notes link to, each a title at the top
// of the vault: a title resolves to its one note, any other target is missing. Records what a
// note links to as the vault's index does, replacing the set only when it changed.
class BenchLinkIndex final : public resolution::NoteLinkResolving {
 public:
  BenchLinkIndex() {
    for (const kf::TextView title :
         {u"Shopping List", u"Kyoto Trip \u4eac\u90fd", u"Weekly Plan", u"Reading List", u"Q3 OKRs",
          u"Team Meeting 2026-05-12", u"Garden Journal", u"Workout Log", u"Dev Journal",
          u"Atlas Design", u"Household Budget 2026", u"Inbox"})
      paths_.emplace(kf::Text(title), kf::Text(title) + u".kestrow");
    paths_.emplace(u"Projects/Atlas/Risks", u"Projects/Atlas/Risks.kestrow");
    paths_.emplace(u"Book Notes/Piranesi", u"Book Notes/Piranesi.kestrow");
  }
  formatting::NoteLinkResolution resolve(kf::TextView target) override {
    const auto found = paths_.find(kf::Text(target));
    if (found == paths_.end()) return {formatting::NoteLinkResolution::Missing{}};
    return {formatting::NoteLinkResolution::Resolved{.vaultPath = found->second}};
  }
  void recordOutgoing(kf::TextView source, const std::set<kf::Text>& targets) override {
    std::set<kf::Text>& recorded = outgoing_[kf::Text(source)];
    if (recorded != targets) recorded = targets;
  }
  int64_t generation() const override { return 1; }

 private:
  std::map<kf::Text, kf::SharedText> paths_;
  std::map<kf::Text, std::set<kf::Text>> outgoing_;
};

// Whether the editor has a vault's link index to answer the note's links with.
enum class Links : int64_t { none = 0, indexed = 1 };

// Whether each keystroke finds the note's state in the processor's caches, as a tight loop of
// keys leaves it, or evicted, as the running program finds it after the editor page and the
// toolkit ran between two keys.
enum class Caches { warm, evicted };

// Evicts the processor's caches by writing a buffer larger than the last-level cache (one store a
// cache line), so that the next keystroke reads the note's state from memory; untimed. The buffer
// is made before the bench counts its allocations, which it must not swell.
class CacheEvictor {
 public:
  explicit CacheEvictor(Caches caches)
      : buffer_(caches == Caches::evicted ? bufferBytes : std::size_t{0}) {}
  void evict(benchmark::State& state) {
    if (buffer_.empty()) return;
    state.PauseTiming();
    for (std::size_t at = 0; at < buffer_.size(); at += cacheLine) ++buffer_[at];
    benchmark::DoNotOptimize(buffer_.data());
    benchmark::ClobberMemory();
    state.ResumeTiming();
  }

 private:
  static constexpr std::size_t bufferBytes = std::size_t{96} << 20;
  static constexpr std::size_t cacheLine = 64;
  std::vector<unsigned char> buffer_;
};

void editorKeystroke(benchmark::State& state, Links links, Caches caches = Caches::warm) {
  CacheEvictor evictor(caches);
  const double allocatedAtStart = allocatedBytes();
  const int64_t lineCount = state.range(0);
  const auto where = static_cast<Where>(state.range(1));
  const auto edit = static_cast<Edit>(state.range(2));
  const auto window = static_cast<Window>(state.range(3));
  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 795268800}};
  InlineHandoff handoff;
  const auto cache = cacheThatLoadsNothing();
  const auto model = editor::EditorViewModel::create(clock, &handoff);
  const auto linkIndex = links == Links::indexed ? std::make_shared<BenchLinkIndex>() : nullptr;
  model->setDeps(editor::Dependencies{.parsedNoteCache = cache, .noteLinkIndex = linkIndex});
  const auto noteModel = std::make_shared<editor::NoteModel>();
  model->noteModel = noteModel;
  kf::Defaults settings{"", {}};
  const auto pageHost = std::make_shared<BenchPageHost>(settings);
  if (window != Window::none) model->attachBridgeHost(pageHost);
  const kf::Text path = u"Bench/Long";
  const auto renderHost = std::make_shared<BenchRenderHost>(path, settings, clock);
  if (window == Window::rendered) model->renderHost = renderHost;

  std::vector<kf::Text> lines = splitText(readNote(lineCount));
  model->loadNote(editor::Note{.title = u"Long",
                               .rawText = joined(lines),
                               .relativePath = kf::Text(u"Bench"),
                               .vaultPath = path},
                  std::nullopt, 0);
  loop.advance(editor::EditorViewModel::resyncInterval);
  if (noteModel->document == nullptr) {
    state.SkipWithError("the first sync did not finish");
    return;
  }
  // The window records the vault's names generation the note's links were answered under once
  // it applied a sync (with a vault bound): a sync whose edit reached no link then passes over
  // none.
  if (linkIndex) model->syncEngine().recordNoteLinkGeneration(path, linkIndex->generation());
  // What the open note holds (the editor, its sync state and its rendered note), the note's
  // lines read for the bench among it.
  const double openHeldKB = (allocatedBytes() - allocatedAtStart) / 1024;
  // The find lines of the note just opened are judged once it has been shown, as the window
  // judges them before anyone types: each keystroke then places what that pass judged.
  for (int turn = 0; turn < 100; ++turn) loop.advance(editor::EditorViewModel::findLineOpenDelay);
  const int64_t line = editLine(*noteModel->document, where);
  if (line < 0) {
    state.SkipWithError("no line of the wanted kind");
    return;
  }
  const kf::Text original = lines[static_cast<std::size_t>(line)];
  const auto publisher = std::make_shared<BenchPublisher>();
  model->subscribeToEditEvents(publisher);
  loop.advance(0);
  int64_t stale = 0;
  const auto at = static_cast<std::size_t>(line);
  // Where the edited line starts: the lines before it never change.
  int64_t lineStart = 0;
  for (std::size_t i = 0; i < at; ++i) lineStart += std::ssize(lines[i]) + 1;
  // The units of lines `at`..`last` of the text before the edit, as the mirror splices them.
  const auto replacedChars = [&](std::size_t last) {
    int64_t length = std::ssize(lines[at]);
    for (std::size_t i = at + 1; i <= last; ++i) length += std::ssize(lines[i]) + 1;
    return editor::CharSpan{.from = lineStart, .to = lineStart + length};
  };
  bool split = false;
  // A Return at the end of the line, synced and settled, untimed; the first letter on the line it
  // opened, timed; then both lines taken back in one edit, untimed. A task's Return carries its
  // marker onto the new line, as the editor does; any other line's opens an empty one.
  const kf::Text marker =
      where == Where::task ? original.substr(0, original.find(u' ') + 1) : kf::Text();
  // Main-thread time of the settled find-line passes after the timed letters.
  std::chrono::steady_clock::duration settled{};
  const auto settle = [&] {
    for (int turn = 0; turn < 10; ++turn)
      loop.advance(editor::EditorViewModel::findLineSettleDelay);
  };
  const auto untimed = [&](editor::EditEvent event, int64_t caret) {
    handoff.time(nullptr);
    state.PauseTiming();
    event.totalLinesAfter = std::ssize(lines);
    publisher->publish(std::move(event), joined(lines));
    model->applyPageSelection({{.anchor = caret, .head = caret}}, 0);
    loop.advance(editor::EditorViewModel::resyncInterval);
    settle();
    state.ResumeTiming();
    handoff.time(&state);
  };
  const uint64_t flattenedBefore = kf::SharedText::flattenings();
  const double allocatedBefore = allocatedBytes();
  handoff.time(&state);
  for (auto _ : state) {
    evictor.evict(state);
    editor::EditEvent event{.fromLine = line, .toLine = line};
    event.replacedChars = replacedChars(at);
    if (edit == Edit::letterAfterReturn) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, marker);
      event.newLines = {original, marker};
      untimed(std::move(event), lineStart + std::ssize(original) + 1 + std::ssize(marker));
      const int64_t newLineStart = lineStart + std::ssize(original) + 1;
      lines[at + 1] = marker + u"x";
      event = editor::EditEvent{.fromLine = line + 1,
                                .toLine = line + 1,
                                .newLines = {lines[at + 1]},
                                .totalLinesAfter = std::ssize(lines)};
      event.replacedChars =
          editor::CharSpan{.from = newLineStart, .to = newLineStart + std::ssize(marker)};
      state.PauseTiming();
      kf::Text text = joined(lines);
      state.ResumeTiming();
      const int64_t caret = newLineStart + std::ssize(lines[at + 1]);
      publisher->publish(std::move(event), std::move(text));
      model->applyPageSelection({{.anchor = caret, .head = caret}}, 0);
      loop.advance(editor::EditorViewModel::resyncInterval);
      if (!noteModel->rawText.shared().sharesWith(model->text.shared())) ++stale;
      handoff.time(nullptr);
      state.PauseTiming();
      const auto start = std::chrono::steady_clock::now();
      settle();
      settled += std::chrono::steady_clock::now() - start;
      state.ResumeTiming();
      handoff.time(&state);
      event = editor::EditEvent{.fromLine = line, .toLine = line + 1};
      event.replacedChars = replacedChars(at + 1);
      event.newLines = {original};
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      untimed(std::move(event), lineStart + std::ssize(original));
      continue;
    }
    if (edit == Edit::type) {
      // Types a letter before the last character, then deletes it again.
      kf::Text& edited = lines[at];
      edited = edited == original ? original.substr(0, original.size() - 1) + u"x" +
                                        original.substr(original.size() - 1)
                                  : original;
      event.newLines = {edited};
    } else if (!split && edit == Edit::pasteJoined) {
      // Three lines pasted at the end of the line, the first of them joining it (the line's own
      // words change), then undone.
      const std::vector<kf::Text> added = {u"more pasted words", u"the last of them"};
      state.PauseTiming();
      lines[at] = original + u" pasted words";
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, added.begin(), added.end());
      state.ResumeTiming();
      event.newLines = {lines[at]};
      event.newLines.insert(event.newLines.end(), added.begin(), added.end());
    } else if (!split && edit != Edit::newlineTyped) {
      // Return at the end of the line, then Backspace on the empty line it opened; or three
      // lines pasted there, then undone.
      const std::vector<kf::Text> added =
          edit == Edit::newline
              ? std::vector<kf::Text>{kf::Text()}
              : std::vector<kf::Text>{u"pasted words", u"more pasted words", u"the last of them"};
      state.PauseTiming();
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, added.begin(), added.end());
      state.ResumeTiming();
      event.newLines = {original};
      event.newLines.insert(event.newLines.end(), added.begin(), added.end());
    } else if (split) {
      const auto count = static_cast<std::ptrdiff_t>(edit == Edit::paste         ? 3
                                                     : edit == Edit::pasteJoined ? 2
                                                                                 : 1);
      state.PauseTiming();
      event.replacedChars = replacedChars(at + static_cast<std::size_t>(count));
      lines[at] = original;
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                  lines.begin() + static_cast<std::ptrdiff_t>(at) + 1 + count);
      state.ResumeTiming();
      event.toLine = line + count;
      event.newLines = {original};
    }
    int64_t editStart = lineStart;
    if (edit == Edit::newlineTyped && !split) {
      // A new line typed on before the resync: Return, then a letter on the line it opened, as
      // two edits the engine takes in turn. The next iteration takes both lines back at once.
      state.PauseTiming();
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, kf::Text());
      event.newLines = {original, kf::Text()};
      event.totalLinesAfter = std::ssize(lines);
      kf::Text text = joined(lines);
      state.ResumeTiming();
      publisher->publish(std::move(event), std::move(text));
      loop.advance(0);
      event = editor::EditEvent{.fromLine = line + 1, .toLine = line + 1};
      const int64_t newLineStart = lineStart + std::ssize(original) + 1;
      event.replacedChars = editor::CharSpan{.from = newLineStart, .to = newLineStart};
      editStart = newLineStart;
      state.PauseTiming();
      lines[at + 1] = u"x";
      state.ResumeTiming();
      event.newLines = {lines[at + 1]};
    }
    if (edit != Edit::type) split = !split;
    event.totalLinesAfter = std::ssize(lines);
    state.PauseTiming();
    kf::Text text = joined(lines);
    state.ResumeTiming();
    // The page reports its caret after each edit: at the end of the lines the edit left.
    int64_t caret = editStart + std::ssize(event.newLines) - 1;
    for (const kf::Text& edited : event.newLines) caret += std::ssize(edited);
    publisher->publish(std::move(event), std::move(text));
    model->applyPageSelection({{.anchor = caret, .head = caret}}, 0);
    // The edit reaches the engine and the text the model; then the throttled resync runs.
    loop.advance(editor::EditorViewModel::resyncInterval);
    // Applied, the model mirrors the editor's very text; but a Return after the note's last
    // item, and its undoing, leave every node as it was, and the model keeps the text its
    // document was parsed from.
    const bool nodesKept = where == Where::noteEnd && edit == Edit::newline;
    if (!nodesKept && !noteModel->rawText.shared().sharesWith(model->text.shared())) ++stale;
  }
  handoff.time(nullptr);
  // Edited texts read whole: each one a copy of the note on some thread.
  state.counters["flattened"] =
      benchmark::Counter(static_cast<double>(kf::SharedText::flattenings() - flattenedBefore),
                         benchmark::Counter::kAvgIterations);
  // What the keystrokes left allocated (the texts they kept among it): a long burst of typing
  // must not grow the note's memory.
  state.counters["heapGrowth_kB"] = (allocatedBytes() - allocatedBefore) / 1024;
  if (stale > 0) state.SkipWithError("a keystroke's sync was not applied");
  if (edit == Edit::letterAfterReturn) {
    state.counters["settled_us"] =
        benchmark::Counter(std::chrono::duration<double, std::micro>(settled).count(),
                           benchmark::Counter::kAvgIterations);
  }
  state.counters["offMain_us"] =
      benchmark::Counter(handoff.backgroundMicroseconds(), benchmark::Counter::kAvgIterations);
  const auto& counters = model->syncEngine().pathCounters();
  state.counters["reused"] = static_cast<double>(counters.resolveReused);
  state.counters["incremental"] = static_cast<double>(counters.resolveIncremental);
  state.counters["full"] = static_cast<double>(counters.resolveFull);
  state.counters["lineCount"] = static_cast<double>(counters.resolveLineCount);
  if (links == Links::indexed) {
    state.counters["openHeld_kB"] = openHeldKB;
    state.counters["linkHeadOnly"] = static_cast<double>(counters.noteLinkHeadOnly);
    state.counters["linkSkipped"] = static_cast<double>(counters.noteLinkSkipped);
  }
}

void BM_EditorKeystroke(benchmark::State& state) { editorKeystroke(state, Links::none); }

// As BM_EditorKeystroke, with the processor's caches evicted before each keystroke: the running
// program's figures follow these more closely than the warm loop's.
void BM_EditorColdKeystroke(benchmark::State& state) {
  editorKeystroke(state, Links::none, Caches::evicted);
}

// As BM_EditorKeystroke, with the vault's link index the window gives the editor: each sync
// after an edit passes over the note's links, as far as the edit may have reached them.
void BM_EditorLinkedKeystroke(benchmark::State& state) { editorKeystroke(state, Links::indexed); }

// The note of `text` as the vault's loader hands it to the editor: parsed, resolved, its rows
// made the tree's, with its resolution and, when `withState`, the state that resolve left.
sync::ParsedNote loadedNote(const kf::Text& text, const kf::Text& path, bool withState) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  std::vector<markup::ProcessedItem> rows =
      sync::ColdLoadEngine::parseNow(text, nullptr, *parser, {}, {}).processedItems;
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  std::shared_ptr<document::DocumentNode> document =
      document::DocumentBuilder(parser).build(std::span<const kf::TextView>(lines), rows,
                                              document::DocumentID{path});
  resolution::FinishedResolve finished = resolution::resolve(*document, {});
  rows = sync::SyncEngine::rowsOfTree(std::move(rows), *document);
  std::shared_ptr<sync::ParsedNote::ResolveStateSlot> slot;
  if (withState) {
    slot = std::make_shared<sync::ParsedNote::ResolveStateSlot>(sync::ParsedNote::ResolveStateSlot{
        .state = std::make_shared<resolution::IncrementalResolveState>(std::move(finished.state))});
  }
  return sync::ParsedNote{.document = std::move(document),
                          .processedItems = std::move(rows),
                          .rawText = text,
                          .resolverOutput = std::move(finished.output),
                          .resolveState = std::move(slot)};
}

// A parsed-note cache that serves `text` as loaded afresh at each call, as a file loader does, so
// that nothing but the cache holds the loaded tree: the cache gives it up once the first sync
// adopted it. `text` and `path` must outlive the cache.
std::shared_ptr<vault::ParsedNoteCache> cacheLoading(const kf::Text& text, const kf::Text& path,
                                                     bool withState) {
  return vault::ParsedNoteCache::create(
      8,
      [&text, &path,
       withState](kf::Text) -> kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> {
        co_return loadedNote(text, path, withState);
      },
      [](const kf::Text&) { return std::optional<kf::Date>(); });
}

// The long note as the window hands it to the editor.
editor::Note longNote(const kf::Text& text, const kf::Text& path) {
  return editor::Note{
      .title = u"Long", .rawText = text, .relativePath = kf::Text(u"Bench"), .vaultPath = path};
}

// The line of the first paragraph without footnote marks, from the middle of the note on, right
// below a row the projection made a copy of, carrying an override (a task a move placed under
// another heading); -1 when there is none.
int64_t lineBelowACopy(const document::DocumentNode& document,
                       const sync::SyncEngine::ItemList& rows) {
  for (std::size_t i = rows.size() / 2; i + 1 < rows.size(); ++i) {
    const document::ItemNode& next = *rows[i + 1];
    if (document.item(rows[i]->id()) == rows[i].get() || document.item(next.id()) != &next ||
        next.type() != markup::ItemType::plainText || next.isInBlock() ||
        !next.contentSentinels().empty() || next.content().rawText.size() < 4)
      continue;
    return next.range().start.line;
  }
  return -1;
}

// The first Return after a note is opened from the parsed-note cache, as the window opens it:
// the note's first sync adopts the cached resolution (and the state it left, when the cache
// kept it); the Return at the end of a paragraph and its resync are timed. Each iteration opens
// the note afresh, untimed. "belowCopy": 1 the paragraph lies right below a row carrying an
// override, as the rows of a note's top often do.
void BM_EditorFirstEditAfterOpen(benchmark::State& state) {
  const int64_t lineCount = state.range(0);
  const bool withState = state.range(1) != 0;
  const bool belowCopy = state.range(2) != 0;
  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 795268800}};
  InlineHandoff handoff;
  const kf::Text path = u"Bench/Long";
  const std::vector<kf::Text> opened = splitText(readNote(lineCount));
  const kf::Text text = joined(opened);
  int64_t lineCountRoute = 0;
  int64_t fullRoute = 0;
  // What the open leaves allocated (the cache's note, the engine's and the model's state), by
  // jemalloc's count: the state kept for the first edit is the difference between the cases.
  double openHeldKB = 0;
  // What the first edit and its resync left allocated beyond what the open held (the edited
  // text handed to the model counted before it): what the edit keeps on.
  double editHeldKB = 0;
  // What an iteration makes lives on until the next one's untimed start, so that its teardown
  // is not timed.
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::shared_ptr<editor::EditorViewModel> model;
  std::shared_ptr<editor::NoteModel> noteModel;
  std::shared_ptr<BenchPublisher> publisher;
  std::vector<kf::Text> lines;
  for (auto _ : state) {
    state.PauseTiming();
    publisher.reset();
    model.reset();
    noteModel.reset();
    cache.reset();
    const double allocatedBeforeOpen = allocatedBytes();
    cache = cacheLoading(text, path, withState);
    model = editor::EditorViewModel::create(clock, &handoff);
    model->setDeps(editor::Dependencies{.parsedNoteCache = cache});
    noteModel = std::make_shared<editor::NoteModel>();
    model->noteModel = noteModel;
    model->loadNote(longNote(text, path), std::nullopt, 0);
    loop.advance(editor::EditorViewModel::resyncInterval);
    if (noteModel->document == nullptr ||
        model->syncEngine().pathCounters().coldAdopted != 1) {
      state.SkipWithError("the first sync did not adopt the cached note");
      return;
    }
    openHeldKB += (allocatedBytes() - allocatedBeforeOpen) / 1024;
    const sync::SyncEngine::ItemList* rows = model->syncEngine().lastProjectedNodes(path);
    const int64_t line = belowCopy && rows != nullptr
                             ? lineBelowACopy(*noteModel->document, *rows)
                             : editLine(*noteModel->document, Where::paragraph);
    if (line < 0) {
      state.SkipWithError("no paragraph to edit");
      return;
    }
    publisher = std::make_shared<BenchPublisher>();
    model->subscribeToEditEvents(publisher);
    loop.advance(0);
    const auto at = static_cast<std::size_t>(line);
    int64_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) lineStart += std::ssize(opened[i]) + 1;
    lines = opened;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, kf::Text());
    editor::EditEvent event{.fromLine = line, .toLine = line};
    event.replacedChars = editor::CharSpan{.from = lineStart,
                                           .to = lineStart + std::ssize(opened[at])};
    event.newLines = {opened[at], kf::Text()};
    event.totalLinesAfter = std::ssize(lines);
    kf::Text edited = joined(lines);
    const auto before = model->syncEngine().pathCounters();
    kestrow::bench::flushThreadCache();
    const double allocatedBeforeEdit = allocatedBytes();
    handoff.time(&state);
    state.ResumeTiming();
    publisher->publish(std::move(event), std::move(edited));
    const int64_t caret = lineStart + std::ssize(opened[at]) + 1;
    model->applyPageSelection({{.anchor = caret, .head = caret}}, 0);
    loop.advance(editor::EditorViewModel::resyncInterval);
    state.PauseTiming();
    handoff.time(nullptr);
    kestrow::bench::flushThreadCache();
    editHeldKB += (allocatedBytes() - allocatedBeforeEdit) / 1024;
    const auto& after = model->syncEngine().pathCounters();
    lineCountRoute += after.resolveLineCount - before.resolveLineCount;
    fullRoute += after.resolveFull - before.resolveFull;
    if (!noteModel->rawText.shared().sharesWith(model->text.shared())) {
      state.SkipWithError("the edit's sync was not applied");
      return;
    }
    state.ResumeTiming();
  }
  state.counters["offMain_us"] =
      benchmark::Counter(handoff.backgroundMicroseconds(), benchmark::Counter::kAvgIterations);
  state.counters["lineCount"] = benchmark::Counter(static_cast<double>(lineCountRoute),
                                                   benchmark::Counter::kAvgIterations);
  state.counters["full"] =
      benchmark::Counter(static_cast<double>(fullRoute), benchmark::Counter::kAvgIterations);
  state.counters["openHeld_kB"] = benchmark::Counter(openHeldKB, benchmark::Counter::kAvgIterations);
  state.counters["editHeld_kB"] =
      benchmark::Counter(editHeldKB, benchmark::Counter::kAvgIterations);
}

// The open as the window makes it: the model loads the note and hands it to the page's
// translator, its publisher, which publishes the replacement of the page's text by every line of
// the note; the model and its sync engine follow that event while the first sync adopts the
// cached note. Counters: openAllocated_kB, all the open allocated, freed or not (what a whole
// copy of the note's lines costs shows here); openPeak_kB, the most it held at once; openHeld_kB,
// what it left allocated.
void BM_EditorOpenThroughPage(benchmark::State& state) {
  const int64_t lineCount = state.range(0);
  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 795268800}};
  InlineHandoff handoff;
  const kf::Text path = u"Bench/Long";
  const kf::Text text = joined(splitText(readNote(lineCount)));
  double allocatedKB = 0;
  double peakKB = 0;
  double heldKB = 0;
  std::shared_ptr<vault::ParsedNoteCache> cache;
  std::shared_ptr<editor::EditorViewModel> model;
  std::shared_ptr<editor::NoteModel> noteModel;
  std::shared_ptr<editor::BridgeEditEventTranslator> translator;
  for (auto _ : state) {
    state.PauseTiming();
    model.reset();
    translator.reset();
    noteModel.reset();
    cache.reset();
    loop.advance(0);
    kestrow::bench::flushThreadCache();
    const double heldBefore = allocatedBytes();
    const double allocatedBefore = kestrow::bench::threadStatistic("thread.allocated");
    kestrow::bench::resetThreadPeak();
    state.ResumeTiming();
    cache = cacheLoading(text, path, true);
    model = editor::EditorViewModel::create(clock, &handoff);
    model->setDeps(editor::Dependencies{.parsedNoteCache = cache});
    noteModel = std::make_shared<editor::NoteModel>();
    model->noteModel = noteModel;
    translator = editor::BridgeEditEventTranslator::create(nullptr, nullptr);
    model->subscribeToEditEvents(translator);
    model->loadNote(longNote(text, path), std::nullopt, 0);
    translator->loadDocument(model->text.shared(), {}, std::nullopt, std::nullopt, 0);
    loop.advance(editor::EditorViewModel::resyncInterval);
    state.PauseTiming();
    if (noteModel->document == nullptr || translator->currentTextLength() != text.size() ||
        !model->text.shared().sharesWith(translator->currentSharedText())) {
      state.SkipWithError("the open did not settle on the page's text");
      return;
    }
    allocatedKB += (kestrow::bench::threadStatistic("thread.allocated") - allocatedBefore) / 1024;
    peakKB += kestrow::bench::threadStatistic("thread.peak.read") / 1024;
    kestrow::bench::flushThreadCache();
    heldKB += (allocatedBytes() - heldBefore) / 1024;
    state.ResumeTiming();
  }
  state.counters["openAllocated_kB"] =
      benchmark::Counter(allocatedKB, benchmark::Counter::kAvgIterations);
  state.counters["openPeak_kB"] = benchmark::Counter(peakKB, benchmark::Counter::kAvgIterations);
  state.counters["openHeld_kB"] = benchmark::Counter(heldKB, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_EditorOpenThroughPage)
    ->Arg(50000)
    ->ArgNames({"lines"})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// "cachedState": 0 the cache holds the note's resolution alone, 1 also the state it left.
BENCHMARK(BM_EditorFirstEditAfterOpen)
    ->ArgsProduct({{5000, 50000}, {0, 1}, {0, 1}})
    ->ArgNames({"lines", "cachedState", "belowCopy"})
    ->Iterations(5)
    ->Unit(benchmark::kMicrosecond);

// Letters typed into the bridge's mirror of a long note, each a "textChanged" as the page sends
// it, with nothing else of the editor: "places" 1 at the end of a line near the note's top, 2 in
// turn there and at the end of a line near its bottom. Counter mirrorHeld_kB: what the mirror
// holds after the keys beyond the loaded text, which the view model and the cache share.
void BM_BridgeMirrorTyping(benchmark::State& state) {
  const int64_t lineCount = state.range(0);
  const auto placeCount = static_cast<std::size_t>(state.range(1));
  const std::vector<kf::Text> opened = splitText(readNote(lineCount));
  kf::Text loaded = joined(opened);
  const std::size_t loadedUnits = loaded.size();
  const double allocatedBeforeOpen = allocatedBytes();
  const auto translator = editor::BridgeEditEventTranslator::create(nullptr, nullptr);
  translator->loadDocument(kf::SharedText(std::move(loaded)), {}, std::nullopt, std::nullopt, 0);
  // Each place: its line, the line's text as typed so far and where it starts.
  struct Place {
    int64_t line = 0;
    kf::Text text;
    int64_t start = 0;
  };
  std::vector<Place> places;
  for (const int64_t line : {int64_t{10}, lineCount - 10}) {
    int64_t start = 0;
    for (int64_t i = 0; i < line; ++i) start += std::ssize(opened[static_cast<std::size_t>(i)]) + 1;
    places.push_back(
        {.line = line, .text = opened[static_cast<std::size_t>(line)], .start = start});
  }
  places.resize(placeCount);
  const auto lines = std::ssize(opened);
  std::size_t key = 0;
  for (auto _ : state) {
    const std::size_t at = key++ % places.size();
    Place& place = places[at];
    const int64_t end = place.start + std::ssize(place.text);
    place.text.push_back(u'x');
    translator->handleInbound(
        editor::InboundMessage{.payload = editor::TextChangedPayload{.fromLine = place.line + 1,
                                                                     .toLine = place.line + 1,
                                                                     .newLines = {place.text},
                                                                     .totalLinesAfter = lines,
                                                                     .fromChar = place.start,
                                                                     .toChar = end}});
    // The places below move down by the letter.
    for (std::size_t below = at + 1; below < places.size(); ++below) ++places[below].start;
  }
  if (translator->currentTextLength() != loadedUnits + key) {
    state.SkipWithError("the mirror did not take every key");
    return;
  }
  state.counters["mirrorHeld_kB"] = (allocatedBytes() - allocatedBeforeOpen) / 1024;
}

BENCHMARK(BM_BridgeMirrorTyping)
    ->ArgsProduct({{50000}, {1, 2}})
    ->ArgNames({"lines", "places"})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);

// "where": 0 a task, 1 a paragraph, 2 a line inside a block, 3 a paragraph with a note link, 4 a
// heading, 5 a row of a table block, 6 a comment, 7 a metadata line, 8 the first line of a quote,
// 9 the note's last item, 10 a bullet right before a math block, 11 a numbered item, 12 a line
// inside a list of bullets, 13 a line inside a list of numbered items.
// "edit": 0 a letter typed, 1 Return, 2 a paste of three lines, 3 Return and a letter on the new
// line before the resync (every other iteration; the others take both lines back in one edit), 4
// a paste of three lines whose first joins the line (every other iteration; the others undo it),
// 5 the first letter on the line a Return opened, the Return synced before it (its counter
// "settled_us": the main-thread time of the find-line pass once typing pauses after it).
// "window": 1 the sync result also goes through the page host's main-thread work (the find lines),
// 2 and through the rendered note's.
BENCHMARK(BM_EditorKeystroke)
    ->ArgsProduct(
        {{5000, 50000},
         {static_cast<int64_t>(Where::task), static_cast<int64_t>(Where::paragraph),
          static_cast<int64_t>(Where::block), static_cast<int64_t>(Where::linkingParagraph),
          static_cast<int64_t>(Where::heading), static_cast<int64_t>(Where::tableRow),
          static_cast<int64_t>(Where::comment), static_cast<int64_t>(Where::metadata),
          static_cast<int64_t>(Where::quote), static_cast<int64_t>(Where::noteEnd),
          static_cast<int64_t>(Where::beforeMath), static_cast<int64_t>(Where::numbered),
          static_cast<int64_t>(Where::bulletList), static_cast<int64_t>(Where::numberedList)},
         {static_cast<int64_t>(Edit::type), static_cast<int64_t>(Edit::newline),
          static_cast<int64_t>(Edit::paste), static_cast<int64_t>(Edit::newlineTyped),
          static_cast<int64_t>(Edit::pasteJoined), static_cast<int64_t>(Edit::letterAfterReturn)},
         {static_cast<int64_t>(Window::none), static_cast<int64_t>(Window::page),
          static_cast<int64_t>(Window::rendered)}})
    ->ArgNames({"lines", "where", "edit", "window"})
    ->Unit(benchmark::kMicrosecond);

// Arguments as for BM_EditorKeystroke, at the places and edits the program's typing bench types.
BENCHMARK(BM_EditorColdKeystroke)
    ->ArgsProduct({{50000},
                   {static_cast<int64_t>(Where::task), static_cast<int64_t>(Where::quote),
                    static_cast<int64_t>(Where::heading),
                    static_cast<int64_t>(Where::linkingParagraph)},
                   {static_cast<int64_t>(Edit::type), static_cast<int64_t>(Edit::newline),
                    static_cast<int64_t>(Edit::pasteJoined)},
                   {static_cast<int64_t>(Window::rendered)}})
    ->ArgNames({"lines", "where", "edit", "window"})
    ->Unit(benchmark::kMicrosecond);

// Arguments as for BM_EditorKeystroke; its counters "linkHeadOnly" and "linkSkipped": the note-link
// passes over the nodes around an edit alone, and the syncs that needed none; "openHeld_kB": what
// the note held once open, before the first keystroke.
BENCHMARK(BM_EditorLinkedKeystroke)
    ->ArgsProduct({{50000},
                   {static_cast<int64_t>(Where::task),
                    static_cast<int64_t>(Where::linkingParagraph),
                    static_cast<int64_t>(Where::heading), static_cast<int64_t>(Where::quote),
                    static_cast<int64_t>(Where::noteEnd), static_cast<int64_t>(Where::beforeMath)},
                   {static_cast<int64_t>(Edit::type), static_cast<int64_t>(Edit::newline),
                    static_cast<int64_t>(Edit::paste)},
                   {static_cast<int64_t>(Window::rendered)}})
    ->ArgNames({"lines", "where", "edit", "window"})
    ->Unit(benchmark::kMicrosecond);

// A note of `lineCount` generated lines opened in an editor and synced once, for the find-line
// passes over its tree.
struct OpenedLongNote {
  explicit OpenedLongNote(int64_t lineCount) {
    model->setDeps(editor::Dependencies{.parsedNoteCache = cache});
    model->noteModel = noteModel;
    model->loadNote(editor::Note{.title = u"Long",
                                 .rawText = readNote(lineCount),
                                 .relativePath = kf::Text(u"Bench"),
                                 .vaultPath = u"Bench/Long"},
                    std::nullopt, 0);
    loop.advance(editor::EditorViewModel::resyncInterval);
  }
  kf::FakeMainLoopClock loop;
  kf::FakeClock clock{kf::Date{.secondsSinceReference = 795268800}};
  InlineHandoff handoff;
  std::shared_ptr<vault::ParsedNoteCache> cache = cacheThatLoadsNothing();
  std::shared_ptr<editor::EditorViewModel> model = editor::EditorViewModel::create(clock, &handoff);
  std::shared_ptr<editor::NoteModel> noteModel = std::make_shared<editor::NoteModel>();
  kf::Defaults settings{"", {}};
};

// The find lines judged over a whole note as when the note opens: a projector that has seen no
// pass before judges every item. The projector and its projection are kept, as the window keeps
// them; "slack_kB" is what the allocator then holds in pages it could not give back (free room in
// slabs that hold live objects, and its caches), over what it held before the pass; "kept_kB"
// what the projector and the projection hold.
void BM_FindLinePass(benchmark::State& state) {
  const OpenedLongNote opened(state.range(0));
  if (opened.noteModel->document == nullptr) {
    state.SkipWithError("the first sync did not finish");
    return;
  }
  const document::DocumentNode& document = *opened.noteModel->document;
  std::optional<editor::FindLineStateProjector> projector;
  editor::FindLineStateProjector::Projection projection;
  const double slackBefore =
      allocatorStatistic("stats.active") - allocatorStatistic("stats.allocated");
  for (auto _ : state) {
    state.PauseTiming();
    projection = {};
    projector.reset();
    projector.emplace(findLineProviders(), opened.settings);
    state.ResumeTiming();
    projection = projector->project(document, {}, {});
  }
  state.counters["slack_kB"] =
      (allocatorStatistic("stats.active") - allocatorStatistic("stats.allocated") - slackBefore) /
      1024;
  state.counters["replaced"] = static_cast<double>(projection.displayContentByLine.size());
  // What the projector keeps for the next pass and the projection hold together: the bytes
  // freed when both go.
  const double held = allocatedBytes();
  projection = {};
  projector.reset();
  state.counters["kept_kB"] = (held - allocatedBytes()) / 1024;
}
BENCHMARK(BM_FindLinePass)
    ->Arg(5000)
    ->Arg(50000)
    ->ArgNames({"lines"})
    ->Unit(benchmark::kMillisecond);

// A pass over every item of a note the projector judged before, as the editor's settled pass
// after edits too many for the changed lines alone: each item finds its kept answer.
void BM_FindLinePassAgain(benchmark::State& state) {
  const OpenedLongNote opened(state.range(0));
  if (opened.noteModel->document == nullptr) {
    state.SkipWithError("the first sync did not finish");
    return;
  }
  const document::DocumentNode& document = *opened.noteModel->document;
  editor::FindLineStateProjector projector(findLineProviders(), opened.settings);
  editor::FindLineStateProjector::Projection projection = projector.project(document, {}, {});
  for (auto _ : state) {
    projection = projector.project(document, {}, {});
    benchmark::DoNotOptimize(projection);
  }
  state.counters["replaced"] = static_cast<double>(projection.displayContentByLine.size());
}
BENCHMARK(BM_FindLinePassAgain)->Arg(50000)->ArgNames({"lines"})->Unit(benchmark::kMillisecond);

// The same pass as the editor runs it after opening a long note, a part per turn of the main
// loop: "longest_ms" is the longest part (how long the pass holds the main loop at a time),
// "parts" how many there were; the time is the whole pass's.
void BM_FindLinePassInParts(benchmark::State& state) {
  const OpenedLongNote opened(state.range(0));
  if (opened.noteModel->document == nullptr) {
    state.SkipWithError("the first sync did not finish");
    return;
  }
  const document::DocumentNode& document = *opened.noteModel->document;
  std::optional<editor::FindLineStateProjector> projector;
  std::optional<editor::FindLineStateProjector::Projection> projection;
  const auto budget = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(editor::EditorViewModel::findLinePartBudget));
  std::chrono::steady_clock::duration longest{};
  int64_t parts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    projection.reset();
    projector.reset();
    projector.emplace(findLineProviders(), opened.settings);
    state.ResumeTiming();
    parts = 0;
    for (bool begun = false; !projection; begun = true) {
      const auto start = std::chrono::steady_clock::now();
      if (!begun) projector->beginPass(document, {}, {});
      projection = projector->continuePassUntil(start + budget);
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      ++parts;
    }
  }
  state.counters["longest_ms"] = std::chrono::duration<double, std::milli>(longest).count();
  state.counters["parts"] = static_cast<double>(parts);
  state.counters["replaced"] = static_cast<double>(projection->displayContentByLine.size());
}
BENCHMARK(BM_FindLinePassInParts)->Arg(50000)->ArgNames({"lines"})->Unit(benchmark::kMillisecond);

// The note of `lineCount` lines in a vault folder under the system's temporary folder, open in an
// editor view model with its first resync applied, and a task of it to type a letter in.
class SaveBenchNote {
 public:
  explicit SaveBenchNote(int64_t lineCount) {
    std::string pattern = std::filesystem::temp_directory_path() / "kestrow-save-bench-XXXXXX";
    folder_ = ::mkdtemp(pattern.data());
    manager_ =
        std::make_shared<vault::VaultManager>(folder_, std::make_shared<vault::WriteEchoTracker>());
    const kf::Text body = readNote(lineCount);
    file_ = manager_->fileURL(u"Long", kf::Text(u"Bench"));
    std::filesystem::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << kf::toUtf8(body);
    metadata_ = std::make_shared<vault::NoteMetadataStore>();
    store_ = std::make_shared<vault::VaultStore>(*metadata_);
    if (!store_->load(*manager_)) return;
    model_ = editor::EditorViewModel::create(clock_, &handoff_);
    model_->setDeps(editor::Dependencies{
        .vaultManager = manager_, .vaultStore = store_, .noteMetadataStore = metadata_});
    noteModel_ = std::make_shared<editor::NoteModel>();
    model_->noteModel = noteModel_;
    lines_ = splitText(body);
    model_->loadNote(editor::Note{.title = u"Long",
                                  .rawText = body,
                                  .relativePath = kf::Text(u"Bench"),
                                  .vaultPath = kf::Text(u"Bench/Long")},
                     std::nullopt, 0);
    loop_.advance(editor::EditorViewModel::resyncInterval);
    line_ = noteModel_->document ? editLine(*noteModel_->document, Where::task) : int64_t{-1};
    if (line_ < 0) return;
    const auto at = static_cast<std::size_t>(line_);
    for (std::size_t i = 0; i < at; ++i) lineStart_ += std::ssize(lines_[i]) + 1;
    original_ = lines_[at];
    publisher_ = std::make_shared<BenchPublisher>();
    model_->subscribeToEditEvents(publisher_);
    loop_.advance(0);
  }
  ~SaveBenchNote() { std::filesystem::remove_all(folder_); }
  SaveBenchNote(const SaveBenchNote&) = delete;
  SaveBenchNote& operator=(const SaveBenchNote&) = delete;

  // Why the note cannot be typed in, if it cannot.
  [[nodiscard]] const char* problem() const {
    if (!model_) return "the vault did not load";
    if (line_ < 0) return "no task to type in";
    return nullptr;
  }
  // A letter typed at the task's end, or taken away again, and its resync applied.
  void typeLetter() {
    const auto at = static_cast<std::size_t>(line_);
    editor::EditEvent event{.fromLine = line_, .toLine = line_};
    event.replacedChars = {.from = lineStart_, .to = lineStart_ + std::ssize(lines_[at])};
    lines_[at] = lines_[at] == original_ ? original_ + u"x" : original_;
    event.newLines = {lines_[at]};
    event.totalLinesAfter = std::ssize(lines_);
    publisher_->publish(std::move(event), joined(lines_));
    loop_.advance(editor::EditorViewModel::resyncInterval);
  }
  // The main thread's share of a save: making the bytes, then taking in the result once the
  // writer thread has written them (the wait is not timed). Whether the editor's text was saved.
  bool save(benchmark::State& state) {
    model_->writePendingBody();
    state.PauseTiming();
    kf::CoordinatedFileIO::waitForBackgroundWrites(file_);
    state.ResumeTiming();
    model_->settleBodyWrites();
    return model_->loadedText.shared().sharesWith(model_->text.shared());
  }

 private:
  kf::FakeMainLoopClock loop_;
  kf::FakeClock clock_{kf::Date{.secondsSinceReference = 795268800}};
  InlineHandoff handoff_;
  std::filesystem::path folder_;
  std::shared_ptr<vault::VaultManager> manager_;
  std::filesystem::path file_;
  std::shared_ptr<vault::NoteMetadataStore> metadata_;
  std::shared_ptr<vault::VaultStore> store_;
  std::shared_ptr<editor::EditorViewModel> model_;
  std::shared_ptr<editor::NoteModel> noteModel_;
  std::vector<kf::Text> lines_;
  int64_t line_ = -1;
  int64_t lineStart_ = 0;
  kf::Text original_;
  std::shared_ptr<BenchPublisher> publisher_;
};

// The save after a pause in typing: a letter typed in a task of the note, its resync applied,
// then the write of the note's file in a vault folder under the system's temporary folder. The
// time is the write's alone, without the parsed-note cache (the save settles its entry first).
void BM_EditorSave(benchmark::State& state) {
  SaveBenchNote note(state.range(0));
  if (const char* problem = note.problem()) {
    state.SkipWithError(problem);
    return;
  }
  int64_t unsaved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    note.typeLetter();
    state.ResumeTiming();
    if (!note.save(state)) ++unsaved;
  }
  if (unsaved > 0) state.SkipWithError("a save did not write the editor's text");
}

BENCHMARK(BM_EditorSave)->Arg(5000)->Arg(50000)->ArgNames({"lines"})->Unit(benchmark::kMicrosecond);

// The first save after the note is opened: as BM_EditorSave, with the note opened anew before
// each letter, so that no line of the tree has been written yet.
void BM_EditorSaveAfterOpen(benchmark::State& state) {
  int64_t unsaved = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto note = std::make_unique<SaveBenchNote>(state.range(0));
    if (const char* problem = note->problem()) {
      state.SkipWithError(problem);
      return;
    }
    note->typeLetter();
    state.ResumeTiming();
    if (!note->save(state)) ++unsaved;
    state.PauseTiming();
    note.reset();
    state.ResumeTiming();
  }
  if (unsaved > 0) state.SkipWithError("a save did not write the editor's text");
}

BENCHMARK(BM_EditorSaveAfterOpen)
    ->Arg(50000)
    ->ArgNames({"lines"})
    ->Iterations(8)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
