#pragma once

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/document/DocumentBuilder.h"
#include "core/document/DocumentNode.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Text.h"

// Shared by the tree tests: the default parser and builder, generated notes, and a comparison
// of two trees by everything but their identifiers.
namespace kestrow::document::testing {

inline std::shared_ptr<markup::MarkupParser> defaultParser() {
  static const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  return parser;
}

inline const DocumentBuilder& defaultBuilder() {
  static const DocumentBuilder builder(defaultParser());
  return builder;
}

inline std::unique_ptr<DocumentNode> build(kf::TextView text,
                                           const DocumentNode* previous = nullptr) {
  return defaultBuilder().build(text, DocumentID{u"test"}, {}, previous);
}

// Lines of every item type (default prefixes), block delimiters, directives, tabs, blanks and
// text beyond the BMP.
inline const std::vector<kf::Text>& notePieces() {
  static const std::vector<kf::Text> pieces{u"# Heading",
                                            u"### Deep heading {$ due=2024-05-01}",
                                            u"+ task",
                                            u"  + nested task",
                                            u"\t+ tabbed task",
                                            u"* bullet",
                                            u"% numbered",
                                            u"! highlight",
                                            u"\" quote",
                                            u"` code",
                                            u"``swift",
                                            u"``",
                                            u"++",
                                            u"++ Groceries",
                                            u"= 2 + 2",
                                            u": 25m tea",
                                            u":alarm 7:30 Wake",
                                            u"& a | b",
                                            u"- task",
                                            u"_ + task @ Shop",
                                            u"> + task @ Later",
                                            u". note @ Inbox",
                                            u". \\+ buy milk",
                                            u"/ comment",
                                            u"~",
                                            u", find | replace",
                                            u"$ key=value",
                                            u"^ footnote",
                                            u"fact^ here",
                                            u"\\- escaped",
                                            u"plain text ",
                                            u"emoji 🎉 and 京都",
                                            u"",
                                            u"",
                                            u"   ",
                                            u"**bold** and *it*",
                                            u"see [[Note#Intro|there]]",
                                            u"--",
                                            u"**",
                                            u"\u00a0no-break"};
  return pieces;
}

// Random lines of `pieces`, with CRLF line ends for about a third of the seeds: between
// `minimumLines` and `minimumLines + extraLines - 1` of them, the last line end dropped for about
// half of the seeds.
inline kf::Text generatedNote(const std::vector<kf::Text>& pieces, uint32_t seed,
                              int minimumLines = 5, int extraLines = 40) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  const bool crlf = random() % 3 == 0;
  kf::Text note;
  const int lines = minimumLines + static_cast<int>(random() % static_cast<uint32_t>(extraLines));
  for (int k = 0; k < lines; ++k) {
    note += pieces[pick(random)];
    if (crlf) note += u'\r';
    note += u'\n';
  }
  if (random() % 2 == 0) note.pop_back();
  return note;
}

// Random lines of `notePieces`.
inline kf::Text generatedNote(uint32_t seed, int minimumLines = 5, int extraLines = 40) {
  return generatedNote(notePieces(), seed, minimumLines, extraLines);
}

// A note of `lineCount` random lines of `pieces`, edited one whole line at a time: the way the
// incremental tests walk a note through a series of small edits.
class RandomLineNote {
 public:
  RandomLineNote(const std::vector<kf::Text>& pieces, uint32_t seed, int lineCount = 30)
      : pieces_(pieces), random_(seed) {
    for (int k = 0; k < lineCount; ++k) lines_.push_back(pieces_[random_() % pieces_.size()]);
  }

  // Replaces a random line by a random piece.
  void editOneLine() {
    const kf::Text& piece = pieces_[random_() % pieces_.size()];
    lines_[random_() % lines_.size()] = piece;
  }

  // The lines, each ended by a line feed.
  [[nodiscard]] kf::Text text() const {
    kf::Text note;
    for (const auto& line : lines_) note += line + u'\n';
    return note;
  }

 private:
  const std::vector<kf::Text>& pieces_;
  std::mt19937 random_;
  std::vector<kf::Text> lines_;
};

// The first difference between two trees, by every field but identifiers (identifiers are
// compared only for their consistency: a section entry names the item on its line, an inner
// item names its block); empty when they agree.
std::string treeDifference(const DocumentNode& a, const DocumentNode& b);

}  // namespace kestrow::document::testing
