/*
 * Reads RTF in one forward pass into a `RichText`. Braces push and pop groups that inherit
 * formatting and destination, control words change the top group, and other bytes gather in a
 * buffer. The buffer is flushed before a group boundary or control word changes state, so text is
 * decoded and styled as it was read. The destination then sends it to the document, a font name, a
 * list marker, a field instruction or an attachment name. Fonts and lists are looked up as text is
 * written, so their tables must come first. An error ends the pass without a partial result.
 */
#include "app/clipboard/RtfReader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/ucnv.h>

#include "platform/base/Whitespace.h"

namespace kestrow::clipboard::RtfReader {

namespace {

constexpr char16_t objectReplacement = u'\uFFFC';

// Where a group's text goes. Nested groups inherit it, so text inside a skipped group is dropped
// too unless a word there sets another destination.
enum class Destination {
  text,
  skip,
  fontTable,
  listTable,
  listOverrideTable,
  levelMarker,
  fieldInstruction,
  picture,
  namedAttachment,
};

// One font table entry, filled in by `word` and `fontName` while the table is read, then consulted
// for run attributes and for the code page.
struct FontDefinition {
  std::string rawName;  // bytes up to the ";" in the font's code page
  kf::Text name;
  bool isFixedPitch = false;
  bool isBold = false;
  bool isItalic = false;
  int64_t charset = 0;
  // Set at the ";" that ends the name; later text in the entry is ignored.
  bool isNamed = false;
};

// Copied into each nested group, so a change made inside braces ends with them.
struct CharacterState {
  int64_t font = -1;  // -1: the default font
  // Half-points, so the default of 24 is 12 points.
  int64_t halfPoints = 24;
  bool isBold = false;
  bool isItalic = false;
  bool isHidden = false;
  int64_t unicodeSkip = 1;
  std::optional<std::string> link;
};

// Replaced as a whole by \pard.
struct ParagraphState {
  // The number given by \ls; zero or less means no list.
  int64_t listOverride = 0;
  int64_t listLevel = 0;
  bool inTable = false;
  int64_t leftIndent = 0;       // twips
  int64_t firstLineIndent = 0;  // twips, from the left indent
};

struct Group {
  CharacterState characters;
  ParagraphState paragraph;
  Destination destination = Destination::text;
  // An index into `fields_`, -1 outside fields. Nested groups inherit it, unlike the flags below,
  // which `openGroup` clears.
  int64_t field = -1;       // the innermost field this group is part of
  bool opensField = false;  // the group that holds \field: its end closes the field
  bool opensPicture = false;
  bool opensNamedAttachment = false;
  bool starred = false;               // "\*" seen: an unknown destination word is skipped
  bool swallowsOneCharacter = false;  // the placeholder after a named attachment
};

struct ListLevel {
  // The first format word read for the level wins; none when there was no such word.
  std::optional<int64_t> numberFormat;
  kf::Text marker;
};
struct ListDefinition {
  int64_t id = 0;
  std::vector<ListLevel> levels;
};
// The link between text and list: a paragraph names `number`, and `listId` leads to the
// definition.
struct ListOverride {
  int64_t listId = 0;
  int64_t number = 0;
};

// Gathered while the instruction is read and used when the field's result begins.
struct Field {
  std::string instruction;  // UTF-8
};

struct Picture {
  std::optional<std::string> extension;  // none for formats we cannot store (metafiles)
  std::string bytes;
  // The first digit of an unfinished hex pair, -1 when none waits. Keeping it here lets a pair be
  // split by a line break.
  int highNibble = -1;
  int64_t widthGoal = 0;  // twips; 0 when the picture keeps its own size
  int64_t heightGoal = 0;
};

struct NamedAttachment {
  kf::Text name;
  // Set at the first control word handled once the name is not blank, so that later text is not
  // added to the name.
  bool isNameComplete = false;
};

// Lets a unique_ptr own an ICU converter, which has to be closed through the library.
struct ConverterDeleter {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string lowercased(std::string_view text) {
  std::string out(text);
  // The cast matters: `tolower` is undefined for negative values other than EOF, and plain char
  // may be signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The code page of an RTF character set (\fcharset); 0 when the document's own applies.
int64_t codePageOfCharset(int64_t charset) {
  // For example, character set 204 gives 1251. Sets not listed, 0 among them, give 0 and leave the
  // choice to `currentCodePage`.
  switch (charset) {
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    default:
      return 0;
  }
}

// Monospaced families by name, for font tables that give neither \fmodern nor \fprq1.
bool hasFixedPitchName(const std::string& lowerName) {
  // Matches anywhere in the name, so "courier new" counts. The fragments are lower case and the
  // caller has to lower the name first.
  static constexpr std::string_view fragments[] = {
      "mono",        "courier",     "menlo",     "monaco", "consolas", "lucida console",
      "inconsolata", "source code", "fira code", "andale", "fixedsys", "terminal"};
  return std::any_of(std::begin(fragments), std::end(fragments), [&](std::string_view fragment) {
    return lowerName.find(fragment) != std::string::npos;
  });
}

// The link of a HYPERLINK field instruction: its first quoted (or bare) argument that is not
// a switch. Local anchors (\l) are not links the note can follow.
std::optional<std::string> hyperlinkTarget(std::string_view instruction) {
  // For `HYPERLINK \o "tip" "page"` the keyword is checked, \o and its value "tip" are passed
  // over, and "page" is returned.
  size_t pos = 0;
  const auto skipSpaces = [&] {
    while (pos < instruction.size() && (instruction[pos] == ' ' || instruction[pos] == '\t')) {
      ++pos;
    }
  };
  const auto nextArgument = [&]() -> std::optional<std::string> {
    skipSpaces();
    if (pos >= instruction.size()) return std::nullopt;
    std::string argument;
    if (instruction[pos] == '"') {
      const size_t close = instruction.find('"', pos + 1);
      // An unclosed quote takes the rest of the instruction, and `pos` stays within its bounds.
      const size_t end = close == std::string_view::npos ? instruction.size() : close;
      argument = std::string(instruction.substr(pos + 1, end - pos - 1));
      pos = end == instruction.size() ? end : end + 1;
      return argument;
    }
    while (pos < instruction.size() && instruction[pos] != ' ' && instruction[pos] != '\t') {
      argument.push_back(instruction[pos++]);
    }
    return argument;
  };
  const auto keyword = nextArgument();
  if (!keyword || lowercased(*keyword) != "hyperlink") return std::nullopt;
  while (const auto argument = nextArgument()) {
    if (!argument->empty() && argument->front() == '\\') {
      if (*argument == "\\l") return std::nullopt;
      // Switches that take a value: skip it.
      if (*argument == "\\m" || *argument == "\\n" || *argument == "\\o" || *argument == "\\t") {
        nextArgument();
      }
      continue;
    }
    if (argument->empty()) return std::nullopt;
    return argument;
  }
  return std::nullopt;
}

// Serves one document: `run` moves the result out. It holds a view of the input and a reference to
// the files, so both must outlive it.
class Reader {
 public:
  Reader(std::string_view input, const AttachmentFiles& files) : input_(input), files_(files) {}

