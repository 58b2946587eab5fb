/*
 * Feeds single texts to rewriteLinks and compares the result, without any files. A link is
 * rewritten when its target names the old path, or the old title if bare titles are allowed, and
 * when it stands in running text and not in code, math, comments or directives. Fragment, display
 * text and line endings survive. An empty optional means that nothing matched, so the caller has
 * no new text to store.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/rename/NoteLinkRenamePropagator.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

namespace kestrow::rename {
namespace {

// One row of a table: a label for the failure message, the input and the result expected for it.
struct RewriteCase {
  std::string name;
  std::u16string text;
  // None: the text needs no change.
  std::optional<std::u16string> expected;
};

std::optional<kf::Text> rewrite(kf::TextView text, kf::TextView oldPath, kf::TextView newPath,
                                bool bare) {
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a top-level path is its own
  // title.
  const kf::TextView oldTitle = oldPath.substr(oldPath.rfind(u'/') + 1);
  const kf::TextView newTitle = newPath.substr(newPath.rfind(u'/') + 1);
  return NoteLinkRenamePropagator::rewriteLinks(text, oldPath, oldTitle, newPath, newTitle, bare,
                                                markup::PrefixMapping::defaultMapping());
}

// Projects/Plan becomes Projects/Roadmap, bare titles allowed.
TEST(NoteLinkRewrite, rewritesLinksToTheOldPathKeepingFragmentAndDisplayText) {
  // The target must match as a whole and in the same letter case: "Projects/Planning" only begins
  // like the old path. Blanks around a target are ignored in the comparison and dropped from the
  // rewritten link.
  const std::vector<RewriteCase> cases = {
      {"fragment and display", u"see [[Projects/Plan#Goals|the plan]]",
       u"see [[Projects/Roadmap#Goals|the plan]]"},
      {"blanks around the target", u"[[ Projects/Plan ]]", u"[[Projects/Roadmap]]"},
      {"blanks before the fragment", u"[[Projects/Plan #Goals]]", u"[[Projects/Roadmap#Goals]]"},
      {"letter case differs", u"[[projects/plan]]", std::nullopt},
      {"another note", u"[[Projects/Planning]] [[Plan2]]", std::nullopt},
      {"bare title", u"[[Plan]]", u"[[Roadmap]]"},
      {"bare title in another folder", u"[[Archive/Plan]]", std::nullopt},
      {"two links on a line", u"[[Plan]] then [[Projects/Plan|p]]!",
       u"[[Roadmap]] then [[Projects/Roadmap|p]]!"},
      {"no link", u"Plan and Projects/Plan", std::nullopt},
      {"inside inline code", u"`[[Plan]]` but [[Plan]]", u"`[[Plan]]` but [[Roadmap]]"},
      {"an accented letter more", u"[[Projects/Pla\u0301n]]", std::nullopt},
  };
  for (const RewriteCase& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(rewrite(item.text, u"Projects/Plan", u"Projects/Roadmap", true), item.expected);
  }
}

// A path written with outer spaces names the note of exactly that path when there was one, as
// links resolve (a folder " Work"), and else the trimmed path.
TEST(NoteLinkRewrite, aPathWrittenWithOuterSpacesFollowsTheNoteItResolvedTo) {
  struct Case {
    std::string name;
    const char16_t* from;
    const char16_t* to;
    // The notes that exist beside the renamed one; they decide what a spaced link resolves to.
    std::vector<kf::Text> otherNotes;
    std::u16string text;
    std::optional<std::u16string> expected;
  };
  // Trimming works one way only. With " Work/z" renamed, "[[ Work/z ]]" matches no path as
  // written, and trimmed it means the other note "Work/z", so it stays. "[[Work/z]]" never gains a
  // space, even if no plain folder exists.
  const std::vector<Case> cases = {
      {"the spaced folder's note",
       u" Work/z",
       u" Work/y",
       {u"Work/z"},
       u"[[ Work/z#H|t]]",
       u"[[ Work/y#H|t]]"},
      {"the plain folder's link stays",
       u" Work/z",
       u" Work/y",
       {u"Work/z"},
       u"[[Work/z]]",
       std::nullopt},
      {"a space after names no path",
       u" Work/z",
       u" Work/y",
       {u"Work/z"},
       u"[[ Work/z ]]",
       std::nullopt},
      {"the plain note renamed",
       u"Work/z",
       u"Work/y",
       {u" Work/z"},
       u"[[Work/z]] [[ Work/z ]]",
       u"[[Work/y]] [[Work/y]]"},
      {"the spaced link stays", u"Work/z", u"Work/y", {u" Work/z"}, u"[[ Work/z]]", std::nullopt},
      {"no spaced folder", u"Work/z", u"Work/y", {}, u"[[ Work/z]]", u"[[Work/y]]"},
      {"no plain folder", u" Work/z", u" Work/y", {}, u"[[Work/z]]", std::nullopt},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    const kf::TextView from = item.from;
    const kf::TextView to = item.to;
    // Tells rewriteLinks which other paths exist. A link that is exactly one of these belongs to
    // that note and must not follow the rename.
    const auto known = [&](const kf::Text& path) {
      return std::find(item.otherNotes.begin(), item.otherNotes.end(), path) !=
             item.otherNotes.end();
    };
    // Bare titles are off here, so only the resolution of paths decides the result.
    EXPECT_EQ(
        NoteLinkRenamePropagator::rewriteLinks(item.text, from, from.substr(from.rfind(u'/') + 1),
                                               to, to.substr(to.rfind(u'/') + 1), false,
                                               markup::PrefixMapping::defaultMapping(), known),
        item.expected);
  }
}

TEST(NoteLinkRewrite, rewritesRunningTextLinesAndLeavesCodeMathCommentsDirectivesAndEscapes) {
  // The character that opens a line decides its kind under the default mapping. A code block ends
  // at its second fence, so the link after it is running text again and changes while the one
  // inside stays.
  const std::vector<RewriteCase> cases = {
      {"plain text", u"a [[Plan]]", u"a [[Roadmap]]"},
      {"heading", u"# About [[Plan]]", u"# About [[Roadmap]]"},
      {"task", u"+ Read [[Plan]]", u"+ Read [[Roadmap]]"},
      {"bullet", u"* [[Plan]]", u"* [[Roadmap]]"},
      {"numbered", u"% [[Plan]]", u"% [[Roadmap]]"},
      {"table row", u"& a | [[Plan]]", u"& a | [[Roadmap]]"},
      {"quotation", u"\" [[Plan]]", u"\" [[Roadmap]]"},
      {"highlight", u"! [[Plan]]", u"! [[Roadmap]]"},
      {"code line", u"` [[Plan]]", std::nullopt},
      {"code block", u"``\n[[Plan]]\n``\n[[Plan]]", u"``\n[[Plan]]\n``\n[[Roadmap]]"},
      {"math line", u"= [[Plan]]", std::nullopt},
      {"comment", u"/ [[Plan]]", std::nullopt},
      {"completion directive", u"- [[Plan]]", std::nullopt},
      {"removal directive", u"_ + [[Plan]]", std::nullopt},
      {"write-to directive", u". [[Plan]]", std::nullopt},
      {"escaped line", u"\\ [[Plan]]", std::nullopt},
  };
  for (const RewriteCase& item : cases) {
    SCOPED_TRACE(item.name);
    // Bare titles aren't allowed here, but "Plan" is also the full path of a top-level note, so
    // "[[Plan]]" still matches.
    EXPECT_EQ(rewrite(item.text, u"Plan", u"Roadmap", false), item.expected);
  }
}

TEST(NoteLinkRewrite, bareTitlesFollowOnlyWhenAllowedOrWhenTheyAreTheVaultPath) {
  struct BareCase {
    std::string name;
    std::u16string oldPath;
    std::u16string newPath;
    bool bare;
    std::optional<std::u16string> expected;
  };
  // "[[X/Plan]]" names another note and stays in every row. Moving "Plan" to "Projects/Plan" keeps
  // the title but changes the path, and as the bare link was the old path it becomes the longer
  // one.
  const std::vector<BareCase> cases = {
      {"folder note, bare not allowed", u"Projects/Plan", u"Projects/Roadmap", false, std::nullopt},
      {"top-level note, bare not allowed", u"Plan", u"Roadmap", false, u"[[Roadmap]] [[X/Plan]]"},
      {"moved into a folder", u"Plan", u"Projects/Plan", false, u"[[Projects/Plan]] [[X/Plan]]"},
      {"folder note, bare allowed", u"Projects/Plan", u"Projects/Roadmap", true,
       u"[[Roadmap]] [[X/Plan]]"},
  };
  for (const BareCase& item : cases) {
    SCOPED_TRACE(item.name);
    EXPECT_EQ(rewrite(u"[[Plan]] [[X/Plan]]", item.oldPath, item.newPath, item.bare),
              item.expected);
  }
}

TEST(NoteLinkRewrite, keepsCarriageReturnsAndTheLineCount) {
  // The second line is code and keeps its link; the blank line and each "\r\n" come back
  // unchanged.
  EXPECT_EQ(rewrite(u"a [[Plan]]\r\n` [[Plan]]\r\n\r\nb [[Plan]]\r\n", u"Plan", u"Roadmap", false),
            std::optional<std::u16string>(u"a [[Roadmap]]\r\n` [[Plan]]\r\n\r\nb [[Roadmap]]\r\n"));
  // Leading and trailing empty lines must not be swallowed when the lines are joined again.
  EXPECT_EQ(rewrite(u"\n\n[[Plan]]\n\n", u"Plan", u"Roadmap", false),
            std::optional<std::u16string>(u"\n\n[[Roadmap]]\n\n"));
}

TEST(NoteLinkRewrite, comparesTargetsInNormalisationFormC) {
  // The old names are given in NFC; a link written decomposed still names the note.
  EXPECT_EQ(rewrite(u"[[Cafe\u0301]]", u"Caf\u00e9", u"Bar", false),
            std::optional<std::u16string>(u"[[Bar]]"));
}

}  // namespace
}  // namespace kestrow::rename
