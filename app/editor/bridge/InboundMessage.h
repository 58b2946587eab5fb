#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "app/editor/bridge/RecordFields.h"
#include "platform/base/Expected.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Text.h"

// The messages the editor page posts to native code. Each message is one flat JSON object whose
// "type" names the kind; the kind's fields stand beside "type" (only "editorStateResult" nests
// its answer under "payload"). Integers are integral JSON numbers within int64, doubles any JSON
// number, Booleans only true or false; document text (lines, words, titles) is UTF-16 so that
// its positions match the page's, identifiers and protocol strings stay UTF-8.
namespace kestrow::editor {

struct TextChangedPayload {
  int64_t fromLine = 0;  // 1-based, first replaced line of the old text
  int64_t toLine = 0;    // last replaced line, inclusive
  std::vector<kf::Text> newLines;
  int64_t totalLinesAfter = 0;
  bool isMarkedText = false;
  int64_t fromChar = 0;  // UTF-16 offsets into the old text, end exclusive
  int64_t toChar = 0;

  static constexpr auto fields() {
    using P = TextChangedPayload;
    return std::tuple{field("fromLine", &P::fromLine),
                      field("toLine", &P::toLine),
                      field("newLines", &P::newLines),
                      field("totalLinesAfter", &P::totalLinesAfter),
                      field("isMarkedText", &P::isMarkedText),
                      field("fromChar", &P::fromChar),
                      field("toChar", &P::toChar)};
  }
  bool operator==(const TextChangedPayload&) const = default;
};

struct ViewportChangedPayload {
  int64_t from = 0;
  int64_t to = 0;
  int64_t fromLine = 0;
  int64_t toLine = 0;
  double scrollTop = 0;
  double viewportHeight = 0;
  double contentHeight = 0;
  double lineHeight = 0;

  static constexpr auto fields() {
    using P = ViewportChangedPayload;
    return std::tuple{field("from", &P::from),
                      field("to", &P::to),
                      field("fromLine", &P::fromLine),
                      field("toLine", &P::toLine),
                      field("scrollTop", &P::scrollTop),
                      field("viewportHeight", &P::viewportHeight),
                      field("contentHeight", &P::contentHeight),
                      field("lineHeight", &P::lineHeight)};
  }
  bool operator==(const ViewportChangedPayload&) const = default;
};

struct InboundSelectionRange {
  int64_t anchor = 0;
  int64_t head = 0;  // the caret; may lie before anchor

  static constexpr auto fields() {
    using P = InboundSelectionRange;
    return std::tuple{field("anchor", &P::anchor), field("head", &P::head)};
  }
  bool operator==(const InboundSelectionRange&) const = default;
};

struct SelectionChangedPayload {
  std::vector<InboundSelectionRange> ranges;
  int64_t mainIndex = 0;
  bool isComposing = false;

  static constexpr auto fields() {
    using P = SelectionChangedPayload;
    return std::tuple{field("ranges", &P::ranges), field("mainIndex", &P::mainIndex),
                      field("isComposing", &P::isComposing)};
  }
  bool operator==(const SelectionChangedPayload&) const = default;
};

// The kinds of page state that "queryEditorState" asks for and "editorStateResult" answers.
enum class EditorStateKind {
  decorations,
  viewportPx,
  cssVariables,
  contentAttributes,
  lineSnapshot,
  facets,
  themeMeta,
  autocomplete,
  bundleInfo,
  paintBarrier,
};
template <>
struct EnumNames<EditorStateKind> {
  static constexpr std::array<std::string_view, 10> names = {
      "decorations", "viewportPx", "cssVariables", "contentAttributes", "lineSnapshot",
      "facets",      "themeMeta",  "autocomplete", "bundleInfo",        "paintBarrier"};
};

// Built by hand, not from a field table: see InboundMessage::decode.
struct EditorStateResultPayload {
  using Kind = EditorStateKind;

  std::string requestId;
  EditorStateKind kind = EditorStateKind::decorations;
  // Compact JSON text (UTF-8) of the answer; "{}" when the page sent none.
  std::string payloadJSON;

  bool operator==(const EditorStateResultPayload&) const = default;
};

struct AutocompleteQueryPayload {
  std::string requestId;
  int64_t caretOffset = 0;
  bool isExplicit = false;  // key "explicit"
  int64_t caretLine = 0;
  kf::Text caretLineText;
  int64_t column = 0;

  static constexpr auto fields() {
    using P = AutocompleteQueryPayload;
    return std::tuple{
        field("requestId", &P::requestId),         field("caretOffset", &P::caretOffset),
        field("explicit", &P::isExplicit),         field("caretLine", &P::caretLine),
        field("caretLineText", &P::caretLineText), field("column", &P::column)};
  }
  bool operator==(const AutocompleteQueryPayload&) const = default;
};

struct AutocompleteCancelPayload {
  std::string requestId;