  kf::Expected<RichText, Error> run() {
    // The opening brace also guarantees that the first step pushes a group, so `group()` has
    // something to return until the outermost group closes.
    if (!input_.starts_with("{\\rtf")) return fail("not RTF: the data does not start with {\\rtf");
    while (pos_ < input_.size() && !finished_ && !error_) step();
    // Tested before the unfinished case, since an error stops the loop early and is the more
    // precise report.
    if (error_) return kf::unexpected(*error_);
    if (!finished_) return fail("the RTF ends inside a group");
    endDocument();
    return std::move(out_);
  }

 private:
  kf::Unexpected<Error> fail(std::string description) {
    return kf::unexpected(Error{.description = std::move(description)});
  }
  // Keeps the first error. Parsing goes on to the end of the current step, and later failures
  // there do not replace it.
  void setError(std::string description) {
    if (!error_) error_ = Error{.description = std::move(description)};
  }

  // Needs a non-empty stack.
  Group& group() { return groups_.back(); }

  void step() {
    const char c = input_[pos_];
    if (c == '{') {
      ++pos_;
      openGroup();
    } else if (c == '}') {
      ++pos_;
      closeGroup();
    } else if (c == '\\') {
      control();
    } else if (c == '\r' || c == '\n') {
      // Raw line breaks just wrap the RTF source. Breaks in the text come from control words or an
      // escaped line break.
      ++pos_;
    } else {
      ++pos_;
      rawByte(c);
    }
  }

  void openGroup() {
    // Must come before the copy below, so the bytes are written under the outer group's state.
    flush();
    pendingSkip_ = 0;
    // Bounds how far the input can grow the stack.
    if (static_cast<int64_t>(groups_.size()) >= maxGroupDepth) {
      setError("the RTF nests groups too deeply");
      return;
    }
    Group inner = groups_.empty() ? Group{} : group();
    // Formatting, destination and field index carry over, but these flags describe the group that
    // set them. If they were inherited, the end of an inner group would close the outer group's
    // field or picture.
    inner.opensField = false;
    inner.opensPicture = false;
    inner.opensNamedAttachment = false;
    inner.starred = false;
    inner.swallowsOneCharacter = false;
    groups_.push_back(std::move(inner));
  }

  void closeGroup() {
    // Runs while the closing group is still on top, so its last text gets its own formatting and
    // destination.
    flush();
    pendingSkip_ = 0;
    if (groups_.empty()) return;
    const Group closed = std::move(groups_.back());
    groups_.pop_back();
    if (closed.opensField && !fields_.empty()) fields_.pop_back();
    // By now the group is popped, so the attachment lands in the enclosing group and takes that
    // group's destination and formatting.
    if (closed.opensPicture) finishPicture();
    if (closed.opensNamedAttachment) finishNamedAttachment();
    // The outermost group ends the document, and anything after it is not read.
    if (groups_.empty()) finished_ = true;
  }

