/*
 * Turns a `RichText` into one RTF string, appending every piece to a single output buffer. `write`
 * emits the header, then the colour table and, when a paragraph has a list marker, the list
 * tables, since the body refers to both by number. It then walks the text's UTF-16 units run by
 * run, opening each paragraph before its first unit and repeating the font after each opening. The
 * colour list and the list counter are passed along so that numbers in the body agree with the
 * tables and with earlier items.
 */
#include "app/clipboard/RtfWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrow::clipboard::RtfWriter {

namespace {

// Font table entries: the system's sans-serif face and its monospaced one, by their
// fontconfig names.
constexpr std::string_view header =
    "{\\rtf1\\ansi\\ansicpg1252\\uc1\\deff0"
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Sans;}{\\f1\\fmodern\\fcharset0 Monospace;}}\n";

// RTF measures lengths in twentieths of a point, so 36 points become 720.
int64_t twips(double points) { return std::llround(points * 20); }

std::string number(int64_t value) { return std::to_string(value); }

// The picture kind of an attachment's file name, or empty for one RTF cannot carry.
std::string_view pictureKind(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string extension(fileName.substr(dot + 1));
  // The cast to unsigned char matters: `tolower` is undefined for negative values, which bytes
  // above 0x7F would be where char is signed.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return "\\pngblip";
  if (extension == "jpg" || extension == "jpeg") return "\\jpegblip";
  return {};
}

// Pixel size of a PNG (its IHDR) or JPEG (its first start-of-frame), for \picw and \pich.
struct PicturePixels {
  int64_t width = 0;
  int64_t height = 0;
};

// Reads a big-endian number of at most four bytes. It does no bounds check, so callers must first
// make sure that `at + count` lies within `bytes`.
uint32_t pictureHeaderNumber(std::string_view bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

PicturePixels picturePixels(std::string_view bytes) {
  // The signature takes 8 bytes and the chunk's length and type 8 more, so width sits at 16 and
  // height at 20; 24 bytes cover both.
  if (bytes.size() >= 24 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
    return {pictureHeaderNumber(bytes, 16, 4), pictureHeaderNumber(bytes, 20, 4)};
  }
  // Anything else is walked as JPEG segments, starting after the two-byte start-of-image marker.
  // Bytes that don't fit the pattern end the loop and give a zero size.
  size_t at = 2;
  while (at + 9 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    const uint32_t length = pictureHeaderNumber(bytes, at + 2, 2);
    // C4, C8 and CC fall inside the start-of-frame range but mark other segments, so they hold no
    // picture size.
    const bool startOfFrame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (startOfFrame)
      return {pictureHeaderNumber(bytes, at + 7, 2), pictureHeaderNumber(bytes, at + 5, 2)};
    // The stored length counts its own two bytes but not the marker's: a length of 16 moves on by
    // 18.
    at += 2 + length;
  }
  return {};
}

void writePicture(std::string& out, const RichTextAttachment& attachment) {
  const std::string_view kind = pictureKind(attachment.fileName);
  if (kind.empty() || !attachment.contents || attachment.contents->empty()) return;
  const std::string& bytes = *attachment.contents;
  const PicturePixels pixels = picturePixels(bytes);
  out += "{\\pict";
  out += kind;
  if (pixels.width > 0 && pixels.height > 0) {
    out += "\\picw" + number(pixels.width) + "\\pich" + number(pixels.height);
  }
  // Without a display size, a pixel counts as a point, so 100 pixels give a goal of 2000 twips.
  const double width =
      attachment.displaySize ? attachment.displaySize->width : static_cast<double>(pixels.width);
  const double height =
      attachment.displaySize ? attachment.displaySize->height : static_cast<double>(pixels.height);
  if (width > 0 && height > 0) {
    out += "\\picwgoal" + number(twips(width)) + "\\pichgoal" + number(twips(height));
  }
  out += '\n';
  static constexpr char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
    if (i % 64 == 63) out += '\n';
  }
  out += '}';
}

// The colours the runs use, in first-use order; a run's \cf is its index here plus one.
std::vector<kf::Rgba> usedColours(const RichText& text) {
  std::vector<kf::Rgba> colours;
  for (const RichTextRun& run : text.runs) {
    if (run.colour && std::find(colours.begin(), colours.end(), *run.colour) == colours.end()) {
      colours.push_back(*run.colour);
    }
  }
  return colours;
}

