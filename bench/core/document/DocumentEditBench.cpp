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
// `from` is where the search starts, as a fraction of the top-level nodes.
const document::ItemNode* middleItem(const document::DocumentNode& tree, double from = 0.5) {
  const auto& children = tree.children();
  for (auto k = static_cast<std::size_t>(static_cast<double>(children.size()) * from);
       k < children.size(); ++k) {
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

kf::Text generatedNote(int lines) {
  if (lines == 5000) return noteText();
  return kf::readTextFile(std::string(KESTROW_DOCUMENT_MEMORY_NOTES) + "/generated-" +
                          std::to_string(lines) + ".kestrow")
      .value_or(kf::Text());
}

// An edit that changes the line count and the edit that takes it back, so that the note keeps its
// size however many iterations run.
struct EditPair {
  document::EditEvent forward;
  document::EditEvent back;
};

// Return at the end of `line`: the line and an empty one, then the empty line deleted again.
EditPair returnAt(const std::vector<kf::Text>& lines, int64_t line) {
  const kf::Text& original = lines[static_cast<std::size_t>(line)];
  const auto count = std::ssize(lines);
  return {
      .forward = {.fromLine = line,
                  .toLine = line,
                  .newLines = {original, kf::Text()},
                  .totalLinesAfter = count + 1},
      .back = {
          .fromLine = line, .toLine = line + 1, .newLines = {original}, .totalLinesAfter = count}};
}

// Lines pasted after `line`, then the pasted lines deleted again.
EditPair pasteAfter(const std::vector<kf::Text>& lines, int64_t line,
                    const std::vector<kf::Text>& pasted) {
  const kf::Text& original = lines[static_cast<std::size_t>(line)];
  const auto count = std::ssize(lines);
  std::vector<kf::Text> withPaste{original};
  withPaste.insert(withPaste.end(), pasted.begin(), pasted.end());
  return {.forward = {.fromLine = line,
                      .toLine = line,
                      .newLines = std::move(withPaste),
                      .totalLinesAfter = count + std::ssize(pasted)},
          .back = {.fromLine = line,
                   .toLine = line + std::ssize(pasted),
                   .newLines = {original},
                   .totalLinesAfter = count}};
}

// The line after `line` deleted (joined away), then typed again.
EditPair deleteAfter(const std::vector<kf::Text>& lines, int64_t line) {
  const kf::Text& original = lines[static_cast<std::size_t>(line)];
  const kf::Text& next = lines[static_cast<std::size_t>(line + 1)];
  const auto count = std::ssize(lines);
  return {.forward = {.fromLine = line,
                      .toLine = line + 1,
                      .newLines = {original},
                      .totalLinesAfter = count - 1},
          .back = {.fromLine = line,
                   .toLine = line,
                   .newLines = {original, next},
                   .totalLinesAfter = count}};
}

std::vector<kf::Text> pastedLines(markup::ItemType blockType) {
  switch (blockType) {
    case markup::ItemType::code:
      return {u"if (ready) {", u"  start();", u"}", u"log(\"done\");", u""};
    case markup::ItemType::table:
      return {u"Tea | 2 | 3.50 | {=Qty * Price}", u"Milk | 1 | 1.20 | {=Qty * Price}",
              u"Bread | 3 | 2.10 | {=Qty * Price}"};
    case markup::ItemType::quotation:
      return {u"A pasted sentence.", u"Another one, with *emphasis*.", u"And a third."};
    default:
      return {u"+ pasted task one", u"Plain text that was pasted.", u"", u"+ pasted task two",
              u"- a bullet"};
  }
}

// The first closed block of `type` in the second half of the note with at least two inner items
// on consecutive lines: the first of them.
const document::ItemNode* innerLineOf(const document::DocumentNode& tree, markup::ItemType type) {
  const auto& children = tree.children();
  for (std::size_t k = children.size() / 2; k < children.size(); ++k) {
    const document::BlockNode* block = children[k].block();
    if (block == nullptr || block->type() != type || !block->closeDelimiter()) continue;
    const auto& inner = block->innerItems();
    if (inner.size() >= 2 && inner[1]->range().start.line == inner[0]->range().start.line + 1) {
      return inner[0].get();
    }
  }
  return nullptr;
}

// A top-level task near the middle of the note whose next line is a top-level item too.
const document::ItemNode* taskBeforeItem(const document::DocumentNode& tree) {
  const auto& children = tree.children();
  for (std::size_t k = children.size() / 2; k + 1 < children.size(); ++k) {
    const document::ItemNode* item = children[k].item();
    const document::ItemNode* next = children[k + 1].item();
    if (item != nullptr && next != nullptr && item->type() == markup::ItemType::task &&
        next->range().start.line == item->range().start.line + 1) {
      return item;
    }
  }
  return nullptr;
}

// Top level near the start of the note: every node of the note lies below the edit.
enum class Place { topLevel, topLevelNearStart, code, quotation, table };
// A top-level heading near the middle of the note.
const document::ItemNode* middleHeading(const document::DocumentNode& tree) {
  const auto& children = tree.children();
  for (std::size_t k = children.size() / 2; k < children.size(); ++k) {
    const document::ItemNode* item = children[k].item();
    if (item != nullptr && item->type() == markup::ItemType::heading) return item;
  }
  return nullptr;
}

// A character typed at the end of `line`, then erased.
EditPair keystrokeAt(const std::vector<kf::Text>& lines, int64_t line) {
  const kf::Text& original = lines[static_cast<std::size_t>(line)];
  const auto count = std::ssize(lines);
  return {
      .forward = {.fromLine = line,
                  .toLine = line,
                  .newLines = {original + u"x"},
                  .totalLinesAfter = count},
      .back = {.fromLine = line, .toLine = line, .newLines = {original}, .totalLinesAfter = count}};
}

enum class Kind { returnKey, paste, deletedLine, keystrokeInHeading };

markup::ItemType blockType(Place place) {
  switch (place) {
    case Place::code:
      return markup::ItemType::code;
    case Place::quotation:
      return markup::ItemType::quotation;
    case Place::table:
      return markup::ItemType::table;
    case Place::topLevel:
    case Place::topLevelNearStart:
      break;
  }
  return markup::ItemType::task;
}

// An edit applied in place and taken back in turn, near the middle of the note (or its start): at
// a top-level task (or heading) or on the first line of a block of the place's kind.
void editTakenBack(benchmark::State& state, int noteLines, Place place, Kind kind) {
  const kf::Text text = generatedNote(noteLines);
  auto tree = builder().build(text, document::DocumentID{u"bench"});
  const bool topLevel = place == Place::topLevel || place == Place::topLevelNearStart;
  const document::ItemNode* item = !topLevel ? innerLineOf(*tree, blockType(place))
                                   : place == Place::topLevelNearStart ? middleItem(*tree, 0.01)
                                   : kind == Kind::deletedLine         ? taskBeforeItem(*tree)
                                   : kind == Kind::keystrokeInHeading  ? middleHeading(*tree)
                                                                       : middleItem(*tree);
  if (item == nullptr) {
    state.SkipWithError("no such line in the note");
    return;
  }
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  const int64_t line = item->range().start.line;
  const EditPair pair =
      kind == Kind::returnKey ? returnAt(lines, line)
      : kind == Kind::paste
          ? pasteAfter(lines, line,
                       pastedLines(topLevel ? markup::ItemType::task : blockType(place)))
      : kind == Kind::deletedLine ? deleteAfter(lines, line)
                                  : keystrokeAt(lines, line);
  int64_t sequence = 0;
  for (auto _ : state) {
    document::EditEvent edit = sequence % 2 == 0 ? pair.forward : pair.back;
    edit.sequence = sequence;
    const auto result = document::ASTMutator::apply(*tree, edit, builder());
    benchmark::DoNotOptimize(result);
    if (tree->isDirty()) {
      state.SkipWithError("the edit fell back to a rebuild");
      return;
    }
    ++sequence;
  }
}

void registerEditsTakenBack() {
  struct Case {
    const char* name;
    Place place;
    Kind kind;
  };
  const Case cases[] = {
      {"returnTopLevel", Place::topLevel, Kind::returnKey},
      {"returnNearStart", Place::topLevelNearStart, Kind::returnKey},
      {"pasteNearStart", Place::topLevelNearStart, Kind::paste},
      {"pasteTopLevel", Place::topLevel, Kind::paste},
      {"deletedLineTopLevel", Place::topLevel, Kind::deletedLine},
      {"keystrokeInHeading", Place::topLevel, Kind::keystrokeInHeading},
      {"returnInCode", Place::code, Kind::returnKey},
      {"pasteInCode", Place::code, Kind::paste},
      {"deletedLineInCode", Place::code, Kind::deletedLine},
      {"returnInQuote", Place::quotation, Kind::returnKey},
      {"pasteInQuote", Place::quotation, Kind::paste},
      {"deletedLineInQuote", Place::quotation, Kind::deletedLine},
      {"returnInTable", Place::table, Kind::returnKey},
      {"pasteInTable", Place::table, Kind::paste},
      {"deletedLineInTable", Place::table, Kind::deletedLine},
  };
  for (const int lines : {5000, 50000}) {
    for (const Case& c : cases) {
      const std::string name = std::string(c.name) + (lines == 5000 ? "5k" : "50k");
      benchmark::RegisterBenchmark(name.c_str(), [lines, c](benchmark::State& state) {
        editTakenBack(state, lines, c.place, c.kind);
      })->Unit(benchmark::kMicrosecond);
    }
  }
}

const bool registered = (registerEditsTakenBack(), true);

BENCHMARK(keystrokeInPlace);
BENCHMARK(keystrokeByRebuildWithIdentifiers)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeByFreshRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
