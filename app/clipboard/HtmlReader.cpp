/*
 * Converts HTML into rich text: one string with runs of formatting, paragraph styles and embedded
 * images. libxml2 parses the bytes into a tree, and the Reader walks it in document order, holding
 * the formatting in force in its fields. Elements change those fields for their children and put
 * them back afterwards, while text nodes append to the output with whatever is in force.
 * Paragraphs open at their first content and close at block boundaries, line breaks and table
 * cells, so tags without content leave no blank lines.
 */
#include "app/clipboard/HtmlReader.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <vector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include "platform/base/Base64.h"
#include "platform/base/Text.h"

namespace kestrow::clipboard {

// Named, not anonymous: the target's sources are compiled together.
namespace htmlreading {

// Point sizes for h1 to h3; the deeper levels keep the size in force and are told apart by bold
// alone.
constexpr double headingSizes[] = {24, 20, 17};
constexpr double bodySize = 12;

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

// The view points into the node's own name, so it is valid as long as the document is.
std::string_view nameOf(const xmlNode* node) {
  return node->name == nullptr ? std::string_view{}
                               : std::string_view(reinterpret_cast<const char*>(node->name));
}

// xmlGetProp returns a copy the caller must free, hence the move into a string. A missing
// attribute gives none, one without a value an empty string; checkbox() relies on the difference.
std::optional<std::string> attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements that end the paragraph before and after them. Table cells are not listed because
// element() gives them steps of their own.
bool isBlock(std::string_view name) {
  return isOneOf(
      name, {"p",     "div",        "h1",     "h2",         "h3",      "h4",     "h5",      "h6",
             "li",    "blockquote", "pre",    "section",    "article", "header", "footer",  "main",
             "aside", "nav",        "figure", "figcaption", "dt",      "dd",     "address", "hr",
             "ul",    "ol",         "dl",     "table",      "tr",      "caption"});
}

// Elements dropped together with everything inside them.
bool isSkipped(std::string_view name) {
  return isOneOf(name, {"script", "style", "head", "title", "template", "noscript", "object",
                        "iframe", "svg", "math", "select", "button", "textarea"});
}

// The no-break space is not among these, so it takes no part in collapsing.
bool isSpace(char16_t unit) {
  return unit == u' ' || unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'\f';
}

// "data:image/png;base64,…" → the bytes and the file extension; anything else (remote or
// relative addresses, other encodings) → none.
std::optional<RichTextAttachment> dataImage(std::string_view source) {
  constexpr std::string_view prefix = "data:image/";
  if (source.substr(0, prefix.size()) != prefix) return std::nullopt;
  const auto semicolon = source.find(';');
  const auto comma = source.find(',');
  // Between the type and the comma exactly ";base64" is accepted, so an address with a further
  // parameter, such as a charset, gives none.
  if (semicolon == std::string_view::npos || comma == std::string_view::npos || comma < semicolon ||
      source.substr(semicolon, comma - semicolon) != ";base64") {
    return std::nullopt;
  }
  std::string type(source.substr(prefix.size(), semicolon - prefix.size()));
  if (type == "jpeg") type = "jpg";
  if (type == "svg+xml") return std::nullopt;
  std::string encoded;
  for (char c : source.substr(comma + 1)) {
    // Encoded data is often wrapped over several lines, so white space is taken out before
    // decoding.
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') encoded += c;
  }
  auto bytes = kf::base64Decode(encoded);
  if (!bytes || bytes->empty()) return std::nullopt;
  // The type from the address becomes the extension: "image/png" gives "image.png".
  return RichTextAttachment{.contents = std::move(*bytes), .fileName = "image." + type};
}

std::string lowered(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
  // above 0x7F can be as plain char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Returns a part of the caller's text without copying it, so the result must not outlive that
// text.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// Knows lower-case digits only; cssColour lowers its text first.
std::optional<int> hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// "#rgb", "#rrggbb" or one of the names our exports use; none for anything else.
std::optional<kf::Rgba> cssColour(std::string_view value) {
  const std::string text = lowered(trimmed(value));
  if (text == "red") return kf::Rgba{.red = 1};
  if (text == "black") return kf::Rgba{};
  if (text == "gray" || text == "grey") return kf::Rgba{.red = 0.5, .green = 0.5, .blue = 0.5};
  if (text.size() != 4 && text.size() != 7) return std::nullopt;
  if (text[0] != '#') return std::nullopt;
  const bool shortForm = text.size() == 4;
  double parts[3] = {};
  for (size_t part = 0; part < 3; ++part) {
    // In the short form both digits come from the same place, which doubles them: in "#f80" the 8
    // becomes 0x88 = 136, or about 0.53. In "#336699" the second part reads places 3 and 4, giving
    // 0x66 = 102, or 0.4.
    const auto high = hexDigit(text[shortForm ? 1 + part : 1 + part * 2]);
    const auto low = hexDigit(text[shortForm ? 1 + part : 2 + part * 2]);
    if (!high || !low) return std::nullopt;
    parts[part] = (*high * 16 + *low) / 255.0;
  }
  return kf::Rgba{.red = parts[0], .green = parts[1], .blue = parts[2]};
}

// "18px" or "18" → 18; none for other units, nothing or a size out of reason.
std::optional<double> cssPixels(std::string_view value) {
  std::string text = lowered(trimmed(value));
  if (text.ends_with("px")) text.resize(text.size() - 2);
  // The length limit bounds the number before the range check below sees it.
  if (text.empty() || text.size() > 6) return std::nullopt;
  double number = 0;
  for (char c : text) {
    // Digits alone pass, so "12.5px", "-3" and "2em" all give none.
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 1 || number > 400) return std::nullopt;
  return number;
}

// Holds the output and the formatting in force while the tree is walked. It serves a single
// document, since read() moves the output away and the counters are not reset.
class Reader {
 public:
  explicit Reader(HtmlReader::Options options) : options_(options) {}

  // The order matters: text after the last block is still an open paragraph, which must be ended
  // before the final line feed can be dropped.
  RichText read(const xmlNode* root) {
    walk(root, 0);
    endParagraph();
    dropFinalTerminator();
    return std::move(out_);
  }

 private:
  // The current place in one open table. -1 means that no row, or no cell in the row, has started
  // yet, so the first increment gives 0.
  struct Table {
    int64_t id = 0;
    int64_t row = -1;
    int64_t column = -1;
  };

  // A snapshot of the formatting in force, taken anew for each append. A size from a style
  // attribute beats the heading's, which beats the body size; a heading is bold even when its size
  // was overridden.
  RichTextRun attributes() const {
    RichTextRun run;
    run.font = RichTextFont{.pointSize = fontSize_.value_or(headingSize_.value_or(bodySize)),
                            .isBold = bold_ > 0 || headingSize_.has_value(),
                            .isItalic = italic_ > 0,
                            .isFixedPitch = fixed_ > 0 || preformatted_ > 0};
    run.link = link_;
    run.isStrikethrough = strike_ > 0;
    run.isUnderlined = underline_ > 0;
    run.colour = colour_;
    return run;
  }

  RichTextParagraphStyle currentStyle() const {
    RichTextParagraphStyle style;
    // The innermost table alone decides the cell, so a paragraph in a nested table belongs to that
    // table.
    if (!tables_.empty() && tables_.back().row >= 0 && tables_.back().column >= 0) {
      style.tableCell = TableCellBlock{
          .table = tables_.back().id, .row = tables_.back().row, .column = tables_.back().column};
    }
    if (itemMarker_) style.listMarker = *itemMarker_;
    if (itemMarker_ && options_.indentNestedLists && lists_.size() > 1) {
      // The outermost list is not indented: an item two lists deep gets one step, three deep two.
      style.headIndent = HtmlReader::nestedListIndent * static_cast<double>(lists_.size() - 1);
      style.firstLineHeadIndent = style.headIndent;
    }
    return style;
  }

  // Starts the paragraph's content: its style is the one in force at its first character.
  void beginContent() {
    // Later calls in the same paragraph do nothing, so an element opened halfway through can't
    // change the paragraph's style.
    if (hasContent_) return;
    hasContent_ = true;
    paragraphStyle_ = currentStyle();
  }

  // Empty text returns before a paragraph is opened, which keeps empty nodes from producing lines.
  void appendText(kf::TextView text) {
    if (text.empty()) return;
    beginContent();
    out_.append(text, attributes());
  }

  void dropTrailingSpace() {
    if (out_.text.empty() || out_.text.back() != u' ' || out_.runs.empty()) return;
    // Keeps the removal inside the current paragraph.
    if (static_cast<int64_t>(out_.text.size()) <= paragraphStart_) return;
    out_.text.pop_back();
    // The run lengths must add up to the text's length, so the last run shrinks with it and goes
    // once it is empty.
    if (--out_.runs.back().length == 0) out_.runs.pop_back();
  }

  // Does nothing unless content was begun. Nested blocks closing together, as in
  // `<div><p>a</p></div>`, therefore give one paragraph.
  void endParagraph() {
    if (!hasContent_) return;
    dropTrailingSpace();
    const auto start = paragraphStart_;
    // The line feed belongs to the paragraph's range: "ab" starting at 0 is recorded with length
    // 3.
    out_.append(u"\n", attributes());
    const auto end = static_cast<int64_t>(out_.text.size());
    // Plain paragraphs get no range, so a gap between ranges means the default style.
    if (paragraphStyle_ != RichTextParagraphStyle{}) {
      out_.paragraphStyles.push_back(
          RichTextParagraphRange{.start = start, .length = end - start, .style = paragraphStyle_});
    }
    paragraphStart_ = end;
    hasContent_ = false;
  }

  // The last paragraph ends the text: its line feed would read as one more, empty, line.
  void dropFinalTerminator() {
    if (out_.text.empty() || out_.text.back() != u'\n' || out_.runs.empty()) return;
    out_.text.pop_back();
    if (--out_.runs.back().length == 0) out_.runs.pop_back();
    const auto end = static_cast<int64_t>(out_.text.size());
    if (!out_.paragraphStyles.empty()) {
      auto& last = out_.paragraphStyles.back();
      // The last range may have covered the removed line feed. One with start 5 and length 1 in a
      // text now 5 long shrinks to 0 and is removed.
      if (last.start + last.length > end) last.length = end - last.start;
      if (last.length <= 0) out_.paragraphStyles.pop_back();
    }
  }

  void text(const xmlNode* node) {
    if (node->content == nullptr) return;
    const kf::Text content = kf::toUtf16(reinterpret_cast<const char*>(node->content));
    // Inside pre, white space is kept and every line feed ends a paragraph. For "a\nb" the "a" is
    // closed and "b" stays open, so inline elements that follow continue its line.
    if (preformatted_ > 0) {
      size_t start = 0;
      // `start` may equal the size after a closing line feed. That pass finds an empty rest,
      // appends nothing and leaves the loop.
      while (start <= content.size()) {
        const size_t newline = content.find(u'\n', start);
        const size_t end = newline == kf::Text::npos ? content.size() : newline;
        kf::Text line = content.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        if (newline == kf::Text::npos) {
          appendText(line);
          break;
        }
        // An empty line inside pre stays a line of the block.
        if (line.empty()) beginContent();
        appendText(line);
        endParagraph();
        start = newline + 1;
      }
      return;
    }
    if (!tables_.empty() && (tables_.back().row < 0 || tables_.back().column < 0)) {
      // Text between a table's rows or cells is not shown by a browser either.
      return;
    }
    // A run of white space shows as one space, in the run where it starts; none at the start
    // of a paragraph (and the one at its end is dropped when the paragraph ends).
    kf::Text collapsed;
    // The space before a unit may lie in an earlier node, so the test looks at the output while
    // nothing has been collected here: "a " followed by `<b> b</b>` gives a single space.
    for (char16_t unit : content) {
      if (isSpace(unit)) {
        const bool afterSpace = collapsed.empty() ? (!hasContent_ || out_.text.back() == u' ')
                                                  : collapsed.back() == u' ';
        if (!afterSpace) collapsed += u' ';
        continue;
      }
      // A no-break space becomes an ordinary one without the test above, so two in a row stay two.
      collapsed += unit == u'\u00A0' ? u' ' : unit;
    }
    if (collapsed == u" ") {
      out_.append(collapsed, attributes());
      return;
    }
    appendText(collapsed);
  }

  // An image without a source, or with one that dataImage refuses, leaves no trace in the text.
  void image(const xmlNode* node) {
    const auto source = attribute(node, "src");
    if (!source) return;
    auto attachment = dataImage(*source);
    if (!attachment) return;
    beginContent();
    RichTextRun run = attributes();
    // The index the attachment is about to get, so it must be taken before the push.
    run.attachment = out_.attachments.size();
    out_.attachments.push_back(std::move(*attachment));
    // U+FFFC, the object replacement character, holds the image's place in the text, and its run
    // carries the index.
    const char16_t replacement = u'\uFFFC';
    out_.append(kf::TextView(&replacement, 1), run);
  }

  void checkbox(const xmlNode* node) {
    auto type = attribute(node, "type");
    if (!type) return;
    std::transform(type->begin(), type->end(), type->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (*type != "checkbox") return;
    // Presence counts and not the value, so `checked="false"` is a ticked box as well.
    const bool checked = attribute(node, "checked").has_value();
    // The converter reads a leading ballot box as a task line; it then no longer is a list item.
    if (!hasContent_) itemMarker_.reset();
    // Appending may open the paragraph and fix its style, which is why the marker had to be
    // cleared first.
    appendText(checked ? u"\u2611 " : u"\u2610 ");
  }

  // Applies the declarations to the same fields the tags change, so element() undoes them with the
  // rest. Properties not handled below are ignored.
  void applyInlineStyle(const xmlNode* node) {
    const auto style = attribute(node, "style");
    if (!style) return;
    std::string_view rest = *style;
    while (!rest.empty()) {
      // Without a further semicolon find() returns npos, and the minimum turns that into the rest
      // of the text.
      const size_t end = std::min(rest.find(';'), rest.size());
      const std::string_view declaration = rest.substr(0, end);
      // Skips the semicolon too, but no further than the end.
      rest.remove_prefix(std::min(end + 1, rest.size()));
      const size_t colon = declaration.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string property = lowered(trimmed(declaration.substr(0, colon)));
      const std::string value = lowered(trimmed(declaration.substr(colon + 1)));
      if (property == "text-decoration" || property == "text-decoration-line") {
        // One value may name several lines, so "underline line-through" raises both counters.
        if (value.find("line-through") != std::string::npos) ++strike_;
        if (value.find("underline") != std::string::npos) ++underline_;
      } else if (property == "color") {
        if (auto colour = cssColour(value)) colour_ = *colour;
      } else if (property == "font-family") {
        if (value.find("monospace") != std::string::npos) ++fixed_;
      } else if (property == "font-size") {
        if (auto size = cssPixels(value)) fontSize_ = *size;
      }
    }
  }

  // Handles one element: changes the state by its name, walks the children, then restores the
  // state. The br, img and input branches return before anything is saved, because they have no
  // children to format.
  void element(const xmlNode* node, int depth) {
    const std::string_view name = nameOf(node);
    if (isSkipped(name)) return;
    if (name == "br") {
      // Opening the paragraph first lets a break stand for an empty line: `a<br><br>b` gives "a",
      // an empty paragraph and "b".
      beginContent();
      endParagraph();
      return;
    }
    if (name == "img") {
      image(node);
      return;
    }
    if (name == "input") {
      checkbox(node);
      return;
    }

    // Saved and restored around the element's children.
    const int bold = bold_, italic = italic_, fixed = fixed_, preformatted = preformatted_;
    const int strike = strike_, underline = underline_;
    const std::optional<kf::Rgba> colour = colour_;
    const std::optional<double> headingSize = headingSize_, fontSize = fontSize_;
    const std::optional<std::string> link = link_;
    const std::optional<ListMarker> itemMarker = itemMarker_;
    // For the stacks the size is enough. Children bring them back to their own starting size, so
    // what lies above it afterwards was pushed by this element.
    const size_t listDepth = lists_.size();
    const size_t tableDepth = tables_.size();

    const bool block = isBlock(name);
    // Must come before the changes below, or the line feed closing the previous paragraph would
    // take this element's formatting.
    if (block) endParagraph();
    if (name == "b" || name == "strong") ++bold_;
    if (name == "i" || name == "em" || name == "cite" || name == "var") ++italic_;
    if (name == "code" || name == "kbd" || name == "samp" || name == "tt") ++fixed_;
    if (name == "pre") ++preformatted_;
    if (name == "s" || name == "del" || name == "strike") ++strike_;
    if (name == "u" || name == "ins") ++underline_;
    // The digit test keeps out "hr", the other two-letter name starting with h that isBlock lists.
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
      const int level = name[1] - '0';
      if (level <= 3) {
        headingSize_ = headingSizes[level - 1];
      } else {
        ++bold_;
      }
    }
    if (name == "a") {
      // An anchor without an address, such as a mere target, leaves an enclosing link in force.
      if (auto href = attribute(node, "href"); href && !href->empty()) link_ = std::move(*href);
    }
    if (name == "ul") lists_.push_back(ListMarker::other);
    if (name == "ol") lists_.push_back(ListMarker::decimal);
    // The innermost list decides the marker; an item outside any list gets the generic one.
    if (name == "li") itemMarker_ = lists_.empty() ? ListMarker::other : lists_.back();
    // Ids count up from 1 over the whole document, so a nested table never shares one with the
    // table around it.
    if (name == "table") tables_.push_back(Table{.id = ++tableCount_});
    // Comes after the tag's own effect and before the children, so the style adds to what the tag
    // set.
    if (options_.inlineStyles) applyInlineStyle(node);
    if (name == "tr" && !tables_.empty()) {
      ++tables_.back().row;
      // Back to -1, so the row's first cell becomes column 0.
      tables_.back().column = -1;
    }
    const bool cell = (name == "td" || name == "th") && !tables_.empty();
    if (cell) {
      // Text still open must be closed before the column moves on.
      endParagraph();
      // A cell met before any row starts row 0 by itself.
      if (tables_.back().row < 0) tables_.back().row = 0;
      // Each cell advances by one column; spans are not looked at.
      ++tables_.back().column;
    }

    // Bounds the recursion. An element at the limit still has its own effect, but its children are
    // left out.
    if (depth < HtmlReader::maxDepth) {
      for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        walk(child, depth + 1);
      }
    }

    if (cell) {
      // Every cell is a paragraph of its own, an empty one too, so the grid keeps its place.
      beginContent();
      endParagraph();
    } else if (block) {
      // Closed before the state is restored, so the line feed keeps this element's formatting.
      endParagraph();
    }
    // Saved values are put back instead of counting down, because a style attribute may have
    // raised a counter on top of the tag.
    bold_ = bold;
    italic_ = italic;
    fixed_ = fixed;
    preformatted_ = preformatted;
    strike_ = strike;
    underline_ = underline;
    colour_ = colour;
    headingSize_ = headingSize;
    fontSize_ = fontSize;
    link_ = link;
    itemMarker_ = itemMarker;
    lists_.resize(listDepth);
    // A table's entry goes when the table itself ends. Row and column live in that entry, so they
    // survive the end of each row and cell.
    tables_.resize(tableDepth);
  }

  // Sends a node to the handler for its type. Comments and other kinds fall to the default and add
  // nothing.
  void walk(const xmlNode* node, int depth) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        text(node);
        break;
      case XML_ELEMENT_NODE:
        element(node, depth);
        break;
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
        // The document node is where the walk starts; it has children but no formatting of its
        // own.
        for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
          walk(child, depth + 1);
        }
        break;
      default:
        break;
    }
  }

  HtmlReader::Options options_;
  RichText out_;
  // Where the current paragraph starts in the output, in UTF-16 units.
  int64_t paragraphStart_ = 0;
  // Whether the current paragraph is open, which an empty line or cell can be without any text.
  bool hasContent_ = false;
  RichTextParagraphStyle paragraphStyle_;
  // Depth counters and not flags, so nested elements of the same kind add up; above zero means on.
  int bold_ = 0;
  int italic_ = 0;
  int fixed_ = 0;
  int preformatted_ = 0;
  int strike_ = 0;
  int underline_ = 0;
  std::optional<kf::Rgba> colour_;
  std::optional<double> headingSize_;
  // A size the style attribute set, over the heading's.
  std::optional<double> fontSize_;
  std::optional<std::string> link_;
  // Set while inside a list item, and cleared early for an item that opens with a checkbox.
  std::optional<ListMarker> itemMarker_;
  // The open lists, innermost last.
  std::vector<ListMarker> lists_;
  std::vector<Table> tables_;
  int64_t tableCount_ = 0;
};

