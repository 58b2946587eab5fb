// One keystroke in a long generated note through the whole native path (the edit applied to the
// live tree, the gate, a reused or incremental resolve, projection and digests, the SyncResult),
// against a fresh engine's full recompute of the same text. The ratio of the two is the speed-up
// the fast paths buy; the 50,000-line figure is to be read against a 16.7 ms frame.
//
// Typing puts a letter before the last character of a line and takes it out again. Return and
// paste change the line count: each is applied and taken back in turn (the next iteration deletes
// what the last one inserted), so the note keeps its size however many iterations run, and both
// halves go through the same path.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/sync/SyncEngine.h"
#include "bench/support/GeneratedNotes.h"
#include "core/document/BlockNode.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/resolution/tree/ResolveHandoff.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "platform/base/PerfRecorder.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace {

using namespace kestrow;

enum class Where : int64_t { task, paragraph, code, quotation };
enum class Edit : int64_t { typing, returnKey, paste };
// Whether the caller drops each sync's result or holds it until the next one arrives, as the
// application does: a held result shares the engine's stored lists, which then cannot be
// patched in place.
enum class Results : int64_t { dropped, kept };

kf::Text readNote(int64_t lines) {
  return bench::readGeneratedNote(KESTROW_SYNC_BENCH_NOTES, lines);
}

using bench::joined;
using bench::splitText;

// The first top-level item of the wanted kind from the middle of the note on.
int64_t topLevelLine(const sync::SyncResult& result, markup::ItemType type) {
  const std::size_t middle = result.nodes.size() / 2;
  for (std::size_t i = middle; i < result.nodes.size(); ++i) {
    const document::ItemNode& item = *result.nodes[i];
    if (item.isInBlock() || item.content().rawText.size() < 4) continue;
    if (item.type() == type) return item.range().start.line;
  }
  return -1;
}

// The first inner line of the first closed block of `type` from the middle of the note on (then
// from its start) that holds two inner items on consecutive lines, so that an edit there stays
// inside the block.
int64_t innerBlockLine(const document::DocumentNode& tree, markup::ItemType type) {
  const auto& children = tree.children();
  // A short note may hold no such block in its second half: then the first one counts.
  for (std::size_t n = 0; n < children.size(); ++n) {
    const std::size_t k = (children.size() / 2 + n) % children.size();
    const document::BlockNode* block = children[k].block();
    if (block == nullptr || block->type() != type || !block->closeDelimiter()) continue;
    const auto& inner = block->innerItems();
    if (inner.size() >= 2 && inner[1]->range().start.line == inner[0]->range().start.line + 1)
      return inner[0]->range().start.line;
  }
  return -1;
}

int64_t editLine(const sync::SyncResult& result, Where where) {
  switch (where) {
    case Where::task:
      return topLevelLine(result, markup::ItemType::task);
    case Where::paragraph:
      return topLevelLine(result, markup::ItemType::plainText);
    case Where::code:
      return innerBlockLine(*result.document, markup::ItemType::code);
    case Where::quotation:
      return innerBlockLine(*result.document, markup::ItemType::quotation);
  }
  return -1;
}

std::vector<kf::Text> pastedLines(Where where) {
  switch (where) {
    case Where::code:
      return {u"if (ready) {", u"  start();", u"}", u"log(\"done\");"};
    case Where::quotation:
      return {u"A pasted sentence.", u"Another one, with *emphasis*.", u"And a third."};
    case Where::task:
    case Where::paragraph:
      break;
  }
  return {u"+ pasted task one", u"Plain text that was pasted.", u"", u"+ pasted task two"};
}

// The edit of iteration `step` at `line`, applied to `lines`: typing or Return/paste on even
// steps, what takes it back on odd ones.
document::EditEvent nextEdit(std::vector<kf::Text>& lines, int64_t line, const kf::Text& original,
                             Edit edit, const std::vector<kf::Text>& pasted, int64_t step) {
  const auto at = static_cast<std::size_t>(line);
  const bool forward = step % 2 == 0;
  document::EditEvent event{.fromLine = line, .toLine = line, .sequence = step};
  switch (edit) {
    case Edit::typing:
      lines[at] = forward ? original.substr(0, original.size() - 1) + u"x" +
                                original.substr(original.size() - 1)
                          : original;
      event.newLines = {lines[at]};
      break;
    case Edit::returnKey:
    case Edit::paste: {
      const std::vector<kf::Text> inserted =
          edit == Edit::returnKey ? std::vector<kf::Text>{kf::Text()} : pasted;
      const auto count = static_cast<std::ptrdiff_t>(inserted.size());
      event.newLines = {original};
      if (forward) {
        event.newLines.insert(event.newLines.end(), inserted.begin(), inserted.end());
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, inserted.begin(),
                     inserted.end());
      } else {
        event.toLine = line + count;
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(at) + 1;
        lines.erase(first, first + count);
      }
      break;
    }
  }
  event.totalLinesAfter = std::ssize(lines);
  return event;
}

