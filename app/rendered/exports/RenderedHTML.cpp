/*
 * Turns a note's sections into HTML, collected as a flat list of lines that is joined only at the
 * very end. Control runs from the whole note to its sections, then to each section's category
 * groups, the chunks of a group and finally single items, and every level appends its lines to
 * those before. One ExportEnvironment is built per export and passed down by const reference,
 * carrying settings, find directives, the math evaluator and display texts. Text taken from the
 * note is either escaped or handed to an inline renderer before it is placed between tags.
 */
#include "app/rendered/exports/RenderedHTML.h"

#include "app/rendered/exports/ExportEnvironment.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "app/rendered/exports/ExportSections.h"
#include "app/rendered/exports/MarkdownLines.h"
#include "app/rendered/instance/NoteRenderInstance.h"
#include "core/document/ItemNode.h"
#include "core/formatting/InlineHtml.h"
#include "core/math/MathContext.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

namespace {

using markup::ItemType;
using Result = math::MathEvaluator::Result;

// Whether the text embeds a web picture: with remote media off, such a text is rendered without
// pictures, so the HTML never points an image at the web.
bool embedsRemoteMedia(kf::TextView text, const formatting::InlineExportContext& context) {
  // Cheap early exit: the text is split into segments only when it may hold inline spans at all.
  if (!formatting::mayHoldInlineSpans(text)) return false;
  for (const formatting::InlineSegment& segment : context.segments(text)) {
    const auto* embed = segment.getIf<formatting::InlineEmbedSpan>();
    if (embed != nullptr && embed->type == formatting::InlineEmbedType::media &&
        isRemoteMediaReference(embed->content.rawText)) {
      return true;
    }
  }
  return false;
}

// The chosen inline renderer: typography, spans only, or full inline formatting.
kf::Text inlineHTML(kf::TextView text, const ExportEnvironment& environment) {
  // The pointer starts at the shared context and moves to a local copy only if pictures must be
  // dropped. The copy is declared outside the if block because the pointer is still used by the
  // calls below it. The text scan comes last in the condition, so it runs only when remote media
  // is off and pictures are otherwise included.
  const formatting::InlineExportContext* context = &environment.itemContext();
  formatting::InlineExportContext withoutPictures;
  if (!environment.settings().allowRemoteMedia && context->includeMedia &&
      embedsRemoteMedia(text, *context)) {
    withoutPictures = *context;
    withoutPictures.includeMedia = false;
    context = &withoutPictures;
  }
  // Smart typography is tested first and takes the disabled flag as an argument, so it applies
  // even when inline formatting is off. Without it, the flag picks between spans only and full
  // formatting.
  if (environment.settings().smartTypography) {
    return smartTypographyHTML(text, environment.inputs().inlineFormattingDisabled, *context,
                               environment.settings().systemLocale);
  }
  if (environment.inputs().inlineFormattingDisabled) {
    return formatting::InlineFormatter::spansOnlyHTML(text, *context);
  }
  return formatting::InlineFormatter::toHTML(text, *context);
}

// Evaluates one standalone math item and writes it as "expression = result", or as the expression
// followed by the error message in red. It works on the raw text, so find directives are not
// applied here. The context is fresh for each call, so nothing carries over from one item to the
// next; items that must be evaluated together go through appendMathBlock.
kf::Text mathItemHTML(const document::ItemNode& item, const ExportEnvironment& environment) {
  const kf::Text& raw = item.contentRawText();
  const math::MathContext emptyContext;
  const Result result = environment.evaluator().evaluate(kf::toUtf8(raw), &emptyContext);
  const ExportTexts& texts = environment.texts();
  kf::Text line = u"<p class=\"kw-calc\">";
  if (const auto* number = std::get_if<Result::Number>(&result.kind)) {
    line += escapeHTML(raw) + u" = " + escapeHTML(mathNumberText(number->value));
  } else if (const auto* quantity = std::get_if<Result::Quantity>(&result.kind)) {
    line += escapeHTML(raw) + u" = " +
            escapeHTML(mathQuantityText(quantity->value, quantity->unit, texts));
  } else if (const auto* date = std::get_if<Result::Date>(&result.kind)) {
    // A conversion prints the parsed source quantity on the left instead of the text as typed, so
    // both sides share the same number and unit formatting.
    line += escapeHTML(raw) + u" = " + kf::toUtf16(date->value.iso8601());
  } else if (const auto* converted = std::get_if<Result::Converted>(&result.kind)) {
    line += escapeHTML(mathQuantityText(converted->value, converted->fromUnit, texts)) + u" = " +
            escapeHTML(mathQuantityText(converted->toValue, converted->toUnit, texts));
  } else {
    // Error is taken to be the only kind left. A new result kind needs its own branch above,
    // because std::get throws when the variant holds something else.
    const auto& error = std::get<Result::Error>(result.kind);
    line += escapeHTML(raw) + u" <span style=\"color:red\">(" +
            escapeHTML(kf::toUtf16(error.message)) + u")</span>";
  }
  return line + u"</p>";
}

// Writes a media item as an image, or as a plain link when remote media is off and the reference
// is remote. The remote test looks at the raw reference, while the address written out is the one
// resolved against the vault. Both are escaped because they land inside quoted attributes.
kf::Text mediaItemHTML(const document::ItemNode& item, const ExportEnvironment& environment) {
  const kf::Text& raw = item.contentRawText();
  const kf::Text url = appMediaSource(raw, environment.inputs().vaultURL);
  if (!environment.settings().allowRemoteMedia && isRemoteMediaReference(raw)) {
    return u"<a href=\"" + escapeHTML(url) + u"\">" + escapeHTML(raw) + u"</a>";
  }
  return u"<img src=\"" + escapeHTML(url) + u"\" alt=\"" + escapeHTML(raw) + u"\" />";
}

struct ListTags {
  kf::Text open;
  kf::Text close;
};

// The wrapper for a group's loose items. Bullets and tasks share an unordered list, and nullopt
// means the items are written with no wrapper, which htmlLines relies on to never open a list for
// such groups.
std::optional<ListTags> listTagsOf(ItemType type) {
  if (type == ItemType::bullet || type == ItemType::task) return ListTags{u"<ul>", u"</ul>"};
  if (type == ItemType::numbered) return ListTags{u"<ol>", u"</ol>"};
  return std::nullopt;
}

// Items for which itemHTML returns nothing, such as empty paragraphs, leave no line behind.
void appendItemLines(const std::vector<ItemNodePtr>& items, const ExportEnvironment& environment,
                     std::vector<kf::Text>& lines) {
  for (const ItemNodePtr& item : items) {
    if (auto line = itemHTML(*item, environment)) lines.push_back(std::move(*line));
  }
}

void appendTable(const ChunkValue& chunk, const ExportEnvironment& environment,
                 std::vector<kf::Text>& lines) {
  const ExportTable table = exportedTable(chunk, environment);
  lines.push_back(u"<table>");
  kf::Text header = u"<thead><tr>";
  for (const kf::Text& cell : table.headerCells)
    header += u"<th>" + inlineHTML(cell, environment) + u"</th>";
  lines.push_back(header + u"</tr></thead>");
  lines.push_back(u"<tbody>");
  for (const std::vector<kf::Text>& row : table.rows) {
    kf::Text line = u"<tr>";
    // The column count of the chunk, not the length of the row, decides how many cells are
    // written, since rows keep the cells they have. With three columns, a row of two cells gets an
    // empty third one, and a row of four loses its last.
    for (size_t column = 0; column < chunk.columns().size(); ++column) {
      line += u"<td>" + (column < row.size() ? inlineHTML(row[column], environment) : kf::Text()) +
              u"</td>";
    }
    lines.push_back(line + u"</tr>");
  }
  lines.push_back(u"</tbody></table>");
}

// Hands all lines of the block to the evaluator in one call, together with the block's name and
// function, rather than one by one as mathItemHTML does. The aggregate, when there is one, follows
// as a last paragraph with its own class.
void appendMathBlock(const ChunkValue& chunk, const ExportEnvironment& environment,
                     std::vector<kf::Text>& lines) {
  std::vector<std::string> sources;
  for (const ItemNodePtr& item : chunk.items) sources.push_back(kf::toUtf8(item->contentRawText()));
  // Keeps an absent name or function distinct from an empty one when converting to UTF-8.
  const auto utf8 = [](const std::optional<kf::Text>& text) -> std::optional<std::string> {
    if (!text) return std::nullopt;
    return kf::toUtf8(*text);
  };
  const math::MathEvaluator::BlockEvaluation evaluation =
      environment.evaluator().evaluateBlock(sources, utf8(chunk.name()), utf8(chunk.function()));
  for (const auto& line : evaluation.lines) {
    lines.push_back(u"<p class=\"kw-calc\">" + mathLineHTML(line, environment.texts()) + u"</p>");
  }
  if (evaluation.aggregate) {
    lines.push_back(u"<p class=\"kw-calc math-aggregate\">" +
                    escapeHTML(environment.texts().aggregateResultText(*evaluation.aggregate)) +
                    u"</p>");
  }
}

}  // namespace