  void rawByte(char c) {
    // Picture digits go straight to the picture, bypassing the text buffer and its decoding.
    if (group().destination == Destination::picture) {
      pictureNibble(c);
      return;
    }
    // Skipped destinations (embedded objects, theme data) can be most of a document's bytes.
    if (group().destination == Destination::skip) return;
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    // Kept as bytes until `flush`, because a character may take more than one byte.
    pendingBytes_.push_back(c);
  }

  void control() {
    if (pos_ + 1 >= input_.size()) {
      ++pos_;
      return;
    }
    const char next = input_[pos_ + 1];
    if (isLetter(next)) {
      controlWord();
      return;
    }
    // Hex escapes join the buffer without a flush, so both bytes of a pair such as \'93\'fa in
    // code page 932 reach the converter together.
    if (next == '\'') {
      pos_ += 2;
      int value = -1;
      if (pos_ + 1 < input_.size()) {
        const int high = hexValue(input_[pos_]);
        const int low = hexValue(input_[pos_ + 1]);
        if (high >= 0 && low >= 0) {
          value = high * 16 + low;
          pos_ += 2;
        }
      }
      // With bad digits just the backslash and quote are consumed, and what follows is read as
      // ordinary input.
      if (value < 0) return;
      if (pendingSkip_ > 0) {
        --pendingSkip_;
        return;
      }
      if (group().destination == Destination::picture) return;
      pendingBytes_.push_back(static_cast<char>(value));
      return;
    }
    pos_ += 2;
    flush();
    // A control symbol counts as one fallback character and is dropped while the skip lasts.
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    switch (next) {
      case '\\':
      case '{':
      case '}':
        if (group().destination == Destination::picture) return;
        pendingBytes_.push_back(next);
        return;
      case '~':
        emit(u"\u00A0");
        return;
      case '_':
        emit(u"\u2011");
        return;
      case '*':
        // Affects the next control word of this group, which clears it again.
        group().starred = true;
        return;
      case '\n':
      case '\r':
        // A backslash before a line break ends the paragraph, as \par does.
        endParagraph(u"\n");
        return;
      case '\t':
        emit(u"\t");
        return;
      default:
        return;
    }
  }

  // Reads letters, an optional signed number and one optional space. In `\fs24 x` the name is
  // "fs", the parameter 24, and reading resumes at "x".
  void controlWord() {
    size_t cursor = pos_ + 1;
    const size_t nameStart = cursor;
    while (cursor < input_.size() && isLetter(input_[cursor])) ++cursor;
    const std::string_view name = input_.substr(nameStart, cursor - nameStart);
    std::optional<int64_t> parameter;
    bool negative = false;
    // A minus sign belongs to the word only when a digit follows; otherwise it stays in the input
    // as text.
    if (cursor < input_.size() && input_[cursor] == '-' && cursor + 1 < input_.size() &&
        std::isdigit(static_cast<unsigned char>(input_[cursor + 1]))) {
      negative = true;
      ++cursor;
    }
    if (cursor < input_.size() && std::isdigit(static_cast<unsigned char>(input_[cursor]))) {
      int64_t value = 0;
      while (cursor < input_.size() && std::isdigit(static_cast<unsigned char>(input_[cursor]))) {
        // Parameters are 16- or 32-bit; longer digit runs saturate instead of overflowing.
        value = std::min<int64_t>(value * 10 + (input_[cursor] - '0'), int64_t{1} << 40);
        ++cursor;
      }
      parameter = negative ? -value : value;
    }
    // One space ends the word and is part of it; a second one is text.
    if (cursor < input_.size() && input_[cursor] == ' ') ++cursor;
    pos_ = cursor;

    // Earlier bytes must be written before the word changes the formatting or destination.
    flush();
    // Handled before the fallback skip because the raw bytes after it have to be stepped over
    // either way. Left in place, any braces among them would be parsed as groups.
    if (name == "bin") {
      binary(parameter.value_or(0));
      return;
    }
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    // Cleared before the word is handled, so one "\*" covers one word.
    const bool starred = group().starred;
    group().starred = false;
    if (!word(name, parameter) && starred) group().destination = Destination::skip;
    // In `pic.png \width640` the flush above has stored the name, so \width completes it.
    if (group().destination == Destination::namedAttachment && attachment_ &&
        !kf::trimmedView(attachment_->name).empty()) {
      attachment_->isNameComplete = true;
    }
  }

