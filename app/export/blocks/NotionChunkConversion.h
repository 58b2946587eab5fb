#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "app/rendered/Chunks.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "core/markup/FindDirective.h"
#include "core/math/MathEvaluator.h"
#include "platform/base/Json.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::rendered {
class CategoryGroup;
}

namespace kestrow::exporting {

// Media reference text (an item's raw content) → the Notion file-upload identifier made for it
// before the conversion.
using NotionUploadedMedia = std::map<kf::Text, kf::Text>;

// A math block line as one plain-text equation: "name = value" or the value alone, quantities
// with their unit ("$12.5", "12.5 kg"), conversions by their converted result only, dates as
// "yyyy-mm-dd", errors as "raw (message)".
[[nodiscard]] kf::Text equationText(const math::MathEvaluator::BlockLineResult& line);

// What a Notion export reads of the user's settings for its item texts: the export settings,
// with "inlineFormattingDisabled" on unless stored off, and no vault folder in the display
// options (media resolve against `vaultURL` in the rich text only).
[[nodiscard]] rendered::ExportInputs notionExportInputs(
    const kf::Defaults& store, std::vector<markup::FindDirective> findDirectives,
    std::optional<std::filesystem::path> vaultURL);

namespace NotionBlockConverter {

// The blocks of one category group's chunks, in chunk order: loose bulleted and numbered items
// nested into runs (link and note previews do not end a run), named blocks, code, tables, math,
// callouts, footnotes and galleries as the Notion blocks that show them, previews left out.
// Main thread.
[[nodiscard]] std::vector<kf::Json> convertChunks(const std::vector<rendered::ChunkValue>& chunks,
                                                  const rendered::CategoryGroup& group,
                                                  const rendered::ExportEnvironment& environment,
                                                  const NotionUploadedMedia& uploadedMedia);

// The same with the application's settings (`notionExportInputs` of its store), the given
// find directives and vault folder.
[[nodiscard]] std::vector<kf::Json> convertChunks(
    const std::vector<rendered::ChunkValue>& chunks, const rendered::CategoryGroup& group,
    const std::vector<markup::FindDirective>& findDirectives,
    const NotionUploadedMedia& uploadedMedia, const std::optional<std::filesystem::path>& vaultURL);

// One item's block by its type, or none (timers, media without an upload, empty plain lines).
[[nodiscard]] std::optional<kf::Json> convertItem(const document::ItemNode& item,
                                                  const rendered::CategoryGroup& group,
                                                  const rendered::ExportEnvironment& environment,
                                                  const NotionUploadedMedia& uploadedMedia);

// One text per column: the row's cell at that index, or an empty text past the row's end;
// cells beyond the columns are dropped.
[[nodiscard]] std::vector<kf::Text> paddedRowTexts(const std::vector<kf::Text>& cells,
                                                   const std::vector<kf::Text>& columns);

}  // namespace NotionBlockConverter

}  // namespace kestrow::exporting