// Whether a line of the generated note holds a directive that reaches past the rules: a move,
// a write-to, a removal aimed at a kind, or a location clause.
bool reachesPastRules(const kf::Text& line) {
  return line.starts_with(u"> ") || line.starts_with(u". ") || line.starts_with(u"_ ") ||
         line.find(u" @ ") != kf::Text::npos;
}

void keystroke(benchmark::State& state, int64_t lineCount, Where where, Edit edit,
               bool local = false, Results results = Results::dropped) {
  const kf::Text path = u"bench";
  std::vector<kf::Text> lines = splitText(readNote(lineCount));
  // The same note with those lines written as running text: every directive stays between
  // its rules, as in a note that uses no moves, write-tos or clauses.
  if (local) {
    for (kf::Text& line : lines) {
      if (reachesPastRules(line)) line = u"Plain words.";
    }
  }
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
  sync::SyncResult first = engine.syncSynchronous(path, joined(lines), {}, {}, 0);
  const int64_t line = editLine(first, where);
  if (line < 0) {
    state.SkipWithError("no line of the wanted kind");
    return;
  }
  const kf::Text original = lines[static_cast<std::size_t>(line)];
  const std::vector<kf::Text> pasted = pastedLines(where);
  int64_t step = 0;
  // The result held since the last sync when results are kept; replaced (and so let go) only
  // once the next one is made.
  sync::SyncResult held = results == Results::kept ? std::move(first) : sync::SyncResult{};
  const auto syncNote = [&](const kf::Text& text, uint64_t applied, kf::PerfRecorder* recorder) {
    if (results == Results::kept) {
      held = engine.syncSynchronous(path, text, {}, {}, applied, recorder);
      benchmark::DoNotOptimize(held);
    } else {
      benchmark::DoNotOptimize(engine.syncSynchronous(path, text, {}, {}, applied, recorder));
    }
  };
  // The note flips between two texts: the edit and the one taking it back are made once, with
  // both texts, so that the loop times the path alone. Writing the 1.7 MB text anew between the
  // edit and the sync, even with the clock paused, would also push the path's own data out of
  // the caches; the application follows the edits and writes no such copy.
  std::vector<kf::Text> edited = lines;
  const document::EditEvent forwardEdit = nextEdit(edited, line, original, edit, pasted, 0);
  const kf::Text texts[2] = {joined(lines), joined(edited)};
  const document::EditEvent backEdit = nextEdit(edited, line, original, edit, pasted, 1);
  // The edit of step `n` and the text it leaves.
  const auto editAt = [&](int64_t n) {
    document::EditEvent event = n % 2 == 0 ? forwardEdit : backEdit;
    event.sequence = n;
    return event;
  };
  const auto textAfter = [&](int64_t n) -> const kf::Text& { return texts[n % 2 == 0 ? 1 : 0]; };
  // One edit and the one taking it back before timing: the note's first sync parsed it, and the
  // state a parse leaves is not the one a keystroke finds.
  for (int warmUp = 0; warmUp < 2; ++warmUp) {
    engine.noteEdit(path, editAt(step));
    const uint64_t applied = (*engine.lastDoc(path))->lastAppliedSequence();
    syncNote(textAfter(step++), applied, nullptr);
  }
  const auto before = engine.pathCounters();
  const int64_t firstTimed = step;
  // Wall time of the resolve inside each sync, so that a figure splits into the resolver's share
  // and the rest of the path.
  double resolveMs = 0;
  for (auto _ : state) {
    engine.noteEdit(path, editAt(step));
    const kf::Text& text = textAfter(step++);
    if ((*engine.lastDoc(path))->isDirty()) {
      state.SkipWithError("the edit fell back to a rebuild of the tree");
      return;
    }
    const uint64_t applied = (*engine.lastDoc(path))->lastAppliedSequence();
    kf::PerfRecorder recorder;
    syncNote(text, applied, &recorder);
    for (const kf::PerfRecorder::Phase& phase : recorder.phases()) {
      if (phase.name == "Resolve") resolveMs += phase.ms;
    }
  }
  // What each path took, per sync, so that a figure can be read against the route it measured.
  const auto& counters = engine.pathCounters();
  const auto perSync = [&](int64_t now, int64_t then) {
    return benchmark::Counter(static_cast<double>(now - then) /
                              static_cast<double>(step - firstTimed));
  };
  state.counters["resolveUs"] =
      benchmark::Counter(resolveMs * 1000 / static_cast<double>(step - firstTimed));
  state.counters["reused"] = perSync(counters.resolveReused, before.resolveReused);
  state.counters["incremental"] = perSync(counters.resolveIncremental, before.resolveIncremental);
  state.counters["full"] = perSync(counters.resolveFull, before.resolveFull);
  // Line-count changes resolved from the stored state moved with the lines, and of those the
  // ones that resolved only the segment around the edit.
  state.counters["lineCount"] = perSync(counters.resolveLineCount, before.resolveLineCount);
  state.counters["lineCountSegment"] = perSync(counters.lineCountSegment, before.lineCountSegment);
  state.counters["rows"] = perSync(counters.incrementalRowsSpliced, before.incrementalRowsSpliced);
  state.counters["processedSpliced"] = perSync(counters.processedSpliced, before.processedSpliced);
  // Syncs that kept the note's text as the edits made to it instead of copying it.
  state.counters["textFollowed"] = perSync(counters.rawTextFollowed, before.rawTextFollowed);
  // Of the line-count syncs, those whose fingerprint and subhashes moved with the rows.
  state.counters["fingerprintMoved"] = perSync(counters.fingerprintMoved, before.fingerprintMoved);
  state.counters["digestsMoved"] = perSync(counters.digestsMoved, before.digestsMoved);
  state.counters["placesMoved"] = perSync(counters.placesMoved, before.placesMoved);
  // Rows a splice kept whose status only named moved directive lines.
  state.counters["restamped"] = perSync(counters.rowsRestamped, before.rowsRestamped);
}

