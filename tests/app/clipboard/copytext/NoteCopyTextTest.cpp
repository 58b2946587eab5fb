/*
 * Checks the copies of larger pieces: lists of chunks, sections and whole notes, and the options
 * those copies read from the settings. The chunk tests build their chunks by hand and go through
 * copiedLines(), while the section and note tests mostly load a note from its markup and go
 * through noteCopy(). The last tests cover how stored settings are read and how a
 * CopySettingsScope holds them steady during one copy.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/clipboard/copytext/CopyTextOptions.h"
#include "app/clipboard/copytext/NoteCopyText.h"
#include "app/media/MediaFiles.h"
#include "app/rendered/blocks/CopySource.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"
#include "tests/app/clipboard/copytext/CopyTextTesting.h"

namespace kestrow::clipboard {
namespace {

using markup::ItemType;
using rendered::ChunkValue;
using test::makeItem;
using test::utf8;

// Puts a line break between the lines and none after the last. An empty list gives an empty
// string.
std::string joined(const std::vector<kf::Text>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += utf8(lines[i]);
  }
  return text;
}

// Copies with no find directives and no vault; deeper stays false unless a test asks for the lower
// heading level.
std::string copiedLines(const std::vector<ChunkValue>& chunks, CopyFormat format,
                        bool deeper = false) {
  return joined(chunkCopyLines(chunks, deeper, {}, std::nullopt,
                               markup::CalloutStore::defaultStore(), format));
}

// The text is the same for all these items, so the copies differ only in number and indent.
ChunkValue numbered(int64_t line, int64_t indent) {
  return ChunkValue::makeLoose(makeItem(
      {.type = ItemType::numbered, .line = line, .text = u"n", .indent = indent}));
}

// Runs a note through loading, rendering and copying. The loaded note is kept in a local because
// the sections are read from its instance during the copy.
std::string noteCopy(kf::TextView text, CopyFormat format,
                     const std::optional<std::filesystem::path>& vault = std::nullopt) {
  const auto note = test::loadNote(text);
  return utf8(noteCopyText(note.instance->sections.get(), note.instance->findDirectives.get(),
                           vault, format));
}

TEST(ChunkCopyLines, countsLooseItemsPerIndentLevel) {
  const test::CopySettings settings;
  const std::vector<ChunkValue> chunks{numbered(1, 0), numbered(2, 0), numbered(3, 0),
                                       numbered(4, 1), numbered(5, 1), numbered(6, 0),
                                       numbered(7, 1)};
  EXPECT_EQ(copiedLines(chunks, CopyFormat::markdown),
            "1. n\n2. n\n3. n\n  1. n\n  2. n\n4. n\n  1. n");
}

TEST(ChunkCopyLines, namedBlocksIndentTheirItemsUnderTheName) {
  const test::CopySettings settings;
  // Built by hand with a comment as its last item, which must not leave a line in the copies.
  ChunkValue block{.kind = ChunkValue::Kind::namedBlock};
  block.setName(u"Steps");
  block.items = {makeItem({.type = ItemType::bullet, .line = 1, .text = u"a"}),
                 makeItem({.type = ItemType::bullet, .line = 2, .text = u"b"}),
                 makeItem({.type = ItemType::comment, .line = 3, .text = u"aside"})};
  // Here the items stand two spaces in from the name, unlike those of namedBlockCopyText, which
  // are not indented. Plain text has no indentation in either.
  EXPECT_EQ(copiedLines({block}, CopyFormat::markdown), "## Steps\n  - a\n  - b");
  EXPECT_EQ(copiedLines({block}, CopyFormat::markdown, true), "### Steps\n  - a\n  - b");
  EXPECT_EQ(copiedLines({block}, CopyFormat::plainText), "Steps\na\nb");
}

TEST(ChunkCopyLines, previewsAddNothingAndMediaCopyAsImages) {
  const test::CopySettings settings;
  ChunkValue link{.kind = ChunkValue::Kind::linkPreview};
  link.setURL(u"https://a.org");
  const ChunkValue note{.kind = ChunkValue::Kind::notePreview};
  // The link preview carries an address, which must not turn up in the copy as text.
  EXPECT_EQ(copiedLines({link, note}, CopyFormat::markdown), "");

  // A web address is kept as it is. In html it serves as both the caption and the target of the
  // image, in plain text it stands alone, and in the application's markup it follows the "@"
  // marker.
  const auto web = ChunkValue::makeLoose(
      makeItem({.type = ItemType::media, .line = 1, .text = u"https://a.org/x.png"}));
  EXPECT_EQ(copiedLines({web}, CopyFormat::plainText), "https://a.org/x.png");
  EXPECT_EQ(copiedLines({web}, CopyFormat::kestrow), "@ https://a.org/x.png");
  EXPECT_EQ(copiedLines({web}, CopyFormat::html), "![https://a.org/x.png](https://a.org/x.png)");
  const auto local =
      ChunkValue::makeLoose(makeItem({.type = ItemType::media, .line = 1, .text = u"cat.png"}));
  // Even without a vault a bare file name becomes a file address. Only its beginning is checked,
  // since the folder is not fixed here.
  const std::string markdown = copiedLines({local}, CopyFormat::markdown);
  EXPECT_TRUE(markdown.starts_with("![cat.png](file:///")) << markdown;

  ChunkValue gallery{.kind = ChunkValue::Kind::mediaGallery};
  gallery.setName(u"Pics");
  gallery.items = {makeItem({.type = ItemType::media, .line = 1, .text = u"https://a.org/y.png"})};
  EXPECT_EQ(copiedLines({gallery}, CopyFormat::markdown),
            "## Pics\n  ![https://a.org/y.png](https://a.org/y.png)");
  EXPECT_EQ(copiedLines({gallery}, CopyFormat::plainText), "Pics\nhttps://a.org/y.png");
}

TEST(SectionCopyText, writesTheHeadingThenTheGroups) {
  const test::CopySettings settings;
  // The source ends in a line break, but the copy must not; one empty line separates the heading
  // from what follows.
  const std::string markdown = noteCopy(u"# Heading\n+ milk\n", CopyFormat::markdown);
  EXPECT_TRUE(markdown.starts_with("# Heading\n\n")) << markdown;
  EXPECT_NE(markdown.find("\n- [ ] milk"), std::string::npos) << markdown;
  EXPECT_FALSE(markdown.ends_with("\n")) << markdown;
  const std::string plain = noteCopy(u"# Heading\n+ milk\n", CopyFormat::plainText);
  EXPECT_TRUE(plain.starts_with("Heading\n\n")) << plain;
  EXPECT_NE(plain.find("\nmilk"), std::string::npos) << plain;
}

TEST(SectionCopyText, inlineMetadataLeavesNoPlaceholderInTheText) {
  const test::CopySettings settings;
  // Matching the end of the copy shows that neither the metadata nor the space before it is left
  // behind.
  const std::string copy =
      noteCopy(u"# Trip\n+ Buy sunscreen {$ due=2026-12-23; priority=p2}\n", CopyFormat::markdown);
  EXPECT_TRUE(copy.ends_with("\n- [ ] Buy sunscreen")) << copy;
}

TEST(NoteCopyText, joinsSectionsByOneEmptyLineAndSkipsEmptyOnes) {
  const test::CopySettings settings;
  EXPECT_EQ(noteCopy(u"# A\n* x\n# B\n* y\n", CopyFormat::markdown), "# A\n\n- x\n\n# B\n\n- y");
  // The first section holds only a comment and copies as nothing, so the text must start at "# B"
  // with no empty lines before it.
  EXPECT_EQ(noteCopy(u"/ only a comment\n# B\n* y\n", CopyFormat::markdown), "# B\n\n- y");
}

TEST(NoteCopyText, picturesAreAddressedInTheVaultsMediaFolder) {
  const test::CopySettings settings;
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/kestrow-copy-vault-XXXXXX";
  const char* made = mkdtemp(pattern);
  // Stops here on failure, because a path cannot be built from a null pointer.
  ASSERT_NE(made, nullptr);
  const std::filesystem::path vault(made);
  const std::filesystem::path media = vault / std::string(media::mediaFolderName);
  std::filesystem::create_directories(media);
  // Each temporary stream closes at the end of its statement, so both files are on disk before the
  // note is copied.
  for (const char* name : {"red.png", "blue.png"}) std::ofstream(media / name) << "png";
  const std::string inVault = "file://" + media.string() + "/";

  // A loose picture, an inline one and both in a named gallery: every copy road of the note,
  // its sections and their groups addresses them where the pane found them.
  const kf::Text note =
      u"# Media\n@ red.png\nInline {@ blue.png} picture.\n@@ Gallery\nred.png\nblue.png\n@@\n";
  const std::string copied = noteCopy(note, CopyFormat::markdown, vault);
  EXPECT_NE(copied.find("![red.png](" + inVault + "red.png)"), std::string::npos) << copied;
  // The two leading spaces matter: blue.png also appears inline, and only the gallery indents its
  // pictures.
  EXPECT_NE(copied.find("  ![blue.png](" + inVault + "blue.png)"), std::string::npos) << copied;
  EXPECT_NE(noteCopy(note, CopyFormat::plainText, vault).find(inVault + "red.png"),
            std::string::npos);
  // The EXPECT checks above do not end the test when they fail, so the folder is still removed.
  std::filesystem::remove_all(vault);
}

TEST(SectionCopyText, theApplicationsMarkupCopiesTheSectionAsWritten) {
  const test::CopySettings settings;
  // The section below is a reference into this note, which must therefore stay alive until the
  // last check.
  const auto note = test::loadNote(u"# Heading\n+ milk\n* more\n");
  const auto& section = *note.instance->sections.get().front();
  EXPECT_EQ(sectionCopyText(section, {}, std::nullopt, CopyFormat::kestrow),
            rendered::sectionCopySource(section, copyMarkupContext({})));
  // The comparison above would also hold for two empty texts, so the beginning is checked on its
  // own.
  EXPECT_EQ(utf8(sectionCopyText(section, {}, std::nullopt, CopyFormat::kestrow)).substr(0, 10),
            "# Heading\n");
}

TEST(CopyTextOptions, readTheSettingsAtEachCall) {
  const test::CopySettings settings;
  // With its key absent, inline formatting counts as disabled.
  EXPECT_TRUE(copyResolveOptions().inlineFormattingDisabled);
  test::CopySettings::store().set("inlineFormattingDisabled", false);
  EXPECT_FALSE(copyResolveOptions().inlineFormattingDisabled);
  EXPECT_EQ(copyResolveOptions(std::filesystem::path("/v"), Projection::tableCell).projection,
            Projection::tableCell);
  test::CopySettings::store().set("prefixMapping", std::string("{\"task\":\"[]\"}"));
  EXPECT_EQ(loadStoredPrefixMapping().prefixForType(ItemType::task), u"[]");
  // A mapping that cannot be parsed gives the default one, not the "[]" read just before.
  test::CopySettings::store().set("prefixMapping", std::string("not json"));
  EXPECT_EQ(loadStoredPrefixMapping(), markup::PrefixMapping::defaultMapping());
}

TEST(CopyTextOptions, oneCopyReadsTheSettingsOnce) {
  const test::CopySettings settings;
  {
    const CopySettingsScope outer;
    EXPECT_TRUE(copyResolveOptions().inlineFormattingDisabled);
    // Changes the store while the outer scope is alive; the scope must go on answering with the
    // earlier value, true.
    test::CopySettings::store().set("inlineFormattingDisabled", false);
    // A nested scope must not refresh the settings, or one copy could mix old and new values.
    const CopySettingsScope inner;
    EXPECT_TRUE(copyResolveOptions().inlineFormattingDisabled);
    // Asked with a vault or for table cells, the options are read anew.
    EXPECT_FALSE(copyResolveOptions(std::nullopt, Projection::tableCell).inlineFormattingDisabled);
  }
  // Both scopes have ended, so the changed value is seen at last.
  EXPECT_FALSE(copyResolveOptions().inlineFormattingDisabled);
}

}  // namespace
}  // namespace kestrow::clipboard
