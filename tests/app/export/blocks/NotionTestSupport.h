/*
 * Gives the Notion export tests a common way from note text to something easy to compare.
 * convertNote loads and renders a note, then converts each of its groups under a chosen
 * environment; outline reduces the resulting blocks to indented lines, using plainText for their
 * rich text. The environments are function-local statics, so tests in one process share them.
 */
#pragma once

#include <string>
#include <vector>

#include "app/export/blocks/NotionBlockConverter.h"
#include "app/export/blocks/NotionChunkConversion.h"
#include "platform/base/JsonWriter.h"
#include "tests/app/rendered/exports/ExportTestSupport.h"

namespace kestrow::exporting::test {

// Unwraps the writer's result directly, so a value passed here has to be serializable.
inline std::string json(const kf::Json& value) { return writeJson(value).value(); }

// The text of a rich text array, its items' contents joined.
inline std::string plainText(const kf::Json& richText) {
  std::string text;
  for (const kf::Json& item : *richText.ifArray()) {
    text += *item.ifObject()->find("text")->ifObject()->find("content")->ifString();
  }
  return text;
}

// One line per block, "type text", children indented by two spaces below their parent.
inline void outline(const kf::Json& block, int depth, std::vector<std::string>& lines) {
  // A block keeps its payload under a key equal to its own type, so the type is read first and
  // then used for the lookup. Both must be present, since the results are dereferenced unchecked.
  const kf::JsonObject& object = *block.ifObject();
  const std::string& type = *object.find("type")->ifString();
  const kf::JsonObject& payload = *object.find(type)->ifObject();
  std::string line = std::string(static_cast<size_t>(depth) * 2, ' ') + type;
  if (const kf::Json* richText = payload.find("rich_text")) line += " " + plainText(*richText);
  if (const kf::Json* expression = payload.find("expression"))
    line += " " + *expression->ifString();
  if (const kf::Json* language = payload.find("language"))
    line += " [" + *language->ifString() + "]";
  // Only a ticked task gets a mark. An open one prints like any other block, as in "to_do open".
  if (const kf::Json* checked = payload.find("checked"); checked != nullptr && *checked->ifBool()) {
    line += " (ticked)";
  }
  if (const kf::Json* upload = payload.find("file_upload")) {
    line += " " + *upload->ifObject()->find("id")->ifString();
  }
  lines.push_back(line);
  // Children are stored in the payload, not beside it. They follow their parent's line, so the
  // output is a depth-first walk in document order.
  if (const kf::Json* children = payload.find("children")) {
    for (const kf::Json& child : *children->ifArray()) outline(child, depth + 1, lines);
  }
}

inline std::vector<std::string> outline(const std::vector<kf::Json>& blocks) {
  std::vector<std::string> lines;
  for (const kf::Json& block : blocks) outline(block, 0, lines);
  return lines;
}

// An export environment over fresh-install settings, canonical math and the vault "/vault".
inline rendered::ExportEnvironment& environment(bool inlineFormattingDisabled = false) {
  // Each environment is built on the first call and kept until the program ends. The two differ
  // only in the formatting flag, and because a mutable reference is returned, a change made by one
  // test would be seen by later ones.
  static rendered::ExportEnvironment formatted(
      rendered::test::testSettings(),
      {.inlineFormattingDisabled = false, .vaultURL = std::filesystem::path("/vault")},
      {.mathInputConvention = math::MathInputConvention::canonical});
  static rendered::ExportEnvironment unformatted(
      rendered::test::testSettings(),
      {.inlineFormattingDisabled = true, .vaultURL = std::filesystem::path("/vault")},
      {.mathInputConvention = math::MathInputConvention::canonical});
  return inlineFormattingDisabled ? unformatted : formatted;
}

// Every group of the note converted, in order.
inline std::vector<kf::Json> convertNote(kf::TextView note, const NotionUploadedMedia& media = {},
                                         const rendered::ExportEnvironment& env = environment()) {
  rendered::test::LoadedNote loaded = rendered::test::loadNote(note);
  // One group per run of items in document order, so bullets and paragraphs meet.
  loaded.instance->displayPreference.set(rendered::DisplayPreference{});
  (void)loaded.instance->rebuild({.nodes = loaded.result.nodes,
                                  .document = loaded.result.document,
                                  .footnotePairs = loaded.result.footnotePairs,
                                  .force = true});
  std::vector<kf::Json> blocks;
  for (const rendered::RenderedSectionPtr& section : loaded.instance->sections.get()) {
    for (const rendered::CategoryGroupPtr& group : section->categoryGroups()) {
      // Groups are converted separately and merely appended, so a list item cannot become the
      // child of an item in another group. That is why the regrouping above matters for nesting.
      std::vector<kf::Json> groupBlocks =
          NotionBlockConverter::convertChunks(group->chunkNodes(), *group, env, media);
      blocks.insert(blocks.end(), groupBlocks.begin(), groupBlocks.end());
    }
  }
  return blocks;
}

}  // namespace kestrow::exporting::test
