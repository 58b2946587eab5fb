#include "app/editor/paste/AttributedStringToMarkdown.h"

#include <algorithm>
#include <map>

#include <glib.h>

#include "app/editor/assist/RichPasteDispatcher.h"
#include "app/editor/paste/RichTextRunIndex.h"
#include "app/editor/services/MediaStorageGateway.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor::AttributedStringToMarkdown {

namespace {

using clipboard::RichText;
using clipboard::RichTextFont;
using clipboard::RichTextRun;

constexpr char16_t objectReplacement = u'\uFFFC';

enum class IgnoreBold { no, yes };

// One stretch of a paragraph with the same character attributes.
struct Piece {
  kf::Text text;
  const RichTextRun* run = nullptr;
};

bool isWhitespaceUnit(char16_t unit) { return kf::isWhitespaceOrNewline(unit); }

bool isBlank(kf::TextView text) { return std::all_of(text.begin(), text.end(), isWhitespaceUnit); }

bool isUncheckedBox(char16_t unit) { return unit == u'\u25A1' || unit == u'\u2610'; }
bool isCheckedBox(char16_t unit) {
  return unit == u'\u2611' || unit == u'\u2713' || unit == u'\u2705';
}

kf::TextView body(const RichText& text, const Paragraph& paragraph) {
  return kf::TextView(text.text).substr(static_cast<size_t>(paragraph.start),
                                        static_cast<size_t>(paragraph.length));
}

// The pieces of [start, end), optionally without U+FFFC, joined where the attributes that
// matter for writing (font and link) are the same.
std::vector<Piece> pieces(const RichText& text, const RichTextRunIndex& index, int64_t start,
                          int64_t end, bool dropObjectReplacements) {
  std::vector<Piece> out;
  for (size_t i = index.indexAt(start); i < text.runs.size() && index.start(i) < end; ++i) {
    const int64_t from = std::max(start, index.start(i));
    const int64_t to = std::min(end, index.start(i) + text.runs[i].length);
    kf::Text piece(
        kf::TextView(text.text).substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
    if (dropObjectReplacements) std::erase(piece, objectReplacement);
    if (piece.empty()) continue;
    const RichTextRun* run = &text.runs[i];
    if (!out.empty() && out.back().run->font == run->font && out.back().run->link == run->link) {
      out.back().text += piece;
    } else {
      out.push_back(Piece{.text = std::move(piece), .run = run});
    }
  }
  return out;
}

std::optional<std::string> absoluteUrl(const std::string& candidate, bool needsHost) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(candidate.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    g_clear_error(&error);
    return std::nullopt;
  }
  const char* host = g_uri_get_host(uri);
  const std::string scheme = g_uri_get_scheme(uri);
  const bool hasHost = host != nullptr && *host != '\0';
  g_uri_unref(uri);
  if (needsHost && !hasHost && scheme != "mailto") return std::nullopt;
  return candidate;
}

// The URL a run stands for: its link when that is an absolute URL, else its own text when that
// is one web or mail address (with a host, or "mailto:"), nothing else.
std::optional<std::string> runUrl(const Piece& piece) {
  if (piece.run->link) {
    if (auto url = absoluteUrl(*piece.run->link, false)) return url;
  }
  const kf::TextView trimmed = kf::trimmedView(piece.text);
  if (trimmed.empty() || std::any_of(trimmed.begin(), trimmed.end(), isWhitespaceUnit)) {
    return std::nullopt;
  }
  return absoluteUrl(kf::toUtf8(trimmed), true);
}

kf::Text inlineText(const std::vector<Piece>& pieces, IgnoreBold ignoreBold) {
  kf::Text out;
  for (const auto& piece : pieces) {
    if (const auto url = runUrl(piece)) {
      const kf::Text address = kf::toUtf16(*url);
      if (kf::trimmedView(piece.text) == address) {
        out += address;
      } else {
        out += escapeMarkdown(piece.text) + u" (" + address + u")";
      }
      continue;
    }
    const RichTextFont& font = piece.run->font;
    if (font.isFixedPitch) {
      out += u'`';
      for (char16_t unit : piece.text) {
        if (unit == u'`') out += u'\\';
        out += unit;
      }
      out += u'`';
      continue;
    }
    const bool bold = font.isBold && ignoreBold == IgnoreBold::no;
    const bool italic = font.isItalic;
    const kf::TextView marker = bold && italic ? u"***" : bold ? u"**" : italic ? u"*" : u"";
    out += marker;
    out += escapeMarkdown(piece.text);
    out += marker;
  }
  return out;
}

kf::Text inlineText(const RichText& text, const RichTextRunIndex& index, int64_t start, int64_t end,
                    IgnoreBold ignoreBold = IgnoreBold::no) {
  return inlineText(pieces(text, index, start, end, false), ignoreBold);
}

kf::Text fileExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  std::string extension = dot == std::string::npos ? fileName : fileName.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(g_ascii_tolower(c));
  if (extension.empty()) extension = "png";
  return kf::toUtf16(extension);
}

