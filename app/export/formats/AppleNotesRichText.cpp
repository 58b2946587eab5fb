/*
 * Turns a note's rendered HTML into RTF with its pictures inside. The HTML is first rewritten as
 * text: headings shifted, checkboxes turned into marker characters, flat indented lists nested and
 * blank lines added. Local images are then embedded as data URLs, and HtmlReader parses the
 * wrapped document into a RichText. That value is edited in place, with checklist styles first,
 * then empty list paragraphs, then picture formats, before RtfWriter writes it. Images that could
 * not be read are collected as drops and returned even when no RTF results.
 */
#include "app/export/formats/AppleNotesRichText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "app/clipboard/HtmlReader.h"
#include "app/clipboard/RtfWriter.h"
#include "app/export/folder/ExportReadableFile.h"
#include "core/formatting/HTMLDocument.h"
#include "platform/base/Base64.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Log.h"
#include "platform/base/Regex.h"

namespace kestrow::exporting {

namespace {

namespace fs = std::filesystem;
using clipboard::ListMarker;
using clipboard::RichText;

// The logger has the same name as the one in the folder transport, so both log under one category.
const kf::Logger& exportLog() {
  static const kf::Logger log("ExportDestinationService");
  return log;
}

// Every occurrence of `find`, left to right and without overlaps, replaced by `replacement`.
kf::Text replacingAll(kf::Text text, kf::TextView find, kf::TextView replacement) {
  // An empty search text would match at each position without moving forward, and the loop would
  // never end.
  if (find.empty()) return text;
  size_t at = text.find(find);
  if (at == kf::Text::npos) return text;
  kf::Text out;
  size_t from = 0;
  for (; at != kf::Text::npos; at = text.find(find, from)) {
    out.append(text, from, at - from);
    out.append(replacement);
    // The search goes on in the source text, behind the match, so a replacement is not scanned
    // again. Rules such as "\n<h2" depend on this, because their replacement contains the text
    // they look for.
    from = at + find.size();
  }
  out.append(text, from, kf::Text::npos);
  return out;
}

// Holds views only, so the texts must outlive the rule; the tables here use literals and the
// static marker arrays.
struct Replacement {
  kf::TextView find;
  kf::TextView with;
};

kf::Text applyAll(kf::Text text, const Replacement* begin, const Replacement* end) {
  for (const Replacement* rule = begin; rule != end; ++rule) {
    text = replacingAll(std::move(text), rule->find, rule->with);
  }
  return text;
}

// The closing 0 lets the single marker character be used as a terminated string, from which the
// rule's view takes its length.
constexpr char16_t checkedText[] = {checkedBoxMarker, 0};
constexpr char16_t uncheckedText[] = {uncheckedBoxMarker, 0};

// The rewrites before the lists are nested, in order; later ones see what earlier ones wrote.
// The math class names are the ones the rendered note's HTML export writes.
const std::array<Replacement, 27>& firstRewrites() {
  // Headings shift from the lowest level up: were <h1> turned into <h2> first, the later rules
  // would carry it on down to <h6>. The <hr> forms with a line feed precede the bare one so that
  // no empty line remains. The struck-through style is removed here and put back by
  // applyChecklistStyles. The last rule joins neighbouring lists, including those that quotes have
  // just become, so it must follow the blockquote rules.
  static const std::array<Replacement, 27> rules = {{
      {u"<input type=\"checkbox\" checked disabled>", checkedText},
      {u"<input type=\"checkbox\" disabled>", uncheckedText},
      {u" style=\"text-decoration:line-through;color:#999;\"", u""},
      {u"&#8226; ", u""},
      {u"&#9702; ", u""},
      {u"&#9642; ", u""},
      {u"&#9643; ", u""},
      {u"\n<hr>", u""},
      {u"<hr>\n", u""},
      {u"<hr>", u""},
      {u"<h5>", u"<h6>"},
      {u"</h5>", u"</h6>"},
      {u"<h4>", u"<h5>"},
      {u"</h4>", u"</h5>"},
      {u"<h3>", u"<h4>"},
      {u"</h3>", u"</h4>"},
      {u"<h2>", u"<h3>"},
      {u"</h2>", u"</h3>"},
      {u"<h1>", u"<h2 style=\"text-decoration:underline;\">"},
      {u"</h1>", u"</h2>"},
      {u"<h3>", u"<h3 style=\"font-size:18px;\">"},
      {u"<pre>", u"<br>\n<pre style=\"font-family:Menlo,monospace;\">"},
      {u"<p class=\"kw-calc math-aggregate\">", u"<p style=\"font-family:Menlo,monospace;\">"},
      {u"<p class=\"kw-calc\">", u"<p style=\"font-family:Menlo,monospace;\">"},
      {u"<blockquote>", u"<ul>\n<li>"},
      {u"</blockquote>", u"</li>\n</ul>"},
      {u"</li>\n</ul>\n<ul>\n<li>", u"</li>\n<li>"},
  }};
  return rules;
}

// The blank lines between blocks, after the lists are nested.
const std::array<Replacement, 7>& spacingRewrites() {
  // The heading rules leave the tag open because the earlier rewrites may have added a style.
  // "</p>\n<p>" needs a plain paragraph, so consecutive calculation lines, which carry a style,
  // stay together. The last rule removes doubles: "</ul>\n<h2" gains one <br> from the heading
  // rule and one from the list rule, and ends with a single one.
  static const std::array<Replacement, 7> rules = {{
      {u"\n<h2", u"\n<br>\n<h2"},
      {u"\n<h3", u"\n<br>\n<h3"},
      {u"</ul>\n", u"</ul>\n<br>\n"},
      {u"</ol>\n", u"</ol>\n<br>\n"},
      {u"</pre>\n", u"</pre>\n<br>\n"},
      {u"</p>\n<p>", u"</p>\n<br>\n<p>"},
      {u"<br>\n<br>", u"<br>"},
  }};
  return rules;
}

// There is at least one line in the result, and a final line feed yields an empty last line: "a\n"
// gives "a" and "". Joining the lines with line feeds therefore restores the text exactly.
std::vector<kf::Text> splitAtLineFeeds(kf::TextView text) {
  std::vector<kf::Text> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\n', start);
    if (end == kf::TextView::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

struct ListItem {
  int64_t level = 0;
  kf::Text text;
};

std::optional<ListItem> listItemOf(kf::TextView line) {
  static const auto pattern = kf::Regex::compile(
      u"<li(?:\\s+style=\"padding-left:(\\d+)px;\")?>(.+?)</li>", {.dotAll = true});
  const auto match = pattern->firstMatch(line);
  if (!match) return std::nullopt;
  ListItem item;
  const kf::Range padding = match->group(1);
  // At most nine digits are read, which keeps the sum far from overflow; a longer number leaves
  // the item at level 0.
  if (padding.isFound() && padding.length > 0 && padding.length <= 9) {
    int64_t pixels = 0;
    for (const char16_t unit :
         line.substr(static_cast<size_t>(padding.location), static_cast<size_t>(padding.length))) {
      // The pattern's \d may accept digits outside ASCII, for which this subtraction would give
      // nonsense, so such a number counts as 0.
      if (unit < u'0' || unit > u'9') {
        pixels = 0;
        break;
      }
      pixels = pixels * 10 + (unit - u'0');
    }
    // Each 20 pixels make one level, rounded down: 40px is level 2, 35px is level 1 and an item
    // without padding is level 0.
    item.level = pixels / 20;
  }
  const kf::Range content = match->group(2);
  item.text = kf::Text(
      line.substr(static_cast<size_t>(content.location), static_cast<size_t>(content.length)));
  return item;
}

// Builds one nested list from flat items. An item stays open until the next one is seen, so that a
// deeper list can go inside it. Levels 0, 1, 0 with the texts A, B, C give <ul>, <li>A, <ul>,
// <li>B, </li>, </ul>, </li>, <li>C, </li>, </ul>.
std::vector<kf::Text> nestedListLines(const std::vector<ListItem>& items) {
  std::vector<kf::Text> lines{u"<ul>"};
  int64_t depth = 0;
  bool open = false;
  for (const ListItem& item : items) {
    if (item.level > depth) {
      for (int64_t level = depth; level < item.level; ++level) lines.emplace_back(u"<ul>");
    } else if (item.level < depth) {
      if (open) lines.emplace_back(u"</li>");
      // Each level left closes a list and then the item that contained it.
      for (int64_t level = item.level; level < depth; ++level) {
        lines.emplace_back(u"</ul>");
        lines.emplace_back(u"</li>");
      }
    } else if (open) {
      lines.emplace_back(u"</li>");
    }
    depth = item.level;
    lines.push_back(u"<li>" + item.text);
    open = true;
  }
  // Closed without a test of `open`: the caller passes at least one item, since it calls this when
  // some item has a level above 0.
  lines.emplace_back(u"</li>");
  for (int64_t level = 0; level < depth; ++level) {
    lines.emplace_back(u"</ul>");
    lines.emplace_back(u"</li>");
  }
  lines.emplace_back(u"</ul>");
  return lines;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file path a source names, its escapes decoded; the raw text when an escape is broken or
// the bytes are no UTF-8.
kf::Text decodedPath(kf::TextView source) {
  // Decoding works on bytes because one character may be spread over several escapes, as in
  // "%C3%A9". UTF-8 validity can thus be judged only at the end.
  const std::string raw = kf::toUtf8(source);
  std::string bytes;
  for (size_t at = 0; at < raw.size(); ++at) {
    if (raw[at] != '%') {
      bytes += raw[at];
      continue;
    }
    // The bound covers both digits, so a "%" near the end is not read past. One broken escape
    // returns the whole source undecoded: "100%.png" stays as it is, while "a%20b.png" becomes "a
    // b.png".
    const int high = at + 2 < raw.size() ? hexValue(raw[at + 1]) : -1;
    const int low = at + 2 < raw.size() ? hexValue(raw[at + 2]) : -1;
    if (high < 0 || low < 0) return kf::Text(source);
    bytes += static_cast<char>(high * 16 + low);
    at += 2;
  }
  if (!kf::isValidUtf8(bytes)) return kf::Text(source);
  return kf::toUtf16(bytes);
}

kf::Text lastPathComponent(kf::TextView path) {
  const size_t slash = path.rfind(u'/');
  return kf::Text(slash == kf::TextView::npos ? path : path.substr(slash + 1));
}

// The switch has no default, so a compiler can point out a cause added later; the return after it
// covers values that are no enumerator.
MediaDrop::Reason dropReason(ExportFileRefusalCause cause) {
  switch (cause) {
    case ExportFileRefusalCause::outside:
      return MediaDrop::Reason::noFolderAccess;
    case ExportFileRefusalCause::tooLarge:
      return MediaDrop::Reason::oversized;
    case ExportFileRefusalCause::missing:
    case ExportFileRefusalCause::notRegularFile:
    case ExportFileRefusalCause::unreadable:
      return MediaDrop::Reason::missingFile;
  }
  return MediaDrop::Reason::missingFile;
}

// Whether the text holds a surrogate without its partner: it has no UTF-8 form.
bool hasLoneSurrogate(kf::TextView text) {
  for (size_t at = 0; at < text.size(); ++at) {
    const char16_t unit = text[at];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
        // Steps over the second half of a proper pair, which would otherwise be taken for a lone
        // one on the next turn.
        ++at;
        continue;
      }
      return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return true;
  }
  return false;
}

// Paragraphs of the text: each range without its "\n" and the terminator's length (0 for the
// last paragraph).
struct Paragraph {
  int64_t start = 0;
  int64_t length = 0;
  int64_t terminator = 0;
};

// Offsets count UTF-16 units. "a\nb" gives {0, 1, 1} and {2, 1, 0}; a text that ends in "\n" gives
// an empty last paragraph, and an empty text gives one empty paragraph. The offsets go stale as
// soon as text before them is erased.
std::vector<Paragraph> paragraphsOf(const kf::Text& text) {
  std::vector<Paragraph> paragraphs;
  int64_t start = 0;
  const auto size = static_cast<int64_t>(text.size());
  for (int64_t at = 0; at < size; ++at) {
    if (text[static_cast<size_t>(at)] != u'\n') continue;
    paragraphs.push_back({.start = start, .length = at - start, .terminator = 1});
    start = at + 1;
  }
  paragraphs.push_back({.start = start, .length = size - start, .terminator = 0});
  return paragraphs;
}

// The view points into `text` and must not be used after the text changes.
kf::TextView paragraphText(const kf::Text& text, const Paragraph& paragraph) {
  return kf::TextView(text).substr(static_cast<size_t>(paragraph.start),
                                   static_cast<size_t>(paragraph.length));
}

// Longest side of a picture turned into PNG for the RTF writer.
constexpr int maxTranscodedSide = 2048;

// A picture the RTF writer cannot carry (GIF, WebP, HEIC, TIFF…) as PNG, scaled to fit
// `maxTranscodedSide` while it decodes; none when it does not decode.
std::optional<std::string> pngOfPicture(const std::string& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  // The signal comes once the size is known and before the pixels are decoded, so a huge picture
  // is never held at full size. A picture of 4096 by 1024 becomes 2048 by 512; the lower bound of
  // 1 keeps a very thin one from shrinking to 0.
  g_signal_connect(loader, "size-prepared",
                   G_CALLBACK(+[](GdkPixbufLoader* self, int width, int height, gpointer) {
                     const int longest = std::max(width, height);
                     if (longest <= maxTranscodedSide) return;
                     const double scale = static_cast<double>(maxTranscodedSide) / longest;
                     gdk_pixbuf_loader_set_size(self, std::max(1, static_cast<int>(width * scale)),
                                                std::max(1, static_cast<int>(height * scale)));
                   }),
                   nullptr);
  const bool written = gdk_pixbuf_loader_write(
      loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
  // The loader must be closed before it is released, even when the write failed, so this call does
  // not depend on `written`. Closing also reports data that ends too early.
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  std::optional<std::string> png;
  // The loader owns this pixbuf, so it has to be encoded before the loader is released below.
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  gchar* buffer = nullptr;
  gsize size = 0;
  if (pixbuf != nullptr &&
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr) &&
      buffer != nullptr) {
    png.emplace(buffer, size);
  }
  g_free(buffer);
  g_object_unref(loader);
  return png;
}

// The attachments as the RTF writer takes them: PNG and JPEG as they are, other pictures as
// PNG; a picture that does not decode is left out (and logged).
void preparePictures(RichText& text) {
  for (clipboard::RichTextAttachment& attachment : text.attachments) {
    if (!attachment.contents) continue;
    // The leading bytes decide the format, not the name or the declared type, because
    // embeddedImageMimeType calls an unknown extension PNG. Pictures already in PNG or JPEG are
    // not scaled.
    const std::string& bytes = *attachment.contents;
    if (bytes.starts_with("\x89PNG")) {
      attachment.fileName = "image.png";
    } else if (bytes.starts_with("\xff\xd8\xff")) {
      attachment.fileName = "image.jpg";
    } else if (auto png = pngOfPicture(bytes)) {
      // `bytes` refers to the contents replaced here and must not be read as the old picture
      // afterwards.
      attachment.contents = std::move(*png);
      attachment.fileName = "image.png";
    } else {
      exportLog().error("Apple Notes RTFD: a picture could not be decoded");
      // The attachment itself stays in the list, without contents.
      attachment.contents.reset();
    }
  }
}

// Characters that leave a list paragraph empty to the eye: white space in its Unicode forms, the
// usual bullet signs and a tick.
bool isFiller(char16_t unit) {
  switch (unit) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u'\f':
    case u'\v':
    case u'\u00A0':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
    case u'\u3000':
    case u'\u2022':
    case u'\u2023':
    case u'\u25E6':
    case u'\u2043':
    case u'\u2713':
      return true;
    default:
      return unit >= u'\u2000' && unit <= u'\u200A';
  }
}

}  // namespace

// The case of the extension does not matter. Anything not listed, an empty extension included, is
// called PNG; preparePictures later goes by the bytes.
std::string_view embeddedImageMimeType(std::string_view extension) {
  const std::string lower = kf::toUtf8(kf::lowerPosix(kf::toUtf16(extension)));
  if (lower == "jpg" || lower == "jpeg") return "image/jpeg";
  if (lower == "gif") return "image/gif";
  if (lower == "webp") return "image/webp";
  if (lower == "heic") return "image/heic";
  return "image/png";
}

kf::Text nestListsByIndent(kf::TextView html) {
  // Without an indent there is nothing to nest, and the text is returned unchanged.
  if (html.find(u"padding-left:") == kf::TextView::npos) return kf::Text(html);
  std::vector<kf::Text> lines = splitAtLineFeeds(html);
  size_t index = 0;
  while (index < lines.size()) {
    // Only a line that is exactly "<ul>" starts a list, so numbered lists and tags with attributes
    // are left alone.
    if (lines[index] != u"<ul>") {
      ++index;
      continue;
    }
    std::vector<ListItem> items;
    std::optional<size_t> close;
    for (size_t scan = index + 1; scan < lines.size(); ++scan) {
      if (lines[scan] == u"</ul>") {
        close = scan;
        break;
      }
      // Lines that hold no item are not collected and vanish if the list is rebuilt.
      if (auto item = listItemOf(lines[scan])) items.push_back(std::move(*item));
    }
    // A list without its closing line ends the work; it and all that follows stay as they were.
    if (!close) break;
    const bool nested = std::any_of(items.begin(), items.end(),
                                    [](const ListItem& item) { return item.level > 0; });
    // A list with every item at level 0 keeps its lines exactly.
    if (!nested) {
      index = *close + 1;
      continue;
    }
    std::vector<kf::Text> built = nestedListLines(items);
    const size_t count = built.size();
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index),
                lines.begin() + static_cast<std::ptrdiff_t>(*close + 1));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index),
                 std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
    // Moves past the new lines, which contain "<ul>" lines of their own that would otherwise be
    // treated as flat lists again.
    index += count;
  }
  kf::Text joined;
  for (size_t at = 0; at < lines.size(); ++at) {
    if (at > 0) joined += u'\n';
    joined += lines[at];
  }
  return joined;
}

