#include "core/markup/MetadataFrontmatterEncoder.h"

#include "platform/base/CaseFold.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace {

using Dialect = MetadataFrontmatterEncoder::Dialect;
using Semantic = ReservedMetadataKey::Semantic;

bool hasWhitespaceCharacter(kf::TextView text) {
  for (const char32_t scalar : kf::scalars(text)) {
    // The White_Space property: spaces, tabs and every line break.
    if (kf::isWhitespaceOrNewline(scalar)) return true;
  }
  return false;
}

kf::Text quotedWhenNeeded(kf::TextView text) {
  return MetadataFrontmatterEncoder::needsQuoting(text)
             ? MetadataFrontmatterEncoder::singleQuoted(text)
             : kf::Text(text);
}

// Inside a flow list "[" "]" "{" "}" end or open a collection anywhere in a plain item, not
// only at its start.
kf::Text listItem(kf::TextView item, bool alwaysQuoted) {
  const bool hasFlowIndicator = item.find_first_of(u"[]{}") != kf::TextView::npos;
  if (alwaysQuoted || hasFlowIndicator) return MetadataFrontmatterEncoder::singleQuoted(item);
  return quotedWhenNeeded(item);
}

kf::Text flowList(const std::vector<kf::Text>& items, bool alwaysQuoted) {
  kf::Text result = u"[";
  for (size_t index = 0; index < items.size(); ++index) {
    if (index > 0) result += u", ";
    result += listItem(items[index], alwaysQuoted);
  }
  return result + u"]";
}

class Lines {
 public:
  explicit Lines(Dialect dialect) : dialect_(dialect) {}

  void add(kf::TextView key, kf::TextView value) {
    kf::Text line(key);
    line += u": ";
    line += value;
    lines_.push_back(std::move(line));
  }
  void addAlwaysQuoted(kf::TextView key, kf::TextView value) {
    add(key, MetadataFrontmatterEncoder::singleQuoted(value));
  }
  void addDialectQuoted(kf::TextView key, kf::TextView value) {
    add(key, dialect_ == Dialect::standardYAML ? MetadataFrontmatterEncoder::singleQuoted(value)
                                               : quotedWhenNeeded(value));
  }
  void addList(kf::TextView key, const std::vector<kf::Text>& items, bool alwaysQuoted) {
    if (!items.empty()) add(key, flowList(items, alwaysQuoted));
  }
  void addRaw(kf::Text line) { lines_.push_back(std::move(line)); }

  [[nodiscard]] kf::Text joined() const {
    if (lines_.empty()) return {};
    kf::Text result = u"---\n";
    for (const kf::Text& line : lines_) result += line + u"\n";
    return result + u"---\n";
  }
  [[nodiscard]] Dialect dialect() const { return dialect_; }

 private:
  Dialect dialect_;
  std::vector<kf::Text> lines_;
};

std::optional<kf::Text> present(std::optional<kf::Text> value) {
  if (!value || value->empty()) return std::nullopt;
  return value;
}

void addDate(Lines& lines, kf::TextView key, const std::optional<MetadataDueDate>& date,
             const MetadataDateContext& context) {
  if (!date) return;
  if (auto day = date->formattedDate(context)) {
    lines.add(key, *day);
  } else {
    lines.addAlwaysQuoted(key, date->rawValue);
  }
}

