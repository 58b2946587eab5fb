// Generated Markdown documents through the converter and back through the markup parser:
// every construct must come out as lines the parser reads as the item type the construct
// calls for, and lines no rule takes must come out unchanged.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interchange/MarkdownToKestrow.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"

namespace kestrow::interchange {
namespace {

using markup::ItemType;

// One piece of input with the type expected for each line it converts to, block delimiters
// included.
struct Construct {
  kf::Text markdown;
  ItemType type;
  bool isUnchanged = false;  // a line no rule takes
};

// Draws random constructs from one seeded engine, so each draw shifts the ones after it. The
// standard leaves both the distribution's algorithm and the evaluation order of operands of +
// open, so a seed may give another document on another toolchain; the traced Markdown, not the
// seed, is what reproduces a failure.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  Construct next() {
    // Values 0 to 9 have their own case and 10 falls to the default. A new case needs a higher
    // count, or the draw can't reach all of them.
    switch (pick(11)) {
      case 0:
        // One to six hashes; with seven the line would be ordinary text.
        return {kf::Text(1 + pick(6), u'#') + u" " + words(), ItemType::heading};
      case 1:
        return listOf([&] { return pick(2) ? u"- [ ] " : u"* [ ] "; }, ItemType::task);
      case 2:
        return listOf([&] { return pick(2) ? u"- [x] " : u"+ [X] "; }, ItemType::completion);
      case 3:
        return listOf(
            [&] {
              return std::vector<kf::Text>{u"- ", u"* ", u"+ "}[pick(3)];
            },
            ItemType::bullet);
      case 4:
        return listOf([&] { return number() + u". "; }, ItemType::numbered);
      case 5:
        return quote();
      case 6:
        return fence();
      case 7:
        return table();
      case 8:
        return {std::vector<kf::Text>{u"---", u"***", u"___", u"* * *", u"- - - -"}[pick(5)],
                ItemType::horizontalRule};
      case 9:
        return {u"![" + word() + u"](https://example.org/" + word() + u".png)", ItemType::media};
      default:
        return {plainLine(), ItemType::plainText, true};
    }
  }

 private:
  // Returns 0 to count - 1. The count must be at least 1, as 0 would wrap around to the largest
  // size_t.
  size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }

  // No entry is empty or contains a pipe, so a word can fill a table cell without splitting it.
  // The inline markup has to pass through without changing a line's type.
  kf::Text word() {
    static const std::vector<kf::Text> words{u"alpha",     u"beta",   u"note",   u"plan",  u"x",
                                             u"caf\u00e9", u"*emph*", u"`code`", u"[a](b)"};
    return words[pick(words.size())];
  }
  kf::Text words() {
    kf::Text text = word();
    for (size_t n = pick(4); n > 0; --n) text += u" " + word();
    return text;
  }
  // Starts with a letter, so no rule takes it.
  kf::Text plainLine() {
    return std::vector<kf::Text>{u"plain", u"Some", u"text"}[pick(3)] + u" " + words();
  }
  kf::Text number() {
    const std::string digits = std::to_string(1 + pick(30));
    return kf::Text(digits.begin(), digits.end());
  }
  kf::Text indent() { return std::vector<kf::Text>{u"", u"  ", u"    ", u"\t", u" "}[pick(5)]; }

  // Calls the marker once per line, so one list of one to three lines can mix "-", "*" and "+".
  template <class Marker>
  Construct listOf(Marker&& marker, ItemType type) {
    kf::Text text;
    for (size_t n = 1 + pick(3); n > 0; --n) {
      if (!text.empty()) text += u"\n";
      // The first line gets no indent, since four spaces or a tab at the start of a construct
      // could make it indented code.
      text += (text.empty() ? kf::Text() : indent()) + kf::Text(marker()) + words();
    }
    return {text, type};
  }

  // The first line alone decides the expected type: if it is bold the whole group is a highlight,
  // whatever style the later lines have.
  Construct quote() {
    const bool isHighlight = pick(2) == 0;
    const auto line = [&](bool bold) {
      return std::vector<kf::Text>{u"> ", u">", u" > ", u"> > "}[pick(4)] +
             (bold ? u"**" + words() + u"**" : words());
    };
    kf::Text text = line(isHighlight);
    for (size_t n = pick(3); n > 0; --n) text += u"\n" + line(pick(2) == 0);
    return {text, isHighlight ? ItemType::highlight : ItemType::quotation};
  }

  Construct fence() {
    const kf::Text marks = pick(2) ? u"```" : u"~~~~";
    kf::Text text = marks + std::vector<kf::Text>{u"", u"swift", u" python "}[pick(3)];
    // Zero to three body lines. None can close the fence, because no word begins with three
    // backticks or tildes.
    for (size_t n = pick(4); n > 0; --n) text += u"\n" + indent() + words();
    // Always closed: an open fence would take every construct after it.
    text += u"\n" + marks + std::vector<kf::Text>{u"", marks.substr(0, 1), u"  "}[pick(3)];
    return {text, ItemType::code};
  }

  // A header, a separator row and up to two further rows, all with the same number of columns.
  Construct table() {
    const size_t columns = 1 + pick(3);
    const auto row = [&](bool separator) {
      kf::Text text = u"|";
      for (size_t c = 0; c < columns; ++c) text += separator ? u" :-- |" : u" " + word() + u" |";
      return text;
    };
    kf::Text text = row(false) + u"\n" + row(true);
    for (size_t n = pick(3); n > 0; --n) text += u"\n" + row(false);
    return {text, ItemType::table};
  }

  std::mt19937 random_;
};

