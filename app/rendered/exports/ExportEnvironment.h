#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "app/editor/assist/AppFindReplaceResolver.h"
#include "app/rendered/Chunks.h"
#include "core/formatting/InlineExportContext.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/CalloutDefinition.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TableFormat.h"
#include "core/math/MathEvaluator.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Text.h"

namespace kf {
class Defaults;
}
namespace kestrow::markup {
class MarkupParser;
}
namespace kestrow::document {
struct ItemSnapshot;
}

namespace kestrow::rendered {

namespace assist = editor::assist;

// The user's settings a rendered export reads. Read once at the start of each export, so a
// whole export sees one state of the settings and an export of a long note does not go back to
// the store for every item.
struct ExportSettings {
  bool smartTypography = true;                                // "smartTypography"
  std::vector<markup::CalloutDefinition> calloutDefinitions;  // "calloutDefinitions"
  markup::PrefixMapping prefixMapping;                        // "prefixMapping"
  markup::ItemTypeSet lockedTypes;                            // "disabledPrefixes"
  bool blocksDisabled = false;                                // "multiLineBlocksDisabled"
  bool allowRemoteMedia = true;                               // "allowRemoteMedia"
  // The typography of the shared locale settings (render options, Markdown typography).
  formatting::TypographyLocale locale;
  // The typography of the system's current locale (HTML typography).
  formatting::TypographyLocale systemLocale;

  // Absent or malformed values fall back: true, the built-in callouts, the default mapping,
  // no locked types, false, true.
  [[nodiscard]] static ExportSettings read(const kf::Defaults& store,
                                           formatting::TypographyLocale locale,
                                           formatting::TypographyLocale systemLocale);
  // The application's settings store and shared locale settings. Main thread.
  [[nodiscard]] static ExportSettings current();
};

// Texts of the clipboard formats that the exports share.
class ExportTexts {
 public:
  virtual ~ExportTexts() = default;
  // The currency a unit text names ("$", "€", "£", "¥"), none for any other unit.
  [[nodiscard]] virtual std::optional<kf::Text> currencyFromSymbol(kf::TextView unit) const = 0;
  // The one-line text of a math block's aggregate.
  [[nodiscard]] virtual kf::Text aggregateResultText(
      const math::MathEvaluator::AggregateResult& aggregate) const = 0;
};

// The texts as the clipboard formats write them: a scalar "sum = 12 (3 values)", a quantity
// "sum = $12 (3 values)", an error "sum: message"; the count suffix is localized with plural
// forms.
[[nodiscard]] const ExportTexts& builtInExportTexts();

// The cells of a table block as the table view resolves them (each cell's source text with the
// find directives applied and its formula projected).
class ExportTableCells {
 public:
  virtual ~ExportTableCells() = default;
  struct Resolved {
    std::vector<kf::Text> headerCells;
    std::vector<std::vector<kf::Text>> rows;
  };
  [[nodiscard]] virtual Resolved resolveCellContents(
      const std::vector<ItemNodePtr>& items, const std::vector<kf::Text>& columns,
      markup::TableFormat format, const std::vector<markup::FindDirective>& directives,
      const assist::AppFindReplaceResolver::Options& options) const = 0;
};

// What an export is about, besides the settings.
struct ExportInputs {
  bool inlineFormattingDisabled = false;
  std::optional<std::filesystem::path> vaultURL;
  std::vector<markup::FindDirective> findDirectives;
  bool includeMedia = true;
};

// Collaborators that other parts of the application provide; every one may be absent.
struct ExportServices {
  const ExportTexts* texts = nullptr;            // none: `builtInExportTexts`
  const ExportTableCells* tableCells = nullptr;  // none: cells split and find-resolved here
  std::optional<math::MathInputConvention> mathInputConvention;  // none: the shared one
  std::shared_ptr<const math::FormulaClock> formulaClock;        // none: the shared one
};

// Everything one export builds once and hands to every group and item: the settings, the
// render options, one markup parser and the export contexts made from it, and one math
// evaluator. Main thread; lives for one export.
class ExportEnvironment {
 public:
  ExportEnvironment(ExportSettings settings, ExportInputs inputs, ExportServices services = {});
  ExportEnvironment(const ExportEnvironment&) = delete;
  ExportEnvironment& operator=(const ExportEnvironment&) = delete;