  // Handles one control word; false when the word is unknown.
  bool word(std::string_view name, std::optional<int64_t> parameter) {
    // The first matching test returns, so order matters: \f, \ls and the character words are
    // handled ahead of the sections that depend on the destination.
    Group& g = group();
    // A missing parameter counts as 1, and for switches as on: \b turns bold on and \b0 turns it
    // off.
    const int64_t value = parameter.value_or(1);
    const bool on = !parameter || *parameter != 0;
    CharacterState& chars = g.characters;
    ParagraphState& paragraph = g.paragraph;

    // Text and paragraph structure.
    if (name == "par" || name == "sect" || name == "page") return endParagraph(u"\n"), true;
    if (name == "line") return emit(u"\u2028"), true;
    if (name == "tab") return emit(u"\t"), true;
    if (name == "cell" || name == "nestcell") return endCell(), true;
    if (name == "row" || name == "nestrow") return endRow(), true;
    if (name == "u") {
      int64_t unit = value;
      // Units above 32767 may be written as negative numbers: -3913 becomes 61623.
      if (unit < 0) unit += 65536;
      if (unit >= 0 && unit <= 0xFFFF) emit(kf::Text(1, static_cast<char16_t>(unit)));
      pendingSkip_ = chars.unicodeSkip;
      return true;
    }
    static const std::map<std::string_view, std::u16string_view> symbols{
        {"emdash", u"\u2014"},  {"endash", u"\u2013"},    {"lquote", u"\u2018"},
        {"rquote", u"\u2019"},  {"ldblquote", u"\u201C"}, {"rdblquote", u"\u201D"},
        {"bullet", u"\u2022"},  {"emspace", u"\u2003"},   {"enspace", u"\u2002"},
        {"qmspace", u"\u2005"},
    };
    if (const auto symbol = symbols.find(name); symbol != symbols.end()) {
      emit(symbol->second);
      return true;
    }

    // Character formatting.
    if (name == "b") return chars.isBold = on, true;
    if (name == "i") return chars.isItalic = on, true;
    if (name == "v") return chars.isHidden = on, true;
    if (name == "fs") {
      // A size of zero or less keeps the current one, and the cap keeps a saturated number out of
      // the font size.
      if (value > 0) chars.halfPoints = std::min<int64_t>(value, 100000);
      return true;
    }
    if (name == "uc") {
      // The clamp keeps a large number from swallowing the text that follows.
      chars.unicodeSkip = std::clamp<int64_t>(value, 0, 16);
      return true;
    }
    // The link and the fallback count are left as they are, because neither is font formatting.
    if (name == "plain") {
      chars.font = -1;
      chars.halfPoints = 24;
      chars.isBold = false;
      chars.isItalic = false;
      chars.isHidden = false;
      return true;
    }
    if (name == "f") {
      // In the font table \f starts an entry, replacing one with the same number; elsewhere it
      // selects a font.
      if (g.destination == Destination::fontTable) {
        currentFont_ = value;
        fonts_[value] = FontDefinition{};
      } else {
        chars.font = value;
      }
      return true;
    }

    // Document settings.
    if (name == "deff") return defaultFont_ = value, true;
    if (name == "ansicpg") return codePage_ = value, true;
    if (name == "mac") return codePage_ = 10000, true;
    if (name == "pc") return codePage_ = 437, true;
    if (name == "pca") return codePage_ = 850, true;

    // Paragraph formatting.
    if (name == "pard") {
      // Also leaves the table, so a cell paragraph needs \intbl or \itap again afterwards.
      paragraph = ParagraphState{};
      return true;
    }
    if (name == "intbl") return paragraph.inTable = true, true;
    // The bound of 31680 twips is 1584 points.
    if (name == "li") return paragraph.leftIndent = std::clamp<int64_t>(value, -31680, 31680), true;
    if (name == "fi") {
      paragraph.firstLineIndent = std::clamp<int64_t>(value, -31680, 31680);
      return true;
    }
    if (name == "itap") return paragraph.inTable = value > 0, true;
    if (name == "ilvl") return paragraph.listLevel = std::clamp<int64_t>(value, 0, 8), true;
    if (name == "ls") {
      // In the override table \ls numbers the latest entry; in text it picks the override the
      // paragraph uses.
      if (g.destination == Destination::listOverrideTable) {
        if (!overrides_.empty()) overrides_.back().number = value;
      } else {
        paragraph.listOverride = value;
      }
      return true;
    }

    // The font table.
    if (name == "fonttbl") return g.destination = Destination::fontTable, true;
    // From here the meaning of a word depends on the destination, so each table claims its words
    // before the general ones below are tried.
    if (g.destination == Destination::fontTable) {
      const auto font = fonts_.find(currentFont_);
      if (font == fonts_.end()) return true;
      if (name == "fmodern") font->second.isFixedPitch = true;
      if (name == "fprq" && value == 1) font->second.isFixedPitch = true;
      if (name == "fcharset") font->second.charset = value;
      // Anything else in an entry (panose numbers, alternative names) is no part of its name.
      static constexpr std::string_view fontWords[] = {"fmodern", "fprq",   "fcharset", "fnil",
                                                       "froman",  "fswiss", "fscript",  "fdecor",
                                                       "ftech",   "fbidi",  "cpg"};
      // False for any other word, so a group such as `{\*\panose ...}` is skipped when the star is
      // present.
      return std::find(std::begin(fontWords), std::end(fontWords), name) != std::end(fontWords);
    }

    // Lists.
    if (name == "listtable") return g.destination = Destination::listTable, true;
    if (name == "listoverridetable") return g.destination = Destination::listOverrideTable, true;
    if (g.destination == Destination::listTable) {
      // Levels and properties attach to the latest list or level. The emptiness tests make a word
      // that comes too early do nothing.
      if (name == "list") {
        lists_.emplace_back();
      } else if (name == "listlevel" && !lists_.empty()) {
        lists_.back().levels.emplace_back();
      } else if ((name == "levelnfc" || name == "levelnfcn") && !lists_.empty() &&
                 !lists_.back().levels.empty() && !lists_.back().levels.back().numberFormat) {
        lists_.back().levels.back().numberFormat = value;
      } else if (name == "listid" && !lists_.empty()) {
        lists_.back().id = value;
      } else if (name == "levelmarker") {
        g.destination = Destination::levelMarker;
      } else if (name == "leveltext" || name == "levelnumbers" || name == "listname") {
        // These hold template text and names that would otherwise be read along with the table.
        g.destination = Destination::skip;
      }
      return true;
    }
    if (g.destination == Destination::listOverrideTable) {
      if (name == "listoverride") overrides_.emplace_back();
      if (name == "listid" && !overrides_.empty()) overrides_.back().listId = value;
      return true;
    }

    // Fields.
    if (name == "field") {
      fields_.emplace_back();
      // The index is the position on the field stack. Inner groups inherit it, which is how
      // \fldinst and \fldrslt find their field.
      g.field = static_cast<int64_t>(fields_.size()) - 1;
      g.opensField = true;
      return true;
    }
    if (name == "fldinst") {
      // An instruction outside a field has nowhere to go, so its text is dropped.
      g.destination = g.field >= 0 ? Destination::fieldInstruction : Destination::skip;
      return true;
    }
    if (name == "fldrslt") {
      if (g.field >= 0 && g.field < static_cast<int64_t>(fields_.size())) {
        // The instruction must have been read by now. The link is set on the result's group, so it
        // covers the text there and ends with the group.
        if (auto target = hyperlinkTarget(fields_[static_cast<size_t>(g.field)].instruction)) {
          chars.link = std::move(target);
        }
      }
      return true;
    }

    // Pictures and attachments.
    if (name == "shppict") return true;  // the picture inside is the one to read
    if (name == "pict") {
      // A picture inside another destination, such as a skipped header, is not part of the text.
      if (g.destination != Destination::text) {
        g.destination = Destination::skip;
        return true;
      }
      g.destination = Destination::picture;
      g.opensPicture = true;
      picture_ = Picture{};
      return true;
    }
    if (g.destination == Destination::picture) {
      if (!picture_) return true;
      if (name == "pngblip") picture_->extension = "png";
      if (name == "jpegblip") picture_->extension = "jpg";
      // The bound is 316800 twips, or 15840 points.
      if (name == "picwgoal") picture_->widthGoal = std::clamp<int64_t>(value, 0, 31680 * 10);
      if (name == "pichgoal") picture_->heightGoal = std::clamp<int64_t>(value, 0, 31680 * 10);
      return true;
    }
    if (name == "NeXTGraphic") {
      if (g.destination != Destination::text) {
        g.destination = Destination::skip;
        return true;
      }
      g.destination = Destination::namedAttachment;
      g.opensNamedAttachment = true;
      // The name gathers here until the group closes, when `finishNamedAttachment` looks it up.
      attachment_ = NamedAttachment{};
      return true;
    }

    // Destinations whose text is not part of the document.
    static constexpr std::string_view skipped[] = {
        "colortbl",
        "stylesheet",
        "info",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "footnote",
        "pntext",
        "pntxta",
        "pntxtb",
        "listtext",
        "nonshppict",
        "xe",
        "tc",
        "txe",
        "rxe",
        "annotation",
        "atnid",
        "atnauthor",
        "fldtype",
        "datafield",
        "objdata",
        "themedata",
        "colorschememapping",
    };
    if (std::find(std::begin(skipped), std::end(skipped), name) != std::end(skipped)) {
      g.destination = Destination::skip;
      return true;
    }
    return isKnownFormattingWord(name);
  }