// Yields one line more than there are line breaks: empty text gives one empty line, and "a\n"
// gives "a" and an empty line. The line arithmetic in the test relies on this.
std::vector<kf::Text> splitLines(const kf::Text& text) {
  std::vector<kf::Text> lines{{}};
  for (const char16_t unit : text) {
    if (unit == u'\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(unit);
    }
  }
  return lines;
}

TEST(MarkdownToKestrowProperty, convertedLinesParseAsTheirConstructsType) {
  const auto& mapping = markup::PrefixMapping::defaultMapping();
  const auto parser = markup::MarkupParser::create(mapping);
  for (unsigned seed = 1; seed <= 300; ++seed) {
    Generator generator(seed);
    std::vector<Construct> constructs;
    kf::Text markdown;
    // One to seven constructs: seed 6 gives seven and seed 7 gives one.
    for (size_t n = 1 + seed % 7; n > 0; --n) {
      constructs.push_back(generator.next());
      // The blank line keeps neighbours apart. Without it two quotes would merge, and text
      // followed by "---" would turn into a heading.
      if (!markdown.empty()) markdown += u"\n\n";
      markdown += constructs.back().markdown;
    }
    SCOPED_TRACE(kf::toUtf8(markdown));
    const kf::Text converted =
        MarkdownToKestrow::convert(markdown, mapping, markup::TableFormat::kestrow);
    const auto items =
        markup::BlockParser::process(parser->parseText(converted, {}, false), {}, false);
    const std::vector<kf::Text> lines = splitLines(converted);
    // The parser must return one item per line, as the loop below uses the same index for both.
    ASSERT_EQ(items.size(), lines.size());

    // Constructs are separated by one blank line, which converts to one empty line.
    size_t line = 0;
    for (const Construct& construct : constructs) {
      // Converting the construct alone tells how many lines it takes up. A two-line quote, for
      // instance, becomes four with its delimiters.
      const kf::Text alone =
          MarkdownToKestrow::convert(construct.markdown, mapping, markup::TableFormat::kestrow);
      const size_t count = splitLines(alone).size();
      SCOPED_TRACE(kf::toUtf8(alone));
      ASSERT_LE(line + count, items.size());
      if (construct.isUnchanged) {
        EXPECT_EQ(alone, construct.markdown);
      }
      for (size_t i = line; i < line + count; ++i) {
        EXPECT_EQ(items[i].type, construct.type) << "line " << i << ": " << kf::toUtf8(lines[i]);
      }
      line += count;
      // The last construct has no separator line after it.
      if (line < lines.size()) {
        EXPECT_EQ(lines[line], u"");
      }
      line += 1;
    }
    // The loop also steps over a separator after the last construct. Two one-line constructs make
    // three lines, and the counter ends at 4.
    EXPECT_EQ(line, lines.size() + 1);
  }
}

}  // namespace
}  // namespace kestrow::interchange
