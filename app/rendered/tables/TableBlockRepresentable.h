#pragma once

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/editor/NoteSessionState.h"
#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/rendered/Chunks.h"
#include "app/rendered/instance/RenderInstancePorts.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/settings/CopyFormat.h"
#include "app/rendered/tables/TableCellMediaSnapshot.h"
#include "app/rendered/tables/TableInlineResolution.h"
#include "app/rendered/tables/TableRenderCache.h"
#include "app/themes/Theme.h"
#include "core/markup/FindDirective.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::formatting {
class FontCatalog;
}
namespace kestrow::themes {
class SystemColors;
}
namespace kestrow::timers {
class TimerTickClock;
}
namespace kestrow::rendered {
struct RenderContext;
class RenderSettings;
class LocaleSettings;
class TextMeasurer;
}  // namespace kestrow::rendered

// The model behind one table block of the rendered pane: the table's source as the section
// hands it over, the surroundings it reads at each use, and the steps that turn them into the
// values the grid's caches are keyed by (render key, source hash, render inputs) and into the
// resolved cells it measures and draws. A value made anew on every update; what must outlive
// one update lives in its `Coordinator`. Main thread.
namespace kestrow::rendered::tables {

// What a table block reads of the pane around it, at the moment of use. The pointers must
// outlive every use; `settings`, `localeSettings`, `fonts` and `measurer` are required.
struct TableBlockEnvironment {
  themes::Theme theme = themes::Theme::fallback();
  const RenderSettings* settings = nullptr;
  std::vector<markup::FindDirective> findDirectives;
  const LocaleSettings* localeSettings = nullptr;
  markup::PrefixMapping prefixMapping = markup::PrefixMapping::defaultMapping();
  // Null: the clock of views outside any host.
  timers::TimerTickClock* timerTick = nullptr;
  std::shared_ptr<editor::NoteSessionState> noteSessionState;
  std::optional<kf::Text> currentNoteVaultPath;
  std::optional<std::filesystem::path> vaultURL;
  std::optional<double> mediaPaneHeight;
  // The user defaults resolution reads ("disabledPrefixes", "multiLineBlocksDisabled",
  // "allowRemoteMedia"); null: the application's store.
  const kf::Defaults* defaults = nullptr;
  // How named system colours are drawn; null: the process's table.
  const themes::SystemColors* systemColors = nullptr;
  const formatting::FontCatalog* fonts = nullptr;
  const TextMeasurer* measurer = nullptr;
};

// The environment of a table hosted in the pane: theme, render settings, find directives,
// session state, note path, vault and media pane height from `context` (the fallback theme and
// the shared render settings where it has none), the rest as given.
[[nodiscard]] TableBlockEnvironment makeTableBlockEnvironment(
    const RenderContext& context, const LocaleSettings& localeSettings,
    markup::PrefixMapping prefixMapping, timers::TimerTickClock* timerTick,
    const formatting::FontCatalog& fonts, const TextMeasurer& measurer);

// One data line after resolution.
struct ResolvedDataRow {
  ItemNodePtr node;
  // In column order; there may be fewer or more cells than columns.
  std::vector<TableCellInlineResolver::Cell> cells;
};

// A table's cells after resolution, ready for measuring and display.
struct ResolvedTable {
  std::vector<TableCellInlineResolver::Cell> headers;
  std::vector<ResolvedDataRow> dataRows;
  std::vector<TableInlineTimerDescriptor> timerDescriptors;
  std::vector<kf::Text> mediaContents;
};

// What a build derives once per width before it looks into any cache.
struct TableRenderInputs {
  TableRenderCache::Key key;
  std::shared_ptr<const TableCellMediaSnapshot> mediaSnapshot = TableCellMediaSnapshot::empty();
};

// What inline timers need to show their state; only tables holding timers have one.
struct TimerRenderContext {
  kf::Date now;
  std::shared_ptr<editor::NoteSessionState> session;  // never null in a context
  std::string vaultPath;                              // empty without a note path
};

struct TableBlockRepresentable {
  // Lives as long as one grid view and keeps what survives from one update to the next.
  struct Coordinator {
    std::vector<markup::FindDirective> previousDirectives;
    // Written together: the source hash `cachedResolvedTable` was resolved from.
    std::optional<int64_t> resolvedTableSourceHash;
    // A `ResolvedTable`; a value of any other type counts as absent.
    std::any cachedResolvedTable;
    int64_t lastFlashToken = 0;
  };

  std::vector<ItemNodePtr> nodes;  // the header line, then the data lines
  std::vector<kf::Text> columns;
  markup::TableFormat format = markup::TableFormat::kestrow;
  std::function<kf::Text()> tableCopyContent;
  // The format single cells and rows are copied in.
  CopyFormat tableCopyFormat = CopyFormat::plainText;
  int64_t flashWholeTableToken = 0;
  // None: the timer clock's current moment.
  std::optional<kf::Date> timerNow;
  std::optional<TableNoteLinkResolutionContext> noteLinkResolution;
  TableBlockEnvironment environment;

  [[nodiscard]] static std::shared_ptr<Coordinator> makeCoordinator() {
    return std::make_shared<Coordinator>();
  }

  // ---- Keys
  // The render key and media snapshot for `width`. Only a table that may hold media is
  // resolved for it: the given table, else the coordinator's (refreshed when stale), else a
  // fresh resolution.
  [[nodiscard]] TableRenderInputs makeRenderInputs(int64_t width, Coordinator* coordinator,
                                                   const ResolvedTable* resolved) const;
  [[nodiscard]] TableRenderCache::Key makeRenderKey(
      int64_t width, const std::optional<TableMediaCacheSignature>& mediaSignature) const;
  // Everything resolution reads (and the formula clock's day, for formulas reading the date);
  // never the width, fonts, theme, media or timers.
  [[nodiscard]] int64_t tableSourceHash() const;
  [[nodiscard]] bool tableMayContainMedia() const;
  [[nodiscard]] int64_t themeColorSignature() const;

  // ---- Resolution
  // The options a resolution runs with when it is given none.
  [[nodiscard]] editor::assist::AppFindReplaceResolver::Options defaultResolutionOptions() const;
  [[nodiscard]] ResolvedTable resolveTable(
      std::optional<editor::assist::AppFindReplaceResolver::Options> options = std::nullopt) const;
  // The coordinator's table while the source hash is unchanged, else a new one it keeps.
  [[nodiscard]] ResolvedTable currentResolvedTable(Coordinator& coordinator) const;
  // The table resolved again with its timers' current starts (for display only).
  [[nodiscard]] ResolvedTable resolveTableForTimers(
      const TimerRenderContext& context,
      const std::vector<TableInlineTimerDescriptor>& descriptors) const;
  // None for a table without timers or without a session state.
  [[nodiscard]] std::optional<TimerRenderContext> makeTimerRenderContext(
      const std::vector<TableInlineTimerDescriptor>& descriptors) const;
  // A paused timer starts at now less its paused time; else its recorded start, if any.
  [[nodiscard]] static std::optional<kf::Date> effectiveTimerStart(const TimerRenderContext& context,
                                                                   int64_t lineNumber,
                                                                   kf::TextView content);
  // Tints every occurrence of each find-only directive's term that reaches the cell.
  void applyFindHighlights(RowText& cell, const ItemNodePtr& rowItem) const;

 private:
  [[nodiscard]] const kf::Defaults& store() const;
  [[nodiscard]] std::vector<std::string> lockedTypeRaws() const;
};

}  // namespace kestrow::rendered::tables