  // Words we accept without acting on them, so that "\*" before them does not skip a group
  // that holds text. Everything else after "\*" is an unknown destination.
  static bool isKnownFormattingWord(std::string_view name) {
    static constexpr std::string_view words[] = {"ul",        "ulnone", "strike",  "cf",  "cb",
                                                 "highlight", "expnd",  "kerning", "lang"};
    return std::find(std::begin(words), std::end(words), name) != std::end(words);
  }

  // Takes `count` raw bytes after \bin. They are stored inside a picture and stepped over
  // elsewhere, without being parsed.
  void binary(int64_t count) {
    if (count < 0 || count > static_cast<int64_t>(input_.size() - pos_)) {
      setError("\\bin length runs past the end of the RTF");
      return;
    }
    const auto length = static_cast<size_t>(count);
    if (group().destination == Destination::picture && picture_) {
      // Tested before appending, so the limit is not passed even for a moment.
      if (static_cast<int64_t>(picture_->bytes.size()) + count > maxPictureBytes) {
        setError("picture data larger than allowed");
        return;
      }
      picture_->bytes.append(input_.substr(pos_, length));
    }
    pos_ += length;
  }

  // Builds bytes from hex digits: "4" and then "a" give 4 * 16 + 10 = 74. Other characters, such
  // as line breaks, are ignored.
  void pictureNibble(char c) {
    if (!picture_) return;
    const int nibble = hexValue(c);
    if (nibble < 0) return;
    if (picture_->highNibble < 0) {
      picture_->highNibble = nibble;
      return;
    }
    if (static_cast<int64_t>(picture_->bytes.size()) >= maxPictureBytes) {
      setError("picture data larger than allowed");
      return;
    }
    picture_->bytes.push_back(static_cast<char>(picture_->highNibble * 16 + nibble));
    picture_->highNibble = -1;
  }

