// A note's tree under editing. The note is built and written back unedited, which must give the
// very text that was read; then a sequence of edits chosen by the fuzzer (keystrokes, returns,
// joined or deleted lines, pasted lines) is applied to the tree in place, and after each one the
// tree must equal a fresh build of the edited text (by every field but identifiers), write that
// text back, and keep the identifiers of the items outside the edited lines.
//
// Input: a flags byte, the length of the edit script, the script, then the note's text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "core/document/EditEvent.h"
#include "core/document/ItemNode.h"
#include "platform/base/Lines.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/TreeTesting.h"

namespace {

using namespace kestrow::document;
using kestrow::fuzz::check;
using kestrow::fuzz::FuzzInput;

std::vector<kf::Text> linesOf(kf::TextView text) {
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

std::vector<kf::Text> edited(const std::vector<kf::Text>& lines, const EditEvent& edit) {
  std::vector<kf::Text> out(lines.begin(), lines.begin() + edit.fromLine);
  out.insert(out.end(), edit.newLines.begin(), edit.newLines.end());
  out.insert(out.end(), lines.begin() + std::min<int64_t>(edit.toLine + 1, std::ssize(lines)),
             lines.end());
  return out;
}

EditEvent replacing(const std::vector<kf::Text>& lines, int64_t from, int64_t to,
                    std::vector<kf::Text> newLines, int64_t sequence) {
  EditEvent edit{
      .fromLine = from, .toLine = to, .newLines = std::move(newLines), .sequence = sequence};
  edit.totalLinesAfter = std::ssize(edited(lines, edit));
  return edit;
}

bool isLowSurrogate(char16_t unit) { return (unit & 0xFC00) == 0xDC00; }

// An offset in the line's body (before a final CR) that does not split a surrogate pair: the
// editor never places the caret inside one.
std::size_t offsetIn(const kf::Text& line, std::size_t bodyLength, FuzzInput& script) {
  std::size_t at = script.below(static_cast<uint32_t>(bodyLength + 1));
  if (at > 0 && at < line.size() && isLowSurrogate(line[at])) --at;
  return at;
}

// One edit of `lines` read off the script, as the editor reports it.
EditEvent nextEdit(const std::vector<kf::Text>& lines, bool crlf, FuzzInput& script,
                   int64_t sequence) {
  const auto& pieces = kestrow::document::testing::notePieces();
  const auto count = static_cast<int64_t>(lines.size());
  const auto piece = [&] {
    // A line of the note itself now and then, else one of the pieces of every kind.
    const uint32_t pick = script.below(static_cast<uint32_t>(pieces.size() + lines.size()));
    kf::Text line = pick < pieces.size() ? pieces[pick] : lines[pick - pieces.size()];
    if (crlf && (line.empty() || line.back() != u'\r')) line += u'\r';
    return line;
  };
  const int64_t from = script.below(static_cast<uint32_t>(count));
  const kf::Text& line = lines[static_cast<std::size_t>(from)];
  const bool endsInCR = !line.empty() && line.back() == u'\r';
  const std::size_t bodyLength = line.size() - (endsInCR ? 1 : 0);
  const int64_t to = std::min(count - 1, from + static_cast<int64_t>(script.below(3)));
  switch (script.below(5)) {
    case 0:
    case 1: {  // a keystroke
      static const std::vector<kf::Text> typed{u"x",  u" ", u"é",  u"🎉",  u"*", u"`",
                                               u"+ ", u"#", u"[[", u"]]", u"{", u"}"};
      kf::Text text = line;
      const std::size_t at = offsetIn(line, bodyLength, script);
      if (script.flag() && at > 0) {
        const std::size_t width = at >= 2 && isLowSurrogate(text[at - 1]) ? 2 : 1;
        text.erase(at - width, width);
      } else {
        text.insert(at, typed[script.below(static_cast<uint32_t>(typed.size()))]);
      }
      return replacing(lines, from, from, {text}, sequence);
    }
    case 2: {  // return
      const std::size_t at = offsetIn(line, bodyLength, script);
      kf::Text head = line.substr(0, at);
      if (crlf) head += u'\r';
      return replacing(lines, from, from, {head, line.substr(at)}, sequence);
    }
    case 3:  // lines joined or deleted
      return replacing(lines, from, to, {script.flag() ? piece() : line}, sequence);
    default: {  // a range replaced by pasted lines
      std::vector<kf::Text> pasted;
      const uint32_t n = 1 + script.below(3);
      for (uint32_t k = 0; k < n; ++k) pasted.push_back(piece());
      return replacing(lines, from, to, std::move(pasted), sequence);
    }
  }
}

std::map<int64_t, NodeID> itemIDs(const DocumentNode& document) {
  std::map<int64_t, NodeID> ids;
  document.forEachItem([&](ItemNode& item) { ids[item.range().start.line] = item.id(); });
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::document::testing::build;
  using kestrow::document::testing::defaultBuilder;
  FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const std::size_t scriptLength = input.byte();
  const std::string_view scriptBytes = input.remainingBytes().substr(0, scriptLength);
  FuzzInput script(reinterpret_cast<const uint8_t*>(scriptBytes.data()), scriptBytes.size());
  // Every edit builds the whole note afresh to compare: a longer note costs more per edit and
  // reaches nothing a shorter one does not.
  constexpr std::size_t maxNoteBytes = 1024;
  const kf::Text note = kestrow::fuzz::textOf(
      input.remainingBytes().substr(scriptBytes.size(), maxNoteBytes), (flags & 1) != 0);

  const auto& mapping = defaultBuilder().parser().prefixMapping();
  auto document = build(note);
  check(document->noteText(mapping) == note, "an unedited tree writes back its text",
        kf::toUtf8(note));

  std::vector<kf::Text> lines = linesOf(note);
  const bool crlf = !lines.empty() && !lines.front().empty() && lines.front().back() == u'\r';
  for (int64_t sequence = 1; !script.empty() && sequence <= 16; ++sequence) {
    const EditEvent edit = nextEdit(lines, crlf, script, sequence);
    const std::vector<kf::Text> next = edited(lines, edit);
    const kf::Text text = kf::joinLines(next);
    const auto before = itemIDs(*document);
    const auto result = ASTMutator::apply(*document, edit, defaultBuilder());
    if (std::holds_alternative<ASTMutator::Outcome::Fallback>(result.outcome.value)) {
      document = build(text, document.get());
    } else {
      const auto expected = build(text);
      const std::string difference =
          kestrow::document::testing::treeDifference(*document, *expected);
      check(difference.empty(), "an edited tree equals a fresh build of the edited text",
            difference + "\n" + kf::toUtf8(text));
      check(document->noteText(mapping) == text, "an edited tree writes back the edited text");
      const int64_t delta = std::ssize(edit.newLines) - (edit.toLine - edit.fromLine + 1);
      const auto after = itemIDs(*document);
      for (const auto& [line, id] : before) {
        if (line >= edit.fromLine && line <= edit.toLine) continue;
        const int64_t moved = line > edit.toLine ? line + delta : line;
        check(after.contains(moved) && after.at(moved) == id,
              "items outside an edit keep their identifiers");
      }
    }
    check(document->noteText(mapping) == text, "the tree writes back the edited text");
    lines = next;
  }
  return 0;
}