// Runs a resolve on the calling thread as soon as it is handed over, or keeps it while
// `holding`.
class HoldingHandoff final : public resolution::ResolveHandoff {
 public:
  void runInBackground(std::function<void()> job) override {
    if (holding) {
      held.push_back(std::move(job));
    } else {
      job();
    }
  }
  void runOnMain(std::function<void()> job) override { job(); }
  void release() {
    holding = false;
    while (!held.empty()) {
      std::function<void()> job = std::move(held.front());
      held.pop_front();
      job();
    }
  }

  bool holding = false;
  std::deque<std::function<void()>> held;
};

// A letter typed at a task while the resync of the letter before it resolves off the main thread:
// that run is thrown away and gives its state back, and the timed resync resolves the new letter
// from it. The key and the thrown-away run are outside the timing.
void BM_TypingAfterDiscard(benchmark::State& state) {
  const kf::Text path = u"bench";
  std::vector<kf::Text> lines = splitText(readNote(state.range(0)));
  HoldingHandoff handoff;
  sync::SyncEngine engine(
      markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; },
      handoff);
  const sync::SyncResult first = engine.syncSynchronous(path, joined(lines), {}, {}, 0);
  const int64_t line = topLevelLine(first, markup::ItemType::task);
  if (line < 0) {
    state.SkipWithError("no task");
    return;
  }
  const kf::Text original = lines[static_cast<std::size_t>(line)];
  std::vector<kf::Text> edited = lines;
  const document::EditEvent forwardEdit = nextEdit(edited, line, original, Edit::typing, {}, 0);
  const kf::Text texts[2] = {joined(lines), joined(edited)};
  const document::EditEvent backEdit = nextEdit(edited, line, original, Edit::typing, {}, 1);
  int64_t step = 0;
  const auto type = [&] {
    document::EditEvent event = step % 2 == 0 ? forwardEdit : backEdit;
    event.sequence = step;
    engine.noteEdit(path, event);
    return texts[step++ % 2 == 0 ? 1 : 0];
  };
  const auto resync = [&](std::optional<sync::SyncResult>& into, const kf::Text& text) {
    const uint64_t applied = (*engine.lastDoc(path))->lastAppliedSequence();
    return kf::spawnMain([&engine, &into, &path, text, applied]() -> kf::Task<> {
      into = co_await engine.sync(path, text, {}, {}, applied, false);
    });
  };
  const auto finish = [](const kf::TaskHandle& handle) {
    return kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 30.0);
  };
  const auto before = engine.pathCounters();
  for (auto _ : state) {
    state.PauseTiming();
    std::optional<sync::SyncResult> discarded;
    handoff.holding = true;
    const kf::TaskHandle held = resync(discarded, type());
    if (!kf::turnMainLoopUntil([&] { return !handoff.held.empty(); }, 30.0)) {
      state.SkipWithError("the resync resolved on the main thread");
      return;
    }
    const kf::Text text = type();
    handoff.release();
    if (!finish(held)) return state.SkipWithError("the held resync did not end");
    state.ResumeTiming();
    std::optional<sync::SyncResult> result;
    if (!finish(resync(result, text))) return state.SkipWithError("the resync did not end");
    benchmark::DoNotOptimize(result);
  }
  const auto& counters = engine.pathCounters();
  const auto perSync = [&](int64_t now, int64_t then) {
    return benchmark::Counter(static_cast<double>(now - then) /
                              static_cast<double>(state.iterations()));
  };
  state.counters["givenBack"] = perSync(counters.stateGivenBack, before.stateGivenBack);
  state.counters["aheadWindowed"] = perSync(counters.aheadWindowed, before.aheadWindowed);
}