kf::Text convertToAppleNotesHTML(kf::TextView html) {
  const auto& first = firstRewrites();
  kf::Text text = applyAll(kf::Text(html), first.data(), first.data() + first.size());
  // Nesting follows the first rewrites, so lists made from quotes are covered as well. The leading
  // <br> and line feed also let the "\n<h2" and "\n<h3" rules match a heading at the very start;
  // the doubled <br> is then reduced to one.
  text = u"<br>\n" + nestListsByIndent(text);
  const auto& spacing = spacingRewrites();
  return applyAll(std::move(text), spacing.data(), spacing.data() + spacing.size());
}

EmbeddedImages embedLocalImages(kf::TextView html, const std::vector<fs::path>& readableRoots) {
  static const auto pattern = kf::Regex::compile(u"<img\\s+src=\"file://([^\"]+)\"");
  EmbeddedImages out{.html = kf::Text(html)};
  const std::vector<kf::RegexMatch> matches = pattern->allMatches(html);
  // The ranges refer to the original html, and replacements change the length, so the work runs
  // from the last match to the first to keep earlier offsets right.
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    const kf::Range source = match->group(1);
    // The source is written escaped for HTML: an "&" of the path reads "&amp;" there.
    const kf::Text path =
        decodedPath(replacingAll(kf::Text(html.substr(static_cast<size_t>(source.location),
                                                      static_cast<size_t>(source.length))),
                                 u"&amp;", u"&"));
    auto bytes =
        ExportReadableFile::open(fs::path(kf::toUtf8(path)), appleNotesImageLimit, readableRoots)
            .and_then([](const ExportReadableFile& file) { return file.readAll(); });
    const kf::Text name = lastPathComponent(path);
    if (!bytes) {
      exportLog().error("Image not found for embedding: {}", kf::toUtf8(path));
      // The tag keeps its file link, and the image is reported under its bare name.
      out.drops.push_back({.filename = name, .reason = dropReason(bytes.error().cause)});
      continue;
    }
    const size_t dot = name.rfind(u'.');
    const std::string extension =
        dot == kf::Text::npos ? std::string() : kf::toUtf8(kf::TextView(name).substr(dot + 1));
    // The match ends at the quote that closes src, so the replacement ends there too and the tag's
    // other attributes survive.
    const kf::Text replacement = u"<img src=\"data:" +
                                 kf::toUtf16(embeddedImageMimeType(extension)) + u";base64," +
                                 kf::toUtf16(kf::base64Encode(*bytes)) + u"\"";
    out.html.replace(static_cast<size_t>(match->range.location),
                     static_cast<size_t>(match->range.length), replacement);
  }
  // The backward walk collected the drops last to first; this restores the order of the text.
  std::reverse(out.drops.begin(), out.drops.end());
  return out;
}

