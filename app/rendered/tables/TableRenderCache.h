#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/tables/TableCellMediaSnapshot.h"
#include "app/rendered/tables/TableInlineResolution.h"
#include "app/rendered/tables/TableStyle.h"
#include "app/sync/MemoryCoordinator.h"
#include "platform/base/Text.h"

// One process-wide memo of the two expensive steps of showing a table: its cells' display
// strings by render key and its measured geometry by geometry key, so the same table shown
// again (another window, scrolled back, a width already used) skips both. Bounded by count,
// oldest first stored out first; emptied by heavy trims. Main thread.
namespace kestrow::rendered::tables {

// Every cell's display string, row 0 the header row.
using TableCellStrings = std::vector<std::vector<RowText>>;

class TableRenderCache final : public sync::TrimmableCache {
 public:
  static constexpr size_t cellStringLimit = 256;
  static constexpr size_t geometryLimit = 256;

  // What a table's strings depend on.
  struct Key {
    // The nodes' types and texts, lines counted from the table's first line.
    int64_t nodeSig = 0;
    // Where the table starts: cell strings carry their rows' lines.
    int64_t firstLine = 0;
    // Whether the cells' layout depends on where the table lies (an inline timer's state is kept
    // by line). The find directives apply by line too, but the context's `directivesSig` holds
    // them as they stand to the table's rows (by order and reach), wherever the table lies.
    bool layoutDependsOnLine = false;
    std::vector<kf::Text> columns;
    std::string formatRaw;
    kf::Text prefixMappingRaw;
    // Raw values of the item types whose prefixes are off, sorted.
    std::vector<std::string> lockedTypeRaws;
    bool blocksDisabled = false;
    std::string mathInputConventionRaw;
    double fontSize = 0;
    int64_t snappedWidth = 0;
    double mediaCapHeight = 0;
    std::optional<TableMediaCacheSignature> mediaSignature;
    std::optional<TableNoteLinkResolutionContext::Signature> noteLinkResolution;
    RenderContextSignature context;
    // The formula clock's day ("" without one): formulas may read today's date.
    std::string formulaDay;

    // Floating-point fields compare as numbers, so 0 and −0 are one key.
    bool operator==(const Key&) const = default;
  };

  // What a table's geometry depends on: the render key without the theme's darkness and
  // colours and the note-link resolution, at the width measured. The first line only where the
  // layout depends on it, so a table that text above it moved keeps its geometry.
  struct GeometryKey {
    int64_t nodeSig = 0;
    std::optional<int64_t> firstLine;
    std::vector<kf::Text> columns;
    std::string formatRaw;
    kf::Text prefixMappingRaw;
    std::vector<std::string> lockedTypeRaws;
    bool blocksDisabled = false;
    std::string mathInputConventionRaw;
    double fontSize = 0;
    int64_t widthBucket = 0;
    double mediaCapHeight = 0;
    std::string fontFamily;
    bool inlineFormattingDisabled = false;
    bool smartTypography = false;
    formatting::TypographyLocale typographyLocale;
    int64_t directivesSig = 0;
    std::optional<TableMediaCacheSignature> mediaSignature;
    std::string formulaDay;

    bool operator==(const GeometryKey&) const = default;
    [[nodiscard]] static GeometryKey of(const Key& renderKey, int64_t widthBucket);
  };

  struct KeyHash {
    [[nodiscard]] size_t operator()(const Key& key) const;
  };
  struct GeometryKeyHash {
    [[nodiscard]] size_t operator()(const GeometryKey& key) const;
  };

  // Made on first use and registered with the shared memory coordinator ("TableRenderCache").
  [[nodiscard]] static TableRenderCache& shared();

  TableRenderCache() = default;
  TableRenderCache(const TableRenderCache&) = delete;
  TableRenderCache& operator=(const TableRenderCache&) = delete;

  // A hit does not make an entry younger.
  [[nodiscard]] std::shared_ptr<const TableCellStrings> cellStrings(const Key& key) const;
  // Stores a copy; a key already present is replaced in its old place.
  void storeCellStrings(TableCellStrings strings, const Key& key);
  [[nodiscard]] std::optional<TableGeometry> geometry(const GeometryKey& key) const;
  void storeGeometry(TableGeometry geometry, const GeometryKey& key);
  void removeAll();

  [[nodiscard]] std::string memoryCoordinatorTag() const override { return "TableRenderCache"; }
  // A light trim keeps everything; a heavy or critical one empties both tables.
  void trim(sync::CacheTrimLevel level) override;

  [[nodiscard]] size_t cellStringCount() const { return cellStringValues_.size(); }
  [[nodiscard]] size_t geometryCount() const { return geometries_.size(); }

 private:
  std::unordered_map<Key, std::shared_ptr<const TableCellStrings>, KeyHash> cellStringValues_;
  std::deque<Key> cellStringOrder_;  // first storage, oldest first
  std::unordered_map<GeometryKey, TableGeometry, GeometryKeyHash> geometries_;
  std::deque<GeometryKey> geometryOrder_;
};

}  // namespace kestrow::rendered::tables
