#pragma once

#include <functional>
#include <memory>

#include "app/rendered/blocks/ui/CodeBlockView.h"
#include "app/rendered/blocks/ui/TableBlockView.h"
#include "platform/base/Date.h"

namespace kestrow::timers {
class TimerTickClock;
}

namespace kestrow::rendered {
class CopyPasteboard;
class TableMeasurer;
}  // namespace kestrow::rendered

namespace kestrow::rendered::ui {

struct RichBlockServices;
struct SectionEnvironment;

// The services the section views of one rendered pane are built with. A view whose service is
// missing draws its plain form (labels). The borrowed pointers must outlive every view built.
struct RenderServices {
  // Rich-text blocks and callout lines.
  std::shared_ptr<const RichBlockServices> richBlocks;
  // Code blocks: highlighting and the measurer their labels are set with (both required).
  CodeBlockView::Services code;
  // A table's grid in a section's environment; none: tables are drawn as lines.
  std::function<std::unique_ptr<TableGrid>(const SectionEnvironment&)> makeTableGrid;
  const TableInlineSource* tableInlineSource = nullptr;
  // How the pane estimates a table before its grid has measured; none: the count rule.
  const TableMeasurer* tableMeasurer = nullptr;
  // Where copies go.
  CopyPasteboard* pasteboard = nullptr;
  // The pane's inline-timer tick: what rows and tables show their timers at.
  timers::TimerTickClock* tick = nullptr;

  [[nodiscard]] bool drawsCodeBlocks() const {
    return code.measurer != nullptr && code.highlight.catalog != nullptr;
  }
  [[nodiscard]] bool drawsTables() const {
    return static_cast<bool>(makeTableGrid) && tableInlineSource != nullptr;
  }
  // The tick's time, else now.
  [[nodiscard]] kf::Date now() const;
};

// The application's services for a pane whose inline timers follow `tick` (borrowed; none: no
// tick): the shared render cache, fonts and Pango measurer of the item views, the local media
// cache (installed for the item views too), the highlighting engine, the drawn table grid and
// the display's clipboard. Main thread.
[[nodiscard]] std::shared_ptr<const RenderServices> makeApplicationRenderServices(
    timers::TimerTickClock* tick);

// The clipboard every pane of the application copies to (also the rows' general pasteboard
// once the first services are made).
[[nodiscard]] CopyPasteboard& applicationPasteboard();

}  // namespace kestrow::rendered::ui