// Works in two stages. Media, math and rules are finished first because they don't use the baked
// source, and types that are not text lines return nothing. The rest get their text from
// bakedSourceOf, which takes the find directives, and are then wrapped by type. List items come
// without their surrounding list, which the caller must supply.
std::optional<kf::Text> itemHTML(const document::ItemNode& item,
                                 const ExportEnvironment& environment) {
  const ItemType type = item.type();
  switch (type) {
    case ItemType::media:
      return mediaItemHTML(item, environment);
    case ItemType::math:
      return mathItemHTML(item, environment);
    case ItemType::horizontalRule:
      return kf::Text(u"<hr>");
    default:
      if (!isTextLineItemType(type)) return std::nullopt;
      break;
  }
  const kf::Text source =
      bakedSourceOf(item, environment.inputs().findDirectives, environment.renderOptions());
  switch (type) {
    case ItemType::task: {
      kf::Text line = item.isCompleted()
                          ? kf::Text(
                                u"<li style=\"text-decoration:line-through;color:#999;\">"
                                u"<input type=\"checkbox\" checked disabled>")
                          : kf::Text(u"<li><input type=\"checkbox\" disabled>");
      return line + u" " + inlineHTML(source, environment) + u"</li>";
    }
    case ItemType::bullet: {
      // Indent levels are small, but a hostile note must not overflow the multiplication.
      const int64_t padding = std::clamp<int64_t>(item.indentLevel(), 0, 1'000'000) * 20;
      // Each indent level adds 20 pixels, so level 2 gives 40px, while level 0 or below gives a
      // plain item with no style.
      const kf::Text open = padding >= 1 ? u"<li style=\"padding-left:" +
                                               kf::toUtf16(std::to_string(padding)) + u"px;\">"
                                         : kf::Text(u"<li>");
      return open + inlineHTML(source, environment) + u"</li>";
    }
    case ItemType::numbered:
      return u"<li>" + inlineHTML(source, environment) + u"</li>";
    case ItemType::escape:
    case ItemType::plainText:
      // Only paragraphs are dropped when empty; list items and quotes with empty text still
      // produce their element.
      if (source.empty()) return std::nullopt;
      return u"<p>" + inlineHTML(source, environment) + u"</p>";
    default:
      break;
  }
  // Highlights, quotations and callouts.
  kf::Text text = inlineHTML(source, environment);
  const std::optional<markup::CalloutDefinition> definition =
      calloutDefinition(item, environment.settings().calloutDefinitions);
  // A plain quotation keeps its text unstyled. For other definitions the bold tag is applied
  // first, so a callout that is both ends up with strong inside em.
  if (definition && definition->id != u"quotation") {
    if (definition->fontWeight == u"medium") text = u"<strong>" + text + u"</strong>";
    if (definition->isItalic) text = u"<em>" + text + u"</em>";
  }
  return u"<blockquote>" + text + u"</blockquote>";
}

