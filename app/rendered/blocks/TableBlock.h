#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/NoteSessionState.h"
#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/rendered/Chunks.h"
#include "app/rendered/blocks/BlockCopyFormats.h"
#include "core/formatting/InlineSegment.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Date.h"
#include "platform/base/Task.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}

namespace kestrow::rendered {

class RenderSettings;
class LocaleSettings;

using TimerKey = editor::NoteSessionState::TimerKey;

// How a table's cells are resolved for display.
struct TableInlineContext {
  bool smartTypography = true;
  formatting::TypographyLocale locale;
  bool inlineFormattingDisabled = false;
  bool blocksDisabled = false;   // "multiLineBlocksDisabled", false when absent
  bool allowRemoteMedia = true;  // "allowRemoteMedia", true when absent or not a Boolean

  // From the render and locale settings and `store` (the application's by default).
  [[nodiscard]] static TableInlineContext from(const RenderSettings& settings,
                                               const LocaleSettings& locale,
                                               const kf::Defaults& store);

  // The find-and-replace options a table's cells are resolved with under `mapping`.
  [[nodiscard]] editor::assist::AppFindReplaceResolver::Options cellOptions(
      const markup::PrefixMapping& mapping) const;
};

struct TableInlineRequest {
  const std::vector<ItemNodePtr>& nodes;  // the header line, then the rows
  const std::vector<kf::Text>& columns;
  markup::TableFormat format = markup::TableFormat::kestrow;
  const markup::PrefixMapping& prefixMapping;
  const std::vector<markup::FindDirective>& findDirectives;
  TableInlineContext context;
};

// A table's cells as the grid shows them: the inline segments of each header and each row's
// cells (none for a cell without any).
struct ResolvedInlineTable {
  using CellSegments = std::optional<std::vector<formatting::InlineSegment>>;
  struct Row {
    ItemNodePtr node;  // the row's item
    std::vector<CellSegments> cells;
  };
  std::vector<CellSegments> headers;
  std::vector<Row> rows;
  // Each cell's source as the grid shows it (find directives applied, formulas replaced by
  // their values); none from a source that does not resolve them.
  struct Texts {
    std::vector<kf::Text> header;
    std::vector<std::vector<kf::Text>> rows;
  };
  std::optional<Texts> texts;
  // Whether any cell shows an inline timer (of any mode).
  bool hasInlineTimers = false;
};

// The table grid's cell resolution.
class TableInlineSource {
 public:
  virtual ~TableInlineSource() = default;
  [[nodiscard]] virtual ResolvedInlineTable resolve(const TableInlineRequest& request) const = 0;
};

// The grid's cells as the table resolves them: find directives, formulas, inline content and
// the timers they hold.
class ProjectedTableInlineSource final : public TableInlineSource {
 public:
  [[nodiscard]] ResolvedInlineTable resolve(const TableInlineRequest& request) const override;
  [[nodiscard]] static const ProjectedTableInlineSource& shared();
};

struct TableTimerScan {
  bool showsInlineTimers = false;
  std::vector<TimerKey> countdownKeys;
  bool operator==(const TableTimerScan&) const = default;
};

// The countdown keys of the header cells: once and repeating timers, keyed with the first
// node's line (0 without nodes).
[[nodiscard]] std::vector<TimerKey> headerTimerKeys(const ResolvedInlineTable& table,
                                                    const std::vector<ItemNodePtr>& nodes,
                                                    const std::string& vaultPath);

// Whether the table shows inline timers, and the keys of its countdown timers: the headers',
// then each row's in order, with the row's line. A table without "{" is not resolved at all.
// A note without a path has no countdown keys: a key under an empty path would be shared by
// every such note.
[[nodiscard]] TableTimerScan inlineTimerScan(const TableInlineRequest& request,
                                             const TableInlineSource& source,
                                             const std::optional<std::string>& vaultPath);
// The same over a table already resolved (for a table with "{").
[[nodiscard]] TableTimerScan timerScanOf(const ResolvedInlineTable& table,
                                         const std::vector<ItemNodePtr>& nodes,
                                         const std::optional<std::string>& vaultPath);

// Moves the countdown keys of a table to the lines its items are on now. `foundAt` holds the
// line each of `nodes` was on when the keys were found and takes the new lines; an edit above
// the table moves its items in place, and a key whose line moved names a new timer. True when
// some line moved.
bool moveTimerKeysWithItems(std::vector<TimerKey>& keys, std::vector<int64_t>& foundAt,
                            const std::vector<ItemNodePtr>& nodes);

// Gives every key without a start date the start `now`; keys with one keep it.
void registerCountdownTimers(const std::vector<TimerKey>& keys,
                             editor::NoteSessionState& sessionState, kf::Date now);

// Runs the registration on a later main-loop turn whenever the list of keys changes (and is
// not empty); a change before that turn replaces the pending run. Main thread.
class CountdownTimerRegistration {
 public:
  CountdownTimerRegistration(std::weak_ptr<editor::NoteSessionState> sessionState,
                             std::function<kf::Date()> now);
  ~CountdownTimerRegistration();
  CountdownTimerRegistration(const CountdownTimerRegistration&) = delete;
  CountdownTimerRegistration& operator=(const CountdownTimerRegistration&) = delete;

  void update(const std::vector<TimerKey>& keys);

 private:
  std::weak_ptr<editor::NoteSessionState> sessionState_;
  std::function<kf::Date()> now_;
  std::vector<TimerKey> keys_;
  kf::TaskHandle task_;
};

// "Table with 2 columns and 3 rows": the columns and the rows after the header line.
[[nodiscard]] kf::Text tableAccessibilityLabel(size_t columnCount, size_t nodeCount);
// The title row's text: the name in capitals; none without a name.
[[nodiscard]] std::optional<kf::Text> tableTitle(const std::optional<kf::Text>& name);

// The whole-table copy of a table view: the text, written in the view's pasteboard format, and
// a token the grid watches to flash the whole table. Main thread.
class WholeTableCopy {
 public:
  using Writer = std::function<void(const kf::Text& text, CopyFormat format)>;
  WholeTableCopy(std::function<kf::Text()> content, CopyFormat format, Writer writer);

  void copy();
  [[nodiscard]] int64_t flashToken() const { return flashToken_; }

 private:
  std::function<kf::Text()> content_;
  CopyFormat format_;
  Writer writer_;
  int64_t flashToken_ = 0;
};

}  // namespace kestrow::rendered