  static constexpr auto fields() {
    return std::tuple{field("requestId", &AutocompleteCancelPayload::requestId)};
  }
  bool operator==(const AutocompleteCancelPayload&) const = default;
};

struct TableFormulaTotalRowRequestPayload {
  std::string requestId;
  std::string format;
  kf::Text headerRow;
  std::vector<kf::Text> dataRows;

  static constexpr auto fields() {
    using P = TableFormulaTotalRowRequestPayload;
    return std::tuple{field("requestId", &P::requestId), field("format", &P::format),
                      field("headerRow", &P::headerRow), field("dataRows", &P::dataRows)};
  }
  bool operator==(const TableFormulaTotalRowRequestPayload&) const = default;
};

struct ProbeDropItemPayload {
  std::string name;
  std::string mimeType;
  int64_t size = 0;
  bool hasURL = false;
  bool uriListSeen = false;

  static constexpr auto fields() {
    using P = ProbeDropItemPayload;
    return std::tuple{field("name", &P::name), field("mimeType", &P::mimeType),
                      field("size", &P::size), field("hasURL", &P::hasURL),
                      field("uriListSeen", &P::uriListSeen)};
  }
  bool operator==(const ProbeDropItemPayload&) const = default;
};

struct ProbeDropDiagnosticPayload {
  enum class Phase { dragover, drop };

  Phase phase = Phase::dragover;
  int64_t fileCount = 0;
  std::vector<ProbeDropItemPayload> items;
  std::vector<std::string> dataTransferTypes;
  std::optional<std::string> uriList;
  std::optional<std::string> fileURLPasteboard;

  static constexpr auto fields() {
    using P = ProbeDropDiagnosticPayload;
    return std::tuple{
        field("phase", &P::phase),     field("fileCount", &P::fileCount),
        field("items", &P::items),     field("dataTransferTypes", &P::dataTransferTypes),
        field("uriList", &P::uriList), field("fileURLPasteboard", &P::fileURLPasteboard)};
  }
  bool operator==(const ProbeDropDiagnosticPayload&) const = default;
};
template <>
struct EnumNames<ProbeDropDiagnosticPayload::Phase> {
  static constexpr std::array<std::string_view, 2> names = {"dragover", "drop"};
};

struct MediaInsertionRawItemPayload {
  std::string mimeType;
  std::string base64Data;

  static constexpr auto fields() {
    using P = MediaInsertionRawItemPayload;
    return std::tuple{field("mimeType", &P::mimeType), field("base64Data", &P::base64Data)};
  }
  bool operator==(const MediaInsertionRawItemPayload&) const = default;
};

struct MediaInsertionRequestPayload {
  enum class Kind { fileURLs, rawData, reserve };

  std::string requestId;
  Kind kind = Kind::fileURLs;
  std::optional<std::vector<std::string>> fileURLs;
  std::optional<std::vector<MediaInsertionRawItemPayload>> rawItems;
  std::optional<int64_t> count;
  std::optional<std::vector<std::string>> names;

  static constexpr auto fields() {
    using P = MediaInsertionRequestPayload;
    return std::tuple{field("requestId", &P::requestId), field("kind", &P::kind),
                      field("fileURLs", &P::fileURLs),   field("rawItems", &P::rawItems),
                      field("count", &P::count),         field("names", &P::names)};
  }
  bool operator==(const MediaInsertionRequestPayload&) const = default;
};
template <>
struct EnumNames<MediaInsertionRequestPayload::Kind> {
  static constexpr std::array<std::string_view, 3> names = {"fileURLs", "rawData", "reserve"};
};

struct MutationProbeEventPayload {
  enum class MutationType { childList, characterData, attributes };
  enum class Target { contentDOM, line, other };

  MutationType mutationType = MutationType::childList;
  Target target = Target::contentDOM;
  std::string summary;

  static constexpr auto fields() {
    using P = MutationProbeEventPayload;
    return std::tuple{field("mutationType", &P::mutationType), field("target", &P::target),
                      field("summary", &P::summary)};
  }
  bool operator==(const MutationProbeEventPayload&) const = default;
};
template <>
struct EnumNames<MutationProbeEventPayload::MutationType> {
  static constexpr std::array<std::string_view, 3> names = {"childList", "characterData",
                                                            "attributes"};
};
template <>
struct EnumNames<MutationProbeEventPayload::Target> {
  static constexpr std::array<std::string_view, 3> names = {"contentDOM", "line", "other"};
};

struct CaptureBarSubmitPayload {
  bool hasShiftModifier = false;

