/*
 * Answers questions about markup item types from fixed data. The text forms, prefix, block
 * category, wrapping style and sort order come from one table row, which info() finds by using the
 * enum value as the index. Membership questions test bit-mask sets built at compile time or
 * compare types directly, and labels and symbols come from switches. Nothing here changes after
 * construction, so the lookups depend only on their arguments, apart from the localized labels and
 * prefixInMapping, which reads the caller's mapping. A new type needs a table row in its
 * declaration position, a raised itemTypeCount and a decision for each set and switch.
 */
#include "core/markup/ItemType.h"

#include <bit>

#include "core/markup/LocalContent.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/L10n.h"

namespace kestrow::markup {

namespace {

// One table row. raw and rawUtf8 must spell the same text, since the two accessors hand out their
// own field without converting. The views point at string literals, so they stay valid for the
// whole process.
struct TypeInfo {
  kf::TextView raw;
  std::string_view rawUtf8;
  kf::TextView prefix;
  BlockCategory category;
  WrappingStyle wrapping;
  int sortOrder;
};

using enum BlockCategory;
using enum WrappingStyle;

// One row per type, in declaration order.
constexpr std::array<TypeInfo, itemTypeCount> typeInfo{{
    {u"heading", "heading", u"#", unblockable, perLine, 0},
    {u"task", "task", u"+", container, perLine, 1},
    {u"completion", "completion", u"-", unblockable, perLine, 14},
    {u"removal", "removal", u"_", unblockable, perLine, 15},
    {u"highlight", "highlight", u"!", composite, perLine, 2},
    {u"quotation", "quotation", u"\"", composite, perLine, 3},
    {u"bullet", "bullet", u"*", container, perLine, 5},
    {u"numbered", "numbered", u"%", container, perLine, 6},
    {u"code", "code", u"`", composite, block, 7},
    {u"media", "media", u"@", composite, perLine, 11},
    {u"math", "math", u"=", composite, block, 8},
    {u"timer", "timer", u":", composite, perLine, 9},
    {u"table", "table", u"&", composite, perLine, 10},
    {u"move", "move", u">", unblockable, perLine, 18},
    {u"writeTo", "writeTo", u".", unblockable, perLine, 19},
    {u"comment", "comment", u"/", composite, perLine, 17},
    {u"horizontalRule", "horizontalRule", u"~", unblockable, perLine, 16},
    {u"find", "find", u",", unblockable, perLine, 20},
    {u"metadata", "metadata", u"$", unblockable, perLine, 21},
    {u"footnote-definition", "footnote-definition", u"^", composite, perLine, 22},
    {u"callout", "callout", u"", composite, perLine, 4},
    {u"escape", "escape", u"\\", composite, block, 13},
    {u"plainText", "plainText", u"", composite, perLine, 12},
}};

// The enum value is the row index with no bounds check, so the argument must be a declared type.
// For example, math has value 10 and row 10 holds "math" with prefix "=". A row out of place would
// give two types each other's data without a compile error.
const TypeInfo& info(ItemType type) { return typeInfo[static_cast<std::size_t>(type)]; }

using T = ItemType;

// Comment is left out here and added by carriesInlineSpansOrComment for callers that want it too.
constexpr ItemTypeSet inlineSpanTypes{T::heading,  T::task,     T::highlight,          T::quotation,
                                      T::bullet,   T::numbered, T::footnoteDefinition, T::callout,
                                      T::plainText};
// Not the complement of inlineSpanTypes: heading and footnoteDefinition are in both, so one answer
// can't be derived from the other.
constexpr ItemTypeSet footnoteSkippers{T::heading, T::code,     T::math,
                                       T::timer,   T::comment,  T::horizontalRule,
                                       T::find,    T::metadata, T::footnoteDefinition,
                                       T::escape};
constexpr ItemTypeSet localContentTypes{
    T::plainText, T::task, T::bullet, T::numbered, T::quotation, T::code,  T::highlight,
    T::media,     T::math, T::timer,  T::table,    T::callout,   T::escape};
// Lists the exceptions, so a type added to the enum counts as searchable until it is named here.
// Completion is a directive yet stays searchable, unlike the other three directive types.
constexpr ItemTypeSet unsearchable{T::removal, T::timer, T::move,    T::writeTo,
                                   T::comment, T::find,  T::metadata};
constexpr ItemTypeSet directiveTypes{T::completion, T::removal, T::move, T::writeTo};
// The same types as localContentTypes plus footnoteDefinition.
constexpr ItemTypeSet contentTypes{
    T::task,   T::highlight, T::quotation, T::bullet, T::numbered,           T::code,
    T::media,  T::math,      T::timer,     T::table,  T::footnoteDefinition, T::callout,
    T::escape, T::plainText};
constexpr ItemTypeSet reducedToItself{T::task,    T::highlight, T::quotation,
                                      T::callout, T::escape,    T::plainText};
// Shares no type with reducedToItself, so the order of the two tests in reducedContentType doesn't
// matter.
constexpr ItemTypeSet reducedToPlainText{T::bullet, T::numbered, T::code, T::media,
                                         T::math,   T::timer,    T::table};

}  // namespace

const std::array<ItemType, itemTypeCount>& allItemTypes() {
  static constexpr std::array<ItemType, itemTypeCount> all = [] {
    std::array<ItemType, itemTypeCount> types{};
    // The cast relies on the enumerators running from 0 without gaps or explicit values.
    for (std::size_t i = 0; i < itemTypeCount; ++i) types[i] = static_cast<ItemType>(i);
    return types;
  }();
  return all;
}

kf::TextView rawValue(ItemType type) { return info(type).raw; }
std::string_view rawValueUtf8(ItemType type) { return info(type).rawUtf8; }

// A linear scan over the distinct raw values. Empty text gives nothing, because each row has a
// non-empty raw value, and so does "writeto", because case counts.
std::optional<ItemType> itemTypeFromRawValue(kf::TextView raw) {
  for (ItemType type : allItemTypes()) {
    if (info(type).raw == raw) return type;
  }
  return std::nullopt;
}

// The result can't tell a stored "plainText" from an unknown text; a caller that needs the
// difference has to use itemTypeFromRawValue.
ItemType decodeItemType(kf::TextView raw) {
  return itemTypeFromRawValue(raw).value_or(ItemType::plainText);
}

// Callout and plainText both give an empty prefix, so an empty result doesn't identify a type.
kf::TextView defaultPrefix(ItemType type) { return info(type).prefix; }

kf::Text prefixInMapping(ItemType type, const PrefixMapping& mapping) {
  return mapping.prefixForType(type);
}

BlockCategory blockCategory(ItemType type) { return info(type).category; }
bool isBlockable(ItemType type) { return blockCategory(type) != BlockCategory::unblockable; }
WrappingStyle wrappingStyle(ItemType type) { return info(type).wrapping; }
// Independent of the enum value: callout has value 20 but sort order 4, which puts it between
// quotation (3) and bullet (5).
int defaultSortOrder(ItemType type) { return info(type).sortOrder; }

bool carriesInlineSpans(ItemType type) { return inlineSpanTypes.contains(type); }
bool carriesInlineSpansOrComment(ItemType type) {
  return carriesInlineSpans(type) || type == ItemType::comment;
}
bool skipsFootnoteSentinels(ItemType type) { return footnoteSkippers.contains(type); }
bool isLocalContent(ItemType type) { return localContentTypes.contains(type); }
bool isCalloutFamily(ItemType type) {
  return type == T::highlight || type == T::quotation || type == T::callout;
}
// Differs from acceptsHint in one type: media can be embedded but takes no hint, while table takes
// a hint but can't be embedded.
bool isInlineEmbeddable(ItemType type) {
  return type == T::code || type == T::media || type == T::math || type == T::timer;
}
bool acceptsHint(ItemType type) {
  return type == T::code || type == T::math || type == T::timer || type == T::table;
}
bool isSearchableContent(ItemType type) { return !unsearchable.contains(type); }
bool isDirectiveType(ItemType type) { return directiveTypes.contains(type); }

// Callout itself gives nothing although isCalloutFamily includes it; only the two types with a
// fixed id answer here.
std::optional<kf::TextView> builtInCalloutId(ItemType type) {
  if (type == T::highlight) return u"highlight";
  if (type == T::quotation) return u"quotation";
  return std::nullopt;
}

std::optional<ItemType> contentTypeOrNone(ItemType type) {
  if (contentTypes.contains(type)) return type;
  return std::nullopt;
}

// Narrower than contentTypeOrNone: a footnoteDefinition is content there but gives nothing here. A
// bullet becomes plainText, a task stays a task, and a heading gives nothing.
std::optional<ItemType> reducedContentType(ItemType type) {
  if (reducedToItself.contains(type)) return type;
  if (reducedToPlainText.contains(type)) return T::plainText;
  return std::nullopt;
}

std::string_view symbolName(ItemType type) {
  switch (type) {
    case T::task:
      return "plus";
    case T::highlight:
      return "exclamationmark";
    case T::quotation:
      return "quote.opening";
    case T::bullet:
      return "list.bullet";
    case T::numbered:
      return "list.number";
    case T::code:
      return "chevron.left.forwardslash.chevron.right";
    case T::media:
      return "photo";
    case T::math:
      return "equal";
    case T::timer:
      return "timer";
    case T::table:
      return "tablecells";
    case T::callout:
      return "text.bubble";
    case T::escape:
      return "doc.plaintext";
    case T::plainText:
      return "text.alignleft";
    // Also catches any type added later, so a missing symbol shows as the generic document rather
    // than as a compiler warning.
    default:
      return "doc.text";
  }
}

// The switch has no default, so compilers that check enum switches can report a type without a
// label. Some labels differ from the type's name, such as "Important" for highlight and "Literal"
// for escape.
kf::Text captureButtonLabel(ItemType type) {
  constexpr const char* plainComment = "Quick-capture button label";
  const auto& strings = kf::coreStrings;
  switch (type) {
    case T::task:
      return strings.tr("Task", plainComment);
    case T::highlight:
      return strings.tr("Important", "Quick-capture button label for a highlight");
    case T::quotation:
      return strings.tr("Quote", plainComment);
    case T::bullet:
      return strings.tr("Bullet", plainComment);
    case T::numbered:
      return strings.tr("Numbered", plainComment);
    case T::code:
      return strings.tr("Code", plainComment);
    case T::media:
      return strings.tr("Media", plainComment);
    case T::math:
      return strings.tr("Math", plainComment);
    case T::timer:
      return strings.tr("Timer", plainComment);
    case T::table:
      return strings.tr("Table", plainComment);
    case T::callout:
      return strings.tr("Callout", plainComment);
    case T::escape:
      return strings.tr("Literal", "Quick-capture button label for a literal, unparsed line");
    case T::plainText:
      return strings.tr("Text", "Quick-capture button label for a plain paragraph");
    // Not localized: the raw value with each word's first letter upper case and the rest
    // lower case, so "writeTo" reads "Writeto".
    case T::heading:
      return u"Heading";
    case T::completion:
      return u"Completion";
    case T::removal:
      return u"Removal";
    case T::move:
      return u"Move";
    case T::writeTo:
      return u"Writeto";
    case T::comment:
      return u"Comment";
    case T::horizontalRule:
      return u"Horizontalrule";
    case T::find:
      return u"Find";
    case T::metadata:
      return u"Metadata";
    case T::footnoteDefinition:
      return u"Footnote-Definition";
  }
  // Reached only by a value that is not a declared enumerator; the label is then empty.
  return {};
}

std::optional<kf::Text> exportGroupHeading(ItemType type) {
  if (type != T::task) return std::nullopt;
  return kf::coreStrings.tr("Tasks", "Heading for the uplifted task summary group in exports");
}

// Each type owns one bit, so the number of set bits is the number of members and inserting a type
// twice counts once. For example, {task, code} is 2 + 256 = 258, which has two bits set.
std::size_t ItemTypeSet::size() const { return static_cast<std::size_t>(std::popcount(bits_)); }

// Walks the types rather than the bits, so the order in which members were inserted is lost:
// {plainText, task} comes back as task, plainText.
std::vector<ItemType> ItemTypeSet::members() const {
  std::vector<ItemType> result;
  for (ItemType type : allItemTypes()) {
    if (contains(type)) result.push_back(type);
  }
  return result;
}

const ItemTypeSet& leafSignatureTypes() {
  // Built on the first call, which C++ makes thread-safe for local statics, and kept afterwards,
  // so callers may hold the reference.
  static const ItemTypeSet types{T::task, T::completion, T::removal, T::highlight, T::quotation};
  return types;
}

}  // namespace kestrow::markup
