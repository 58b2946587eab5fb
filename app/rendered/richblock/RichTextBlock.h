#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/rendered/rows/RenderKeys.h"
#include "app/rendered/rows/RowText.h"
#include "app/rendered/section/BlockCards.h"
#include "app/sync/MemoryCoordinator.h"
#include "core/markup/FindDirective.h"
#include "core/markup/FindDirectiveList.h"
#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Rgba.h"

namespace kf {
class Defaults;
}
namespace kestrow::formatting {
class FontCatalog;
}
namespace kestrow::sync {
class RenderCache;
}
namespace kestrow::themes {
class SystemColors;
}

// A run of simple rows (the plain lines of a callout group, or footnote definitions) drawn as one
// string: one paragraph per row, each remembering the item it shows so that find highlights can
// be scoped to it.
namespace kestrow::rendered {

class TextMeasurer;

// The names under which a row remembers its item.
inline constexpr std::string_view blockRowLineNumberKey = "kestrowBlockRowLineNumber";
inline constexpr std::string_view blockRowItemTypeKey = "kestrowBlockRowItemType";
inline constexpr std::string_view blockRowSectionHeadingKey = "kestrowBlockRowSectionHeading";
inline constexpr std::string_view blockRowBlockNameKey = "kestrowBlockRowBlockName";

// The item a row's text came from.
struct BlockRowAttributes {
  int64_t lineNumber = 0;
  kf::Text itemType;  // the raw value of the item's type
  std::optional<kf::Text> sectionHeading;
  std::optional<kf::Text> blockName;
  bool operator==(const BlockRowAttributes&) const = default;
};

// One row of the block string. `range` is the row's text without its line feed; the line feed
// after every row but the last belongs to the paragraph too and carries no row attributes.
struct BlockParagraph {
  kf::Range range;
  double spacingAfter = 0;    // the row spacing, 0 for the last row
  formatting::Font baseFont;  // the row's font before inline styling
  // Set over the whole row's text; none for an empty row (no character carries them).
  std::optional<BlockRowAttributes> attributes;
  bool operator==(const BlockParagraph&) const = default;
};

struct RichTextBlockString {
  RowText text;
  std::vector<BlockParagraph> paragraphs;
  bool operator==(const RichTextBlockString&) const = default;

  // The row attributes of the character at `offset`; none on a line feed, an empty row or
  // outside the text.
  [[nodiscard]] std::optional<BlockRowAttributes> attributesAt(int64_t offset) const;
  // The paragraph holding `offset` (its line feed included); none outside the text.
  [[nodiscard]] std::optional<size_t> paragraphAt(int64_t offset) const;
};

// The user defaults a block's find/replace resolution reads.
struct BlockUserDefaults {
  markup::ItemTypeSet disabledPrefixes;
  bool multiLineBlocksDisabled = false;  // "multiLineBlocksDisabled", false when absent
  bool allowRemoteMedia = true;          // "allowRemoteMedia" when it is a Boolean, else true
  bool operator==(const BlockUserDefaults&) const = default;
};

[[nodiscard]] BlockUserDefaults readBlockUserDefaults(const kf::Defaults& defaults);

// Everything around the rows that shapes the block: drawn theme colours, render and locale
// settings, the note's directives and prefixes, and the user defaults.
struct BlockEnvironment {
  kf::Rgba renderedText;
  kf::Rgba findReplacement;
  kf::Rgba findHighlight;
  bool isDark = false;
  std::string fontFamily;  // empty: the system font
  bool inlineFormattingDisabled = false;
  bool smartTypography = true;
  formatting::TypographyLocale typographyLocale;
  // The note's list, shared: an update neither copies it nor, while it is the same list,
  // compares it directive by directive.
  markup::FindDirectiveList findDirectives;
  markup::PrefixMapping prefixMapping;
  BlockUserDefaults userDefaults;
  bool operator==(const BlockEnvironment&) const = default;
};

// What the build reads beyond its inputs.
struct BlockBuildServices {
  sync::RenderCache& renderCache;
  const formatting::FontCatalog& fonts;
  const TextMeasurer& measurer;
  // Turns row colours into drawn ones; null: the shared table.
  const themes::SystemColors* systemColors = nullptr;
};

class RichTextBlockRenderCache;

// The block string of `rows`: each row's text with the directives that reach its item baked in,
// styled through the same cached runs as a rendered line without links or embeds, replaced text
// in the find-replacement colour, `rowSpacing` after every row but the last. With `rowCache`, a
// row built before under the same environment is taken from it, and the others are kept there.
[[nodiscard]] RichTextBlockString buildBlockString(const std::vector<RichTextBlockRow>& rows,
                                                   double rowSpacing,
                                                   const BlockEnvironment& environment,
                                                   const BlockBuildServices& services,
                                                   RichTextBlockRenderCache* rowCache = nullptr);

// The key of a block's string and heights: the rows and their layout, and the context.
struct RichTextBlockKey {
  int64_t rowsSig = 0;
  RenderContextSignature context;
  bool operator==(const RichTextBlockKey&) const = default;
};

struct RichTextBlockKeyHash {
  size_t operator()(const RichTextBlockKey& key) const;
};

[[nodiscard]] int64_t blockRowsSignature(const std::vector<RichTextBlockRow>& rows,
                                         double rowSpacing,
                                         const markup::PrefixMapping& prefixMapping);
// The text and find-replacement colours, hashed in that order.
[[nodiscard]] int64_t blockColorSignature(const BlockEnvironment& environment);
[[nodiscard]] RichTextBlockKey blockRenderKey(const std::vector<RichTextBlockRow>& rows,
                                              double rowSpacing,
                                              const BlockEnvironment& environment);

// One row of a block string as built on its own: its styled text and the font it started from.
struct BlockRowString {
  RowText text;
  formatting::Font baseFont;
  bool operator==(const BlockRowString&) const = default;
};

// The process's block strings and heights, at most 256 of each, and the strings of single rows
// (an edit inside a block builds only the rows it changed), at most 2048; all evicted by first
// insertion. Light trims keep everything; heavy and critical ones empty it. Main thread.
class RichTextBlockRenderCache final : public sync::TrimmableCache {
 public:
  static constexpr size_t countLimit = 256;
  static constexpr size_t rowCountLimit = 2048;
  using Memo = RenderStringMemo<RichTextBlockKey, RichTextBlockKeyHash, RichTextBlockString>;
  using RowMemo = RenderStringMemo<RichTextBlockKey, RichTextBlockKeyHash, BlockRowString>;