// Walks the chunks in order while tracking whether a list is open, so neighbouring loose items
// share one list. In a bullet group, two loose items, a code block and another loose item give one
// list of two, the code, then a second list of one.
std::vector<kf::Text> htmlLines(const std::vector<ChunkValue>& chunks, const CategoryGroup& group,
                                const ExportEnvironment& environment, int64_t baseHeadingLevel) {
  std::vector<kf::Text> lines;
  if (chunks.empty()) return lines;
  const std::optional<ListTags> list = listTagsOf(group.type());
  // With a base level of 1, blocks in an inline-tier group get level 2 and blocks in other groups
  // get level 3.
  const int64_t blockLevel = baseHeadingLevel + (group.sortTier() == SortTier::inline_ ? 1 : 2);
  const auto blockHeading = [&](const std::optional<kf::Text>& name) {
    if (name) lines.push_back(headingHTML(*name, blockLevel));
  };
  bool listOpen = false;
  using Kind = ChunkValue::Kind;
  for (const ChunkValue& chunk : chunks) {
    // Preview chunks write nothing, so they must not split the list around them. Any other block
    // closes it before its own heading is written, which keeps the block outside the list.
    const bool keepsList = chunk.kind == Kind::loose || chunk.kind == Kind::linkPreview ||
                           chunk.kind == Kind::notePreview;
    if (!keepsList && listOpen) {
      // Safe to dereference: listOpen becomes true only where list holds a value.
      lines.push_back(list->close);
      listOpen = false;
    }
    switch (chunk.kind) {
      case Kind::loose:
        if (chunk.items.empty()) break;
        if (list && !listOpen) {
          lines.push_back(list->open);
          listOpen = true;
        }
        // A loose chunk is written from its first item alone.
        if (auto line = itemHTML(*chunk.items.front(), environment)) {
          lines.push_back(std::move(*line));
        }
        break;
      case Kind::namedBlock: {
        // A named block gets a heading even without a name, whereas the other kinds skip the
        // heading when the name is absent.
        blockHeading(chunk.name().value_or(kf::Text()));
        const bool numbered = group.type() == ItemType::numbered;
        const bool bulletLike = group.type() == ItemType::bullet || group.type() == ItemType::task;
        if (numbered || bulletLike) lines.push_back(numbered ? u"<ol>" : u"<ul>");
        appendItemLines(chunk.items, environment, lines);
        if (numbered || bulletLike) lines.push_back(numbered ? u"</ol>" : u"</ul>");
        break;
      }
      case Kind::codeBlock: {
        blockHeading(chunk.name());
        kf::Text line = u"<pre><code";
        if (chunk.language()) line += u" class=\"language-" + escapeHTML(*chunk.language()) + u"\"";
        line += u">";
        // The whole block becomes a single entry in lines, with breaks only between items, so
        // items "a" and "b" give two lines and no trailing blank one. The text is escaped but gets
        // no inline formatting.
        for (size_t i = 0; i < chunk.items.size(); ++i) {
          if (i > 0) line += u"\n";
          line += escapeHTML(bakedSourceOf(*chunk.items[i], environment.inputs().findDirectives,
                                           environment.renderOptions()));
        }
        lines.push_back(line + u"</code></pre>");
        break;
      }
      case Kind::tableBlock:
        blockHeading(chunk.name());
        appendTable(chunk, environment, lines);
        break;
      case Kind::mathBlock:
        blockHeading(chunk.name());
        appendMathBlock(chunk, environment, lines);
        break;
      case Kind::calloutBlock:
        blockHeading(chunk.name());
        lines.push_back(u"<blockquote>");
        // Each item becomes its own paragraph with escaped text and no inline formatting, unlike a
        // single callout item in itemHTML. Empty items keep an empty paragraph.
        for (const ItemNodePtr& item : chunk.items) {
          lines.push_back(u"<p>" +
                          escapeHTML(bakedSourceOf(*item, environment.inputs().findDirectives,
                                                   environment.renderOptions())) +
                          u"</p>");
        }
        lines.push_back(u"</blockquote>");
        break;
      case Kind::footnoteBlock:
      case Kind::mediaGallery:
        blockHeading(chunk.name());
        appendItemLines(chunk.items, environment, lines);
        break;
      case Kind::linkPreview:
      case Kind::notePreview:
        break;
    }
  }
  // A group that ends on loose items or previews still has its list open here.
  if (listOpen) lines.push_back(list->close);
  return lines;
}