  static constexpr auto fields() {
    return std::tuple{field("hasShiftModifier", &CaptureBarSubmitPayload::hasShiftModifier)};
  }
  bool operator==(const CaptureBarSubmitPayload&) const = default;
};

struct CaptureBarHeightChangedPayload {
  double contentHeight = 0;

  static constexpr auto fields() {
    return std::tuple{field("contentHeight", &CaptureBarHeightChangedPayload::contentHeight)};
  }
  bool operator==(const CaptureBarHeightChangedPayload&) const = default;
};

struct NoteTitleChangedPayload {
  kf::Text title;

  static constexpr auto fields() {
    return std::tuple{field("title", &NoteTitleChangedPayload::title)};
  }
  bool operator==(const NoteTitleChangedPayload&) const = default;
};

struct NoteTitleEditActionPayload {
  enum class Action { commit, cancel, blur };

  Action action = Action::commit;
  kf::Text title;

  static constexpr auto fields() {
    using P = NoteTitleEditActionPayload;
    return std::tuple{field("action", &P::action), field("title", &P::title)};
  }
  bool operator==(const NoteTitleEditActionPayload&) const = default;
};
template <>
struct EnumNames<NoteTitleEditActionPayload::Action> {
  static constexpr std::array<std::string_view, 3> names = {"commit", "cancel", "blur"};
};

struct ScrollRenderedPayload {
  double delta = 0;

  static constexpr auto fields() {
    return std::tuple{field("delta", &ScrollRenderedPayload::delta)};
  }
  bool operator==(const ScrollRenderedPayload&) const = default;
};

struct ScrollRenderedHoldPayload {
  int64_t direction = 0;  // 0 starts nothing
  std::string phase;      // "start" begins the held scroll, any other text ends it

  static constexpr auto fields() {
    using P = ScrollRenderedHoldPayload;
    return std::tuple{field("direction", &P::direction), field("phase", &P::phase)};
  }
  [[nodiscard]] bool isStart() const { return phase == "start"; }
  bool operator==(const ScrollRenderedHoldPayload&) const = default;
};

struct FindResultsChangedPayload {
  int64_t count = 0;
  int64_t currentIndex = 0;

  static constexpr auto fields() {
    using P = FindResultsChangedPayload;
    return std::tuple{field("count", &P::count), field("currentIndex", &P::currentIndex)};
  }
  bool operator==(const FindResultsChangedPayload&) const = default;
};

struct TitleMetricsChangedPayload {
  double capTopPx = 0;

  static constexpr auto fields() {
    return std::tuple{field("capTopPx", &TitleMetricsChangedPayload::capTopPx)};
  }
  bool operator==(const TitleMetricsChangedPayload&) const = default;
};

struct PerfEventPayload {
  std::string phase;
  double durationMs = 0;

  static constexpr auto fields() {
    using P = PerfEventPayload;
    return std::tuple{field("phase", &P::phase), field("durationMs", &P::durationMs)};
  }
  bool operator==(const PerfEventPayload&) const = default;
};

struct PaintedPayload {
  int64_t seq = 0;

  static constexpr auto fields() { return std::tuple{field("seq", &PaintedPayload::seq)}; }
  bool operator==(const PaintedPayload&) const = default;
};

struct SpellingMenuRequestedPayload {
  int64_t line = 0;
  int64_t from = 0;
  int64_t to = 0;
  kf::Text word;
  double clientX = 0;
  double clientY = 0;  // from the top of the web view
  bool synthetic = false;

  static constexpr auto fields() {
    using P = SpellingMenuRequestedPayload;
    return std::tuple{field("line", &P::line),
                      field("from", &P::from),
                      field("to", &P::to),
                      field("word", &P::word),
                      field("clientX", &P::clientX),
                      field("clientY", &P::clientY),
                      field("synthetic", &P::synthetic)};
  }
  bool operator==(const SpellingMenuRequestedPayload&) const = default;
};

struct OpenExternalURLPayload {
  std::string url;

