/*
 * Assembles the services that a pane's views are built with from one set of shared caches, fonts,
 * media and Pango measurer. Rich blocks, code blocks, table grids and table estimates all draw on
 * that set, while the tick is supplied by the caller for each bundle. The clipboard and the table
 * measurer are created on first use and lent out as plain pointers. Building the bundle and
 * reaching these two must happen on the main thread, which is asserted on entry.
 */
#include "app/rendered/section/ui/RenderServices.h"

#include "app/rendered/itemviews/ui/ItemViewEnvironment.h"
#include "app/rendered/richblock/ui/RichTextBlockWidget.h"
#include "app/rendered/rows/linux/PangoTextMeasurer.h"
#include "app/rendered/section/ui/GdkCopyPasteboard.h"
#include "app/rendered/section/ui/SectionEnvironment.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/tables/TableChunkMeasurer.h"
#include "app/rendered/tables/ui/DrawnTableGrid.h"
#include "app/timers/TimerTickClock.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered::ui {

// With a tick, the answer is the value the clock holds, so views asking between two ticks agree on
// the time; without one, each call reads the current time.
kf::Date RenderServices::now() const { return tick ? tick->now.get() : kf::Date::now(); }

CopyPasteboard& applicationPasteboard() {
  kf::assertMain();
  static GdkCopyPasteboard pasteboard;
  // A general pasteboard set earlier is kept. The caller gets the static one in either case, so
  // the two can differ.
  if (generalPasteboard() == nullptr) setGeneralPasteboard(&pasteboard);
  return pasteboard;
}

namespace {

// The panes' table estimates: the shared caches, fonts and Pango measurer, kept for the process.
const TableMeasurer& applicationTableMeasurer() {
  kf::assertMain();
  // The lambda runs once, on the first call, and later calls return the same measurer. The shared
  // services are dereferenced there, so they must be set by then.
  static const tables::TableChunkMeasurer measurer = [] {
    ItemViewServices& shared = ItemViewServices::shared();
    return tables::TableChunkMeasurer(tables::TableChunkMeasurer::Services{
        .text = {.rows = {.renderCache = *shared.cache,
                          .fonts = *shared.fonts,
                          .measurer = *shared.pango,
                          .media = *shared.media,
                          .clock = TimerClockContext::current()},
                 .media = tables::TableCellMediaServices::application(*shared.pango)},
        .locale = LocaleSettings::shared()});
  }();
  return measurer;
}

}  // namespace

std::shared_ptr<const RenderServices> makeApplicationRenderServices(timers::TimerTickClock* tick) {
  kf::assertMain();
  ItemViewServices& shared = ItemViewServices::shared();
  auto services = std::make_shared<RenderServices>();
  RowLiveServices rows{.build = {.renderCache = *shared.cache,
                                 .fonts = *shared.fonts,
                                 .measurer = *shared.pango,
                                 .media = *shared.media,
                                 .clock = TimerClockContext::current()},
                       .tick = tick,
                       .mediaCache = shared.mediaCache};
  // The row services are moved in, so `rows` must not be used after this. The Pango measurer is
  // stored beside them because a callout row is constructed from both.
  services->richBlocks = std::make_shared<const RichBlockServices>(
      RichBlockServices{.rows = std::move(rows), .pango = shared.pango});
  services->code = {.highlight = {.catalog = shared.fonts}, .measurer = shared.pango};
  // The factory runs later, whenever a view asks for a grid, so it fetches the shared services
  // again and reads the section's context and prefix mapping at that time. It captures `tick` as a
  // plain pointer, so the clock must outlive the bundle and the grids made from it.
  services->makeTableGrid = [tick](const SectionEnvironment& environment) {
    ItemViewServices& views = ItemViewServices::shared();
    tables::TableBlockEnvironment tableEnvironment = tables::makeTableBlockEnvironment(
        environment.context, LocaleSettings::shared(), environment.prefixMapping(), tick,
        *views.fonts, *views.pango);
    // The section's own settings store is not among the arguments above, so it is set on the
    // result before the grid takes it over.
    tableEnvironment.defaults = environment.defaults;
    return std::make_unique<tables::ui::DrawnTableGrid>(
        std::move(tableEnvironment),
        tables::TableBuildServices{
            .text = {.rows = {.renderCache = *views.cache,
                              .fonts = *views.fonts,
                              .measurer = *views.pango,
                              .media = *views.media,
                              .clock = TimerClockContext::current()},
                     .media = tables::TableCellMediaServices::application(*views.pango)}},
        *views.pango);
  };
  services->tableInlineSource = &ProjectedTableInlineSource::shared();
  services->tableMeasurer = &applicationTableMeasurer();
  services->pasteboard = &applicationPasteboard();
  services->tick = tick;
  return services;
}

}  // namespace kestrow::rendered::ui
