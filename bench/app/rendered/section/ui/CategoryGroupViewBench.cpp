// A category group of 30 loose tasks takes a new node for its 11th line, as the sync makes one
// for the line a Return or a paste edits: with the line's id (the row built for the old node
// shows the new one) or, as a line the view has not drawn, with a new id (its row is built and
// the old one torn down). The words stay or change with each edit. Each edit ends with the
// group measured at the pane's width in a window, as the pane does before it draws. Needs a
// display (run under xvfb-run).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include "app/rendered/Chunks.h"
#include "app/rendered/section/CategoryGroupModel.h"
#include "app/rendered/section/ui/CategoryGroupView.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "core/document/ItemNode.h"

namespace {

using namespace kestrow;
using namespace kestrow::rendered;

constexpr int64_t taskCount = 30;
constexpr int64_t editedLine = 10;

ItemNodePtr task(uint64_t id, int64_t line, kf::Text text) {
  formatting::InlineContent content{.rawText = text,
                                    .segments = {formatting::InlineSegment::Literal{text}}};
  return document::ItemNode::make({.id = document::NodeID{id},
                                   .type = markup::ItemType::task,
                                   .content = std::move(content),
                                   .range = document::SourceRange::wholeLine(line)});
}

// range(0): 1 keeps the edited line's id; range(1): 1 changes its words every edit.
void BM_GroupRowNodeMadeAfresh(benchmark::State& state) {
  if (!gtk_init_check()) {
    state.SkipWithError("needs a display");
    return;
  }
  Gtk::init_gtkmm_internals();
  const bool sameId = state.range(0) != 0;
  const bool newWords = state.range(1) != 0;
  std::vector<ItemNodePtr> nodes;
  for (int64_t line = 0; line < taskCount; ++line) {
    nodes.push_back(task(static_cast<uint64_t>(line + 1), line,
                         u"task number " + kf::toUtf16(std::to_string(line))));
  }
  auto group = std::make_shared<CategoryGroup>(
      CategoryGroup::Init{.id = u"group", .sortTier = SortTier::inline_});
  group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
  auto environment = std::make_shared<ui::SectionEnvironment>();
  auto* view = Gtk::make_managed<ui::CategoryGroupView>(group, environment);
  Gtk::Window window;
  window.set_default_size(600, 800);
  window.set_child(*view);
  window.present();
  const auto measure = [&] {
    int minimum = 0;
    int natural = 0;
    int baseline = 0;
    view->measure(Gtk::Orientation::VERTICAL, 600, minimum, natural, baseline, baseline);
    benchmark::DoNotOptimize(natural);
  };
  measure();

  uint64_t nextId = 1000;
  int64_t edits = 0;
  for (auto _ : state) {
    const uint64_t id = sameId ? nodes[editedLine]->id().raw : nextId++;
    kf::Text words = u"the edited task";
    if (newWords) words += u" " + kf::toUtf16(std::to_string(edits % 2));
    nodes[editedLine] = task(id, editedLine, std::move(words));
    group->setChunkNodes(makeChunks(nodes, markup::TableFormat::kestrow));
    view->rebuild();
    measure();
    ++edits;
  }
  state.counters["drawnRevision"] = static_cast<double>(view->drawnRevision());
}
BENCHMARK(BM_GroupRowNodeMadeAfresh)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"sameId", "newWords"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