  static constexpr auto fields() { return std::tuple{field("url", &OpenExternalURLPayload::url)}; }
  bool operator==(const OpenExternalURLPayload&) const = default;
};

// The two kinds that carry nothing.
struct EditorReady {
  bool operator==(const EditorReady&) const = default;
};
struct CaptureBarEscape {
  bool operator==(const CaptureBarEscape&) const = default;
};

// The 24 kinds, named as their "type" strings, in the order of InboundMessage::Payload.
enum class InboundKind {
  textChanged,
  viewportChanged,
  selectionChanged,
  autocompleteQuery,
  autocompleteCancel,
  tableFormulaTotalRowRequest,
  probeDropDiagnostic,
  mediaInsertionRequest,
  editorStateResult,
  mutationProbeEvent,
  captureBarSubmit,
  captureBarHeightChanged,
  noteTitleChanged,
  noteTitleEditAction,
  scrollRendered,
  scrollRenderedHold,
  findResultsChanged,
  titleMetricsChanged,
  perfEvent,
  painted,
  spellingMenuRequested,
  openExternalURL,
  editorReady,
  captureBarEscape,
};
template <>
struct EnumNames<InboundKind> {
  static constexpr std::array<std::string_view, 24> names = {"textChanged",
                                                             "viewportChanged",
                                                             "selectionChanged",
                                                             "autocompleteQuery",
                                                             "autocompleteCancel",
                                                             "tableFormulaTotalRowRequest",
                                                             "probeDropDiagnostic",
                                                             "mediaInsertionRequest",
                                                             "editorStateResult",
                                                             "mutationProbeEvent",
                                                             "captureBarSubmit",
                                                             "captureBarHeightChanged",
                                                             "noteTitleChanged",
                                                             "noteTitleEditAction",
                                                             "scrollRendered",
                                                             "scrollRenderedHold",
                                                             "findResultsChanged",
                                                             "titleMetricsChanged",
                                                             "perfEvent",
                                                             "painted",
                                                             "spellingMenuRequested",
                                                             "openExternalURL",
                                                             "editorReady",
                                                             "captureBarEscape"};
};

// A fault of the envelope, before any record is read.
struct InboundDecodeError {
  enum class Code {
    // "type" names no kind; for "editorStateResult" also an unknown, absent or non-string
    // "kind" ("<missing>" for the last two). `typeName` holds the offending name.
    unknownType,
    bodyNotDictionary,  // the body is not a JSON object
    // an empty object, no "type", or a "type" that is not a string; for "editorStateResult"
    // also an absent or non-string "requestId"
    missingType,
  };

  Code code = Code::missingType;
  std::string typeName;

  // "bodyNotDictionary", "missingType", or unknownType("TextChanged").
  [[nodiscard]] std::string describe() const;
  bool operator==(const InboundDecodeError&) const = default;
};

// Why one body was dropped: the envelope, a record field (or the body's JSON syntax), or an
// answer payload that has no JSON text.
using InboundFailure = std::variant<InboundDecodeError, kf::JsonError, kf::JsonWriteError>;

[[nodiscard]] std::string describeInboundFailure(const InboundFailure& failure);

// One decoded page message: a plain immutable value.
struct InboundMessage {
  using Payload = std::variant<
      TextChangedPayload, ViewportChangedPayload, SelectionChangedPayload, AutocompleteQueryPayload,
      AutocompleteCancelPayload, TableFormulaTotalRowRequestPayload, ProbeDropDiagnosticPayload,
      MediaInsertionRequestPayload, EditorStateResultPayload, MutationProbeEventPayload,
      CaptureBarSubmitPayload, CaptureBarHeightChangedPayload, NoteTitleChangedPayload,
      NoteTitleEditActionPayload, ScrollRenderedPayload, ScrollRenderedHoldPayload,
      FindResultsChangedPayload, TitleMetricsChangedPayload, PerfEventPayload, PaintedPayload,
      SpellingMenuRequestedPayload, OpenExternalURLPayload, EditorReady, CaptureBarEscape>;

  Payload payload;

  [[nodiscard]] InboundKind kind() const { return static_cast<InboundKind>(payload.index()); }
  // The record when the message is of kind T, else nullptr.
  template <class T>
  [[nodiscard]] const T* get() const {
    return std::get_if<T>(&payload);
  }

  // Decodes one posted body (any JSON value). Pure: no state, no log.
  [[nodiscard]] static kf::Expected<InboundMessage, InboundFailure> decode(const kf::Json& body);
  // Parses the body's JSON text, then decodes it. A lone surrogate escape in a string reads as
  // U+FFFD (one UTF-16 unit, like the surrogate), since the page's strings may hold one; text
  // that is not JSON (or nests deeper than the parser allows) fails as a JSON syntax error.
  [[nodiscard]] static kf::Expected<InboundMessage, InboundFailure> decodeText(
      std::string_view bodyJson);

  bool operator==(const InboundMessage&) const = default;
};

// Rewrites \uD800–\uDFFF escapes that are not part of a surrogate pair to \uFFFD; everything
// else is copied unchanged.
[[nodiscard]] std::string replaceLoneSurrogateEscapes(std::string_view json);

// The body of a message as the page would post it: the record's fields beside "type".
// For tests, seeds and tools; the native side never sends these.
[[nodiscard]] kf::Json encodeInbound(const InboundMessage& message);

}  // namespace kestrow::editor
