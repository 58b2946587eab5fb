/*
 * Turns a note's text into Markdown or HTML for other programs. The Markdown path parses the text
 * with the default prefix mapping and appends one item after another to a single string. The HTML
 * path runs a sync engine of its own over the text, resolves the find directives, cuts the nodes
 * into sections and category groups, and collects fragments that are joined at the end. The
 * whole-document form puts a title heading in front of that same body. Both HTML functions assert
 * the main thread; the Markdown one does not.
 */
#include "app/automation/AutomationRendering.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/rendered/FindDirectives.h"
#include "app/rendered/SectionBuilder.h"
#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "app/rendered/exports/RenderedHTML.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "app/sync/ColdLoadEngine.h"
#include "app/sync/SyncEngine.h"
#include "core/formatting/InlineHtml.h"
#include "core/markup/CalloutStore.h"
#include "core/markup/ItemType.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/MainThread.h"

namespace kestrow::automation {

namespace {

using markup::ItemType;

// The name the sync engine knows a rendered note by; no file of that name exists.
constexpr kf::TextView renderNotePath = u"automation-render";

// List-like items end with one newline so that neighbours form one list, while headings, quotes
// and paragraphs end with a blank line. Tasks "a" and "b" give "- [ ] a\n- [ ] b\n".
void appendMarkdownItem(const markup::ProcessedItem& item, kf::Text& out) {
  const kf::Text& c = item.content;
  switch (item.type) {
    case ItemType::heading:
      out += u"## " + c + u"\n\n";
      break;
    case ItemType::task:
      out += u"- [ ] " + c + u"\n";
      break;
    case ItemType::completion:
      out += u"- [x] " + c + u"\n";
      break;
    case ItemType::highlight:
      out += u"> **" + c + u"**\n\n";
      break;
    case ItemType::quotation:
      out += u"> " + c + u"\n\n";
      break;
    case ItemType::bullet:
      out += u"- " + c + u"\n";
      break;
    case ItemType::numbered:
      out += u"1. " + c + u"\n";
      break;
    case ItemType::code:
      out += item.isBlock ? u"    " + c + u"\n" : u"`" + c + u"`\n";
      break;
    case ItemType::escape:
      out += c + u"\n\n";
      break;
    case ItemType::plainText:
      // An empty plain item would otherwise add a blank line of its own after the one that the
      // item before it has already left.
      if (!c.empty()) out += c + u"\n\n";
      break;
    default:
      // Directives, media, math, timers, tables, comments, rules, metadata, footnote
      // definitions and callouts have no Markdown form here.
      break;
  }
}

// The export settings of an automation rendering: the user's prefix mapping, everything else
// at its built-in value.
rendered::ExportSettings automationExportSettings() {
  // Starting from the current settings is what brings in the user's prefix mapping; the
  // assignments below then overwrite the settings that must not follow the user.
  rendered::ExportSettings settings = rendered::ExportSettings::current();
  settings.smartTypography = true;
  settings.calloutDefinitions = markup::CalloutStore::builtInDefinitions();
  settings.lockedTypes = {};
  settings.blocksDisabled = false;
  return settings;
}

}  // namespace

kf::Text renderNoteMarkdown(kf::TextView text, const std::optional<kf::Text>& title) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const sync::ColdLoadEngine::Parsed parsed =
      sync::ColdLoadEngine::parseNow(text, nullptr, *parser, {}, markup::ParseFlags{});
  kf::Text out;
  if (title && !title->empty()) out += u"# " + *title + u"\n\n";
  for (const markup::ProcessedItem& item : parsed.processedItems) {
    // The delimiters of a block are items of their own and carry no content to translate.
    if (item.isBlockDelimiter) continue;
    appendMarkdownItem(item, out);
  }
  return out;
}

kf::Text renderNoteBodyHTML(kf::TextView text, int64_t headingLevel,
                            const std::optional<std::filesystem::path>& vaultURL) {
  kf::assertMain();
  const rendered::ExportSettings settings = automationExportSettings();
  // The engine lives for this call only, and both callbacks hand it null, so it has no parsed-note
  // source and no link resolver to ask.
  sync::SyncEngine engine(
      settings.prefixMapping, [] { return static_cast<sync::ParsedNoteSource*>(nullptr); },
      [] { return static_cast<resolution::NoteLinkResolving*>(nullptr); });
  const kf::Text path(renderNotePath);
  const sync::SyncResult result =
      engine.syncSynchronous(path, text, {}, markup::ParseFlags{}, std::nullopt);
  // The nodes go into the sections and the directives into the environment below; both must come
  // from this one result so that they belong together.
  const rendered::DisplayNodes display =
      rendered::resolveFindDirectives(result.nodes.get(), settings.prefixMapping, false);
  const std::vector<rendered::RenderedSectionPtr> sections =
      rendered::makeSections(display.nodes, rendered::CategoryLists::builtIn(),
                             result.footnotePairs, markup::TableFormat::kestrow);
  const rendered::ExportEnvironment environment(
      settings,
      {.inlineFormattingDisabled = false,
       .vaultURL = vaultURL,
       .findDirectives = display.directives,
       .includeMedia = true},
      {.tableCells = &rendered::tables::ExportedTableCells::shared()});

  const int64_t sectionLevel = std::clamp<int64_t>(headingLevel, 1, 6);
  // Derived from the level asked for and not from the clamped one: 2 gives sections 2 and groups
  // 3, 6 gives 6 and 6, and 0 gives 1 and 1.
  const int64_t groupLevel = std::clamp<int64_t>(headingLevel + 1, 1, 6);
  std::vector<kf::Text> fragments;
  for (const rendered::RenderedSectionPtr& section : sections) {
    if (!section) continue;
    if (const auto& heading = section->heading()) {
      fragments.push_back(rendered::headingHTML(*heading, sectionLevel));
    }
    for (const rendered::CategoryGroupPtr& group : section->categoryGroups()) {
      // A group without a title adds no heading, so its items follow directly on what came before.
      if (const auto title = rendered::headerTitle(*group, settings.calloutDefinitions)) {
        fragments.push_back(rendered::headingHTML(*title, groupLevel));
      }
      std::vector<kf::Text> lines =
          rendered::htmlLines(group->chunkNodes(), *group, environment, groupLevel);
      fragments.insert(fragments.end(), std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
    }
  }
  return rendered::joinedLines(fragments);
}

kf::Text renderNoteHTMLDocument(kf::TextView text, const kf::Text& title,
                                const std::optional<std::filesystem::path>& vaultURL) {
  kf::assertMain();
  // Serves only the inline formatting of the title; the body builds its own environment.
  const rendered::ExportEnvironment environment(automationExportSettings(), {.vaultURL = vaultURL});
  const kf::Text titleHTML = formatting::InlineFormatter::toHTML(title, environment.itemContext());
  // Level 2 places the sections under the title's h1, and their groups at h3.
  return u"<html><body><h1>" + titleHTML + u"</h1>" + renderNoteBodyHTML(text, 2, vaultURL) +
         u"</body></html>";
}

}  // namespace kestrow::automation
