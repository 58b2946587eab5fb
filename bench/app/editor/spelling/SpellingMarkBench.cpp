// The spelling marks of a 1,000-line note with the enchant engine and the en_US dictionary: a
// full check of the note (every line a cache miss), and a typing edit inside one line, which
// should cost one patched line and at most one engine call; Return near the top of a
// 50,000-line note, which should send the marks of the new line's chunk only; and what the
// engine and the marks hold once the generated 50,000-line note is checked.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/editor/bridge/BridgeJSExecutor.h"
#include "app/editor/bridge/EditorOutbound.h"
#include "app/editor/spelling/SpellingMarkDispatcher.h"
#include "app/editor/spelling/linux/EnchantSpellCheckEngine.h"
#include "bench/support/AllocatorStatistics.h"
#include "bench/support/GeneratedNotes.h"
#include "bench/support/NullEditorBridge.h"
#include "bench/support/ReturnAndJoin.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "platform/base/MainLoop.h"
#include "platform/base/SharedText.h"
#include "tests/support/TreeTesting.h"

namespace {

using kestrow::editor::SpellingMarkDispatcher;

// A page that drops every script, behind the executor the program uses.
class DroppingPage final : public kestrow::editor::PageChannel {
 public:
  void evaluate(const std::string& script, EvaluationCompletion completion) override {
    benchmark::DoNotOptimize(script.size());
    completion(std::optional<kf::Json>());
  }
};

// Spelling marks encoded into the page's script as the program sends them; the rest dropped.
class EncodingBridge final : public kestrow::bench::NullEditorBridge {
 public:
  EncodingBridge() { executor_.markReady(); }
  void setSpellingMarks(const std::vector<kestrow::editor::SpellingMarkOp>& ops) override {
    outbound_.setSpellingMarks(ops);
  }