void addReservedKeys(Lines& lines, const MetadataValues& values,
                     const MetadataDateContext& context) {
  const bool standard = lines.dialect() == Dialect::standardYAML;
  lines.addList(u"tags", MetadataValues::commaList(values.value(u"tags").value_or(u"")), standard);
  lines.addList(u"aliases", MetadataValues::commaList(values.value(u"aliases").value_or(u"")),
                standard);
  if (auto source = present(values.value(u"source"))) lines.addDialectQuoted(u"source", *source);
  if (auto status = present(values.value(u"status"))) lines.addAlwaysQuoted(u"status", *status);
  if (auto priority = values.value(u"priority")) {
    if (auto level = parseMetadataPriority(*priority)) lines.add(u"priority", rawValue(*level));
  }
  addDate(lines, u"due", values.dueDate(context), context);
  if (auto archived = values.value(u"archived");
      archived && ReservedMetadataKey::parseBool(*archived) == true) {
    lines.addRaw(u"archived: true");
  }
  addDate(lines, u"when", values.whenDate(context), context);
  addDate(lines, u"deadline", values.deadlineDate(context), context);
  if (auto duration = present(values.valueForSemantic(Semantic::duration))) {
    lines.addAlwaysQuoted(u"duration", *duration);
  }
  if (auto alarm = values.remindAlarm()) lines.addAlwaysQuoted(u"remind", alarm->rawValue);
  if (auto repeat = values.recurrence()) lines.addAlwaysQuoted(u"repeat", repeat->rawValue);
  if (auto location = present(values.valueForSemantic(Semantic::location))) {
    lines.addAlwaysQuoted(u"location", *location);
  }
  if (auto url = present(values.valueForSemantic(Semantic::url)))
    lines.addDialectQuoted(u"url", *url);
  if (auto image = present(values.valueForSemantic(Semantic::image))) {
    lines.addDialectQuoted(u"image", *image);
  }
  if (auto icon = present(values.valueForSemantic(Semantic::icon)))
    lines.addDialectQuoted(u"icon", *icon);
  if (auto description = present(values.valueForSemantic(Semantic::description))) {
    lines.addAlwaysQuoted(u"description", *description);
  }
}

}  // namespace

namespace {

// Characters a single-quoted YAML scalar cannot carry: line breaks, which a reader folds into a
// space, and the control characters YAML forbids in any scalar (a tab is allowed).
bool needsEscaping(char16_t unit) {
  return (unit < 0x20 && unit != u'\t') || unit == 0x7F || unit == 0x85 || unit == 0x2028 ||
         unit == 0x2029;
}

// A double-quoted YAML scalar, the one style that escapes: «a⏎b» -> «"a\nb"».
kf::Text doubleQuoted(kf::TextView text) {
  static constexpr char16_t hex[] = u"0123456789ABCDEF";
  kf::Text result = u"\"";
  for (const char16_t unit : text) {
    switch (unit) {
      case u'"':
        result += u"\\\"";
        break;
      case u'\\':
        result += u"\\\\";
        break;
      case u'\n':
        result += u"\\n";
        break;
      case u'\r':
        result += u"\\r";
        break;
      case 0x85:
        result += u"\\N";
        break;
      case 0x2028:
        result += u"\\L";
        break;
      case 0x2029:
        result += u"\\P";
        break;
      default:
        if (needsEscaping(unit)) {
          result += u"\\x";
          result += hex[unit >> 4];
          result += hex[unit & 0xF];
        } else {
          result += unit;
        }
    }
  }
  return result + u"\"";
}

// A plain scalar a YAML reader takes for a boolean or null, in any case.
bool readsAsBooleanOrNull(kf::TextView text) {
  const kf::Text lowered = kf::lowerDefault(text);
  for (const char16_t* word : {u"yes", u"no", u"true", u"false", u"on", u"off", u"null", u"~"}) {
    if (lowered == word) return true;
  }
  return false;
}

bool isBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

// Whether a key written plain would not read back as the same text key. A key is written as
// it stands, spaces inside included («My Key: 'v'»), unless YAML would misread it: empty; a
// line break or control character; a blank at either end (trimmed); ": " or a final ":"
// (splits the pair); " #" (starts a comment); a first character that is an indicator («#x»,
// «- x», «[a]», «&a», «'a»…); a document marker; a word read as a boolean or null.
bool keyNeedsQuoting(kf::TextView key) {
  if (key.empty()) return true;
  for (const char16_t unit : key) {
    if (needsEscaping(unit)) return true;
  }
  if (isBlank(key.front()) || isBlank(key.back()) || key.back() == u':') return true;
  for (size_t index = 0; index + 1 < key.size(); ++index) {
    if (key[index] == u':' && isBlank(key[index + 1])) return true;
    if (isBlank(key[index]) && key[index + 1] == u'#') return true;
  }
  if (kf::TextView(u"-?:,[]{}#&*!|>'\"%@`").find(key.front()) != kf::TextView::npos) return true;
  if (key.starts_with(u"...")) return true;
  return readsAsBooleanOrNull(key);
}

kf::Text keyText(kf::TextView key) {
  return keyNeedsQuoting(key) ? MetadataFrontmatterEncoder::singleQuoted(key) : kf::Text(key);
}

}  // namespace

