/*
 * Defines plain value types for messages to the editor page, together with the tables that map
 * them to JSON. Each record's fields() pairs JSON keys with member pointers, and each EnumNames
 * specialization gives the strings for an enum's values. Records that cover several kinds of
 * message hold one kind plus optional members, and which of these are engaged depends on the kind.
 * The types do not enforce that pairing, so the static factories are the simplest way to get it
 * right. A new member must also be added to fields(): the defaulted comparison picks it up by
 * itself, the JSON does not.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/editor/bridge/RecordFields.h"
#include "platform/base/Text.h"

// The records native code sends inside the arguments of page calls. Every number is a double
// (line numbers 1-based, columns and offsets in UTF-16 units); an absent optional field is left
// out of the JSON, never written as null; a required field is always written, empty or not.
// Encoding and decoding come from the field tables (RecordCodec.h).
namespace kestrow::editor {

// For a range that starts at 10 and is 5 units long, anchor is 10 and head is 15. Equal values
// describe an empty range, as in a default record.
struct SelectionRange {
  double anchor = 0;
  double head = 0;  // anchor plus the range's length: the native side sends forward ranges

  static constexpr auto fields() {
    return std::tuple{field("anchor", &SelectionRange::anchor),
                      field("head", &SelectionRange::head)};
  }
  bool operator==(const SelectionRange&) const = default;
};

// All three fields are required, so a record left at its defaults still sends an empty fontFamily
// along with size 16 and style "none".
struct EditorAppearance {
  std::string fontFamily;
  double fontSize = 16;
  std::string paperStyle = "none";

  static constexpr auto fields() {
    using R = EditorAppearance;
    return std::tuple{field("fontFamily", &R::fontFamily), field("fontSize", &R::fontSize),
                      field("paperStyle", &R::paperStyle)};
  }
  bool operator==(const EditorAppearance&) const = default;
};

struct PrefixMappingEntry {
  std::string character;  // key "char": one character
  std::string type;       // the item type's text form

  static constexpr auto fields() {
    // The JSON key differs from the member name because char is a reserved word in C++.
    return std::tuple{field("char", &PrefixMappingEntry::character),
                      field("type", &PrefixMappingEntry::type)};
  }
  bool operator==(const PrefixMappingEntry&) const = default;
};

struct EditorShortcutBinding {
  std::string commandId;
  std::string key;  // "Ctrl-Alt-Shift-Mod-k" notation

  static constexpr auto fields() {
    return std::tuple{field("commandId", &EditorShortcutBinding::commandId),
                      field("key", &EditorShortcutBinding::key)};
  }
  bool operator==(const EditorShortcutBinding&) const = default;
};

// The texts the page shows or announces.
struct EditorStrings {
  kf::Text captureBarPlaceholder;
  // The one text here that may be missing from the JSON; the other six are written even when
  // empty. Absent and empty are different values, both in the JSON and in comparisons.
  std::optional<kf::Text> captureBarDestinationTitle;
  kf::Text editorAriaLabel;
  kf::Text editorAriaRoleDescription;
  kf::Text syntaxHintReplacement;
  kf::Text syntaxHintLocation;
  kf::Text syntaxHintDestination;

  // The localized defaults, without a destination title.
  [[nodiscard]] static EditorStrings defaults();

  static constexpr auto fields() {
    using R = EditorStrings;
    return std::tuple{field("captureBarPlaceholder", &R::captureBarPlaceholder),
                      field("captureBarDestinationTitle", &R::captureBarDestinationTitle),
                      field("editorAriaLabel", &R::editorAriaLabel),
                      field("editorAriaRoleDescription", &R::editorAriaRoleDescription),
                      field("syntaxHintReplacement", &R::syntaxHintReplacement),
                      field("syntaxHintLocation", &R::syntaxHintLocation),
                      field("syntaxHintDestination", &R::syntaxHintDestination)};
  }
  bool operator==(const EditorStrings&) const = default;
};

// A destination title for the capture bar: whole up to 40 characters (grapheme clusters),
// otherwise its first 20 characters, "…" and its last 19.
[[nodiscard]] kf::Text shortenedCaptureTitle(kf::TextView title);

// The capture bar's texts for a destination note: the defaults when there is no title or it is
// empty; otherwise the placeholder names the shortened title and the destination title is set.
[[nodiscard]] EditorStrings captureBarStrings(std::optional<kf::TextView> destinationTitle);

// A default record is not ready for display: its strings member holds empty texts, since the
// localized ones come only from EditorStrings::defaults() or captureBarStrings(). Setting
// captureBarMode does not fill them either; the two members are independent here.
struct EditorConfig {
  double indentSize = 2;
  bool listContinuationDisabled = false;
  // Comparison of vectors depends on order, so keeping the list sorted lets two configurations
  // with the same locked types compare equal.
  std::vector<std::string> lockedTypes;  // ascending
  bool blocksDisabled = false;
  bool captureBarMode = false;
  bool showLineNumbers = false;
  bool syntaxHintsEnabled = true;
  double scrolloffFraction = 0.075;
  bool disableScrollAnimation = false;
  std::string defaultTableFormat = "kestrow";
  EditorStrings strings;

  static constexpr auto fields() {
    using R = EditorConfig;
    return std::tuple{field("indentSize", &R::indentSize),
                      field("listContinuationDisabled", &R::listContinuationDisabled),
                      field("lockedTypes", &R::lockedTypes),
                      field("blocksDisabled", &R::blocksDisabled),
                      field("captureBarMode", &R::captureBarMode),
                      field("showLineNumbers", &R::showLineNumbers),
                      field("syntaxHintsEnabled", &R::syntaxHintsEnabled),
                      field("scrolloffFraction", &R::scrolloffFraction),
                      field("disableScrollAnimation", &R::disableScrollAnimation),
                      field("defaultTableFormat", &R::defaultTableFormat),
                      field("strings", &R::strings)};
  }
  bool operator==(const EditorConfig&) const = default;
};

// A token that covers columns 4 to 8 has from 4 and to 9, so its length is to minus from, here 5.
// Columns count UTF-16 units, so a character outside the Basic Multilingual Plane takes two.
struct CodeTokenSpan {
  double line = 0;
  double from = 0;  // columns within the line, end exclusive
  double to = 0;
  std::string cls;  // codeTokenClass(...)

  static constexpr auto fields() {
    using R = CodeTokenSpan;
    return std::tuple{field("line", &R::line), field("from", &R::from), field("to", &R::to),
                      field("cls", &R::cls)};
  }
  bool operator==(const CodeTokenSpan&) const = default;
};

// "kw-code-" + the code token's raw value with every "_" turned into "-".
[[nodiscard]] std::string codeTokenClass(std::string_view tokenRawValue);

enum class CodeBlockDecorationOpMembersKindType { set, clear, reset };
template <>
struct EnumNames<CodeBlockDecorationOpMembersKindType> {
  // Each name sits at the index equal to its enumerator's value. Reordering either list alone
  // would pair values with the wrong strings.
  static constexpr std::array<std::string_view, 3> names = {"set", "clear", "reset"};
};

// Which optionals are engaged follows from the kind: set() fills the block id, both lines and the
// spans, clear() only the block id. A default record has kind set but none of the fields that go
// with it, so build one through the factories.
struct CodeBlockDecorationOp {
  using Kind = CodeBlockDecorationOpMembersKindType;

  Kind kind = Kind::set;
  std::optional<std::string> blockId;  // "node-" + the block's node id
  std::optional<double> fromLine;
  std::optional<double> toLine;
  // An engaged empty vector is sent as an empty list, whereas a disengaged one drops the key. This
  // is how a set without tokens stays distinct from a clear.
  std::optional<std::vector<CodeTokenSpan>> spans;

  // Replaces the block's decorations; `spans` is written even when empty.
  [[nodiscard]] static CodeBlockDecorationOp set(std::string blockId, double fromLine,
                                                 double toLine, std::vector<CodeTokenSpan> spans);
  // Removes the block's decorations: only "kind" and "blockId" are written.
  [[nodiscard]] static CodeBlockDecorationOp clear(std::string blockId);

  static constexpr auto fields() {
    using R = CodeBlockDecorationOp;
    return std::tuple{field("kind", &R::kind), field("blockId", &R::blockId),
                      field("fromLine", &R::fromLine), field("toLine", &R::toLine),
                      field("spans", &R::spans)};
  }
  bool operator==(const CodeBlockDecorationOp&) const = default;
};

enum class ActionLineResolutionMembersStateType { matched, noMatch, ambiguous, negated };
template <>
struct EnumNames<ActionLineResolutionMembersStateType> {
  static constexpr std::array<std::string_view, 4> names = {"matched", "noMatch", "ambiguous",
                                                            "negated"};
};

struct ActionLineResolution {
  using State = ActionLineResolutionMembersStateType;

  double lineNumber = 0;
  State state = State::matched;
  // Leave this disengaged instead of storing false: an engaged false would be written to the JSON
  // and would compare unequal to an absent value.
  std::optional<bool> clauseAsPayload;  // true or absent, never false

  static constexpr auto fields() {
    using R = ActionLineResolution;
    return std::tuple{field("lineNumber", &R::lineNumber), field("state", &R::state),
                      field("clauseAsPayload", &R::clauseAsPayload)};
  }
  bool operator==(const ActionLineResolution&) const = default;
};

enum class MediaLineStateMembersStateType { resolved, pending, failed };
template <>
struct EnumNames<MediaLineStateMembersStateType> {
  static constexpr std::array<std::string_view, 3> names = {"resolved", "pending", "failed"};
};

// The state starts as resolved, so code that reports a pending or failed line has to assign it
// explicitly.
struct MediaLineState {
  using State = MediaLineStateMembersStateType;

  double lineNumber = 0;
  State state = State::resolved;

  static constexpr auto fields() {
    return std::tuple{field("lineNumber", &MediaLineState::lineNumber),
                      field("state", &MediaLineState::state)};
  }
  bool operator==(const MediaLineState&) const = default;
};

// Has the same position fields as CodeTokenSpan but no class. The line is stored in each span, so
// one list can cover several lines.
struct SpellingMarkSpan {
  double line = 0;
  double from = 0;
  double to = 0;

  static constexpr auto fields() {
    using R = SpellingMarkSpan;
    return std::tuple{field("line", &R::line), field("from", &R::from), field("to", &R::to)};
  }
  bool operator==(const SpellingMarkSpan&) const = default;
};

// Every mark of lines fromLine…toLine (inclusive): the page replaces the range's marks.
struct SpellingMarkOp {
  double fromLine = 0;
  double toLine = 0;
  std::vector<SpellingMarkSpan> spans;

  static constexpr auto fields() {
    using R = SpellingMarkOp;
    return std::tuple{field("fromLine", &R::fromLine), field("toLine", &R::toLine),
                      field("spans", &R::spans)};
  }
  bool operator==(const SpellingMarkOp&) const = default;
};

// The order of the enumerators is tied to the names below, so add a new one at the same position
// in both lists.
enum class AutocompleteOptionMembersKindType {
  media,
  fuzzyTargetTask,
  fuzzyTargetHeading,
  fuzzyTargetOther,
  codeLanguage,
  timerMode,
  mathAggregator,
  mathFunction,
  mathUnit,
  mathConstant,
  tableFormulaName,
  metadataKey,
  metadataValue,
};
template <>
struct EnumNames<AutocompleteOptionMembersKindType> {
  // The size is written out by hand. Too many names for it fail to compile, but too few do not:
  // the remaining entries become empty strings. Raise the 13 whenever an enumerator is added.
  static constexpr std::array<std::string_view, 13> names = {
      "media",        "fuzzyTargetTask", "fuzzyTargetHeading", "fuzzyTargetOther",
      "codeLanguage", "timerMode",       "mathAggregator",     "mathFunction",
      "mathUnit",     "mathConstant",    "tableFormulaName",   "metadataKey",
      "metadataValue"};
};

// The label and the inserted text are separate required fields, so both are sent even when they
// are the same. Only detail can be left out.
struct AutocompleteOption {
  using Kind = AutocompleteOptionMembersKindType;

  kf::Text label;
  kf::Text insertText;
  std::optional<kf::Text> detail;
  Kind kind = Kind::media;
  double score = 0;

  static constexpr auto fields() {
    using R = AutocompleteOption;
    return std::tuple{field("label", &R::label), field("insertText", &R::insertText),
                      field("detail", &R::detail), field("kind", &R::kind),
                      field("score", &R::score)};
  }
  bool operator==(const AutocompleteOption&) const = default;
};

enum class AutocompleteResultMembersValidForKindType { word, mediaPath, mathWord };
template <>
struct EnumNames<AutocompleteResultMembersValidForKindType> {
  static constexpr std::array<std::string_view, 3> names = {"word", "mediaPath", "mathWord"};
};

// The range is given as two offsets, not as a line and columns as in the span records. In UTF-16
// units an emoji outside the Basic Multilingual Plane counts as two, so in a text of "a", such an
// emoji and "b", the "b" starts at offset 3.
struct AutocompleteResult {
  using ValidForKind = AutocompleteResultMembersValidForKindType;

  double fromOffset = 0;
  double toOffset = 0;
  std::vector<AutocompleteOption> options;
  // Without a value the key is missing from the JSON; there is no enumerator that stands for none.
  std::optional<ValidForKind> validForKind;

  static constexpr auto fields() {
    using R = AutocompleteResult;
    return std::tuple{field("fromOffset", &R::fromOffset), field("toOffset", &R::toOffset),
                      field("options", &R::options), field("validForKind", &R::validForKind)};
  }
  bool operator==(const AutocompleteResult&) const = default;
};

struct MediaInsertionResult {
  // Absent and empty differ: a default record encodes as an object with no keys, while an engaged
  // empty vector encodes as a "references" key with an empty list.
  std::optional<std::vector<std::string>> references;

  static constexpr auto fields() {
    return std::tuple{field("references", &MediaInsertionResult::references)};
  }
  bool operator==(const MediaInsertionResult&) const = default;
};

// Always "kind" "scrollTo"; the host sets one of the three numbers.
struct ViewCommandPayload {
  // Nothing in the type limits the record to one number. Each factory engages exactly one, while a
  // default record has none and would carry only its kind.
  std::optional<double> offset;
  std::optional<double> line;  // 1-based
  std::optional<double> y;
  // A plain string instead of an enum, as there is a single value. The factories never mention it
  // and rely on this initializer, so removing the initializer would send an empty kind.
  std::string kind = "scrollTo";

  [[nodiscard]] static ViewCommandPayload scrollToOffset(double offset);
  [[nodiscard]] static ViewCommandPayload scrollToLine(double line);
  [[nodiscard]] static ViewCommandPayload scrollToY(double y);

  static constexpr auto fields() {
    using R = ViewCommandPayload;
    return std::tuple{field("offset", &R::offset), field("line", &R::line), field("y", &R::y),
                      field("kind", &R::kind)};
  }
  bool operator==(const ViewCommandPayload&) const = default;
};

enum class EditInputPayloadMembersKindType { type, keyDown, paste };
template <>
struct EnumNames<EditInputPayloadMembersKindType> {
  static constexpr std::array<std::string_view, 3> names = {"type", "keyDown", "paste"};
};
enum class EditInputPayloadMembersSourceType { plaintext, richtext };
template <>
struct EnumNames<EditInputPayloadMembersSourceType> {
  static constexpr std::array<std::string_view, 2> names = {"plaintext", "richtext"};
};

// The factories show which fields belong together: typing() sets text, keyDown() sets key and
// modifiers, and paste() sets text and source. None of them sets count, so a caller who wants it
// assigns it afterwards.
struct EditInputPayload {
  using Kind = EditInputPayloadMembersKindType;
  using Source = EditInputPayloadMembersSourceType;

  Kind kind = Kind::type;
  std::optional<kf::Text> text;
  std::optional<std::string> key;
  std::optional<std::vector<std::string>> modifiers;
  std::optional<double> count;
  std::optional<Source> source;

  // Produces the kind whose JSON name is "type"; the function name differs from the enumerator.
  [[nodiscard]] static EditInputPayload typing(kf::Text text);
  [[nodiscard]] static EditInputPayload keyDown(std::string key,
                                                std::vector<std::string> modifiers = {});
  [[nodiscard]] static EditInputPayload paste(kf::Text text, Source source);

  static constexpr auto fields() {
    using R = EditInputPayload;
    return std::tuple{field("kind", &R::kind),   field("text", &R::text),
                      field("key", &R::key),     field("modifiers", &R::modifiers),
                      field("count", &R::count), field("source", &R::source)};
  }
  bool operator==(const EditInputPayload&) const = default;
};

enum class EditCommandPayloadMembersKindType { moveCursor, undo, redo };
template <>
struct EnumNames<EditCommandPayloadMembersKindType> {
  static constexpr std::array<std::string_view, 3> names = {"moveCursor", "undo", "redo"};
};
enum class EditCommandPayloadMembersUnitType { character, word, line, paragraph, document };
template <>
struct EnumNames<EditCommandPayloadMembersUnitType> {
  // The first name is "char" although the enumerator is called character, because char is reserved
  // in C++. The other four match their enumerators.
  static constexpr std::array<std::string_view, 5> names = {"char", "word", "line", "paragraph",
                                                            "document"};
};
enum class EditCommandPayloadMembersDirectionType { forward, backward };
template <>
struct EnumNames<EditCommandPayloadMembersDirectionType> {
  static constexpr std::array<std::string_view, 2> names = {"forward", "backward"};
};

// There are no factories for this record, so the caller engages the optionals itself. Selecting
// back by one word, for example, takes kind moveCursor, unit word, direction backward and extend
// true. A default record is a moveCursor without unit or direction.
struct EditCommandPayload {
  using Kind = EditCommandPayloadMembersKindType;
  using Unit = EditCommandPayloadMembersUnitType;
  using Direction = EditCommandPayloadMembersDirectionType;

  Kind kind = Kind::moveCursor;
  std::optional<Unit> unit;
  std::optional<Direction> direction;
  // An engaged false is written as false, while a disengaged value leaves the key out.
  std::optional<bool> extend;

  static constexpr auto fields() {
    using R = EditCommandPayload;
    return std::tuple{field("kind", &R::kind), field("unit", &R::unit),
                      field("direction", &R::direction), field("extend", &R::extend)};
  }
  bool operator==(const EditCommandPayload&) const = default;
};

}  // namespace kestrow::editor