  void finishPicture() {
    auto picture = std::move(picture_);
    // Moving from an optional leaves it engaged, so it has to be reset explicitly.
    picture_.reset();
    // A picture of an unrecognised format or without data leaves no trace in the text.
    if (!picture || !picture->extension || picture->bytes.empty()) return;
    std::optional<RichTextSize> displaySize;
    // Both goals are needed for a size. 2880 by 1440 twips gives 144 by 72 points.
    if (picture->widthGoal > 0 && picture->heightGoal > 0) {
      displaySize = RichTextSize{.width = static_cast<double>(picture->widthGoal) / 20,
                                 .height = static_cast<double>(picture->heightGoal) / 20};
    }
    insertAttachment(RichTextAttachment{.contents = std::move(picture->bytes),
                                        .fileName = "image." + *picture->extension,
                                        .displaySize = displaySize});
  }

  void finishNamedAttachment() {
    auto attachment = std::move(attachment_);
    attachment_.reset();
    if (!attachment) return;
    const std::string name = kf::toUtf8(kf::trimmedView(attachment->name));
    // Stays none when no file has that name, but the attachment is inserted all the same.
    std::optional<std::string> contents;
    if (const auto file = files_.find(name); file != files_.end()) contents = file->second;
    insertAttachment(RichTextAttachment{.contents = std::move(contents), .fileName = name});
    // The writer puts one placeholder character after the attachment's group.
    if (!groups_.empty()) group().swallowsOneCharacter = true;
  }

  void insertAttachment(RichTextAttachment attachment) {
    // Checks the enclosing group, since the attachment's own group is already closed. Hidden or
    // non-text surroundings drop the attachment.
    if (groups_.empty() || group().destination != Destination::text ||
        group().characters.isHidden) {
      return;
    }
    out_.attachments.push_back(std::move(attachment));
    RichTextRun run = runAttributes();
    // Taken after the push above, so the index is that of the new entry.
    run.attachment = out_.attachments.size() - 1;
    out_.append(kf::TextView(&objectReplacement, 1), run);
  }

  // Decodes the bytes gathered since the last control word and hands them on.
  void flush() {
    if (pendingBytes_.empty()) return;
    const std::string bytes = std::move(pendingBytes_);
    // A moved-from string has an unspecified value, so it is cleared before more bytes are
    // gathered.
    pendingBytes_.clear();
    emit(decode(bytes));
  }

  kf::Text decode(const std::string& bytes) {
    // Plain ASCII is widened directly, which spares the common case a converter.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      return kf::Text(bytes.begin(), bytes.end());
    }
    UConverter* converter = converterFor(currentCodePage());
    if (converter == nullptr) return kf::Text(bytes.begin(), bytes.end());
    UErrorCode status = U_ZERO_ERROR;
    // Converters are shared between calls, so state left by an earlier piece of text is dropped.
    ucnv_reset(converter);
    kf::Text out(bytes.size() * 2 + 1, u'\0');
    const int32_t length = ucnv_toUChars(converter, out.data(), static_cast<int32_t>(out.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return kf::Text(bytes.begin(), bytes.end());
    // The buffer was sized for the largest expected result, so it is cut to the units written.
    out.resize(static_cast<size_t>(length));
    return out;
  }

  // The character set of the current font comes first, then the document's code page. A font of
  // set 204 selects 1251 even in a document set to 1252.
  int64_t currentCodePage() const {
    if (groups_.empty()) return codePage_;
    const auto font = fonts_.find(
        groups_.back().characters.font >= 0 ? groups_.back().characters.font : defaultFont_);
    if (font != fonts_.end()) {
      if (const int64_t fromCharset = codePageOfCharset(font->second.charset)) return fromCharset;
    }
    return codePage_;
  }

  UConverter* converterFor(int64_t codePage) {
    auto found = converters_.find(codePage);
    if (found == converters_.end()) {
      const std::string name = codePage == 10000 ? "macintosh" : "cp" + std::to_string(codePage);
      UErrorCode status = U_ZERO_ERROR;
      UConverter* converter = ucnv_open(name.c_str(), &status);
      // An unknown code page is read as Windows-1252. The result is cached under the requested
      // number, a null one included, so a failed open is not repeated.
      if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        converter = ucnv_open("windows-1252", &status);
        if (U_FAILURE(status)) converter = nullptr;
      }
      found =
          converters_.emplace(codePage, std::unique_ptr<UConverter, ConverterDeleter>(converter))
              .first;
    }
    return found->second.get();
  }

