#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/gates/LiveGates.h"
#include "core/formatting/InlineSegment.h"
#include "core/markup/FindDirective.h"
#include "core/markup/TableFormat.h"
#include "core/markup/TimerInstantSpec.h"
#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::rendered {

// One inline timer: the source line of the item or table row that holds it and the raw text
// of its embed.
struct TableInlineTimerDescriptor {
  int64_t lineNumber = 0;
  kf::Text content;

  auto operator<=>(const TableInlineTimerDescriptor&) const = default;
};

// A table block read cell by cell, as far as the note model needs it.
struct ResolvedTableCells {
  struct Row {
    ItemNodePtr item;
    std::vector<std::vector<formatting::InlineSegment>> cells;
  };
  std::vector<std::vector<formatting::InlineSegment>> headerCells;
  std::vector<Row> rows;
  std::vector<TableInlineTimerDescriptor> timers;
  std::vector<kf::Text> mediaReferences;
};

// What the table blocks offer the render instance. Until tables resolve their cells here, an
// instance without a source sees no timers or media inside tables.
class TableCellSource {
 public:
  virtual ~TableCellSource() = default;
  // Whether a header or a cell holds the inline embed opener "{".
  [[nodiscard]] virtual bool containsInlineEmbed(const std::vector<ItemNodePtr>& items,
                                                 const std::vector<kf::Text>& columns) const = 0;
  // Whether a resolution of the table can give an inline timer (a cheap look at the sources):
  // whether its items, its columns or the directives can, each looked at alone, so that a
  // caller may ask for the items and columns without directives and for the directives alone.
  [[nodiscard]] virtual bool mayContainInlineTimers(
      const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
      const markup::PrefixMapping& mapping,
      const std::vector<markup::FindDirective>& directives) const = 0;
  [[nodiscard]] virtual ResolvedTableCells resolve(
      const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
      markup::TableFormat format, const markup::PrefixMapping& mapping,
      const std::vector<markup::FindDirective>& directives) const = 0;
};

// A timer as the notification scheduler sees it.
struct TimerNotificationDescriptor {
  struct Duration {
    double totalSeconds = 0;
    std::optional<kf::Text> lastPhaseName;
    bool repeats = false;
    std::optional<int64_t> repeatCycles;
    bool operator==(const Duration&) const = default;
  };
  struct Alarm {
    markup::TimerInstantSpec instant;
    bool operator==(const Alarm&) const = default;
  };

  int64_t lineNumber = 0;
  kf::Text content;
  std::optional<Duration> duration;  // exactly one of the two is set
  std::optional<Alarm> alarm;

  bool operator==(const TimerNotificationDescriptor&) const = default;
};

// The scheduler of timer notifications: it reschedules a note's notifications only when the
// title or the list differs from what it holds for the path.
class TimerNotificationSink {
 public:
  virtual ~TimerNotificationSink() = default;
  virtual void updateNote(const kf::Text& vaultPath, const kf::Text& title,
                          const std::vector<TimerNotificationDescriptor>& descriptors) = 0;
};

// What the pane made of rows edited in place.
enum class RowsRemeasured : uint8_t {
  asked,          // rows were made or measured again (or may be, once shown)
  drawnAsBefore,  // every row showing the lines draws what it drew: nothing changed on screen
};

// The rendered pane as the render instance reaches it: its scroll view and list layout.
// Every hook does nothing when the pane has no such view; the instance holds the pane weakly.
class RenderedPaneHooks {
 public:
  virtual ~RenderedPaneHooks() = default;

  [[nodiscard]] virtual bool hasScrollView() const = 0;
  // Whether the scroll view shows the pane's own list layout (the hooks below need it).
  [[nodiscard]] virtual bool hasListLayout() const = 0;

  // The live-scroll notifications of the current scroll view; null without one. A new scroll
  // view gives new events: the instance then installs new gates.
  [[nodiscard]] virtual LiveScrollEvents* liveScrollEvents() = 0;
  // The application's live-resize notifications of every window; null without a scroll view.
  [[nodiscard]] virtual LiveResizeEvents* liveResizeEvents() = 0;
  // The window that now holds the pane's scroll view, if any.
  [[nodiscard]] virtual std::optional<WindowID> windowOfScrollView() const = 0;
  // The visible top of the scroll view's content, in the pane's document coordinates (y grows
  // downwards); none without a scroll view.
  [[nodiscard]] virtual std::optional<double> visibleTop() const = 0;
  // Calls `callback` once, in the next frame the pane draws with rows after its list was loaded
  // again (a note's rows up in the pane). The callback may never come (the pane goes away, or is
  // never shown): callers bound their wait and hold what they need weakly.
  virtual void whenRowsDrawn(std::function<void()> callback) = 0;
  // Whether the pane has drawn rows since its list was last loaded again.
  [[nodiscard]] virtual bool hasDrawnRows() const = 0;

  struct LayoutProviders {
    std::function<bool()> liveScrolling;
    std::function<bool()> wheelScrolling;
    std::function<bool()> liveResizing;
  };
  virtual void setLayoutProviders(LayoutProviders providers) = 0;
  // Runs for every wheel event without a scroll phase.
  virtual void setOnLegacyWheel(std::function<void()> action) = 0;

  virtual void applyHeldBackFits() = 0;
  virtual void resumePrewarm() = 0;
  virtual void freezeLayoutWidth() = 0;
  virtual void endLiveResize() = 0;
  virtual void refreshEnvironment() = 0;
  // Brings the rows showing `lines` up to date after their items were edited in place.
  virtual RowsRemeasured remeasureRows(const std::set<int64_t>& lines) = 0;
};

}  // namespace kestrow::rendered
