/*
 * Resolves a table's cells into inline segments and source texts, and follows the countdown timers
 * those cells hold. ProjectedTableInlineSource produces the resolved table; timerScanOf walks it
 * and collects one list of keys, headers first. moveTimerKeysWithItems keeps such a list in step
 * with items whose lines shift, and CountdownTimerRegistration passes a changed list to the
 * session state on a later main-loop turn. The remaining code serves the table's title,
 * accessibility label and whole-table copy.
 */
#include "app/rendered/blocks/TableBlock.h"

#include <map>

#include "app/editor/assist/SharedEditorState.h"
#include "app/rendered/rows/InlineEmbeds.h"
#include "app/rendered/settings/LocaleSettings.h"
#include "app/rendered/settings/RenderSettings.h"
#include "app/rendered/tables/TableInlineResolution.h"
#include "core/document/ItemNode.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Defaults.h"
#include "platform/base/L10n.h"

namespace kestrow::rendered {

// Reads the settings once into plain values, so a later change shows only in a newly made context.
TableInlineContext TableInlineContext::from(const RenderSettings& settings,
                                            const LocaleSettings& locale,
                                            const kf::Defaults& store) {
  return {.smartTypography = settings.smartTypography.get(),
          .locale = locale.makeTypographyLocale(),
          .inlineFormattingDisabled = settings.inlineFormattingDisabled.get(),
          .blocksDisabled = store.storedBool("multiLineBlocksDisabled").value_or(false),
          .allowRemoteMedia = store.storedBool("allowRemoteMedia").value_or(true)};
}

namespace {

// Adds a key per countdown embed in the cell. Equal embeds on one line give equal keys, and none
// is dropped here.
void appendKeys(std::vector<TimerKey>& keys, const ResolvedInlineTable::CellSegments& segments,
                const std::string& vaultPath, int64_t line) {
  for (const kf::Text& content : inlineDurationTimerEmbedContents(segments)) {
    keys.push_back({.vaultPath = vaultPath, .lineNumber = line, .content = kf::toUtf8(content)});
  }
}

}  // namespace

std::vector<TimerKey> headerTimerKeys(const ResolvedInlineTable& table,
                                      const std::vector<ItemNodePtr>& nodes,
                                      const std::string& vaultPath) {
  // Header cells share the first node's line, since the header is one line of the note.
  const int64_t line = nodes.empty() ? 0 : nodes.front()->lineNumber();
  std::vector<TimerKey> keys;
  for (const auto& header : table.headers) appendKeys(keys, header, vaultPath, line);
  return keys;
}

TableTimerScan inlineTimerScan(const TableInlineRequest& request, const TableInlineSource& source,
                               const std::optional<std::string>& vaultPath) {
  if (!tables::containsInlineEmbed(request.nodes, request.columns)) return {};
  return timerScanOf(source.resolve(request), request.nodes, vaultPath);
}

TableTimerScan timerScanOf(const ResolvedInlineTable& table, const std::vector<ItemNodePtr>& nodes,
                           const std::optional<std::string>& vaultPath) {
  // Set before the path check, so a note without a path still reports that it shows timers.
  TableTimerScan scan{.showsInlineTimers = table.hasInlineTimers};
  if (!vaultPath) return scan;
  scan.countdownKeys = headerTimerKeys(table, nodes, *vaultPath);
  for (const ResolvedInlineTable::Row& row : table.rows) {
    const int64_t line = row.node ? row.node->lineNumber() : 0;
    for (const auto& cell : row.cells) appendKeys(scan.countdownKeys, cell, *vaultPath, line);
  }
  return scan;
}

// Pairs `foundAt` and `nodes` by index, so a different count returns false and leaves both lists
// as they were.
bool moveTimerKeysWithItems(std::vector<TimerKey>& keys, std::vector<int64_t>& foundAt,
                            const std::vector<ItemNodePtr>& nodes) {
  if (foundAt.size() != nodes.size()) return false;
  std::map<int64_t, int64_t> moved;
  for (size_t index = 0; index < nodes.size(); ++index) {
    const int64_t now = nodes[index]->lineNumber();
    if (foundAt[index] != now) moved.emplace(foundAt[index], now);
    // Stored for every node, so a second call with unmoved items finds nothing to do.
    foundAt[index] = now;
  }
  if (moved.empty()) return false;
  for (TimerKey& key : keys) {
    if (const auto found = moved.find(key.lineNumber); found != moved.end()) {
      key.lineNumber = found->second;
    }
  }
  return true;
}

void registerCountdownTimers(const std::vector<TimerKey>& keys,
                             editor::NoteSessionState& sessionState, kf::Date now) {
  for (const TimerKey& key : keys) (void)sessionState.ensureTimerStarted(key, now);
}

CountdownTimerRegistration::CountdownTimerRegistration(
    std::weak_ptr<editor::NoteSessionState> sessionState, std::function<kf::Date()> now)
    : sessionState_(std::move(sessionState)), now_(std::move(now)) {}

// The pending run reads this object's members through `this`, so it has to be cancelled before
// they are destroyed.
CountdownTimerRegistration::~CountdownTimerRegistration() { task_.cancel(); }

void CountdownTimerRegistration::update(const std::vector<TimerKey>& keys) {
  // An equal list leaves a pending run in place and does not repeat a finished one. The comparison
  // includes order.
  if (keys == keys_) return;
  keys_ = keys;
  task_.cancel();
  task_ = {};
  // The old run is already cancelled here, so clearing the list also stops a registration that has
  // not happened yet.
  if (keys_.empty()) return;
  // The run owns a copy of the keys, so it does not depend on keys_, which the next update
  // overwrites.
  task_ = kf::spawnMain(sessionState_, [this, keys = keys_]() -> kf::Task<> {
    // A cancelled run (the keys changed, the view went away) records nothing.
    if (kf::isCurrentTaskCancelled()) co_return;
    // The session state is held weakly: if it is gone by now, nothing is recorded. The clock is
    // read once, when the run happens, so all keys started together get the same date.
    if (auto state = sessionState_.lock()) registerCountdownTimers(keys, *state, now_());
    co_return;
  });
}

kf::Text tableAccessibilityLabel(size_t columnCount, size_t nodeCount) {
  // The first node is the header line: 4 nodes give 3 rows. The test for zero keeps the unsigned
  // subtraction from wrapping around.
  const auto rows = static_cast<int64_t>(nodeCount > 0 ? nodeCount - 1 : 0);
  return kf::trf("Table with %lld columns and %lld rows",
                 "Accessibility label of a table; the numbers of columns and rows",
                 static_cast<int64_t>(columnCount), rows);
}

std::optional<kf::Text> tableTitle(const std::optional<kf::Text>& name) {
  if (!name) return std::nullopt;
  return kf::upperDefault(*name);
}

WholeTableCopy::WholeTableCopy(std::function<kf::Text()> content, CopyFormat format, Writer writer)
    : content_(std::move(content)), format_(format), writer_(std::move(writer)) {}

// The text is built at the moment of copying, not when the view is made. The token goes up on each
// call, so two copies of the same text still count as two changes for the grid.
void WholeTableCopy::copy() {
  const kf::Text text = content_ ? content_() : kf::Text();
  if (writer_) writer_(text, format_);
  ++flashToken_;
}

// Everything but the mapping, the locked types and the projection comes from this context; the
// locked types are loaded anew on each call.
editor::assist::AppFindReplaceResolver::Options TableInlineContext::cellOptions(
    const markup::PrefixMapping& mapping) const {
  return {.smartTypography = smartTypography,
          .locale = locale,
          .inlineFormattingDisabled = inlineFormattingDisabled,
          .prefixMapping = mapping,
          .lockedTypes = editor::assist::loadDisabledPrefixes(),
          .blocksDisabled = blocksDisabled,
          .projection = editor::assist::AppFindReplaceResolver::Projection::tableCell,
          .allowRemoteMedia = allowRemoteMedia};
}

ResolvedInlineTable ProjectedTableInlineSource::resolve(const TableInlineRequest& request) const {
  const tables::TableInlineSource source = tables::TableInlineSource::resolve(
      request.nodes, request.columns, request.format, request.prefixMapping, request.findDirectives,
      request.context.cellOptions(request.prefixMapping));
  ResolvedInlineTable table;
  // Segments and raw texts are appended in the same loops, so a cell has the same row and column
  // index in both.
  ResolvedInlineTable::Texts& texts = table.texts.emplace();
  for (const auto& content : source.headers) {
    table.headers.emplace_back(content.segmentView().toVector());
    texts.header.push_back(content.rawText);
  }
  for (const auto& row : source.dataRows) {
    ResolvedInlineTable::Row& resolved = table.rows.emplace_back();
    // Keeps the row's item with its cells, because timerScanOf takes the line number for the row's
    // timer keys from it.
    resolved.node = row.node;
    auto& rowTexts = texts.rows.emplace_back();
    for (const auto& content : row.contents) {
      resolved.cells.emplace_back(content.segmentView().toVector());
      rowTexts.push_back(content.rawText);
    }
  }
  // Covers the whole table and timers of any mode, so it can be true while the scan finds no
  // countdown keys.
  table.hasInlineTimers = !source.timerDescriptors.empty();
  return table;
}

// One instance made on first use; the class has no fields, so sharing it carries nothing from one
// table to another.
const ProjectedTableInlineSource& ProjectedTableInlineSource::shared() {
  static const ProjectedTableInlineSource source;
  return source;
}

}  // namespace kestrow::rendered
