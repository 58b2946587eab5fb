/*
 * Checks how note markup is rendered to Markdown, to an HTML fragment and to a whole HTML
 * document. Short notes go straight into the rendering functions, without a vault or a service,
 * and the output is compared whole or searched for the parts that matter. The picture test alone
 * needs a folder on disk, which it makes and removes itself.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "app/automation/AutomationRendering.h"
#include "app/media/MediaFiles.h"
#include "platform/base/MainThread.h"

namespace kestrow::automation {
namespace {

class AutomationRenderingTest : public ::testing::Test {
 protected:
  void SetUp() override { kf::markMainThread(); }
};

// The expected strings are compared whole, so blank lines and final newlines count. A note's own
// "# H" becomes "## H" even when no title is given, which leaves the first level to the title.
TEST_F(AutomationRenderingTest, translatesEachItemToMarkdown) {
  struct Case {
    const char* name;
    kf::Text text;
    std::optional<kf::Text> title;
    kf::Text markdown;
  };
  const Case cases[] = {
      {"one task with a title", u"+ buy milk", u"T", u"# T\n\n- [ ] buy milk\n"},
      {"numbered items share a marker", u"% a\n% b\n% c", std::nullopt, u"1. a\n1. b\n1. c\n"},
      {"headings, completions, highlights, quotations", u"# H\n- done\n! hot\n\" said",
       std::nullopt, u"## H\n\n- [x] done\n> **hot**\n\n> said\n\n"},
      {"a code block loses its fences", u"``\nx = 1\n``", std::nullopt, u"    x = 1\n"},
      {"a code line", u"` x", std::nullopt, u"`x`\n"},
      {"empty plain lines and comments are dropped", u"text\n\n/ note", std::nullopt, u"text\n\n"},
      {"an empty title adds nothing", u"* b", u"", u"- b\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(renderNoteMarkdown(test.text, test.title), test.markdown);
  }
}

// "Tasks" isn't in the note: it is the heading the renderer puts over the task "+ first". The
// group is one level below the level asked for, and both are kept within 1 to 6.
TEST_F(AutomationRenderingTest, headsSectionsAndGroupsAtTheLevelAskedFor) {
  struct Case {
    int64_t level;
    kf::Text section;
    kf::Text group;
  };
  // Level 0 shows that the group counts from the level asked for, not from the corrected one: the
  // section is raised to 1, and the group is 0 + 1 = 1 and not 2. At 7 both stop at 6.
  const Case cases[] = {{2, u"<h2>Plan</h2>", u"<h3>Tasks</h3>"},
                        {1, u"<h1>Plan</h1>", u"<h2>Tasks</h2>"},
                        {0, u"<h1>Plan</h1>", u"<h1>Tasks</h1>"},
                        {7, u"<h6>Plan</h6>", u"<h6>Tasks</h6>"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.level);
    const kf::Text html = renderNoteBodyHTML(u"# Plan\n+ first", test.level, std::nullopt);
    EXPECT_NE(html.find(test.section), kf::Text::npos) << kf::toUtf8(html);
    EXPECT_NE(html.find(test.group), kf::Text::npos) << kf::toUtf8(html);
    // The group must follow its section; finding both somewhere in the text would not show that.
    EXPECT_LT(html.find(test.section), html.find(test.group));
    EXPECT_NE(html.find(u"first"), kf::Text::npos);
    EXPECT_NE(html.back(), u'\n');
  }
}

TEST_F(AutomationRenderingTest, escapesHeadingsAndWrapsTheDocument) {
  const kf::Text html = renderNoteBodyHTML(u"# <a>", 2, std::nullopt);
  EXPECT_NE(html.find(u"<h2>&lt;a&gt;</h2>"), kf::Text::npos) << kf::toUtf8(html);
  // An empty note gives an empty fragment, so the document below holds nothing but its title.
  EXPECT_EQ(renderNoteBodyHTML(u"", 1, std::nullopt), u"");
  EXPECT_EQ(renderNoteHTMLDocument(u"", u"Empty", std::nullopt),
            u"<html><body><h1>Empty</h1></body></html>");
  const kf::Text document = renderNoteHTMLDocument(u"# S", u"T", std::nullopt);
  // The title takes the first level, so the document's body equals the fragment rendered from
  // level 2.
  EXPECT_EQ(document, u"<html><body><h1>T</h1>" + renderNoteBodyHTML(u"# S", 2, std::nullopt) +
                          u"</body></html>");
}

// Flour is 900 / 1000 * 100 = 90, water 700 / 1000 * 100 = 70, and the total 900 + 700 = 1600.
TEST_F(AutomationRenderingTest, tableCellsCarryTheirFormulasValuesAsThePaneShowsThem) {
  const kf::Text note =
      u"# Dough\n&& Recipe\nIngredient | Grams | Percent\nFlour | 900 | {=Grams / 1000 * 100}\n"
      u"Water | 700 | {=Grams / 1000 * 100}\nTotal | {=sum(Grams)} |\n&&\n";
  for (const kf::Text& html : {renderNoteBodyHTML(note, 1, std::nullopt),
                               renderNoteHTMLDocument(note, u"Bake", std::nullopt)}) {
    const std::string text = kf::toUtf8(html);
    EXPECT_NE(text.find("<td>Flour</td><td>900</td><td>90</td>"), std::string::npos) << text;
    EXPECT_NE(text.find("<td>Water</td><td>700</td><td>70</td>"), std::string::npos) << text;
    EXPECT_NE(text.find("<td>Total</td><td>1600</td>"), std::string::npos) << text;
    // The column heading "Grams" stays in the output, so the search includes the slash, which
    // occurs in the formulas alone.
    EXPECT_EQ(text.find("Grams /"), std::string::npos) << text;
    EXPECT_EQ(text.find("sum("), std::string::npos) << text;
  }
}

TEST_F(AutomationRenderingTest, picturesAreAddressedInTheVaultsMediaFolder) {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/kestrow-automation-vault-XXXXXX";
  const char* made = mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  const std::filesystem::path vault(made);
  const std::filesystem::path media = vault / std::string(media::mediaFolderName);
  std::filesystem::create_directories(media);
  std::ofstream(media / "crumb.png") << "png";
  const std::string inVault = "file://" + media.string() + "/";

  // A media line and a picture inside a line, in the fragment and in the whole document.
  const kf::Text note = u"# Bake\n@ crumb.png\n* see {@ crumb.png} first\n";
  for (const kf::Text& html :
       {renderNoteBodyHTML(note, 1, vault), renderNoteHTMLDocument(note, u"Bake", vault)}) {
    const std::string text = kf::toUtf8(html);
    // The two expected tags differ only in how they close, " />" or ">", so neither search can be
    // satisfied by the other's picture.
    EXPECT_NE(text.find("<img src=\"" + inVault + "crumb.png\" alt=\"crumb.png\" />"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<img src=\"" + inVault + "crumb.png\" alt=\"crumb.png\">"),
              std::string::npos)
        << text;
  }
  // Reached even when a check above fails, since EXPECT doesn't leave the test.
  std::filesystem::remove_all(vault);
}

}  // namespace
}  // namespace kestrow::automation