kf::Expected<std::vector<kf::Text>, Error> attachmentLines(const RichText& text,
                                                           const RichTextRunIndex& index,
                                                           const Paragraph& paragraph,
                                                           MediaStorageGateway& gateway) {
  std::vector<kf::Text> lines;
  const int64_t end = paragraph.start + paragraph.length;
  for (size_t i = index.indexAt(paragraph.start); i < text.runs.size() && index.start(i) < end;
       ++i) {
    const auto& run = text.runs[i];
    if (!run.attachment || *run.attachment >= text.attachments.size()) continue;
    const auto& attachment = text.attachments[*run.attachment];
    if (!attachment.contents) continue;
    auto stored =
        gateway.saveImageData(*attachment.contents, kf::toUtf8(fileExtension(attachment.fileName)));
    if (!stored) return kf::unexpected(Error{.description = stored.error().description});
    lines.push_back(u"![](" + kf::toUtf16(*stored) + u")");
  }
  const kf::Text caption =
      kf::trimmed(inlineText(pieces(text, index, paragraph.start, end, true), IgnoreBold::no));
  if (!caption.empty()) lines.push_back(caption);
  return lines;
}

// The cells of the table starting at paragraph `first`; `next` receives the index after it.
kf::Expected<std::vector<kf::Text>, Error> tableLines(const RichText& text,
                                                      const RichTextRunIndex& index,
                                                      const std::vector<Paragraph>& all,
                                                      size_t first, markup::TableFormat format,
                                                      size_t& next) {
  const int64_t table = text.paragraphStyleAt(all[first].start).tableCell->table;
  std::vector<Cell> cells;
  int64_t rows = 0;
  int64_t columns = 0;
  size_t i = first;
  for (; i < all.size(); ++i) {
    const Paragraph& paragraph = all[i];
    if (paragraph.length + paragraph.terminatorLength == 0) break;
    const auto block = text.paragraphStyleAt(paragraph.start).tableCell;
    if (!block || block->table != table) break;
    cells.push_back(
        Cell{.row = block->row,
             .col = block->column,
             .text = inlineText(text, index, paragraph.start, paragraph.start + paragraph.length)});
    rows = std::max(rows, block->row + 1);
    columns = std::max(columns, block->column + 1);
  }
  next = i;
  if (rows > maxTableCells || columns > maxTableCells || rows * columns > maxTableCells) {
    return kf::unexpected(Error{.description = "pasted table is too large"});
  }
  markup::TableRows grid(static_cast<size_t>(rows),
                         std::vector<kf::Text>(static_cast<size_t>(columns)));
  for (auto& cell : cells) {
    if (cell.row < 0 || cell.col < 0) continue;
    grid[static_cast<size_t>(cell.row)][static_cast<size_t>(cell.col)] = std::move(cell.text);
  }
  return assist::tableBlockLines(grid, format);
}

bool isCodeParagraphIn(const RichText& text, const RichTextRunIndex& index,
                       const Paragraph& paragraph) {
  const int64_t end = paragraph.start + paragraph.length;
  bool any = false;
  for (size_t i = index.indexAt(paragraph.start); i < text.runs.size() && index.start(i) < end;
       ++i) {
    if (!text.runs[i].font.isFixedPitch) return false;
    any = true;
  }
  return any;
}

Classification classifyIn(const RichText& text, const RichTextRunIndex& index,
                          const Paragraph& paragraph) {
  const auto style = text.paragraphStyleAt(paragraph.start);
  const bool hasCharacters = paragraph.length + paragraph.terminatorLength > 0;
  if (hasCharacters && style.tableCell) return {.kind = ParagraphKind::tableCell};
  const kf::TextView line = body(text, paragraph);
  if (isBlank(line)) return {.kind = ParagraphKind::blank};
  if (line.find(objectReplacement) != kf::TextView::npos) {
    return {.kind = ParagraphKind::attachment};
  }
  const kf::TextView trimmed = kf::trimmedView(line);
  if (!trimmed.empty() && isUncheckedBox(trimmed.front())) {
    return {.kind = ParagraphKind::uncheckedCheckbox};
  }
  if (!trimmed.empty() && isCheckedBox(trimmed.front())) {
    return {.kind = ParagraphKind::checkedCheckbox};
  }
  if (style.listMarker) {
    switch (*style.listMarker) {
      case clipboard::ListMarker::check:
        return {.kind = ParagraphKind::uncheckedCheckbox};
      case clipboard::ListMarker::decimal:
        return {.kind = ParagraphKind::numbered};
      case clipboard::ListMarker::other:
        return {.kind = ParagraphKind::bullet};
    }
  }
  if (isCodeParagraphIn(text, index, paragraph)) return {.kind = ParagraphKind::code};
  const auto firstVisible = std::find_if_not(line.begin(), line.end(), isWhitespaceUnit);
  const RichTextRun* run = index.at(paragraph.start + (firstVisible - line.begin()));
  if (run) {
    if (const auto level = headingLevel(run->font)) {
      return {.kind = ParagraphKind::heading, .headingLevel = *level};
    }
  }
  return {.kind = ParagraphKind::paragraph};
}

}  // namespace

