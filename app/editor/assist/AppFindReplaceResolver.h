#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/formatting/InlineSegment.h"
#include "core/formatting/TypographyLocale.h"
#include "core/markup/FindDirective.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/math/FormulaClock.h"
#include "core/math/MathInputConvention.h"
#include "core/search/FindReplaceModel.h"
#include "platform/base/Date.h"
#include "platform/base/Text.h"

// What opaque inline spans (embeds and metadata) read as where a find directive's result is
// shown, so the find-and-replace engine matches what the reader sees. Keeps no state.
namespace kestrow::editor::assist::AppFindReplaceResolver {

// Where the result is shown.
enum class Projection { renderedRow, tableCell, compactPreview };

// The picture of a media reference in a rendered row, from the application's media cache.
// Remote pictures may only be fetched while `allowRemoteMedia` is true.
class InlineMediaPictures {
 public:
  virtual ~InlineMediaPictures() = default;
  [[nodiscard]] virtual bool hasPicture(kf::TextView reference,
                                        const std::optional<std::filesystem::path>& vault,
                                        bool allowRemoteMedia) = 0;
};

struct TimerProjectionKey {
  int64_t lineNumber = 0;
  kf::Text content;  // the timer embed's content text
  auto operator<=>(const TimerProjectionKey&) const = default;
};

struct Options {
  bool smartTypography = false;
  formatting::TypographyLocale locale;
  bool inlineFormattingDisabled = false;
  markup::PrefixMapping prefixMapping;
  markup::ItemTypeSet lockedTypes;
  bool blocksDisabled = false;
  std::vector<int64_t> footnoteOrdinals;
  Projection projection = Projection::renderedRow;
  std::optional<std::filesystem::path> vaultURL;
  bool allowRemoteMedia = false;
  // The instant timer countdowns are measured at; ignored by `compactPreview`.
  std::optional<kf::Date> timerNow;
  std::map<TimerProjectionKey, kf::Date> timerStartDates;
  // Asked only for rendered rows; none means no picture is ever shown.
  std::shared_ptr<InlineMediaPictures> mediaPictures;
};

// An opaque span as written: the embed's type (absent for inline metadata) and its source.
struct OpaqueKey {
  std::optional<markup::ItemType> type;
  kf::Text rawSource;
  auto operator<=>(const OpaqueKey&) const = default;
};

using Overrides = std::map<OpaqueKey, kf::Text>;

// The display text of every opaque span of `lines` under `options.projection`.
[[nodiscard]] Overrides renderProjectedLine(const std::vector<kf::Text>& lines,
                                            markup::ItemType itemType, int64_t lineNumber,
                                            const Options& options);

// Engine settings copied from `options` whose renderers answer from the overrides of `lines`.
[[nodiscard]] search::FindReplaceEngine::EngineSettings projectedLine(
    const std::vector<kf::Text>& lines, markup::ItemType itemType, int64_t lineNumber,
    const Options& options);

// The two renderers placed in the settings, for callers that assemble settings themselves.
[[nodiscard]] kf::Text renderInlineEmbed(const formatting::InlineEmbedSpan& embed,
                                         kf::TextView rawSource, const Overrides& overrides,
                                         math::MathInputConvention convention,
                                         const math::FormulaClock& clock);
[[nodiscard]] kf::Text renderInlineMetadata(const formatting::InlineMetadataSpan& span,
                                            kf::TextView rawSource, const Overrides& overrides,
                                            Projection projection);

// Each line with the directives baked into its source (the same scope for every line, as for
// the cells of one table row). Main thread only.
[[nodiscard]] std::vector<kf::Text> bakedLines(const std::vector<kf::Text>& lines,
                                               const search::FindReplaceEngine::ItemScope& scope,
                                               const std::vector<markup::FindDirective>& directives,
                                               const Options& options);

}  // namespace kestrow::editor::assist::AppFindReplaceResolver