// Entry point for a whole note, main thread only. The environment borrows the find directives by
// raw pointer from the instance, so it stays local to this call and must not outlive it.
kf::Text renderedHTML(const NoteRenderInstance& instance,
                      const interchange::FootnoteLoweringPolicy& policy,
                      const RenderedExportContext& context) {
  kf::assertMain();
  const ExportEnvironment environment(
      context.settings,
      {.inlineFormattingDisabled = inlineFormattingDisabledOf(instance),
       .vaultURL = context.vaultURL,
       .findDirectives = instance.findDirectives.get(),
       .includeMedia = true},
      context.services);
  const std::vector<RenderedSectionPtr> sections =
      exportSections(instance, policy, context.settings.prefixMapping);
  std::vector<kf::Text> lines;
  for (const RenderedSectionPtr& section : sections) {
    std::vector<kf::Text> sectionLines = sectionHTMLLines(*section, environment);
    lines.insert(lines.end(), std::make_move_iterator(sectionLines.begin()),
                 std::make_move_iterator(sectionLines.end()));
  }
  return joinedLines(lines);
}

// Writes the section heading as h1 and each group title as h2, both only when present. Groups
// without a title still write their chunks. The base level of 1 passed to htmlLines places block
// headings relative to that h1.
std::vector<kf::Text> sectionHTMLLines(const RenderedSection& section,
                                       const ExportEnvironment& environment) {
  std::vector<kf::Text> lines;
  if (const auto& heading = section.heading()) {
    lines.push_back(u"<h1>" + escapeHTML(*heading) + u"</h1>");
  }
  for (const CategoryGroupPtr& group : section.categoryGroups()) {
    if (const auto title = headerTitle(*group, environment.settings().calloutDefinitions)) {
      lines.push_back(u"<h2>" + escapeHTML(*title) + u"</h2>");
    }
    std::vector<kf::Text> groupLines = htmlLines(group->chunkNodes(), *group, environment, 1);
    lines.insert(lines.end(), std::make_move_iterator(groupLines.begin()),
                 std::make_move_iterator(groupLines.end()));
  }
  return lines;
}

}  // namespace kestrow::rendered
