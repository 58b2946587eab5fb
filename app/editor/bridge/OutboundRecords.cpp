/*
 * Builds the localized page texts and the outbound records whose optional fields go together.
 * captureBarStrings starts from the defaults and replaces two of them, using the title as
 * shortenedCaptureTitle cuts it. The factory functions set the fields that belong to one kind of
 * message and leave the rest disengaged, which keeps those keys out of the JSON.
 */
#include "app/editor/bridge/OutboundRecords.h"

#include <utility>

#include "platform/base/L10n.h"
#include "platform/base/Unicode.h"

namespace kestrow::editor {
namespace {

// Head, ellipsis and tail add up to the limit, 20 + 1 + 19 = 40, so a cut title is as long as the
// longest uncut one. Change the three together.
constexpr int64_t captureTitleLimit = 40;
constexpr int64_t captureTitleHead = 20;
constexpr int64_t captureTitleTail = 19;

}  // namespace

EditorStrings EditorStrings::defaults() {
  return EditorStrings{
      .captureBarPlaceholder = kf::tr("Type or drop to capture…", "Capture bar placeholder text"),
      .captureBarDestinationTitle = std::nullopt,
      .editorAriaLabel = kf::tr("Note editor", "VoiceOver label for the markup editor pane"),
      .editorAriaRoleDescription =
          kf::tr("Kestrow markup editor", "VoiceOver role description for the markup editor pane"),
      .syntaxHintReplacement =
          kf::tr("replacement", "Label for the replacement portion of an editor syntax hint"),
      .syntaxHintLocation =
          kf::tr("location", "Label for the location portion of an editor syntax hint"),
      .syntaxHintDestination =
          kf::tr("destination", "Label for the destination portion of an editor syntax hint"),
  };
}

kf::Text shortenedCaptureTitle(kf::TextView title) {
  // The limit is inclusive: 40 characters pass through unchanged, while a title of 41 loses its
  // characters 21 and 22.
  if (kf::charCount(title) <= captureTitleLimit) return kf::Text(title);
  return kf::prefixChars(title, captureTitleHead) + u"…" + kf::suffixChars(title, captureTitleTail);
}

EditorStrings captureBarStrings(std::optional<kf::TextView> destinationTitle) {
  EditorStrings strings = EditorStrings::defaults();
  if (!destinationTitle || destinationTitle->empty()) return strings;
  kf::Text shortened = shortenedCaptureTitle(*destinationTitle);
  strings.captureBarPlaceholder =
      kf::trf("Capture to %@…", "Capture bar placeholder naming the destination note", shortened);
  // The move has to come after the placeholder is formatted, because it leaves the local text
  // unspecified.
  strings.captureBarDestinationTitle = std::move(shortened);
  return strings;
}

std::string codeTokenClass(std::string_view tokenRawValue) {
  std::string out = "kw-code-";
  // Only underscores change, so a raw value of "line_comment" gives "kw-code-line-comment"; letter
  // case and all other characters pass through.
  for (char c : tokenRawValue) out += c == '_' ? '-' : c;
  return out;
}

CodeBlockDecorationOp CodeBlockDecorationOp::set(std::string blockId, double fromLine,
                                                 double toLine, std::vector<CodeTokenSpan> spans) {
  return CodeBlockDecorationOp{.kind = Kind::set,
                               .blockId = std::move(blockId),
                               .fromLine = fromLine,
                               .toLine = toLine,
                               .spans = std::move(spans)};
}

CodeBlockDecorationOp CodeBlockDecorationOp::clear(std::string blockId) {
  return CodeBlockDecorationOp{.kind = Kind::clear, .blockId = std::move(blockId)};
}

ViewCommandPayload ViewCommandPayload::scrollToOffset(double offset) {
  // Members not named here keep their initializers: the other two numbers stay absent and kind
  // stays "scrollTo".
  return ViewCommandPayload{.offset = offset};
}

ViewCommandPayload ViewCommandPayload::scrollToLine(double line) {
  return ViewCommandPayload{.line = line};
}

ViewCommandPayload ViewCommandPayload::scrollToY(double y) { return ViewCommandPayload{.y = y}; }

EditInputPayload EditInputPayload::typing(kf::Text text) {
  return EditInputPayload{.kind = Kind::type, .text = std::move(text)};
}

EditInputPayload EditInputPayload::keyDown(std::string key, std::vector<std::string> modifiers) {
  // Storing the vector engages the optional, so a key without modifiers carries an empty list, not
  // a missing one.
  return EditInputPayload{
      .kind = Kind::keyDown, .key = std::move(key), .modifiers = std::move(modifiers)};
}

EditInputPayload EditInputPayload::paste(kf::Text text, Source source) {
  return EditInputPayload{.kind = Kind::paste, .text = std::move(text), .source = source};
}

}  // namespace kestrow::editor