void applyChecklistStyles(RichText& text) {
  if (text.text.find(checkedBoxMarker) == kf::Text::npos &&
      text.text.find(uncheckedBoxMarker) == kf::Text::npos) {
    return;
  }
  struct Recorded {
    Paragraph paragraph;
    bool ticked = false;
  };
  // Positions are collected before anything changes. Styling leaves them valid because it does not
  // move text, and the markers are erased last.
  std::vector<Recorded> recorded;
  for (const Paragraph& paragraph : paragraphsOf(text.text)) {
    const kf::TextView body = paragraphText(text.text, paragraph);
    // A paragraph that holds both markers counts as ticked.
    if (body.find(checkedBoxMarker) != kf::TextView::npos) {
      recorded.push_back({paragraph, true});
    } else if (body.find(uncheckedBoxMarker) != kf::TextView::npos) {
      recorded.push_back({paragraph, false});
    }
  }
  for (const Recorded& entry : recorded) {
    clipboard::RichTextParagraphStyle style = text.paragraphStyleAt(entry.paragraph.start);
    // Just the generic list marker becomes a checklist marker; paragraphs outside a list or with
    // another marker keep their style.
    if (style.listMarker == ListMarker::other) {
      style.listMarker = ListMarker::check;
      text.setParagraphStyle(entry.paragraph.start,
                             entry.paragraph.length + entry.paragraph.terminator, style);
    }
  }
  for (const Recorded& entry : recorded) {
    if (!entry.ticked) continue;
    // Restores what the first rewrites removed, now for the whole paragraph without its line feed;
    // 0.6 is the 0x99 of #999, as 153 / 255 = 0.6.
    text.changeAttributes(entry.paragraph.start, entry.paragraph.length,
                          [](clipboard::RichTextRun& run) {
                            run.isStrikethrough = true;
                            run.colour = kf::Rgba{.red = 0.6, .green = 0.6, .blue = 0.6};
                          });
  }
  // Running backwards keeps the indexes still to be visited valid while characters are erased.
  for (auto at = static_cast<int64_t>(text.text.size()) - 1; at >= 0; --at) {
    const char16_t unit = text.text[static_cast<size_t>(at)];
    if (unit == checkedBoxMarker || unit == uncheckedBoxMarker) text.erase(at, 1);
  }
}

