// One keystroke on a long note: applied to the live tree in place against a full rebuild of
// the edited text (with and without the previous tree to carry identifiers from).
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentBuilder.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Fs.h"
#include "platform/base/Lines.h"

namespace {

namespace document = kestrow::document;
namespace markup = kestrow::markup;

const document::DocumentBuilder& builder() {
  static const document::DocumentBuilder instance(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  return instance;
}

kf::Text noteText() { return kf::readTextFile(KESTROW_DOCUMENT_BENCH_NOTE).value_or(kf::Text()); }

// A top-level item near the middle of the note, where a keystroke stays within its line.
const document::ItemNode* middleItem(const document::DocumentNode& tree) {
  const auto& children = tree.children();
  for (std::size_t k = children.size() / 2; k < children.size(); ++k) {
    const document::ItemNode* item = children[k].item();
    if (item != nullptr && item->type() == markup::ItemType::task) return item;
  }
  return nullptr;
}

struct Keystroke {
  std::vector<kf::Text> lines;
  int64_t line = 0;
  kf::Text typed;     // the line with one more character
  kf::Text restored;  // the line as it was
};

Keystroke keystrokeIn(const kf::Text& text, const document::DocumentNode& tree) {
  Keystroke keystroke;
  for (kf::TextView line : kf::splitLinesLf(text)) keystroke.lines.emplace_back(line);
  const document::ItemNode* item = middleItem(tree);
  if (item == nullptr) return keystroke;
  keystroke.line = item->range().start.line;
  keystroke.restored = keystroke.lines[static_cast<std::size_t>(keystroke.line)];
  keystroke.typed = keystroke.restored + u"x";
  return keystroke;
}

document::EditEvent editOf(const Keystroke& keystroke, bool typed, int64_t sequence) {
  return {.fromLine = keystroke.line,
          .toLine = keystroke.line,
          .newLines = {typed ? keystroke.typed : keystroke.restored},
          .totalLinesAfter = static_cast<int64_t>(keystroke.lines.size()),
          .sequence = sequence};
}

void keystrokeInPlace(benchmark::State& state) {
  const kf::Text text = noteText();
  auto tree = builder().build(text, document::DocumentID{u"bench"});
  const Keystroke keystroke = keystrokeIn(text, *tree);
  if (keystroke.typed.empty()) state.SkipWithError("the generated note is missing");
  int64_t sequence = 0;
  for (auto _ : state) {
    // Typing and erasing the character in turn keeps the note the same size.
    const auto result = document::ASTMutator::apply(
        *tree, editOf(keystroke, sequence % 2 == 0, sequence), builder());
    benchmark::DoNotOptimize(result);
    ++sequence;
  }
  if (tree->isDirty()) state.SkipWithError("the keystroke fell back to a rebuild");
}

void keystrokeByRebuild(benchmark::State& state, bool carryIdentifiers) {
  const kf::Text text = noteText();
  auto tree = builder().build(text, document::DocumentID{u"bench"});
  Keystroke keystroke = keystrokeIn(text, *tree);
  if (keystroke.typed.empty()) state.SkipWithError("the generated note is missing");
  int64_t sequence = 0;
  for (auto _ : state) {
    keystroke.lines[static_cast<std::size_t>(keystroke.line)] =
        sequence % 2 == 0 ? keystroke.typed : keystroke.restored;
    const kf::Text edited = kf::joinLines(keystroke.lines);
    tree = builder().build(edited, document::DocumentID{u"bench"}, {},
                           carryIdentifiers ? tree.get() : nullptr);
    benchmark::DoNotOptimize(tree);
    ++sequence;
  }
}

void keystrokeByRebuildWithIdentifiers(benchmark::State& state) { keystrokeByRebuild(state, true); }
void keystrokeByFreshRebuild(benchmark::State& state) { keystrokeByRebuild(state, false); }

// Return at the end of a line inside a block near the middle of the note, then the new empty
// line deleted again: the line count inside the block changes each time.
void returnInBlockInPlace(benchmark::State& state, const kf::Text& text) {
  auto tree = builder().build(text, document::DocumentID{u"bench"});
  const auto& children = tree->children();
  const document::ItemNode* inner = nullptr;
  for (std::size_t k = children.size() / 2; k < children.size() && inner == nullptr; ++k) {
    const document::BlockNode* block = children[k].block();
    if (block != nullptr && block->closeDelimiter() && !block->innerItems().empty()) {
      inner = block->innerItems().front().get();
    }
  }
  if (inner == nullptr) {
    state.SkipWithError("no block in the second half of the note");
    return;
  }
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  const int64_t line = inner->range().start.line;
  const kf::Text& original = lines[static_cast<std::size_t>(line)];
  const auto count = static_cast<int64_t>(lines.size());
  int64_t sequence = 0;
  for (auto _ : state) {
    const bool split = sequence % 2 == 0;
    const document::EditEvent edit{.fromLine = line,
                                   .toLine = split ? line : line + 1,
                                   .newLines = split ? std::vector<kf::Text>{original, kf::Text()}
                                                     : std::vector<kf::Text>{original},
                                   .totalLinesAfter = split ? count + 1 : count,
                                   .sequence = sequence};
    const auto result = document::ASTMutator::apply(*tree, edit, builder());
    benchmark::DoNotOptimize(result);
    if (tree->isDirty()) {
      state.SkipWithError("the edit fell back to a rebuild");
      return;
    }
    ++sequence;
  }
}

void returnInBlockInPlace5k(benchmark::State& state) { returnInBlockInPlace(state, noteText()); }
void returnInBlockInPlace50k(benchmark::State& state) {
  returnInBlockInPlace(state, kf::readTextFile(std::string(KESTROW_DOCUMENT_MEMORY_NOTES) +
                                               "/generated-50000.kestrow")
                                  .value_or(kf::Text()));
}

BENCHMARK(keystrokeInPlace);
BENCHMARK(returnInBlockInPlace5k)->Unit(benchmark::kMicrosecond);
BENCHMARK(returnInBlockInPlace50k)->Unit(benchmark::kMicrosecond);
BENCHMARK(keystrokeByRebuildWithIdentifiers)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeByFreshRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
