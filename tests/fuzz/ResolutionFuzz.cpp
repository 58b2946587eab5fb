// The resolver under editing: a note is resolved in full, then lines chosen by the fuzzer are
// replaced one at a time and resolved as the editor does (incrementally after a content-only
// edit, in full after any other); after each edit the output and the marks on the tree must be
// those of a full resolve of a fresh build of the same text.
//
// Input: a flags byte (the settings), the length of the edit script, the script, then the
// note's text (UTF-8, read leniently).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/EditEvent.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Lines.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/DirectiveNotes.h"
#include "tests/support/TreeTesting.h"

namespace {

using namespace kestrow;
using namespace kestrow::resolution;
using kestrow::fuzz::check;
using kestrow::fuzz::FuzzInput;

// A replacement for a line: typing a word, deleting the last one, a fresh directive of any
// kind, or another line of the note.
kf::Text replacementFor(const std::vector<kf::Text>& lines, std::size_t index, FuzzInput& script) {
  const kf::Text& line = lines[index];
  switch (script.below(4)) {
    case 0: {
      static const std::vector<kf::Text> words{u" milk", u" bob", u" @ Home", u" @", u" |"};
      return line + words[script.below(static_cast<uint32_t>(words.size()))];
    }
    case 1: {
      const auto space = line.rfind(u' ');
      return space == kf::Text::npos ? kf::Text() : line.substr(0, space);
    }
    case 2: {
      std::mt19937 random(script.below(65536));
      uint32_t kind = 0;
      do {
        kind = script.below(resolution::testing::directiveLineKinds);
      } while (resolution::testing::isBlockKind(kind));
      return resolution::testing::directiveLine(random, kind);
    }
    default:
      return lines[script.below(static_cast<uint32_t>(lines.size()))];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const std::size_t scriptLength = input.byte();
  const std::string_view scriptBytes = input.remainingBytes().substr(0, scriptLength);
  FuzzInput script(reinterpret_cast<const uint8_t*>(scriptBytes.data()), scriptBytes.size());
  // Each edit resolves a fresh build of the whole note to compare: a longer note costs more per
  // edit and reaches nothing a shorter one does not.
  constexpr std::size_t maxNoteBytes = 1024;
  const kf::Text note =
      kf::toUtf16(input.remainingBytes().substr(scriptBytes.size(), maxNoteBytes));
  const ResolveSettings settings{.completionDeletesTask = (flags & 1) != 0,
                                 .inlineFormattingDisabled = (flags & 2) != 0};

  auto document = document::testing::build(note);
  IncrementalResolveState state = resolve(*document, settings).state;
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(note)) lines.emplace_back(line);

  for (int64_t sequence = 1; !script.empty() && sequence <= 8; ++sequence) {
    const auto index = script.below(static_cast<uint32_t>(lines.size()));
    lines[index] = replacementFor(lines, index, script);
    const kf::Text text = kf::joinLines(lines);
    const document::EditEvent edit{.fromLine = index,
                                   .toLine = index,
                                   .newLines = {lines[index]},
                                   .totalLinesAfter = std::ssize(lines),
                                   .sequence = sequence};
    const auto applied =
        document::ASTMutator::apply(*document, edit, document::testing::defaultBuilder());
    DocumentOutput output;
    if (std::holds_alternative<document::ASTMutator::Outcome::ContentOnly>(applied.outcome.value)) {
      IncrementalResolve incremental = resolveIncremental(*document, index, state, settings);
      output = std::move(incremental.output);
      state = std::move(incremental.state);
    } else {
      if (document->isDirty()) document = document::testing::build(text, document.get());
      FinishedResolve full = resolve(*document, settings);
      output = std::move(full.output);
      state = std::move(full.state);
    }
    auto fresh = document::testing::build(text);
    const DocumentOutput expected = resolve(*fresh, settings).output;
    const auto mine = resolution::testing::viewOf(output, *document);
    const auto full = resolution::testing::viewOf(expected, *fresh);
    check(mine == full, "an incremental resolve equals a full resolve",
          resolution::testing::describeDifference(mine, full) + "\nline " + std::to_string(index) +
              " of\n" + kf::toUtf8(text));
  }
  return 0;
}