  // Text for the group's destination.
  void emit(kf::TextView text) {
    if (text.empty() || groups_.empty()) return;
    Group& g = group();
    switch (g.destination) {
      case Destination::text:
        if (g.characters.isHidden) return;
        // Remembered for `endDocument`, which runs when no group is left to ask.
        lastParagraph_ = g.paragraph;
        if (g.swallowsOneCharacter) {
          // Used up by the first visible text in the group. If that text was the placeholder
          // alone, nothing remains and `append` ignores it.
          g.swallowsOneCharacter = false;
          text.remove_prefix(1);
        }
        out_.append(text, runAttributes());
        return;
      case Destination::fontTable:
        fontName(text);
        return;
      case Destination::levelMarker:
        // Text read before any level exists has no owner and is dropped.
        if (!lists_.empty() && !lists_.back().levels.empty()) {
          lists_.back().levels.back().marker.append(text);
        }
        return;
      case Destination::fieldInstruction:
        if (g.field >= 0 && g.field < static_cast<int64_t>(fields_.size())) {
          fields_[static_cast<size_t>(g.field)].instruction += kf::toUtf8(text);
        }
        return;
      case Destination::namedAttachment:
        if (attachment_ && !attachment_->isNameComplete) attachment_->name.append(text);
        return;
      default:
        return;
    }
  }

  // A name can arrive in several pieces, so it is appended until the ";" is found. The traits are
  // worked out once, from the whole name.
  void fontName(kf::TextView text) {
    const auto font = fonts_.find(currentFont_);
    if (font == fonts_.end() || font->second.isNamed) return;
    const size_t end = text.find(u';');
    font->second.name.append(text.substr(0, end));
    if (end == kf::TextView::npos) return;
    FontDefinition& definition = font->second;
    definition.isNamed = true;
    const std::string lower = lowercased(kf::toUtf8(kf::trimmedView(definition.name)));
    if (hasFixedPitchName(lower)) definition.isFixedPitch = true;
    // A face name such as "Helvetica-BoldOblique" carries the traits itself.
    if (const size_t dash = lower.rfind('-'); dash != std::string::npos) {
      const std::string_view face = std::string_view(lower).substr(dash + 1);
      if (face.find("bold") != std::string_view::npos ||
          face.find("black") != std::string_view::npos ||
          face.find("heavy") != std::string_view::npos) {
        definition.isBold = true;
      }
      if (face.find("italic") != std::string_view::npos ||
          face.find("oblique") != std::string_view::npos) {
        definition.isItalic = true;
      }
    }
  }

  RichTextRun runAttributes() const {
    const CharacterState& chars = groups_.back().characters;
    RichTextRun run;
    // -1 stands for the document's default font, and a number without an entry falls back to plain
    // traits.
    const auto font = fonts_.find(chars.font >= 0 ? chars.font : defaultFont_);
    const FontDefinition plain;
    const FontDefinition& definition = font == fonts_.end() ? plain : font->second;
    // Bold and italic come from either the control words or the face itself, so \b0 does not undo
    // a bold face.
    run.font = RichTextFont{.pointSize = static_cast<double>(chars.halfPoints) / 2.0,
                            .isBold = chars.isBold || definition.isBold,
                            .isItalic = chars.isItalic || definition.isItalic,
                            .isFixedPitch = definition.isFixedPitch};
    run.link = chars.link;
    return run;
  }

  void endParagraph(kf::TextView terminator) {
    if (groups_.empty() || group().destination != Destination::text) return;
    // The terminator goes in first, so the paragraph's range includes it.
    out_.append(terminator, runAttributes());
    recordParagraph(group().paragraph.inTable);
  }

  void endCell() {
    if (groups_.empty() || group().destination != Destination::text) return;
    out_.append(u"\n", runAttributes());
    // A cell ends as a table paragraph even without \intbl. It is recorded before the column
    // advances, so the first cell is column 0.
    recordParagraph(true);
    if (++column_ >= maxCellsPerRow) setError("a table row holds too many cells");
  }

  void endRow() {
    // A row end outside a table changes nothing.
    if (!inTable_) return;
    ++row_;
    column_ = 0;
  }