void removeEmptyListParagraphs(RichText& text) {
  std::vector<Paragraph> marked;
  for (const Paragraph& paragraph : paragraphsOf(text.text)) {
    const kf::TextView body = paragraphText(text.text, paragraph);
    const bool empty = std::all_of(body.begin(), body.end(), isFiller);
    // The list marker is required, so blank paragraphs between blocks, which serve as spacing, are
    // kept.
    if (empty && text.paragraphStyleAt(paragraph.start).listMarker) marked.push_back(paragraph);
  }
  // Erased from the end so that the offsets of the earlier paragraphs remain right.
  for (auto paragraph = marked.rbegin(); paragraph != marked.rend(); ++paragraph) {
    text.erase(paragraph->start, paragraph->length + paragraph->terminator);
  }
}

AppleNotesRichText appleNotesRTFD(kf::TextView title, kf::TextView html,
                                  const std::vector<fs::path>& readableRoots) {
  // Images are embedded after the rewrites, which therefore need not search and copy the long
  // base64 data.
  EmbeddedImages embedded = embedLocalImages(convertToAppleNotesHTML(html), readableRoots);
  AppleNotesRichText out{.drops = std::move(embedded.drops)};
  const kf::Text document = formatting::wrapHTMLDocument(title, embedded.html);
  // The reader takes UTF-8, and a lone surrogate has no such form, so the conversion stops here
  // with the drops set and no data.
  if (hasLoneSurrogate(document)) {
    exportLog().error("Apple Notes RTFD: failed to convert HTML to NSAttributedString");
    return out;
  }
  auto read = clipboard::HtmlReader::read(kf::toUtf8(document),
                                          {.inlineStyles = true, .indentNestedLists = true});
  if (!read) {
    exportLog().error("Apple Notes RTFD: failed to convert HTML to NSAttributedString");
    return out;
  }
  // The order matters: an unticked, empty checklist item becomes recognisable as empty once its
  // marker character is gone. Pictures must be in a form the writer can carry before it runs.
  applyChecklistStyles(*read);
  removeEmptyListParagraphs(*read);
  preparePictures(*read);
  out.data = clipboard::RtfWriter::write(*read);
  return out;
}

AppleNotesRichText appleNotesRTFD(kf::TextView title, kf::TextView html) {
  return appleNotesRTFD(title, html, exportReadableRoots());
}

}  // namespace kestrow::exporting
