/*
 * Turns a note's metadata into Notion JSON in one of three ways, and reports what happened to it
 * in an EmitResult. When a database schema is at hand, each value is looked up against a column
 * and shaped by that column's type; without a schema, property types are fixed in advance; as a
 * callout, everything becomes lines of text in a single block. Values flow from MetadataValues
 * through small helpers that build the JSON wrappers, while the emit methods fill the caller's
 * object or slot and record applied, coerced and dropped entries. No state is kept between calls
 * apart from constant tables and a C locale built on first use.
 */
#include "app/export/notion/NotionMetadataEmitter.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "app/export/blocks/NotionBlockConverter.h"
#include "core/interchange/YAMLMetadataEmitter.h"

namespace kestrow::exporting {

using interchange::EmitResult;
using interchange::NotionSchema;
using markup::MetadataDateContext;
using markup::MetadataValues;
using markup::ReservedMetadataKey;
using NotionBlockConverter::makeRichText;
using NotionBlockConverter::memoEmoji;

namespace {

// Counts appear inside UTF-16 reason texts, so the digits are converted here once rather than at
// each message.
kf::Text decimal(size_t value) { return kf::toUtf16(std::to_string(value)); }

// Target wording for coerced entries, where the reason itself names the type when it matters;
// applied entries use a longer form that includes the type.
kf::Text columnTarget(const NotionMetadataEmitter::Column& column) {
  return u"Notion column " + column.name;
}

// Option names may not hold a comma.
kf::Text optionName(kf::TextView value) {
  // The view is read-only, so the replacement works on an owned copy.
  kf::Text name(value);
  for (char16_t& c : name) {
    // One character replaces one character, so the length stays the same: "red,green" becomes the
    // single option "red-green".
    if (c == u',') c = u'-';
  }
  return name;
}

// Select, status and multi-select values all refer to an option by name, so every option passes
// through here and gets its commas replaced.
kf::Json named(kf::TextView value) {
  kf::JsonObject object;
  object.append("name", kf::TextView(optionName(value)));
  return object;
}

// Builds a one-key object, the shape a property value takes: the key is the type and the content
// sits below it, as in {"number": 3}.
kf::Json wrap(std::string key, kf::Json value) {
  kf::JsonObject object;
  object.append(std::move(key), std::move(value));
  return object;
}

// Expects a day that is already formatted. Only a start is written, so the property is a single
// date and not a range.
kf::Json dateValue(kf::TextView day) {
  kf::JsonObject date;
  date.append("start", day);
  return wrap("date", std::move(date));
}

// An empty list gives an empty option array, not a missing property; callers that want nothing
// sent must check first.
kf::Json multiSelect(const std::vector<kf::Text>& values) {
  kf::JsonArray options;
  for (const kf::Text& value : values) options.push_back(named(value));
  return wrap("multi_select", std::move(options));
}

kf::Text joined(const std::vector<kf::Text>& values, kf::TextView separator) {
  kf::Text text;
  for (size_t i = 0; i < values.size(); ++i) {
    // The separator goes between items only, so {a, b} with ", " gives "a, b", one item stands
    // alone and an empty list gives empty text.
    if (i > 0) text += separator;
    text += values[i];
  }
  return text;
}

// Folds ASCII letters only and ignores the process locale, so the checkbox words compare the same
// on every machine.
kf::Text posixLower(kf::TextView text) {
  kf::Text lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

// Column types whose values Notion computes or that cannot be filled from plain text here. The
// comparison is exact and case-sensitive.
bool isReadOnlyType(kf::TextView type) {
  static const std::vector<kf::Text> types = {u"formula",          u"relation",
                                              u"rollup",           u"created_time",
                                              u"created_by",       u"last_edited_time",
                                              u"last_edited_by",   u"unique_id"};
  for (const kf::Text& readOnly : types) {
    if (readOnly == type) return true;
  }
  return false;
}

// Any semantic other than due or when is read as the deadline, so callers must pass only one of
// the three date semantics.
std::optional<markup::MetadataDueDate> dateOf(NotionMetadataEmitter::Semantic semantic,
                                              const MetadataValues& metadata,
                                              const MetadataDateContext& context) {
  using S = NotionMetadataEmitter::Semantic;
  if (semantic == S::due) return metadata.dueDate(context);
  if (semantic == S::when) return metadata.whenDate(context);
  return metadata.deadlineDate(context);
}

// Goes through the parser and back, so the result is the canonical spelling rather than what the
// note typed. A missing priority and one that does not parse both give nullopt.
std::optional<kf::Text> priorityText(const MetadataValues& metadata) {
  const auto raw = metadata.value(u"priority");
  if (!raw) return std::nullopt;
  const auto priority = markup::parseMetadataPriority(*raw);
  if (!priority) return std::nullopt;
  return markup::rawValue(*priority);
}

bool archivedIsTrue(const MetadataValues& metadata) {
  const auto raw = metadata.value(u"archived");
  // Comparing with true folds three cases into false: no value, text that is not a boolean, and an
  // explicit false. Only a clear yes counts as archived.
  return raw && ReservedMetadataKey::parseBool(*raw) == true;
}

// Treats a key with an empty value like a missing key, so no blank property or bare label is
// produced.
std::optional<kf::Text> nonEmpty(std::optional<kf::Text> value) {
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// ASCII only, which is enough for the priority names shown in the callout.
kf::Text upper(kf::TextView text) {
  kf::Text result(text);
  for (char16_t& c : result) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return result;
}

}  // namespace

// The order of this table is the order in which reserved properties are emitted and reported.
// Image and icon are left out, so they are never matched to a column. The table is built once and
// lives until the program ends, so the returned reference stays valid.
const std::vector<std::pair<NotionMetadataEmitter::Semantic, kf::Text>>&
NotionMetadataEmitter::reservedPropertyKeys() {
  static const std::vector<std::pair<Semantic, kf::Text>> keys = {
      {Semantic::tags, u"tags"},         {Semantic::aliases, u"aliases"},
      {Semantic::source, u"source"},     {Semantic::status, u"status"},
      {Semantic::priority, u"priority"}, {Semantic::due, u"due"},
      {Semantic::archived, u"archived"}, {Semantic::when, u"when"},
      {Semantic::deadline, u"deadline"}, {Semantic::duration, u"duration"},
      {Semantic::remind, u"remind"},     {Semantic::repeat, u"repeat"},
      {Semantic::location, u"location"}, {Semantic::url, u"url"},
      {Semantic::description, u"description"},
  };
  return keys;
}

kf::Json NotionMetadataEmitter::richTextValue(kf::TextView text) {
  return wrap("rich_text", makeRichText(text));
}

// Accepts text only if the whole of it is one finite number. "12.5" gives 12.5, while "12 kg", "
// 12", "1,5" and the empty text give nullopt.
std::optional<double> NotionMetadataEmitter::readNumber(kf::TextView text) {
  const std::string utf8 = kf::toUtf8(text);
  // An embedded NUL would end the C string early for strtod_l, so such text is turned away before
  // parsing.
  if (utf8.empty() || utf8.find('\0') != std::string::npos) return std::nullopt;
  // isspace is undefined for negative values, and bytes of non-ASCII UTF-8 are negative where char
  // is signed, hence the cast to unsigned.
  const unsigned char first = static_cast<unsigned char>(utf8.front());
  const unsigned char last = static_cast<unsigned char>(utf8.back());
  // strtod_l skips leading blanks by itself, so without this check " 12" would pass as a number.
  if (std::isspace(first) || std::isspace(last)) return std::nullopt;
  // The fixed C locale makes the decimal separator a point whatever the user's region is. It is
  // created on the first call and kept for reuse; a failed creation makes every text count as
  // non-numeric.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (cLocale == nullptr) return std::nullopt;
  char* end = nullptr;
  const double value = strtod_l(utf8.c_str(), &end, cLocale);
  // Stopping before the end means trailing characters were left over. The finite check rejects
  // "inf" and "nan", which strtod_l accepts, and overflow such as "1e999", which it returns as
  // infinity.
  if (end != utf8.c_str() + utf8.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Shapes one text by the column's type. A result together with a coerced entry means the value was
// sent in another form; nullopt means there is nothing to send for this column. Semantic is set
// for reserved keys and rawKey for custom ones, so a report entry can be traced back to its
// source.
std::optional<kf::Json> NotionMetadataEmitter::textPropertyValue(
    kf::TextView text, const Column& column, std::vector<Entry>& coerced,
    std::optional<Semantic> semantic, std::optional<kf::Text> rawKey,
    const MetadataDateContext& context) {
  const kf::Text& type = column.type;
  const auto coerce = [&](kf::Text reason) {
    coerced.push_back(
        {.semantic = semantic, .rawKey = rawKey, .target = columnTarget(column), .reason = reason});
  };
  if (type == u"title") return std::nullopt;
  if (type == u"rich_text") return richTextValue(text);
  if (type == u"number") {
    if (const auto number = readNumber(text)) return wrap("number", *number);
    coerce(u"couldn't parse '" + kf::Text(text) + u"' as number; emitted as text");
    return richTextValue(text);
  }
  if (type == u"url" || type == u"email" || type == u"phone_number") {
    // For these three types the key inside the value equals the type name, so one line serves them
    // all. The text is passed on without a format check.
    return wrap(kf::toUtf8(type), text);
  }
  if (type == u"checkbox") {
    // The original text is kept for the message below; only the comparison uses the lowered copy,
    // so "Yes" and "ON" both tick the box.
    const kf::Text lower = posixLower(text);
    if (lower == u"true" || lower == u"yes" || lower == u"1" || lower == u"on") {
      return wrap("checkbox", true);
    }
    if (lower == u"false" || lower == u"no" || lower == u"0" || lower == u"off") {
      return wrap("checkbox", false);
    }
    coerce(u"couldn't parse '" + kf::Text(text) + u"' as bool; emitted as text");
    return richTextValue(text);
  }
  if (type == u"date") {
    const auto date = markup::MetadataDueDate::fromRawValue(text, context);
    // formattedDate decides whether the text really held a date: without a day the raw text is
    // used and the entry says so.
    if (const auto day = date.formattedDate(context)) return dateValue(*day);
    coerce(u"couldn't parse '" + kf::Text(text) + u"' as date; emitted as text");
    return richTextValue(text);
  }
  if (type == u"select") return wrap("select", named(text));
  if (type == u"status") return wrap("status", named(text));
  // One text can carry several options: "a, b" is split at the comma first. Splitting must come
  // before naming, because naming turns commas into hyphens and would leave a single option.
  if (type == u"multi_select") return multiSelect(MetadataValues::commaList(text));
  // Nothing can be written to such a column, so the entry explains the absence and no value is
  // returned.
  if (isReadOnlyType(type)) {
    coerce(u"column type `" + type + u"` is read-only");
    return std::nullopt;
  }
  // Types not handled above, including ones added to Notion later, fall back to rich text without
  // a coerced entry.
  return richTextValue(text);
}

// Needs at least one value: the single-choice branch takes the first element and subtracts one
// from the unsigned size. propertyValue returns before calling when the list is empty.
kf::Json NotionMetadataEmitter::listPropertyValue(const std::vector<kf::Text>& values,
                                                  const Column& column, Semantic semantic,
                                                  std::vector<Entry>& coerced) {
  const auto coerce = [&](kf::Text reason) {
    coerced.push_back({.semantic = semantic,
                       .rawKey = std::nullopt,
                       .target = columnTarget(column),
                       .reason = std::move(reason)});
  };
  const kf::Text& type = column.type;
  if (type == u"multi_select") return multiSelect(values);
  if (type == u"select" || type == u"status") {
    // For {a, b, c} the option a is sent and the reason reports 2 more dropped. A list of one
    // still leaves an entry, with 0 more.
    coerce(u"column type is `" + type + u"`; using first value, dropped " +
           decimal(values.size() - 1) + u" more");
    return wrap(kf::toUtf8(type), named(values.front()));
  }
  // Every remaining type gets the whole list as one text, so no value is lost: {a, b} becomes "a,
  // b".
  coerce(u"column type is `" + type + u"`; joined as comma-separated text");
  return richTextValue(joined(values, u", "));
}

// For status and priority, which hold one choice. Column types that are not a choice are handed to
// textPropertyValue, so numbers, checkboxes and the rest follow the same rules as plain text.
std::optional<kf::Json> NotionMetadataEmitter::choicePropertyValue(
    kf::TextView value, const Column& column, Semantic semantic, std::vector<Entry>& coerced,
    const MetadataDateContext& context) {
  const auto coerce = [&](kf::Text reason) {
    coerced.push_back({.semantic = semantic,
                       .rawKey = std::nullopt,
                       .target = columnTarget(column),
                       .reason = std::move(reason)});
  };
  const kf::Text& type = column.type;
  // An empty option list means there is nothing to compare with, so no value is then called
  // unknown. An unknown option only adds an entry; the value is still sent.
  const bool unknownOption = !column.options.empty() && !column.hasOption(value);
  if (type == u"select") {
    if (unknownOption) {
      coerce(u"value '" + kf::Text(value) +
             u"' not in column options; sending anyway and letting Notion reject if strict");
    }
    return wrap("select", named(value));
  }
  if (type == u"status") {
    if (unknownOption) coerce(u"value '" + kf::Text(value) + u"' not in column options");
    return wrap("status", named(value));
  }
  if (type == u"multi_select") {
    coerce(u"column type is `multi_select`; wrapped as single-element list");
    // The single value is not split, unlike in textPropertyValue: a comma in it becomes a hyphen
    // and one option results.
    return multiSelect({kf::Text(value)});
  }
  return textPropertyValue(value, column, coerced, semantic, std::nullopt, context);
}

// Reads one reserved value and picks the route for its kind: lists, choices, dates, the archived
// flag, or plain text. Returns nullopt when the note has no usable value, and adds to coerced when
// the form had to change.
std::optional<kf::Json> NotionMetadataEmitter::propertyValue(Semantic semantic,
                                                             const MetadataValues& metadata,
                                                             const Column& column,
                                                             std::vector<Entry>& coerced,
                                                             const MetadataDateContext& context) {
  // Passes a missing value through as nullopt, so the text-like cases below need no check of their
  // own.
  const auto text = [&](std::optional<kf::Text> value) -> std::optional<kf::Json> {
    if (!value) return std::nullopt;
    return textPropertyValue(*value, column, coerced, semantic, std::nullopt, context);
  };
  switch (semantic) {
    case Semantic::tags:
    case Semantic::aliases: {
      const auto values = semantic == Semantic::tags ? metadata.tags() : metadata.aliases();
      if (values.empty()) return std::nullopt;
      return listPropertyValue(values, column, semantic, coerced);
    }
    case Semantic::source:
      return text(nonEmpty(metadata.source()));
    case Semantic::status: {
      const auto status = nonEmpty(metadata.status());
      if (!status) return std::nullopt;
      return choicePropertyValue(*status, column, semantic, coerced, context);
    }
    case Semantic::priority: {
      const auto priority = priorityText(metadata);
      if (!priority) return std::nullopt;
      return choicePropertyValue(*priority, column, semantic, coerced, context);
    }
    case Semantic::due:
    case Semantic::when:
    case Semantic::deadline: {
      const auto date = dateOf(semantic, metadata, context);
      if (!date) return std::nullopt;
      if (const auto day = date->formattedDate(context)) return dateValue(*day);
      coerced.push_back({.semantic = semantic,
                         .rawKey = std::nullopt,
                         .target = columnTarget(column),
                         .reason = u"couldn't parse as date; emitted as text"});
      // The text as written in the note is kept when no calendar day can be derived from it.
      return richTextValue(date->rawValue);
    }
    case Semantic::archived:
      if (archivedIsTrue(metadata)) return wrap("checkbox", true);
      // A false or unreadable flag sends nothing, so the column is left alone rather than
      // explicitly unticked.
      return std::nullopt;
    case Semantic::duration: {
      const auto duration = metadata.duration();
      return duration ? text(duration->rawValue) : std::nullopt;
    }
    case Semantic::remind: {
      const auto alarm = metadata.remindAlarm();
      return alarm ? text(alarm->rawValue) : std::nullopt;
    }
    case Semantic::repeat: {
      const auto recurrence = metadata.recurrence();
      return recurrence ? text(recurrence->rawValue) : std::nullopt;
    }
    case Semantic::location:
    case Semantic::url:
    case Semantic::description:
      return text(nonEmpty(metadata.valueForSemantic(semantic)));
    case Semantic::image:
    case Semantic::icon:
      return std::nullopt;
  }
  return std::nullopt;
}

// Reserved keys are handled first, in table order, then custom pairs in the note's order. An entry
// can be in both coerced and applied: text that is not a number, meant for a number column, is
// reported as changed and as sent.
EmitResult NotionMetadataEmitter::emitProperties(const MetadataValues& metadata,
                                                 const NotionSchema& schema,
                                                 kf::JsonObject& properties,
                                                 const MetadataDateContext& context) {
  EmitResult result;
  const auto typedTarget = [](const Column& column) {
    return u"Notion column " + column.name + u" (" + column.type + u")";
  };
  for (const auto& [semantic, key] : reservedPropertyKeys()) {
    std::optional<kf::Json> value;
    const auto column = schema.property(key);
    if (column) value = propertyValue(semantic, metadata, *column, result.coerced, context);
    if (value) {
      // The property is stored under the column's own name from the schema, not under the key used
      // to look it up.
      properties.set(kf::toUtf8(column->name), std::move(*value));
      result.applied.push_back({.semantic = semantic,
                                .rawKey = std::nullopt,
                                .target = typedTarget(*column),
                                .reason = {}});
    } else if (interchange::YAMLMetadataEmitter::semanticIsPresent(semantic, metadata, context)) {
      result.dropped.push_back({.semantic = semantic,
                                .rawKey = std::nullopt,
                                .target = u"Notion (" + key + u")",
                                .reason = u"database has no column named '" + key + u"'"});
    }
  }
  for (const markup::MetadataPair& pair : metadata.customPairs()) {
    const auto column = schema.property(pair.key);
    if (!column) {
      result.dropped.push_back({.semantic = std::nullopt,
                                .rawKey = pair.key,
                                .target = u"Notion",
                                .reason = u"database has no column named '" + pair.key + u"'"});
      continue;
    }
    // No semantic is given, and the pair's key goes along so that coerced entries name the user's
    // own key.
    auto value =
        textPropertyValue(pair.value, *column, result.coerced, std::nullopt, pair.key, context);
    // A read-only column ends here; its coerced entry has already been recorded.
    if (!value) continue;
    properties.set(kf::toUtf8(column->name), std::move(*value));
    result.applied.push_back({.semantic = std::nullopt,
                              .rawKey = pair.key,
                              .target = typedTarget(*column),
                              .reason = {}});
  }
  return result;
}

// Used when column types are unknown, so each key gets a fixed type: lists as multi-select, source
// as url, status and priority as select, due as date, archived as checkbox, and everything else as
// rich text.
kf::JsonObject NotionMetadataEmitter::bestEffortProperties(const MetadataValues& metadata,
                                                           const MetadataDateContext& context) {
  kf::JsonObject properties;
  if (metadata.isEmpty()) return properties;
  if (const auto tags = metadata.tags(); !tags.empty()) {
    properties.set("tags", multiSelect(tags));
  }
  if (const auto aliases = metadata.aliases(); !aliases.empty()) {
    properties.set("aliases", multiSelect(aliases));
  }
  if (const auto source = nonEmpty(metadata.source())) properties.set("source", wrap("url", kf::TextView(*source)));
  if (const auto status = nonEmpty(metadata.status())) {
    properties.set("status", wrap("select", named(*status)));
  }
  if (const auto priority = priorityText(metadata)) {
    properties.set("priority", wrap("select", named(*priority)));
  }
  if (const auto due = metadata.dueDate(context)) {
    // A date property needs a real day, so due is set only when one can be formatted.
    if (const auto day = due->formattedDate(context)) properties.set("due", dateValue(*day));
  }
  if (archivedIsTrue(metadata)) properties.set("archived", wrap("checkbox", true));
  if (const auto when = metadata.whenDate(context)) {
    // When and deadline go out as the text the note holds, unlike due, so they need no formatted
    // day.
    properties.set("when", richTextValue(when->rawValue));
  }
  if (const auto deadline = metadata.deadlineDate(context)) {
    properties.set("deadline", richTextValue(deadline->rawValue));
  }
  if (const auto duration = metadata.duration()) {
    properties.set("duration", richTextValue(duration->rawValue));
  }
  if (const auto alarm = metadata.remindAlarm()) {
    properties.set("remind", richTextValue(alarm->rawValue));
  }
  if (const auto recurrence = metadata.recurrence()) {
    properties.set("repeat", richTextValue(recurrence->rawValue));
  }
  // Unlike the schema route, this one includes image and icon, as plain text under their reserved
  // key names.
  for (const Semantic semantic : {Semantic::location, Semantic::url, Semantic::image,
                                  Semantic::icon, Semantic::description}) {
    if (const auto value = nonEmpty(metadata.valueForSemantic(semantic))) {
      properties.set(kf::toUtf8(ReservedMetadataKey::rawValue(semantic)), richTextValue(*value));
    }
  }
  for (const markup::MetadataPair& pair : metadata.customPairs()) {
    properties.set(kf::toUtf8(pair.key), richTextValue(pair.value));
  }
  return properties;
}

// Builds the properties in a separate object first, so that applied lists exactly what this call
// added and not what the caller's object already held. Entries carry the property name as rawKey,
// for reserved keys too.
EmitResult NotionMetadataEmitter::emitBestEffortProperties(const MetadataValues& metadata,
                                                           kf::JsonObject& properties,
                                                           const MetadataDateContext& context) {
  EmitResult result;
  const kf::JsonObject bestEffort = bestEffortProperties(metadata, context);
  for (const kf::JsonMember& member : bestEffort.members()) {
    properties.set(member.key, member.value);
    result.applied.push_back({.semantic = std::nullopt,
                              .rawKey = kf::toUtf16(member.key),
                              .target = u"Notion (schema unavailable)",
                              .reason = u"emitted as best-effort"});
  }
  return result;
}

// Each piece of metadata becomes one line of text: labelled values first, then custom pairs, then
// freeform lines as bullets. Dates and durations keep their raw text, so nothing here depends on a
// column type.
std::optional<kf::JsonObject> NotionMetadataEmitter::calloutBlock(
    const MetadataValues& metadata, const MetadataDateContext& context) {
  if (metadata.isEmpty()) return std::nullopt;
  std::vector<kf::Text> lines;
  // A missing value adds no line, so a label never stands without its content.
  const auto line = [&](kf::TextView label, std::optional<kf::Text> value) {
    if (value) lines.push_back(kf::Text(label) + *value);
  };
  if (const auto tags = metadata.tags(); !tags.empty()) line(u"Tags: ", joined(tags, u", "));
  if (const auto aliases = metadata.aliases(); !aliases.empty()) {
    line(u"Aliases: ", joined(aliases, u", "));
  }
  line(u"Source: ", nonEmpty(metadata.source()));
  line(u"Status: ", nonEmpty(metadata.status()));
  if (const auto priority = priorityText(metadata)) line(u"Priority: ", upper(*priority));
  if (const auto due = metadata.dueDate(context)) line(u"Due: ", due->rawValue);
  if (archivedIsTrue(metadata)) lines.push_back(u"Archived");
  if (const auto when = metadata.whenDate(context)) line(u"Start: ", when->rawValue);
  if (const auto deadline = metadata.deadlineDate(context)) line(u"Deadline: ", deadline->rawValue);
  if (const auto duration = metadata.duration()) line(u"Duration: ", duration->rawValue);
  if (const auto alarm = metadata.remindAlarm()) line(u"Remind: ", alarm->rawValue);
  if (const auto recurrence = metadata.recurrence()) line(u"Repeat: ", recurrence->rawValue);
  line(u"Location: ", nonEmpty(metadata.location()));
  line(u"URL: ", nonEmpty(metadata.url()));
  line(u"Image: ", nonEmpty(metadata.image()));
  line(u"Icon: ", nonEmpty(metadata.icon()));
  line(u"Description: ", nonEmpty(metadata.descriptionValue()));
  for (const markup::MetadataPair& pair : metadata.customPairs()) {
    lines.push_back(pair.key + u": " + pair.value);
  }
  for (const kf::Text& free : metadata.freeform) lines.push_back(u"\u2022 " + free);
  // Metadata can be non-empty and still give no line, for example when its only key is an archived
  // flag set to false. No block is better than an empty callout.
  if (lines.empty()) return std::nullopt;

  kf::JsonArray richText;
  for (const kf::Text& text : lines) {
    // The newline keeps the lines apart inside the one block. One line can yield several rich-text
    // items, so they are flattened into a single array in order.
    for (kf::Json& item : makeRichText(text + u"\n")) richText.push_back(std::move(item));
  }
  kf::JsonObject callout;
  callout.append("rich_text", std::move(richText));
  kf::JsonObject icon;
  icon.append("type", "emoji");
  icon.append("emoji", memoEmoji);
  callout.append("icon", std::move(icon));
  callout.append("color", "gray_background");
  kf::JsonObject block;
  block.append("object", "block");
  // The value of type must match the key that holds the content, here "callout".
  block.append("type", "callout");
  block.append("callout", std::move(callout));
  return block;
}

// The slot is written only when there is a block; otherwise it keeps what it held and the result
// is empty.
EmitResult NotionMetadataEmitter::emitCalloutBlock(const MetadataValues& metadata,
                                                   std::optional<kf::JsonObject>& slot,
                                                   const MetadataDateContext& context) {
  auto block = calloutBlock(metadata, context);
  if (!block) return EmitResult::empty();
  slot = std::move(block);
  EmitResult result;
  for (const Semantic semantic : ReservedMetadataKey::allSemantics()) {
    // Presence is tested per semantic rather than taken from the lines, since the finished text no
    // longer shows which key each line came from.
    if (!interchange::YAMLMetadataEmitter::semanticIsPresent(semantic, metadata, context)) continue;
    result.applied.push_back({.semantic = semantic,
                              .rawKey = std::nullopt,
                              .target = u"Notion callout block",
                              .reason = {}});
  }
  for (const markup::MetadataPair& pair : metadata.customPairs()) {
    result.applied.push_back({.semantic = std::nullopt,
                              .rawKey = pair.key,
                              .target = u"Notion callout block",
                              .reason = {}});
  }
  for (const kf::Text& free : metadata.freeform) {
    // Freeform text has neither a semantic nor a key, so the text itself is stored as the reason
    // to identify the entry.
    result.applied.push_back({.semantic = std::nullopt,
                              .rawKey = std::nullopt,
                              .target = u"Notion callout block (freeform)",
                              .reason = free});
  }
  return result;
}

}  // namespace kestrow::exporting