  void recordParagraph(bool inTable) {
    RichTextParagraphStyle style;
    if (inTable) {
      // The first cell paragraph after ordinary text starts a new table, so two tables with a
      // paragraph between them get different numbers. Several paragraphs in one cell share its row
      // and column.
      if (!inTable_) {
        ++table_;
        row_ = 0;
        column_ = 0;
        inTable_ = true;
      }
      style.tableCell = TableCellBlock{.table = table_, .row = row_, .column = column_};
    } else {
      inTable_ = false;
    }
    style.listMarker = listMarker(group().paragraph);
    // Twips to points: a left indent of 720 and a first-line indent of -360 give 36 and 18.
    style.headIndent = static_cast<double>(group().paragraph.leftIndent) / 20;
    style.firstLineHeadIndent =
        static_cast<double>(group().paragraph.leftIndent + group().paragraph.firstLineIndent) / 20;
    const auto end = static_cast<int64_t>(out_.text.size());
    if (end > paragraphStart_) {
      out_.paragraphStyles.push_back(RichTextParagraphRange{
          .start = paragraphStart_, .length = end - paragraphStart_, .style = style});
    }
    // The next paragraph starts where this one ends, which keeps the ranges in order and apart.
    paragraphStart_ = end;
  }

  // Styles text left after the last paragraph mark, using the remembered paragraph. It is given no
  // table cell, since a cell is recorded at its own end word.
  void endDocument() {
    const auto end = static_cast<int64_t>(out_.text.size());
    if (end > paragraphStart_) {
      RichTextParagraphStyle style;
      style.listMarker = listMarker(lastParagraph_);
      style.headIndent = static_cast<double>(lastParagraph_.leftIndent) / 20;
      style.firstLineHeadIndent =
          static_cast<double>(lastParagraph_.leftIndent + lastParagraph_.firstLineIndent) / 20;
      out_.paragraphStyles.push_back(RichTextParagraphRange{
          .start = paragraphStart_, .length = end - paragraphStart_, .style = style});
    }
  }

  // Follows the paragraph's override number to an override, its list id to a list, and the level
  // to an entry there.
  std::optional<ListMarker> listMarker(const ParagraphState& paragraph) const {
    if (paragraph.listOverride <= 0) return std::nullopt;
    const auto override = std::find_if(overrides_.begin(), overrides_.end(), [&](const auto& o) {
      return o.number == paragraph.listOverride;
    });
    // A list we cannot resolve is still a list: its items read as bullets.
    if (override == overrides_.end()) return ListMarker::other;
    const auto list = std::find_if(lists_.begin(), lists_.end(),
                                   [&](const auto& l) { return l.id == override->listId; });
    if (list == lists_.end() || list->levels.empty()) return ListMarker::other;
    // A level deeper than the list defines uses its last one. The level is at least 0 because
    // \ilvl clamps it.
    const auto index =
        std::min<size_t>(static_cast<size_t>(paragraph.listLevel), list->levels.size() - 1);
    const ListLevel& level = list->levels[index];
    // The marker text, when present, outranks the number format.
    const std::string marker = lowercased(kf::toUtf8(level.marker));
    if (marker.find("decimal") != std::string::npos) return ListMarker::decimal;
    if (marker.find("check") != std::string::npos) return ListMarker::check;
    if (!marker.empty()) return ListMarker::other;
    // An empty optional does not equal 0, so a level without a format reads as a bullet.
    return level.numberFormat == 0 ? ListMarker::decimal : ListMarker::other;
  }

  std::string_view input_;
  const AttachmentFiles& files_;
  size_t pos_ = 0;
  bool finished_ = false;
  std::optional<Error> error_;
  std::vector<Group> groups_;
  std::string pendingBytes_;
  int64_t pendingSkip_ = 0;

  // In effect until the document names another code page.
  int64_t codePage_ = 1252;
  int64_t defaultFont_ = 0;
  // The entry being defined in the font table; -1 matches none until \f gives a number.
  int64_t currentFont_ = -1;
  std::map<int64_t, FontDefinition> fonts_;
  std::map<int64_t, std::unique_ptr<UConverter, ConverterDeleter>> converters_;
  std::vector<ListDefinition> lists_;
  std::vector<ListOverride> overrides_;
  // A stack: \field pushes, and the end of its group pops.
  std::vector<Field> fields_;
  std::optional<Picture> picture_;
  std::optional<NamedAttachment> attachment_;

  // Where the paragraph being read starts in the output.
  int64_t paragraphStart_ = 0;
  ParagraphState lastParagraph_;
  // The current cell position. `table_` is raised before use, so the first table is number 1.
  int64_t table_ = 0;
  int64_t row_ = 0;
  int64_t column_ = 0;
  bool inTable_ = false;

  RichText out_;
};

}  // namespace

// Each call builds its own Reader, so nothing carries over between documents.
kf::Expected<RichText, Error> read(std::string_view rtf, const AttachmentFiles& files) {
  return Reader(rtf, files).run();
}

}  // namespace kestrow::clipboard::RtfReader
