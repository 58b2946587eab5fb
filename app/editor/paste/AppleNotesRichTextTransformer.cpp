#include "app/editor/paste/AppleNotesRichTextTransformer.h"

#include "app/editor/services/MediaStorageGateway.h"
#include "core/interchange/MarkdownToKestrow.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Log.h"

namespace kestrow::editor {

namespace {

namespace Reader = clipboard::NotesClipboardReader;
using clipboard::NotesClipboardSchema::StyleType;

const kf::Logger& logger() {
  static const kf::Logger log("com.norv.Kestrow", "AppleNotesRichTextTransformer");
  return log;
}

constexpr char16_t objectReplacement = u'\uFFFC';

kf::Text escaped(kf::TextView text) {
  kf::Text out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (unit == u'*' || unit == u'`' || unit == u'\\' || unit == u'^') out.push_back(u'\\');
    out.push_back(unit);
  }
  return out;
}

kf::Text inlineForm(kf::TextView part, const Reader::DecodedRun& run) {
  if (part.empty()) return {};
  const bool bold = (run.formatFlags & 1) != 0;
  const bool italic = (run.formatFlags & 2) != 0;
  const kf::TextView marker = bold && italic ? u"***" : bold ? u"**" : italic ? u"*" : u"";
  kf::Text out = kf::Text(marker) + escaped(part) + kf::Text(marker);
  if (run.link && !run.link->empty()) out = u"[" + out + u"](" + kf::toUtf16(*run.link) + u")";
  return out;
}

kf::Text withoutObjectReplacements(kf::TextView piece) {
  kf::Text out;
  for (char16_t unit : piece) {
    if (unit != objectReplacement) out.push_back(unit);
  }
  return out;
}

kf::TextView trimmed(kf::TextView text) {
  const auto isBlank = [](char16_t unit) { return unit == u' ' || unit == u'\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isEmpty(const AppleNotesRichTextTransformer::Paragraph& paragraph) {
  return paragraph.inlineText.empty() && !paragraph.imageRef && !paragraph.literalLine;
}

void appendPiece(std::vector<AppleNotesRichTextTransformer::Paragraph>& paragraphs,
                 kf::TextView piece, const Reader::DecodedRun& run) {
  size_t start = 0;
  bool first = true;
  while (true) {
    const size_t end = piece.find(u'\n', start);
    const kf::TextView part =
        piece.substr(start, end == kf::TextView::npos ? kf::TextView::npos : end - start);
    if (!first) paragraphs.emplace_back();
    auto& paragraph = paragraphs.back();
    // A run that ends with its paragraph's line feed leaves an empty part behind it: that part
    // starts the next paragraph but carries nothing of it, so it must not lend this run's style,
    // indentation or checklist state to the paragraph that follows.
    const bool lendsAttributes = first || !part.empty();
    first = false;
    if (!lendsAttributes) {
      if (end == kf::TextView::npos) break;
      start = end + 1;
      continue;
    }
    if (!paragraph.style && run.styleType) paragraph.style = run.styleType;
    if (paragraph.indentLevel == 0 && run.indentLevel >= 1) paragraph.indentLevel = run.indentLevel;
    if (run.isCheckbox) {
      paragraph.isCheckbox = true;
      paragraph.isChecked = run.isChecked;
    }
    paragraph.inlineText += inlineForm(part, run);
    if (end == kf::TextView::npos) break;
    start = end + 1;
  }
}

std::optional<markup::TableRows> decodedTable(const std::string& compressed) {
  auto rows = Reader::gunzip(compressed).and_then([](const std::string& document) {
    return Reader::field(document, 2)
        .and_then([](std::string_view object) { return Reader::field(object, 3); })
        .and_then([](std::string_view data) { return Reader::decodeTable(data); });
  });
  if (!rows) return std::nullopt;
  markup::TableRows table;
  for (const auto& row : rows->grid) {
    auto& cells = table.emplace_back();
    for (const auto& cell : row) cells.push_back(kf::toUtf16(cell));
  }
  return table;
}

kf::Text paragraphLine(const AppleNotesRichTextTransformer::Paragraph& paragraph,
                       kf::TextView text) {
  const kf::Text indentation(static_cast<size_t>(std::max<int64_t>(paragraph.indentLevel, 0)) * 2,
                             u' ');
  if (paragraph.isCheckbox) {
    return indentation + (paragraph.isChecked ? u"- [x] " : u"- [ ] ") + kf::Text(text);
  }
  if (!paragraph.style) return kf::Text(text);
  switch (*paragraph.style) {
    case StyleType::title:
    case StyleType::heading:
      return u"# " + kf::Text(text);
    case StyleType::subheading:
      return u"## " + kf::Text(text);
    case StyleType::bulletDotted:
    case StyleType::bulletDashed:
      return indentation + u"- " + kf::Text(text);
    case StyleType::numbered:
      return indentation + u"1. " + kf::Text(text);
    case StyleType::checkbox:
      return indentation + u"- [ ] " + kf::Text(text);
    case StyleType::monospaced:
      return kf::Text(text);
  }
  return kf::Text(text);
}

}  // namespace

AppleNotesRichTextTransformer::AppleNotesRichTextTransformer(TableBlockLines tableBlockLines,
                                                             DefaultTableFormat defaultTableFormat)
    : tableBlockLines_(std::move(tableBlockLines)),
      defaultTableFormat_(std::move(defaultTableFormat)) {}

std::map<std::string, std::string> AppleNotesRichTextTransformer::storeImages(
    const Reader::Payload& payload, MediaStorageGateway& gateway) {
  std::map<std::string, std::string> names;
  for (const auto& run : payload.runs) {
    if (!run.attachmentIdentifier || !run.attachmentTypeUTI ||
        *run.attachmentTypeUTI == clipboard::NotesClipboardSchema::tableTypeIdentifier) {
      continue;
    }
    const std::string& identifier = *run.attachmentIdentifier;
    const auto data = payload.attachments.find(identifier);
    if (data == payload.attachments.end()) {
      logger().error("Apple Notes paste referenced attachment {} with no matching _media payload",
                     kf::pub(identifier));
      continue;
    }
    auto stored = gateway.saveImageData(
        data->second, clipboard::NotesClipboardSchema::utiToExtension(*run.attachmentTypeUTI));
    if (stored) {
      names[identifier] = *stored;
    } else {
      logger().error("Apple Notes paste failed to save attachment {}: {}", kf::pub(identifier),
                     kf::pub(stored.error().description));
    }
  }
  return names;
}

std::vector<AppleNotesRichTextTransformer::Paragraph> AppleNotesRichTextTransformer::paragraphs(
    const Reader::Payload& payload, const std::map<std::string, std::string>& storedNames) const {
  std::vector<Paragraph> paragraphs(1);
  const kf::Text& text = payload.text;
  int64_t position = 0;
  const auto textLength = static_cast<int64_t>(text.size());
  for (const auto& run : payload.runs) {
    const int64_t end = std::min(position + run.length, textLength);
    if (end < position) continue;
    const kf::TextView piece = kf::TextView(text).substr(static_cast<size_t>(position),
                                                         static_cast<size_t>(end - position));
    position = end;

    if (!run.attachmentIdentifier || !run.attachmentTypeUTI) {
      appendPiece(paragraphs, piece, run);
      continue;
    }
    const std::string& identifier = *run.attachmentIdentifier;
    if (*run.attachmentTypeUTI == clipboard::NotesClipboardSchema::tableTypeIdentifier) {
      const auto data = payload.tableMergeableData.find(identifier);
      std::optional<markup::TableRows> rows;
      if (data != payload.tableMergeableData.end()) rows = decodedTable(data->second);
      if (!rows) {
        logger().error(
            "Apple Notes paste dropped table attachment {} — mergeableData missing or "
            "undecodable",
            kf::pub(identifier));
      } else {
        const auto lines = tableBlockLines_(*rows, defaultTableFormat_());
        for (size_t index = 0; index < lines.size(); ++index) {
          if (index == 0 && isEmpty(paragraphs.back())) {
            paragraphs.back().literalLine = lines[0];
          } else {
            paragraphs.push_back(Paragraph{.literalLine = lines[index]});
          }
        }
      }
    } else if (const auto name = storedNames.find(identifier); name != storedNames.end()) {
      paragraphs.back().imageRef = name->second;
    }
    appendPiece(paragraphs, withoutObjectReplacements(piece), run);
  }
  return paragraphs;
}

kf::Text AppleNotesRichTextTransformer::markdown(const std::vector<Paragraph>& paragraphs) {
  std::vector<kf::Text> lines;
  std::vector<kf::Text> code;
  const auto flush = [&] {
    if (code.empty()) return;
    lines.emplace_back(u"```");
    for (auto& line : code) lines.push_back(std::move(line));
    lines.emplace_back(u"```");
    code.clear();
  };
  for (const auto& paragraph : paragraphs) {
    if (paragraph.literalLine) {
      flush();
      lines.push_back(*paragraph.literalLine);
    } else if (paragraph.style == StyleType::monospaced) {
      code.push_back(paragraph.inlineText);
    } else {
      flush();
      if (paragraph.imageRef) {
        lines.push_back(u"![](" + kf::toUtf16(*paragraph.imageRef) + u")");
        const kf::TextView caption = trimmed(paragraph.inlineText);
        if (!caption.empty()) lines.push_back(paragraphLine(paragraph, caption));
      } else {
        lines.push_back(paragraphLine(paragraph, paragraph.inlineText));
      }
    }
  }
  flush();
  kf::Text joined;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (index > 0) joined.push_back(u'\n');
    joined += lines[index];
  }
  return joined;
}

kf::Expected<kf::Text, Reader::DecodeError> AppleNotesRichTextTransformer::transform(
    std::string_view data, MediaStorageGateway& gateway) const {
  auto payload = Reader::unarchivePayload(data);
  if (!payload) return kf::unexpected(payload.error());
  const auto names = storeImages(*payload, gateway);
  return interchange::MarkdownToKestrow::convert(markdown(paragraphs(*payload, names)),
                                                 markup::PrefixMapping::defaultMapping(),
                                                 markup::TableFormat::kestrow);
}

}  // namespace kestrow::editor
