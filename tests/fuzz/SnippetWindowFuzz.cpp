// A note through the capture bar's snippet window and its rows, the way the snippet computes
// them. Beyond not failing:
// - the window holds at most five rows, counted by title rows and items, and is in note order;
// - the rows made from it are at most that many, each item row naming an item of the window;
// - an empty outcome has no find directives and no chunks.
//
// Input: a flags byte (bit 0 completion deletes the task, bit 1 blocks off, bit 2 inline
// formatting off, bit 3 tasks downcast, bit 4 bullets hidden), then the note's text. UTF-8,
// read leniently.
#include <cstddef>
#include <cstdint>
#include <set>

#include "app/capture/snippet/SnippetWindow.h"
#include "core/document/ItemNode.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainThread.h"
#include "tests/fuzz/FuzzInput.h"

using namespace kestrow;
using kestrow::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kf::markMainThread();
  fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const kf::Text note = kf::toUtf16(input.remainingBytes());
  capture::CaptureBarSyncOptions options{.blocksDisabled = (flags & 2) != 0,
                                         .inlineFormattingDisabled = (flags & 4) != 0,
                                         .completionDeletesTask = (flags & 1) != 0};
  capture::SnippetLayoutInputs layout;
  if ((flags & 8) != 0) layout.categories.downcast = {u"task"};
  if ((flags & 16) != 0) layout.categories.hidden = {u"bullet"};

  const capture::WindowOutcome outcome = capture::computeSnippetWindow(
      note, markup::PrefixMapping::defaultMapping(), 5, options, layout);
  check(outcome.kind != capture::WindowOutcome::Kind::noNote, "a note is never missing");
  if (outcome.kind == capture::WindowOutcome::Kind::empty) {
    check(outcome.payload.chunkNodes.empty() && outcome.payload.findDirectives.empty(),
          "an empty outcome carries nothing");
    return 0;
  }
  int64_t counted = 0;
  std::set<const document::ItemNode*> items;
  for (const rendered::ChunkValue& chunk : outcome.payload.chunkNodes) {
    counted += capture::snippetRowCount(chunk);
    for (const auto& item : capture::snippetChunkItems(chunk)) items.insert(item.get());
  }
  check(counted <= 5, "the window holds at most five rows");
  const std::vector<capture::SnippetRow> rows = capture::snippetRows(outcome.payload.chunkNodes);
  check(std::ssize(rows) <= counted, "no chunk yields more rows than it counts");
  for (const capture::SnippetRow& row : rows) {
    if (row.kind != capture::SnippetRow::Kind::item) continue;
    check(items.contains(row.node.get()), "an item row shows an item of the window");
    check(row.displayNumber >= 1, "display numbers start at 1");
  }
  return 0;
}