// Judges by the byte order mark alone: FF FE is little-endian UTF-16, FE FF big-endian. Anything
// else, input shorter than two bytes included, is taken as UTF-8.
const char* encodingOf(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return "UTF-16LE";
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return "UTF-16BE";
  }
  return "UTF-8";
}

}  // namespace htmlreading

namespace HtmlReader {

kf::Expected<RichText, Error> read(std::string_view html) { return read(html, Options{}); }

kf::Expected<RichText, Error> read(std::string_view html, const Options& readerOptions) {
  if (html.empty()) return kf::unexpected(Error{.description = "empty HTML"});
  // The parser takes the length as an int, so a larger size would not survive the cast below.
  if (html.size() > static_cast<size_t>(INT32_MAX)) {
    return kf::unexpected(Error{.description = "HTML too large"});
  }
  // Damaged markup still yields a tree, problems are not printed, and the parser may not fetch
  // anything from the network.
  const int options =
      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_RECOVER;
  std::unique_ptr<xmlDoc, htmlreading::DocFree> doc(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, htmlreading::encodingOf(html), options));
  // The recovering parser can still return no document at all, which is reported as an error here.
  if (!doc) return kf::unexpected(Error{.description = "HTML could not be parsed"});
  htmlreading::Reader reader(readerOptions);
  // libxml2 gives documents and nodes the same leading fields, type and children among them, so
  // the document can be walked as a node. The result owns its text, so freeing the tree on return
  // is fine.
  return reader.read(reinterpret_cast<const xmlNode*>(doc.get()));
}

}  // namespace HtmlReader

}  // namespace kestrow::clipboard