int64_t colourByte(double component) {
  // Rounds, then clamps components outside 0 to 1: 0.5 gives 128 and 1.2 gives 255.
  return std::clamp<int64_t>(std::llround(component * 255), 0, 255);
}

void writeColourTable(std::string& out, const std::vector<kf::Rgba>& colours) {
  if (colours.empty()) return;
  // The lone semicolon is entry 0, the automatic colour, which is why the first listed colour is
  // \cf1.
  out += "{\\colortbl;";
  for (const kf::Rgba& colour : colours) {
    out += "\\red" + number(colourByte(colour.red)) + "\\green" + number(colourByte(colour.green)) +
           "\\blue" + number(colourByte(colour.blue)) + ";";
  }
  out += "}\n";
}

// One list per marker kind, its override numbered as the list: 1 bullets ("{disc}"), 2 check
// boxes ("{check}"), 3 decimal numbers, so readers that know lists see them as the kind.
int64_t listNumber(ListMarker marker) {
  switch (marker) {
    case ListMarker::other:
      return 1;
    case ListMarker::check:
      return 2;
    case ListMarker::decimal:
      return 3;
  }
  return 1;
}

bool hasLists(const RichText& text) {
  return std::any_of(
      text.paragraphStyles.begin(), text.paragraphStyles.end(),
      [](const RichTextParagraphRange& range) { return range.style.listMarker.has_value(); });
}

void writeListTables(std::string& out) {
  constexpr std::string_view level =
      "{\\listlevel\\levelnfc%N\\levelnfcn%N\\leveljc0\\leveljcn0\\levelfollow0\\levelstartat1"
      "{\\*\\levelmarker \\{%M\\}}{\\leveltext\\leveltemplateid%I%T;}{\\levelnumbers%U;}"
      "\\fi-360\\li720\\lin720 }";
  struct Kind {
    std::string_view format, marker, text, numbers;
  };
  // The \'01 or \'02 that opens each level text is its length in characters. For decimals, \'00
  // stands for the level's number and is followed by a full stop; \'01 in the last field gives
  // that placeholder's position. The order of the rows must match `listNumber`.
  const Kind kinds[] = {{"23", "disc", "\\'01\\uc0\\u8226 ", ""},
                        {"23", "check", "\\'01\\uc0\\u9744 ", ""},
                        {"0", "decimal", "\\'02\\'00.", "\\'01"}};
  out += "{\\*\\listtable";
  for (size_t i = 0; i < 3; ++i) {
    std::string entry(level);
    const auto replace = [&entry](std::string_view key, std::string_view value) {
      for (size_t at = entry.find(key); at != std::string::npos; at = entry.find(key, at)) {
        entry.replace(at, key.size(), value);
        // Searching resumes after the inserted value, so a value is never itself searched for the
        // key.
        at += value.size();
      }
    };
    replace("%N", kinds[i].format);
    replace("%M", kinds[i].marker);
    replace("%I", number(static_cast<int64_t>(i) + 1));
    replace("%T", kinds[i].text);
    replace("%U", kinds[i].numbers);
    out += "{\\list\\listtemplateid" + number(static_cast<int64_t>(i) + 1) + "\\listhybrid" +
           entry + "{\\listname ;}\\listid" + number(static_cast<int64_t>(i) + 1) + "}";
  }
  out += "}\n{\\*\\listoverridetable";
  for (int64_t i = 1; i <= 3; ++i) {
    out += "{\\listoverride\\listid" + number(i) + "\\listoverridecount0\\ls" + number(i) + "}";
  }
  out += "}\n";
}

void writeFont(std::string& out, const RichTextRun& run, const std::vector<kf::Rgba>& colours) {
  const RichTextFont& font = run.font;
  // \plain clears the character formatting of the previous run, so only attributes that are on
  // need writing.
  out += font.isFixedPitch ? "\\plain\\f1" : "\\plain\\f0";
  // \fs counts half points: 12.5 points become \fs25.
  out += "\\fs" + number(std::max<int64_t>(1, std::llround(font.pointSize * 2)));
  if (font.isBold) out += "\\b";
  if (font.isItalic) out += "\\i";
  if (run.isStrikethrough) out += "\\strike";
  if (run.isUnderlined) out += "\\ul";
  if (run.colour) {
    const auto found = std::find(colours.begin(), colours.end(), *run.colour);
    out += "\\cf" + number(static_cast<int64_t>(found - colours.begin()) + 1);
  }
  // The space ends the last control word; without it, text starting with a digit would extend its
  // number.
  out += ' ';
}