std::vector<Paragraph> paragraphs(const RichText& text) {
  std::vector<Paragraph> out;
  const kf::TextView all = text.text;
  int64_t start = 0;
  const auto size = static_cast<int64_t>(all.size());
  for (int64_t i = 0; i < size; ++i) {
    const char16_t unit = all[static_cast<size_t>(i)];
    int64_t terminator = 0;
    if (unit == u'\r') {
      terminator = i + 1 < size && all[static_cast<size_t>(i + 1)] == u'\n' ? 2 : 1;
    } else if (unit == u'\n' || unit == u'\u0085' || unit == u'\u2028' || unit == u'\u2029') {
      terminator = 1;
    }
    if (terminator == 0) continue;
    out.push_back(Paragraph{.start = start, .length = i - start, .terminatorLength = terminator});
    i += terminator - 1;
    start = i + 1;
  }
  out.push_back(Paragraph{.start = start, .length = size - start, .terminatorLength = 0});
  return out;
}

std::optional<int> headingLevel(const RichTextFont& font) {
  if (font.pointSize >= 24) return 1;
  if (font.pointSize >= 20) return 2;
  if (font.pointSize >= 17) return 3;
  if (font.pointSize > 14 && font.isBold) return 1;
  return std::nullopt;
}

bool isCodeParagraph(const RichText& text, const RichTextRunIndex& index,
                     const Paragraph& paragraph) {
  return isCodeParagraphIn(text, index, paragraph);
}

Classification classify(const RichText& text, const RichTextRunIndex& index,
                        const Paragraph& paragraph) {
  return classifyIn(text, index, paragraph);
}

kf::Text escapeMarkdown(kf::TextView text) {
  kf::Text out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (unit == u'*' || unit == u'`' || unit == u'\\' || unit == u'^') out.push_back(u'\\');
    out.push_back(unit);
  }
  return out;
}

kf::Expected<kf::Text, Error> convert(const RichText& text, MediaStorageGateway& gateway,
                                      markup::TableFormat format) {
  if (text.text.empty()) return kf::Text();
  const RichTextRunIndex index(text);
  const auto all = paragraphs(text);
  std::vector<kf::Text> lines;
  for (size_t i = 0; i < all.size();) {
    const Paragraph& paragraph = all[i];
    const int64_t end = paragraph.start + paragraph.length;
    const Classification classification = classifyIn(text, index, paragraph);
    switch (classification.kind) {
      case ParagraphKind::blank:
        lines.emplace_back();
        break;
      case ParagraphKind::heading:
        lines.push_back(kf::Text(static_cast<size_t>(classification.headingLevel), u'#') + u" " +
                        inlineText(text, index, paragraph.start, end, IgnoreBold::yes));
        break;
      case ParagraphKind::uncheckedCheckbox:
      case ParagraphKind::checkedCheckbox: {
        int64_t start = paragraph.start;
        const kf::TextView line = body(text, paragraph);
        if (!line.empty() && (isUncheckedBox(line[0]) || isCheckedBox(line[0]))) {
          ++start;
          if (line.size() > 1 && line[1] == u' ') ++start;
        }
        const bool checked = classification.kind == ParagraphKind::checkedCheckbox;
        lines.push_back((checked ? u"- [x] " : u"- [ ] ") + inlineText(text, index, start, end));
        break;
      }
      case ParagraphKind::bullet:
        lines.push_back(u"- " + inlineText(text, index, paragraph.start, end));
        break;
      case ParagraphKind::numbered:
        lines.push_back(u"1. " + inlineText(text, index, paragraph.start, end));
        break;
      case ParagraphKind::code: {
        lines.emplace_back(u"```");
        size_t j = i;
        for (; j < all.size() && classifyIn(text, index, all[j]).kind == ParagraphKind::code; ++j) {
          lines.emplace_back(body(text, all[j]));
        }
        lines.emplace_back(u"```");
        i = j;
        continue;
      }
      case ParagraphKind::attachment: {
        auto attachment = attachmentLines(text, index, paragraph, gateway);
        if (!attachment) return kf::unexpected(attachment.error());
        for (auto& line : *attachment) lines.push_back(std::move(line));
        break;
      }
      case ParagraphKind::tableCell: {
        size_t next = i + 1;
        auto table = tableLines(text, index, all, i, format, next);
        if (!table) return kf::unexpected(table.error());
        for (auto& line : *table) lines.push_back(std::move(line));
        i = next;
        continue;
      }
      case ParagraphKind::paragraph:
        lines.push_back(inlineText(text, index, paragraph.start, end));
        break;
    }
    ++i;
  }
  kf::Text joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += u'\n';
    joined += lines[i];
  }
  return joined;
}

}  // namespace kestrow::editor::AttributedStringToMarkdown
