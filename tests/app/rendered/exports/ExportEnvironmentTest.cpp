/*
 * Checks the path from stored settings to exported text. Settings are read from a defaults store
 * and turned into render options, an environment built on them answers the exporters' callbacks,
 * and find directives replace text in the items they reach. The last tests put table cells and
 * texts into the context's services and follow them into both the HTML and the Markdown. One test
 * stands apart and counts the change notifications of the pane's environment.
 */
#include <gtest/gtest.h>

#include "app/rendered/exports/EnvironmentKeys.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/RenderedHTML.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "core/document/ItemNode.h"
#include "core/document/ItemSnapshot.h"
#include "core/markup/CalloutStore.h"
#include "platform/base/Defaults.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::rendered {
namespace {

// Passes one fixed locale for both parameters, so the machine's own locale has no say in the
// result.
ExportSettings readFrom(const kf::Defaults& store) {
  const auto locale = formatting::TypographyLocale::from("en_US");
  return ExportSettings::read(store, locale, locale);
}

TEST(ExportSettings, readsEachSettingAndFallsBackOnAbsentOrMalformedValues) {
  kf::Defaults store("", {});
  const ExportSettings fresh = readFrom(store);
  EXPECT_TRUE(fresh.smartTypography);
  EXPECT_TRUE(fresh.allowRemoteMedia);
  EXPECT_FALSE(fresh.blocksDisabled);
  EXPECT_EQ(fresh.calloutDefinitions, markup::CalloutStore::builtInDefinitions());
  EXPECT_EQ(fresh.prefixMapping, markup::PrefixMapping::defaultMapping());
  EXPECT_TRUE(fresh.lockedTypes.isEmpty());

  // The three Booleans are the opposite of the defaults checked above, so a value that was not
  // read would show. The last two entries are malformed in different ways: `not json` does not
  // parse, while `[1]` is valid JSON but no mapping. Both fall back to the built-in values.
  store.set("smartTypography", kf::PlistValue(false));
  store.set("allowRemoteMedia", kf::PlistValue(false));
  store.set("multiLineBlocksDisabled", kf::PlistValue(true));
  // The value is a JSON array held in a string, and its entry `task` comes back as a member of
  // lockedTypes.
  store.set("disabledPrefixes", kf::PlistValue(R"(["task"])"));
  store.set("calloutDefinitions", kf::PlistValue("not json"));
  store.set("prefixMapping", kf::PlistValue("[1]"));
  const ExportSettings set = readFrom(store);
  EXPECT_FALSE(set.smartTypography);
  EXPECT_FALSE(set.allowRemoteMedia);
  EXPECT_TRUE(set.blocksDisabled);
  EXPECT_TRUE(set.lockedTypes.contains(markup::ItemType::task));
  EXPECT_EQ(set.calloutDefinitions, markup::CalloutStore::builtInDefinitions());
  EXPECT_EQ(set.prefixMapping, markup::PrefixMapping::defaultMapping());

  // A value that is no Boolean counts as absent.
  store.set("allowRemoteMedia", kf::PlistValue("maybe"));
  EXPECT_TRUE(readFrom(store).allowRemoteMedia);

  // The render options follow the settings and the caller's flags.
  const auto options = exportRenderOptions(set, true, std::filesystem::path("/v"));
  // `inlineFormattingDisabled` and `vaultURL` come from the two arguments after the settings;
  // typography, blocks and remote media come from `set`.
  EXPECT_FALSE(options.smartTypography);
  EXPECT_TRUE(options.inlineFormattingDisabled);
  EXPECT_TRUE(options.blocksDisabled);
  EXPECT_FALSE(options.allowRemoteMedia);
  EXPECT_EQ(options.vaultURL, std::filesystem::path("/v"));
  EXPECT_EQ(options.projection, assist::AppFindReplaceResolver::Projection::renderedRow);
  EXPECT_FALSE(options.timerNow.has_value());
}

TEST(ExportEnvironment, contextCallbacks) {
  const ExportEnvironment environment(
      test::testSettings(), {.vaultURL = std::filesystem::path("/vault")},
      {.mathInputConvention = math::MathInputConvention::canonical});
  const formatting::InlineExportContext& context = environment.itemContext();
  // White space around the address is trimmed, but the space inside it is kept and not
  // percent-encoded.
  EXPECT_EQ(context.mediaSourceOf(u"  https://x.org/a b.png \n"), u"https://x.org/a b.png");
  EXPECT_EQ(context.mediaSourceOf(u"a.png"), u"file:///vault/kestrow-media/a.png");
  EXPECT_EQ(context.mathResultOf(u"2*3"), u"6");
  // An expression that cannot be evaluated comes back as it was written, with no error text in the
  // export.
  EXPECT_EQ(context.mathResultOf(u"2 *"), u"2 *");
  EXPECT_EQ(context.timerTextOf(u"5m 30s"), u"5m 30s");
  // One environment serves two contexts that differ here: ordinary items do not preserve the math
  // source, table cells do.
  EXPECT_FALSE(context.preserveMathSource);
  EXPECT_TRUE(environment.tableCellContext().preserveMathSource);
  EXPECT_EQ(environment.tableCellOptions().projection,
            assist::AppFindReplaceResolver::Projection::tableCell);
  // Without a vault a bare name still resolves to a file address.
  EXPECT_TRUE(appMediaSource(u"a.png", std::nullopt).starts_with(u"file:///"));
}

TEST(ResolvedDisplayContent, theShortcutForUnreachedItemsAgreesWithTheFullResolution) {
  const test::LoadedNote note = test::loadNote(
      u"# Shop\n+ Buy milk\n* milk {= 1+1}\n** Box\nmilk box\n**\nno match\n, milk | cream @ Shop\n"
      u"+ milk after the directive");
  const ExportEnvironment environment(test::testSettings(), {});
  const auto& directives = note.instance->findDirectives.get();
  // Fatal, because without the directive the loop would compare unchanged texts and prove nothing
  // about replacement.
  ASSERT_EQ(directives.size(), 1u);
  // Counts the items whose text really changed. Without it, three routes that all replaced nothing
  // would agree and pass.
  int replaced = 0;
  for (const ItemNodePtr& item : note.result.nodes) {
    SCOPED_TRACE(kf::toUtf8(item->contentRawText()));
    const auto full = resolvedDisplayContent(*item, directives, environment.renderOptions());
    // The same item goes three ways: the full resolution, the shortcut that yields just the
    // source, and the resolution from a snapshot. The first is the reference for the other two.
    EXPECT_EQ(bakedSourceOf(*item, directives, environment.renderOptions()), full.bakedSource);
    EXPECT_EQ(resolvedSnapshotDisplayContent(document::ItemSnapshot::of(*item), directives,
                                             environment.renderOptions()),
              full);
    if (full.bakedSource != item->contentRawText()) ++replaced;
  }
  // The last line of the note also contains `milk` but stands below the directive, and it is not
  // counted.
  EXPECT_EQ(replaced, 3);  // the three items above the directive that show "milk"
}

TEST(EnvironmentKeys, equalWritesNotifyNobody) {
  RenderedPaneEnvironment environment;
  EXPECT_TRUE(environment.findDirectives.get().empty());
  EXPECT_TRUE(environment.noteLinkResolver.get().expired());
  EXPECT_FALSE(environment.isCompactMediaPreview.get());
  int notifications = 0;
  environment.findDirectives.changed().connect([&] { ++notifications; });
  environment.isCompactMediaPreview.changed().connect([&] { ++notifications; });
  const markup::FindDirective directive{.searchTerm = u"a", .replacement = u"b"};
  environment.findDirectives.set({directive});
  environment.findDirectives.set({directive});
  environment.isCompactMediaPreview.set(false);
  // Of the three writes only the first changes a value. The second sets an equal list, and the
  // third sets `false`, which the flag already held.
  EXPECT_EQ(notifications, 1);
}

// The aggregate text contains an ampersand, so the escaping shows: `&amp;` in the HTML, a bare `&`
// in the Markdown.
class FixedTexts final : public ExportTexts {
 public:
  std::optional<kf::Text> currencyFromSymbol(kf::TextView unit) const override {
    if (unit == u"kg") return kf::Text(u"KG");
    return std::nullopt;
  }
  kf::Text aggregateResultText(const math::MathEvaluator::AggregateResult&) const override {
    return u"aggregate & more";
  }
};

// Ignores the note's table and returns other cells, so `H1` in an export can only have come from
// here. The expectation inside runs during the export and checks the options the exporter passes.
class FixedTable final : public ExportTableCells {
 public:
  Resolved resolveCellContents(
      const std::vector<ItemNodePtr>&, const std::vector<kf::Text>&, markup::TableFormat,
      const std::vector<markup::FindDirective>&,
      const assist::AppFindReplaceResolver::Options& options) const override {
    EXPECT_EQ(options.projection, assist::AppFindReplaceResolver::Projection::tableCell);
    return {.headerCells = {u"H1", u"H2"}, .rows = {{u"=SUM(A)", u"*x*"}}};
  }
};

TEST(ExportEnvironment, servicesStandInForTheClipboardTextsAndTheTableView) {
  const FixedTexts texts;
  const FixedTable table;
  RenderedExportContext context = test::testContext();
  // The services are plain pointers to locals, which have to outlive each export that uses the
  // context.
  context.services.texts = &texts;
  context.services.tableCells = &table;
  const test::LoadedNote note = test::loadNote(u"==sum\n2 kg\n==\n&&\na | b\n1 | 2\n&&");
  // `2 kg` becomes `KG2`: the replaced unit moves in front of the number. In the cells `*x*` is
  // still formatted, while `=SUM(A)` is printed as it stands and not calculated.
  EXPECT_EQ(kf::toUtf8(renderedHTML(*note.instance,
                                    interchange::FootnoteLoweringPolicy::passthrough(), context)),
            "<p class=\"kw-calc\">KG2</p>\n<p class=\"kw-calc math-aggregate\">aggregate &amp; "
            "more</p>\n<table>\n<thead><tr><th>H1</th><th>H2</th></tr></thead>\n<tbody>\n"
            "<tr><td>=SUM(A)</td><td><em>x</em></td></tr>\n</tbody></table>");
  // The Markdown table reads the table view's cells too.
  EXPECT_EQ(kf::toUtf8(renderedMarkdown(*note.instance, {}, context)),
            "KG2  \naggregate & more\n\n| H1 | H2 |\n| --- | --- |\n| =SUM(A) | *x* |");
}

TEST(ExportEnvironment, theTablesOwnCellsCarryFormulaValuesIntoBothExports) {
  RenderedExportContext context = test::testContext();
  context.services.tableCells = &tables::ExportedTableCells::shared();
  // Formulas name columns by their headers and read their own row: Apples give 3 * 2 = 6 and Pears
  // 4 * 5 = 20. Both exports must show these values in place of the formulas.
  const test::LoadedNote note = test::loadNote(
      u"&&\nItem | Qty | Price | Total\nApples | 3 | 2 | {=Qty * Price}\n"
      u"Pears | 4 | 5 | {=Qty * Price}\n&&");
  const std::string html = kf::toUtf8(
      renderedHTML(*note.instance, interchange::FootnoteLoweringPolicy::passthrough(), context));
  EXPECT_NE(html.find("<td>Apples</td><td>3</td><td>2</td><td>6</td>"), std::string::npos) << html;
  EXPECT_NE(html.find("<td>20</td>"), std::string::npos) << html;
  const std::string markdown = kf::toUtf8(renderedMarkdown(*note.instance, {}, context));
  EXPECT_NE(markdown.find("| Pears | 4 | 5 | 20 |"), std::string::npos) << markdown;
}

}  // namespace
}  // namespace kestrow::rendered