 private:
  std::shared_ptr<DroppingPage> page_ = std::make_shared<DroppingPage>();
  kestrow::editor::WebKitJSExecutor executor_{page_};
  kestrow::editor::EditorOutbound outbound_{executor_};
};

kf::Text note() {
  kf::Text text;
  for (int line = 0; line < 1000; ++line) {
    if (line > 0) text += u'\n';
    text += u"+ Line " + kf::toUtf16(std::to_string(line)) +
            u" has a few ordinary words and one mispeled wurd";
  }
  return text;
}

// The microseconds a flush spent moving the cached lines and the last ops (`shiftUs`) and in
// its pass at once (`passUs`), on average over the flushes since `before`.
void reportFlushTimes(benchmark::State& state, const SpellingMarkDispatcher::PerfStats& after,
                      const SpellingMarkDispatcher::PerfStats& before) {
  const auto average = [](const kf::PerfTally& now, const kf::PerfTally& then) {
    const int64_t count = now.count - then.count;
    return count == 0 ? 0.0 : static_cast<double>(now.totalNs - then.totalNs) / 1e3 / count;
  };
  state.counters["shiftUs"] = average(after.patch, before.patch);
  state.counters["passUs"] = average(after.syncBatch, before.syncBatch);
}

void fullCheck(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  kestrow::bench::NullEditorBridge bridge;
  auto engine = std::make_shared<kestrow::platform::EnchantSpellCheckEngine>(
      std::vector<std::string>{"en_US"});
  const kf::Text text = note();
  for (auto _ : state) {
    auto dispatcher =
        SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
    std::shared_ptr<kestrow::document::DocumentNode> document =
        kestrow::document::testing::build(text);
    dispatcher->update(document, text, std::nullopt);
    loop.advance(1.0);
    benchmark::DoNotOptimize(dispatcher->perfStats().marksPushed);
  }
}
BENCHMARK(fullCheck)->Unit(benchmark::kMillisecond);

void typingInOneLine(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  kestrow::bench::NullEditorBridge bridge;
  auto engine = std::make_shared<kestrow::platform::EnchantSpellCheckEngine>(
      std::vector<std::string>{"en_US"});
  auto dispatcher =
      SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
  kf::Text text = note();
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(text);
  dispatcher->update(document, text, std::nullopt);
  loop.advance(1.0);
  const std::size_t lineStart = text.find(u"+ Line 500 ");
  const std::size_t lineEnd = text.find(u'\n', lineStart);
  int64_t typed = 0;
  for (auto _ : state) {
    // Alternate new words so every edit is one new text for the engine.
    kf::Text line = text.substr(lineStart, lineEnd - lineStart) + u" x" +
                    kf::toUtf16(std::to_string(++typed % 1000));
    kestrow::document::EditEvent edit{
        .fromLine = 500,
        .toLine = 500,
        .newLines = {line},
        .totalLinesAfter = 1000,
        .sequence = static_cast<int64_t>(document->lastAppliedSequence())};
    auto applied = kestrow::document::ASTMutator::apply(
        *document, edit, kestrow::document::testing::defaultBuilder());
    kf::Text edited = text.substr(0, lineStart) + line + text.substr(lineEnd);
    dispatcher->update(document, std::move(edited), applied.touched);
    loop.advance(SpellingMarkDispatcher::debounceSeconds);
  }
  state.counters["patchedLines"] = static_cast<double>(dispatcher->perfStats().patchedLines);
  state.counters["cacheMisses"] = static_cast<double>(dispatcher->perfStats().cacheMisses);
}
BENCHMARK(typingInOneLine)->Unit(benchmark::kMicrosecond);

// Return near the top of a 50,000-line note, the marks sent encoded as the program sends them.
void returnNearTheTop(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  EncodingBridge bridge;
  auto engine = std::make_shared<kestrow::platform::EnchantSpellCheckEngine>(
      std::vector<std::string>{"en_US"});
  auto dispatcher =
      SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
  // Lines of several lengths: a line's marks stand in other columns than the line's above.
  kf::Text text;
  for (int line = 0; line < 50'000; ++line) {
    if (line > 0) text += u'\n';
    text += u"+ Line " + kf::toUtf16(std::to_string(line)) + kf::Text(line % 7, u'a') +
            u" has one mispeled wurd";
  }
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(text);
  dispatcher->update(document, text, std::nullopt);
  loop.advance(30.0);
  const std::size_t lineStart = text.find(u"+ Line 10a");
  const std::size_t lineEnd = text.find(u'\n', lineStart);
  const kf::Text line = text.substr(lineStart, lineEnd - lineStart);
  // As the editor hands them over: each text a splice of the one before.
  kf::SharedText shown(text);
  const int64_t pushedBefore = dispatcher->perfStats().marksPushed;
  const SpellingMarkDispatcher::PerfStats statsBefore = dispatcher->perfStats();
  bool isSplit = false;
  for (auto _ : state) {
    // Return at the end of line 11, then Backspace, so that the note keeps its length.
    const kestrow::document::EditEvent edit = kestrow::bench::returnOrJoinAfter(
        10, line, isSplit, 50'000, static_cast<int64_t>(document->lastAppliedSequence()));
    auto applied = kestrow::document::ASTMutator::apply(
        *document, edit, kestrow::document::testing::defaultBuilder());
    shown = isSplit ? kf::SharedText::spliced(shown, lineEnd, lineEnd + 1, u"")
                    : kf::SharedText::spliced(shown, lineEnd, lineEnd, u"\n");
    isSplit = !isSplit;
    dispatcher->update(document, shown, applied.touched);
    loop.advance(SpellingMarkDispatcher::debounceSeconds);
  }
  state.counters["marksPushed"] =
      benchmark::Counter(static_cast<double>(dispatcher->perfStats().marksPushed - pushedBefore),
                         benchmark::Counter::kAvgIterations);
  reportFlushTimes(state, dispatcher->perfStats(), statsBefore);
}
BENCHMARK(returnNearTheTop)->Unit(benchmark::kMicrosecond);

// The same Return in the 50,000-line note generated for the sync benchmark, after its line 13.
void returnInTheGeneratedNote(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  EncodingBridge bridge;
  auto engine = std::make_shared<kestrow::platform::EnchantSpellCheckEngine>(
      std::vector<std::string>{"en_US"});
  auto dispatcher =
      SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
  const kf::Text text = kestrow::bench::readGeneratedNote(KESTROW_SPELLING_BENCH_NOTES, 50'000);
  const std::vector<kf::Text> lines = kestrow::bench::splitText(text);
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(text);
  dispatcher->update(document, text, std::nullopt);
  loop.advance(60.0);
  constexpr int64_t at = 12;
  std::size_t lineEnd = 0;
  for (int64_t line = 0; line <= at; ++line) lineEnd = text.find(u'\n', lineEnd) + 1;
  --lineEnd;
  kf::SharedText shown(text);
  const auto lineCount = static_cast<int64_t>(lines.size());
  const int64_t pushedBefore = dispatcher->perfStats().marksPushed;
  const SpellingMarkDispatcher::PerfStats statsBefore = dispatcher->perfStats();
  bool isSplit = false;
  for (auto _ : state) {
    const kestrow::document::EditEvent edit = kestrow::bench::returnOrJoinAfter(
        at, lines[at], isSplit, lineCount, static_cast<int64_t>(document->lastAppliedSequence()));
    auto applied = kestrow::document::ASTMutator::apply(
        *document, edit, kestrow::document::testing::defaultBuilder());
    if (document->isDirty()) {
      state.SkipWithError("the edit was not applied in place");
      break;
    }
    shown = isSplit ? kf::SharedText::spliced(shown, lineEnd, lineEnd + 1, u"")
                    : kf::SharedText::spliced(shown, lineEnd, lineEnd, u"\n");
    isSplit = !isSplit;
    dispatcher->update(document, shown, applied.touched);
    loop.advance(SpellingMarkDispatcher::debounceSeconds);
  }
  state.counters["marksPushed"] =
      benchmark::Counter(static_cast<double>(dispatcher->perfStats().marksPushed - pushedBefore),
                         benchmark::Counter::kAvgIterations);
  reportFlushTimes(state, dispatcher->perfStats(), statsBefore);
}
BENCHMARK(returnInTheGeneratedNote)->Unit(benchmark::kMicrosecond);

// What the open of the generated 50,000-line note leaves allocated, by jemalloc's count, once
// every line is checked: `engine_kB`, the engine with its dictionary and its answers by word;
// `marks_kB`, the dispatcher with its cached lines, results and the marks it sent. The note's
// text and tree are made before and are not counted. `cachedTexts` counts the checked texts the
// results are kept for, `marks` the marks sent.
void heldOnceTheGeneratedNoteIsChecked(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  kestrow::bench::NullEditorBridge bridge;
  const kf::Text text = kestrow::bench::readGeneratedNote(KESTROW_SPELLING_BENCH_NOTES, 50'000);
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(text);
  const kf::SharedText shared(text);
  double engineKB = 0;
  double marksKB = 0;
  std::size_t cachedTexts = 0;
  int64_t marks = 0;
  for (auto _ : state) {
    kestrow::bench::flushThreadCache();
    const double beforeEngine = kestrow::bench::allocatedBytes();
    auto engine = std::make_shared<kestrow::platform::EnchantSpellCheckEngine>(
        std::vector<std::string>{"en_US"});
    auto dispatcher =
        SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
    dispatcher->update(document, shared, std::nullopt);
    loop.advance(60.0);
    if (dispatcher->isScanning()) {
      state.SkipWithError("the note was not checked within a minute");
      return;
    }
    kestrow::bench::flushThreadCache();
    const double afterOpen = kestrow::bench::allocatedBytes();
    cachedTexts = dispatcher->cacheSize();
    marks = dispatcher->perfStats().marksPushed;
    dispatcher.reset();
    kestrow::bench::flushThreadCache();
    const double engineOnly = kestrow::bench::allocatedBytes();
    engineKB += (engineOnly - beforeEngine) / 1024;
    marksKB += (afterOpen - engineOnly) / 1024;
  }
  state.counters["engine_kB"] = benchmark::Counter(engineKB, benchmark::Counter::kAvgIterations);
  state.counters["marks_kB"] = benchmark::Counter(marksKB, benchmark::Counter::kAvgIterations);
  state.counters["cachedTexts"] = static_cast<double>(cachedTexts);
  state.counters["marks"] = static_cast<double>(marks);
}
BENCHMARK(heldOnceTheGeneratedNoteIsChecked)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