void writeCharacter(std::string& out, char16_t unit);

// Where numbered list items count from: the run of decimal items so far.
struct ListCounter {
  int64_t next = 1;
};

// A list item sits one list indent (36 points) further in than its own indent, its marker in
// the hanging first line. A check-box item struck through reads as ticked.
void writeParagraphStart(std::string& out, const RichTextParagraphStyle& style,
                         bool isStruckThrough, ListCounter& counter) {
  out += "\\pard";
  // Any paragraph that is not a decimal item, even an empty one, restarts numbering at 1.
  if (!style.listMarker || *style.listMarker != ListMarker::decimal) counter.next = 1;
  if (style.listMarker) {
    out += "\\li" + number(twips(style.headIndent + 36)) + "\\fi-360\\ls" +
           number(listNumber(*style.listMarker)) + "\\ilvl0 {\\listtext ";
    switch (*style.listMarker) {
      case ListMarker::other:
        writeCharacter(out, u'\u2022');
        break;
      case ListMarker::check:
        writeCharacter(out, isStruckThrough ? u'\u2611' : u'\u2610');
        break;
      case ListMarker::decimal:
        out += number(counter.next++) + ".";
        break;
    }
    out += "\\tab}";
    return;
  }
  const int64_t left = twips(style.headIndent);
  // \fi is relative to \li: a head indent of 36 and a first line at 18 give \li720 and \fi-360.
  // Zeros can be left out because \pard has reset both.
  const int64_t first = twips(style.firstLineHeadIndent) - left;
  if (left != 0) out += "\\li" + number(left);
  if (first != 0) out += "\\fi" + number(first);
  out += ' ';
}

void writeCharacter(std::string& out, char16_t unit) {
  switch (unit) {
    case u'\\':
      out += "\\\\";
      return;
    case u'{':
      out += "\\{";
      return;
    case u'}':
      out += "\\}";
      return;
    case u'\t':
      out += "\\tab ";
      return;
    default:
      break;
  }
  if (unit >= 0x20 && unit < 0x7F) {
    out += static_cast<char>(unit);
    return;
  }
  // \u takes a signed 16-bit number; "?" is what a reader without Unicode shows.
  out += "\\u" + number(static_cast<int16_t>(unit)) + "?";
}

}  // namespace

std::string write(const RichText& text) {
  std::string out(header);
  const std::vector<kf::Rgba> colours = usedColours(text);
  writeColourTable(out, colours);
  if (hasLists(text)) writeListTables(out);
  const kf::Text& units = text.text;
  const auto length = static_cast<int64_t>(units.size());
  bool atParagraphStart = true;
  ListCounter counter;
  int64_t index = 0;
  for (const RichTextRun& run : text.runs) {
    // A negative run length counts as zero and an overlong one stops at the end of the text. Units
    // beyond the last run are not written.
    const int64_t end = std::min(length, index + std::max<int64_t>(run.length, 0));
    bool fontWritten = false;
    for (; index < end; ++index) {
      const char16_t unit = units[static_cast<size_t>(index)];
      if (atParagraphStart && unit != u'\n') {
        writeParagraphStart(out, text.paragraphStyleAt(index), run.isStrikethrough, counter);
        atParagraphStart = false;
        fontWritten = false;
      }
      if (unit == u'\n') {
        // An empty paragraph has no other unit to open it, so its newline does.
        if (atParagraphStart) {
          writeParagraphStart(out, text.paragraphStyleAt(index), run.isStrikethrough, counter);
        }
        out += "\\par\n";
        atParagraphStart = true;
        continue;
      }
      if (!fontWritten) {
        writeFont(out, run, colours);
        fontWritten = true;
      }
      // The unit under an attachment is replaced by the picture, or dropped if the index is out of
      // range or the picture can't be written.
      if (run.attachment) {
        if (*run.attachment < text.attachments.size()) {
          writePicture(out, text.attachments[*run.attachment]);
        }
        continue;
      }
      writeCharacter(out, unit);
    }
  }
  out += '}';
  return out;
}

}  // namespace kestrow::clipboard::RtfWriter