  // The shared cache, registered with the shared memory coordinator when first made.
  static const std::shared_ptr<RichTextBlockRenderCache>& shared();

  [[nodiscard]] std::string memoryCoordinatorTag() const override {
    return "RichTextBlockRenderCache";
  }
  void trim(sync::CacheTrimLevel level) override;

  [[nodiscard]] Memo& memo() { return memo_; }
  [[nodiscard]] const Memo& memo() const { return memo_; }
  [[nodiscard]] RowMemo& rowMemo() { return rowMemo_; }
  [[nodiscard]] const RowMemo& rowMemo() const { return rowMemo_; }

 private:
  Memo memo_{countLimit};
  RowMemo rowMemo_{rowCountLimit};
};

// A block as its view sees it: the rows and their spacing, and where its string and heights
// are kept.
struct RichTextBlock {
  std::vector<RichTextBlockRow> rows;
  double rowSpacing = cardRowSpacing;
  bool operator==(const RichTextBlock&) const = default;
};

// The block string for the key of `block`: the cached one, else built and stored.
[[nodiscard]] std::shared_ptr<const RichTextBlockString> blockString(
    const RichTextBlock& block, const BlockEnvironment& environment,
    const BlockBuildServices& services, RichTextBlockRenderCache& cache);

// The block's height at `width`: cached per half-point width bucket; the string's measured
// height (every row laid out at `width`, plus the spacing between rows), else the default line
// height of the first row's font for a block with rows, else 0. Only positive heights are kept.
[[nodiscard]] double blockHeight(const RichTextBlock& block, double width,
                                 const BlockEnvironment& environment,
                                 const BlockBuildServices& services,
                                 RichTextBlockRenderCache& cache);

// The size a block proposes at an offered width: none without a finite positive width or a
// positive height.
[[nodiscard]] std::optional<double> blockProposedHeight(const RichTextBlock& block,
                                                        std::optional<double> width,
                                                        const BlockEnvironment& environment,
                                                        const BlockBuildServices& services,
                                                        RichTextBlockRenderCache& cache);

// The same two for a caller that keeps `key`, the blockRenderKey of `block` and `environment`,
// from one change of either to the next: a widget measured many times between two updates
// would otherwise hash every row, the prefix mapping and the note's find directives at each
// measure. The key names the cached string and heights, so a trimmed cache is filled again.
[[nodiscard]] std::shared_ptr<const RichTextBlockString> blockString(
    const RichTextBlock& block, const RichTextBlockKey& key, const BlockEnvironment& environment,
    const BlockBuildServices& services, RichTextBlockRenderCache& cache);
[[nodiscard]] std::optional<double> blockProposedHeight(const RichTextBlock& block,
                                                        const RichTextBlockKey& key,
                                                        std::optional<double> width,
                                                        const BlockEnvironment& environment,
                                                        const BlockBuildServices& services,
                                                        RichTextBlockRenderCache& cache);

// The height of the laid-out string: the rows at `width` one under the other, each row's
// spacing after it. An empty row is one line of the text's font at its size.
[[nodiscard]] double measureBlockString(const RichTextBlockString& string, double width,
                                        const TextMeasurer& measurer);

// The row of the string at `index` as its own text (its line feed left out).
[[nodiscard]] RowText blockRowText(const RichTextBlockString& string, size_t index);

// The ranges the find-only directives highlight: every match over the whole string (rows and
// the line feeds between them) whose first character's row the directive reaches. Characters
// without row attributes read as line 0 of plain text, outside any heading or block.
[[nodiscard]] std::vector<kf::Range> blockFindHighlights(
    const RichTextBlockString& string, const std::vector<markup::FindDirective>& directives);

}  // namespace kestrow::rendered