  [[nodiscard]] const ExportSettings& settings() const { return settings_; }
  [[nodiscard]] const ExportInputs& inputs() const { return inputs_; }
  // The render options of item lines (projection `renderedRow`) and of table cells.
  [[nodiscard]] const assist::AppFindReplaceResolver::Options& renderOptions() const {
    return renderOptions_;
  }
  [[nodiscard]] const assist::AppFindReplaceResolver::Options& tableCellOptions() const {
    return tableCellOptions_;
  }
  // Math embeds shown as results.
  [[nodiscard]] const formatting::InlineExportContext& itemContext() const { return itemContext_; }
  // Math embeds kept as written (Markdown table cells).
  [[nodiscard]] const formatting::InlineExportContext& tableCellContext() const {
    return tableCellContext_;
  }
  [[nodiscard]] const math::MathEvaluator& evaluator() const { return *evaluator_; }
  [[nodiscard]] const ExportTexts& texts() const { return *texts_; }
  [[nodiscard]] const ExportTableCells* tableCells() const { return tableCells_; }

 private:
  ExportSettings settings_;
  ExportInputs inputs_;
  assist::AppFindReplaceResolver::Options renderOptions_;
  assist::AppFindReplaceResolver::Options tableCellOptions_;
  std::shared_ptr<const math::MathEvaluator> evaluator_;
  formatting::InlineExportContext itemContext_;
  formatting::InlineExportContext tableCellContext_;
  const ExportTexts* texts_;
  const ExportTableCells* tableCells_;
};

// The export render options built from the caller's two flags and vault folder.
[[nodiscard]] assist::AppFindReplaceResolver::Options exportRenderOptions(
    const ExportSettings& settings, bool inlineFormattingDisabled,
    const std::optional<std::filesystem::path>& vaultURL);

// The application's export context: embeds and metadata classified by `parser` (no locked
// types), note links as "kestrow://open" addresses, media through `appMediaSource` bound to the
// vault folder, math through `evaluator`, timers unchanged.
[[nodiscard]] formatting::InlineExportContext makeInlineExportContext(
    std::shared_ptr<const markup::MarkupParser> parser,
    std::optional<std::filesystem::path> vaultURL, bool includeMedia, bool preserveMathSource,
    std::shared_ptr<const math::MathEvaluator> evaluator);

// A media reference as an address: a web address trimmed of blanks, else the file URL of the
// path the media resolver gives (against the vault folder when there is one). Main thread.
[[nodiscard]] kf::Text appMediaSource(kf::TextView reference,
                                      const std::optional<std::filesystem::path>& vaultURL);
// An inline math expression's shown result; its source text when it does not evaluate.
[[nodiscard]] kf::Text appEvaluateMath(kf::TextView expression,
                                       const math::MathEvaluator& evaluator);
// Whether a reference is a web address (after trimming blanks).
[[nodiscard]] bool isRemoteMediaReference(kf::TextView reference);

// The find-and-replace resolution of one item under the note's find directives, as the
// rendered pane resolves it: the display text and the raw content with the replacements baked
// in (`bakedSource`, markup kept).
[[nodiscard]] search::FindReplaceEngine::Resolution resolvedDisplayContent(
    const document::ItemNode& item, const std::vector<markup::FindDirective>& directives,
    const assist::AppFindReplaceResolver::Options& options);
// The same for an item snapshot (the quick-capture preview has no live item).
[[nodiscard]] search::FindReplaceEngine::Resolution resolvedSnapshotDisplayContent(
    const document::ItemSnapshot& snapshot, const std::vector<markup::FindDirective>& directives,
    const assist::AppFindReplaceResolver::Options& options);
// The `bakedSource` of that resolution; the raw content as it is when no directive reaches the
// item, without projecting anything.
[[nodiscard]] kf::Text bakedSourceOf(const document::ItemNode& item,
                                     const std::vector<markup::FindDirective>& directives,
                                     const assist::AppFindReplaceResolver::Options& options);

// Where an item stands, as find directives see it.
[[nodiscard]] search::FindReplaceEngine::ItemScope itemScopeOf(const document::ItemNode& item);

}  // namespace kestrow::rendered