void BM_FullRecompute(benchmark::State& state) {
  const kf::Text text = readNote(state.range(0));
  for (auto _ : state) {
    sync::SyncEngine fresh(
        markup::PrefixMapping::defaultMapping(), [] { return nullptr; }, [] { return nullptr; });
    benchmark::DoNotOptimize(fresh.syncSynchronous(u"bench", text, {}, {}, std::nullopt));
  }
}

void registerKeystrokes() {
  struct Case {
    const char* name;
    Where where;
    Edit edit;
  };
  const Case cases[] = {
      {"typingInParagraph", Where::paragraph, Edit::typing},
      {"typingInTask", Where::task, Edit::typing},
      {"typingInCode", Where::code, Edit::typing},
      {"typingInQuote", Where::quotation, Edit::typing},
      {"returnTopLevel", Where::paragraph, Edit::returnKey},
      {"pasteTopLevel", Where::paragraph, Edit::paste},
      {"returnInCode", Where::code, Edit::returnKey},
      {"pasteInCode", Where::code, Edit::paste},
      {"returnInQuote", Where::quotation, Edit::returnKey},
      {"pasteInQuote", Where::quotation, Edit::paste},
  };
  for (const Case& c : cases) {
    for (const int64_t lines : {5000, 50000}) {
      const std::string name = std::string(c.name) + (lines == 5000 ? "5k" : "50k");
      benchmark::RegisterBenchmark(name.c_str(), [lines, c](benchmark::State& state) {
        keystroke(state, lines, c.where, c.edit);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

void registerLocalKeystrokes() {
  struct Case {
    const char* name;
    Where where;
    Edit edit;
  };
  const Case cases[] = {
      {"returnTopLevelLocal", Where::paragraph, Edit::returnKey},
      {"pasteTopLevelLocal", Where::paragraph, Edit::paste},
      {"returnInCodeLocal", Where::code, Edit::returnKey},
      {"pasteInQuoteLocal", Where::quotation, Edit::paste},
  };
  for (const Case& c : cases) {
    for (const int64_t lines : {5000, 50000}) {
      const std::string name = std::string(c.name) + (lines == 5000 ? "5k" : "50k");
      benchmark::RegisterBenchmark(name.c_str(), [lines, c](benchmark::State& state) {
        keystroke(state, lines, c.where, c.edit, true);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

// Keystrokes whose caller holds each result until the next one, as the application does.
void registerKeptKeystrokes() {
  struct Case {
    const char* name;
    Where where;
    Edit edit;
  };
  const Case cases[] = {
      {"typingInParagraphKept", Where::paragraph, Edit::typing},
      {"typingInTaskKept", Where::task, Edit::typing},
      {"returnTopLevelKept", Where::paragraph, Edit::returnKey},
      {"pasteTopLevelKept", Where::paragraph, Edit::paste},
      {"returnInCodeKept", Where::code, Edit::returnKey},
      {"pasteInQuoteKept", Where::quotation, Edit::paste},
  };
  for (const Case& c : cases) {
    for (const int64_t lines : {5000, 50000}) {
      const std::string name = std::string(c.name) + (lines == 5000 ? "5k" : "50k");
      benchmark::RegisterBenchmark(name.c_str(), [lines, c](benchmark::State& state) {
        keystroke(state, lines, c.where, c.edit, false, Results::kept);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

const bool registered =
    (registerKeystrokes(), registerLocalKeystrokes(), registerKeptKeystrokes(), true);

BENCHMARK(BM_TypingAfterDiscard)
    ->Arg(5000)
    ->Arg(50000)
    ->ArgNames({"lines"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_FullRecompute)
    ->Arg(5000)
    ->Arg(50000)
    ->ArgNames({"lines"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
