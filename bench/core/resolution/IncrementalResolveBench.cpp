// One keystroke in a long note full of directives: the tree edited in place and resolved again,
// incrementally from the previous resolve's state, and from scratch.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"

namespace {

using namespace kestrow;
using namespace kestrow::resolution;

constexpr int kLines = 5000;
constexpr int kDirectives = 300;
// The line the keystrokes land on: a task in the middle of the note.
constexpr int64_t kEditLine = 2501;

const document::DocumentBuilder& builder() {
  static const document::DocumentBuilder instance(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  return instance;
}

kf::Text numbered(const char16_t* prefix, int n) { return prefix + kf::toUtf16(std::to_string(n)); }

// Headings every 250 lines, otherwise tasks and bullets, with a completion of a task a few lines
// above it on every sixteenth line or so: 300 directives in 5,000 lines.
std::vector<kf::Text> noteLines() {
  std::vector<kf::Text> lines;
  int directives = 0;
  for (int k = 0; k < kLines; ++k) {
    if (k % 250 == 0) {
      lines.push_back(numbered(u"# Section ", k / 250));
    } else if (k % 16 == 7 && directives < kDirectives) {
      lines.push_back(numbered(u"- buy item ", k - 3));
      ++directives;
    } else if (k % 5 == 0) {
      lines.push_back(numbered(u"* note about ", k));
    } else {
      lines.push_back(numbered(u"+ buy item ", k));
    }
  }
  return lines;
}

struct EditedNote {
  std::vector<kf::Text> lines = noteLines();
  std::unique_ptr<document::DocumentNode> document =
      builder().build(kf::joinLines(lines), document::DocumentID{u"bench"}, {}, nullptr);
  int64_t sequence = 0;

  // Types or deletes one character at the end of the edited task, in place.
  void keystroke() {
    kf::Text& line = lines[kEditLine];
    if (line.back() == u'x') {
      line.pop_back();
    } else {
      line.push_back(u'x');
    }
    const document::EditEvent edit{.fromLine = kEditLine,
                                   .toLine = kEditLine,
                                   .newLines = {line},
                                   .totalLinesAfter = kLines,
                                   .sequence = sequence++};
    document::ASTMutator::apply(*document, edit, builder());
  }
};

void BM_KeystrokeIncrementalResolve(benchmark::State& state) {
  EditedNote note;
  const ResolveSettings settings;
  IncrementalResolveState resolveState = resolve(*note.document, settings).state;
  for (auto _ : state) {
    note.keystroke();
    IncrementalResolve result =
        resolveIncremental(*note.document, kEditLine, resolveState, settings);
    resolveState = std::move(result.state);
    benchmark::DoNotOptimize(result.output);
  }
}
BENCHMARK(BM_KeystrokeIncrementalResolve)->Unit(benchmark::kMillisecond);

void BM_KeystrokeFullResolve(benchmark::State& state) {
  EditedNote note;
  const ResolveSettings settings;
  for (auto _ : state) {
    note.keystroke();
    FinishedResolve result = resolve(*note.document, settings);
    benchmark::DoNotOptimize(result.output);
  }
}
BENCHMARK(BM_KeystrokeFullResolve)->Unit(benchmark::kMillisecond);

}  // namespace