bool MetadataFrontmatterEncoder::needsQuoting(kf::TextView text) {
  if (text.empty()) return true;
  for (const char16_t unit : text) {
    if (needsEscaping(unit)) return true;
  }
  if (text.find_first_of(u":#") != kf::TextView::npos) return true;
  if (hasWhitespaceCharacter(text)) return true;
  if (text.find(u',') != kf::TextView::npos) return true;
  // Quotation marks open a quoted scalar and "`" is reserved, so neither may start a plain one.
  if (kf::TextView(u"[]{}!&*|>%@'\"`").find(text.front()) != kf::TextView::npos) return true;
  // A lone "-" or "?" is a sequence entry or a mapping key, not a value.
  if (text == u"-" || text == u"?") return true;
  return readsAsBooleanOrNull(text);
}

kf::Text MetadataFrontmatterEncoder::singleQuoted(kf::TextView text) {
  // A value read from a CRLF note can end in a carriage return; written raw inside single
  // quotes it would break the line and come back as a space.
  for (const char16_t unit : text) {
    if (needsEscaping(unit)) return doubleQuoted(text);
  }
  kf::Text result = u"'";
  for (const char16_t unit : text) {
    if (unit == u'\'') result += u'\'';
    result += unit;
  }
  return result + u"'";
}

kf::Text MetadataFrontmatterEncoder::customPairLine(kf::TextView key, kf::TextView value,
                                                    Dialect dialect) {
  const kf::Text written = keyText(key) + u": ";
  if (dialect == Dialect::obsidian) {
    const kf::Text lowered = kf::lowerDefault(key);
    if (lowered == u"cssclasses") {
      const auto classes = MetadataValues::commaList(value);
      return written + (classes.empty() ? kf::Text(u"[]") : flowList(classes, false));
    }
    if (lowered == u"publish") {
      if (auto flag = ReservedMetadataKey::parseBool(value)) {
        return written + (*flag ? u"true" : u"false");
      }
    } else if (lowered == u"permalink") {
      return written + quotedWhenNeeded(value);
    }
  }
  return written + singleQuoted(value);
}

kf::Text MetadataFrontmatterEncoder::encode(const MetadataValues& values,
                                            const std::vector<MetadataPair>& extraPairs,
                                            const MetadataDateContext& context) const {
  Lines lines(dialect);
  addReservedKeys(lines, values, context);
  // Free-form lines are written as the list "notes". A note's own "notes" key would repeat that
  // key, which YAML readers refuse or resolve by dropping one: its value leads the list instead.
  std::vector<kf::Text> notes;
  for (const MetadataPair& pair : values.customPairs()) {
    if (pair.key == u"notes" && !values.freeform.empty()) {
      notes.push_back(pair.value);
      continue;
    }
    lines.addRaw(customPairLine(pair.key, pair.value, dialect));
  }
  for (const MetadataPair& pair : extraPairs) lines.addAlwaysQuoted(keyText(pair.key), pair.value);
  notes.insert(notes.end(), values.freeform.begin(), values.freeform.end());
  lines.addList(u"notes", notes, true);
  return lines.joined();
}

}  // namespace kestrow::markup
