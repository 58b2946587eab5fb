/*
 * Checks soleNoteLink, which yields an item's note link when that link is resolved and nothing but
 * blank text stands beside it. Each line of the table goes through itemOf, which builds a document
 * from it and writes the link resolutions in by hand, and the answer is then compared as a pair of
 * note path and optional part after the "#".
 */
#include <gtest/gtest.h>

#include "app/rendered/RenderInputDigest.h"
#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/document/ItemNode.h"
#include "core/markup/MarkupParser.h"

namespace kestrow::rendered {
namespace {

using formatting::NoteLinkResolution;

// The only item of a one-line note, with every note link resolved to "notes/<target>.md"
// except targets starting with "missing".
document::ItemNode* itemOf(kf::TextView line) {
  // The caller gets a bare pointer into the document, so the documents are kept here until the
  // program ends; a local one would leave that pointer dangling.
  static std::vector<std::shared_ptr<document::DocumentNode>> documents;
  static const document::DocumentBuilder builder(
      markup::MarkupParser::create(markup::PrefixMapping::defaultMapping()));
  documents.push_back(builder.build(line, document::DocumentID{u"n"}));
  auto* item = documents.back()->flattenedItems().at(0);
  item->modifyContent([](formatting::InlineContent& content) {
    for (auto& segment : content.segments) {
      if (auto* link = segment.getIf<formatting::NoteLinkSpan>()) {
        if (!link->target.starts_with(u"missing")) {
          link->resolution.value = NoteLinkResolution::Resolved{u"notes/" + link->target + u".md"};
        } else {
          link->resolution.value = NoteLinkResolution::Missing{};
        }
      }
    }
  });
  return item;
}

TEST(SoleNoteLink, isTheOneResolvedLinkAmongBlankText) {
  struct Case {
    kf::Text line;
    std::optional<SoleNoteLink> link;
  };
  // Blank text around the link is allowed, but a second link, further words, a missing target or
  // bold around the link each give no result.
  const std::vector<Case> cases = {
      {u"* [[One]]", SoleNoteLink{u"notes/One.md", std::nullopt}},
      {u"%  [[One#Part]]  ", SoleNoteLink{u"notes/One.md", u"Part"}},
      {u"[[One]]", SoleNoteLink{u"notes/One.md", std::nullopt}},
      {u"* [[One]] [[Two]]", std::nullopt},
      {u"* [[One]] and more", std::nullopt},
      {u"* [[missing]]", std::nullopt},
      {u"* **[[One]]**", std::nullopt},
      {u"* plain words", std::nullopt},
      {u"*", std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.line));
    EXPECT_EQ(soleNoteLink(*itemOf(test.line)), test.link);
  }
}

}  // namespace
}  // namespace kestrow::rendered
