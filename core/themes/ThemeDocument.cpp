/*
 * Turns theme files into ThemeDocument values and back, and hashes them. decode parses bytes and
 * fromJson takes parsed JSON; both end in readDocument, which checks the key names of an object
 * before reading its members and stops at the first failure. The static fields() tables tie each
 * block's JSON keys to member pointers, and decoding, encoding and hashing all walk them. toJson
 * builds the JSON tree and encode prints it. Absent members stay distinct from present but empty
 * ones in all directions, so a document survives a round trip unchanged.
 */
#include "core/themes/ThemeDocument.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/base/JsonWriter.h"

namespace kestrow::themes {

namespace {

using Keys = std::set<std::string, std::less<>>;

// One error code serves both unknown keys and unusable raw values; path and message tell them
// apart.
kf::JsonError invalidValue(std::string path, std::string message) {
  return kf::JsonError{
      .code = kf::JsonError::Code::invalidValue, .path = std::move(path), .message = message};
}

// The result has three outcomes, so callers test twice: an error, no map (key missing or null), or
// a map. An empty object gives a present, empty map, which toJson later writes back as an empty
// object.
kf::JsonResult<std::optional<ThemeMap>> readMap(const kf::JsonReader& reader,
                                                std::string_view key) {
  const kf::Json* field = reader.members().find(key);
  if (field == nullptr || field->isNull()) return std::optional<ThemeMap>();
  const std::string path = reader.childPath(key);
  const kf::JsonObject* object = field->ifObject();
  if (object == nullptr) return kf::unexpected(kf::jsonTypeError(*field, "an object", path));
  ThemeMap map;
  for (const kf::JsonMember& member : object->members()) {
    // The entry's own key is added to the path, so a bad value under "accent" in tokens is
    // reported at the map's path plus ".accent", not just at the map.
    auto value = kf::JsonDecode<kf::Text>::decode(member.value, path + "." + member.key);
    if (!value) return kf::unexpected(std::move(value.error()));
    // If members() yields a key twice, the later value wins.
    map.insert_or_assign(kf::toUtf16(member.key), std::move(*value));
  }
  return std::optional<ThemeMap>(std::move(map));
}

// Deriving the allowed keys from the table means a field added to fields() is accepted on reading
// without a second list to maintain.
template <class Block, std::size_t N>
Keys keysOf(const std::array<ThemeBlockField<Block>, N>& fields) {
  Keys keys;
  for (const auto& field : fields) keys.emplace(field.key);
  return keys;
}

// Same three outcomes as readMap. The caller passes the allowed keys because the editor block
// accepts more names than its table lists.
template <class Block>
kf::JsonResult<std::optional<Block>> readBlock(const kf::JsonReader& document, std::string_view key,
                                               const Keys& allowed) {
  const kf::Json* field = document.members().find(key);
  if (field == nullptr || field->isNull()) return std::optional<Block>();
  auto reader = kf::JsonReader::object(*field, document.childPath(key));
  if (!reader) return kf::unexpected(std::move(reader.error()));
  // Runs before any member is read, so an unknown key is reported ahead of a wrongly typed value
  // in the same block.
  if (auto unknown = rejectUnknownKeys(*reader, allowed)) return kf::unexpected(*unknown);
  Block block;
  // Only table entries are looked up; a key that is allowed but not in the table passes the check
  // above and is then ignored.
  for (const auto& member : Block::fields()) {
    auto value = reader->template opt<kf::Text>(member.key);
    if (!value) return kf::unexpected(std::move(value.error()));
    block.*member.member = std::move(*value);
  }
  return std::optional<Block>(std::move(block));
}

// Reads a text and hands it to parse, which returns none for a text it does not know. A missing
// member gives a successful empty result, while "Dark" for the appearance fails with: cannot make
// Appearance from the invalid value "Dark".
template <class Raw, class Parse>
auto readRaw(const kf::JsonReader& reader, std::string_view key, const char* typeName, Parse parse)
    -> kf::JsonResult<std::optional<Raw>> {
  auto text = reader.opt<kf::Text>(key);
  if (!text) return kf::unexpected(std::move(text.error()));
  if (!*text) return std::optional<Raw>();
  const auto value = parse(**text);
  if (!value) {
    return kf::unexpected(invalidValue(
        reader.childPath(key), std::string("cannot make ") + typeName +
                                   " from the invalid value \"" + kf::toUtf8(**text) + "\""));
  }
  return std::optional<Raw>(*value);
}

// A block without any member set gives an empty object. toJson still writes it because the block
// itself is present, and readBlock turns it back into an equal block.
template <class Block>
kf::JsonObject blockJson(const Block& block) {
  kf::JsonObject object;
  for (const auto& field : Block::fields()) {
    // Tests whether the optional holds a text, not whether that text has characters, so a present
    // empty text is written too.
    if (const auto& value = block.*field.member)
      object.append(std::string(field.key), kf::TextView(*value));
  }
  return object;
}

kf::JsonObject mapJson(const ThemeMap& map) {
  kf::JsonObject object;
  for (const auto& [key, value] : map) object.append(kf::toUtf8(key), kf::TextView(value));
  return object;
}

// Order matters: mixing a then b generally differs from b then a. Mixing 0 into a seed of 0 still
// changes it, because the constant is added, so a flag for an absent member leaves its mark.
// Unsigned overflow wraps and is harmless here.
void mixHash(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// The flag comes first so that position counts: a block with only its first member set to x takes
// the steps 1, hash(x), 0, while one with only its second member set to x takes 0, 1, hash(x).
void hashOptionalText(std::size_t& seed, const std::optional<kf::Text>& text) {
  mixHash(seed, text ? 1 : 0);
  if (text) mixHash(seed, std::hash<kf::Text>{}(*text));
}

// Equality compares the members themselves and this walks the table, so equal blocks always hash
// alike. A member left out of fields() would still count for equality but add nothing here.
template <class Block>
std::size_t hashBlock(const Block& block) {
  std::size_t seed = 0;
  for (const auto& field : Block::fields()) hashOptionalText(seed, block.*field.member);
  return seed;
}

void hashOptionalMap(std::size_t& seed, const std::optional<ThemeMap>& map) {
  mixHash(seed, map ? 1 : 0);
  if (!map) return;
  // The size marks where this map's entries end, so entries moved from one map to the next in a
  // document do not give the same sequence of steps.
  mixHash(seed, map->size());
  for (const auto& [key, value] : *map) {  // ordered: the file's order leaves no trace
    mixHash(seed, std::hash<kf::Text>{}(key));
    mixHash(seed, std::hash<kf::Text>{}(value));
  }
}

// The block is hashed from its own zero seed and then mixed in as one value, the same value its
// std::hash gives.
template <class Block>
void hashOptionalBlock(std::size_t& seed, const std::optional<Block>& block) {
  mixHash(seed, block ? 1 : 0);
  if (block) mixHash(seed, hashBlock(*block));
}

// Unknown keys are checked before required ones. A document that spells the name "displayname" is
// therefore told about that unknown key, not about a missing displayName.
kf::JsonResult<ThemeDocument> readDocument(const kf::Json& value) {
  // Must hold every key toJson can write; otherwise a document's own output would be rejected on
  // reading.
  static const Keys documentKeys{"id",         "displayName", "extends", "appearance",
                                 "colorSpace", "tokens",      "palette", "editor",
                                 "rendered",   "chrome",      "mapping", "code"};
  auto reader = kf::JsonReader::object(value);
  if (!reader) return kf::unexpected(std::move(reader.error()));
  if (auto unknown = rejectUnknownKeys(*reader, documentKeys)) return kf::unexpected(*unknown);

  ThemeDocument document;
  auto id = reader->req<kf::Text>("id");
  if (!id) return kf::unexpected(std::move(id.error()));
  document.id = std::move(*id);
  auto displayName = reader->req<kf::Text>("displayName");
  if (!displayName) return kf::unexpected(std::move(displayName.error()));
  document.displayName = std::move(*displayName);
  auto extends = reader->opt<kf::Text>("extends");
  if (!extends) return kf::unexpected(std::move(extends.error()));
  document.extends = std::move(*extends);

  auto appearance = readRaw<ThemeDocument::Appearance>(*reader, "appearance", "Appearance",
                                                       appearanceFromRawValue);
  if (!appearance) return kf::unexpected(std::move(appearance.error()));
  // The appearance is required, but readRaw treats a missing one as success. Asking for it again
  // through req is done only to get the standard error for a missing member, and it relies on req
  // failing wherever opt found nothing.
  if (!*appearance) return kf::unexpected(reader->req<kf::Text>("appearance").error());
  document.appearance = **appearance;
  auto colorSpace = readRaw<ThemeDocument::ColorSpace>(*reader, "colorSpace", "ColorSpace",
                                                       colorSpaceFromRawValue);
  if (!colorSpace) return kf::unexpected(std::move(colorSpace.error()));
  // A document without a colour space becomes sRGB, and since toJson always writes the member, it
  // gains an explicit "sRGB" when encoded.
  document.colorSpace = colorSpace->value_or(ThemeDocument::ColorSpace::sRGB);

  // Member pointers let one loop body fill both maps. The order of the pairs decides which failure
  // is reported first.
  for (auto [key, into] : {std::pair{"tokens", &ThemeDocument::tokens},
                           std::pair{"palette", &ThemeDocument::palette}}) {
    auto map = readMap(*reader, key);
    if (!map) return kf::unexpected(std::move(map.error()));
    document.*into = std::move(*map);
  }

  static const Keys editorKeys = [] {
    Keys keys = keysOf(EditorBlock::fields());
    // Both calls return the same static set, which is what makes begin and end a valid pair.
    keys.insert(EditorBlock::legacyEditorKeys().begin(), EditorBlock::legacyEditorKeys().end());
    return keys;
  }();
  static const Keys renderedKeys = keysOf(RenderedBlock::fields());
  static const Keys chromeKeys = keysOf(ChromeBlock::fields());
  auto editor = readBlock<EditorBlock>(*reader, "editor", editorKeys);
  if (!editor) return kf::unexpected(std::move(editor.error()));
  document.editor = std::move(*editor);
  auto rendered = readBlock<RenderedBlock>(*reader, "rendered", renderedKeys);
  if (!rendered) return kf::unexpected(std::move(rendered.error()));
  document.rendered = std::move(*rendered);
  auto chrome = readBlock<ChromeBlock>(*reader, "chrome", chromeKeys);
  if (!chrome) return kf::unexpected(std::move(chrome.error()));
  document.chrome = std::move(*chrome);

  // Kept apart from the first two maps so that a failure in a block is reported before one in
  // mapping or code.
  for (auto [key, into] :
       {std::pair{"mapping", &ThemeDocument::mapping}, std::pair{"code", &ThemeDocument::code}}) {
    auto map = readMap(*reader, key);
    if (!map) return kf::unexpected(std::move(map.error()));
    document.*into = std::move(*map);
  }
  return document;
}

}  // namespace

// The array size is repeated in the header and must match the number of rows. A row too many does
// not compile, but a row too few does, and leaves a null member pointer that the loops over the
// table would dereference.
const std::array<ThemeBlockField<EditorBlock>, 7>& EditorBlock::fields() {
  static const std::array<ThemeBlockField<EditorBlock>, 7> table{{
      {"background", &EditorBlock::background},
      {"text", &EditorBlock::text},
      {"cursor", &EditorBlock::cursor},
      {"paperPattern", &EditorBlock::paperPattern},
      {"gutterText", &EditorBlock::gutterText},
      {"activeLineBackground", &EditorBlock::activeLineBackground},
      {"focusOutline", &EditorBlock::focusOutline},
  }};
  return table;
}

const std::set<std::string, std::less<>>& EditorBlock::legacyEditorKeys() {
  static const std::set<std::string, std::less<>> keys{"gutterBackground",
                                                       "gutterActiveBackground"};
  return keys;
}

const std::array<ThemeBlockField<RenderedBlock>, 5>& RenderedBlock::fields() {
  static const std::array<ThemeBlockField<RenderedBlock>, 5> table{{
      {"background", &RenderedBlock::background},
      {"text", &RenderedBlock::text},
      {"secondary", &RenderedBlock::secondary},
      {"tertiary", &RenderedBlock::tertiary},
      {"codeBlockBackground", &RenderedBlock::codeBlockBackground},
  }};
  return table;
}

// A row here gets a member decoded, encoded, hashed and merged along the extends chain, but not
// resolved: ThemeResolver::resolveBlocks names each field by hand and needs its own step.
const std::array<ThemeBlockField<ChromeBlock>, 14>& ChromeBlock::fields() {
  static const std::array<ThemeBlockField<ChromeBlock>, 14> table{{
      {"windowBackground", &ChromeBlock::windowBackground},
      {"selectionBackground", &ChromeBlock::selectionBackground},
      {"scrollbarKnob", &ChromeBlock::scrollbarKnob},
      {"link", &ChromeBlock::link},
      {"findHighlight", &ChromeBlock::findHighlight},
      {"findReplacement", &ChromeBlock::findReplacement},
      {"copyFlash", &ChromeBlock::copyFlash},
      {"completionSuccess", &ChromeBlock::completionSuccess},
      {"completionFailure", &ChromeBlock::completionFailure},
      {"completionAmbiguous", &ChromeBlock::completionAmbiguous},
      {"mathError", &ChromeBlock::mathError},
      {"delimiter", &ChromeBlock::delimiter},
      {"escape", &ChromeBlock::escape},
      {"heading", &ChromeBlock::heading},
  }};
  return table;
}

// Whatever is not dark is written as light, so a new enumerator needs its own case here and in
// appearanceFromRawValue. The view refers to a string literal and stays valid after the call.
kf::TextView rawValue(ThemeDocument::Appearance appearance) {
  return appearance == ThemeDocument::Appearance::dark ? u"dark" : u"light";
}

kf::TextView rawValue(ThemeDocument::ColorSpace colorSpace) {
  return colorSpace == ThemeDocument::ColorSpace::displayP3 ? u"displayP3" : u"sRGB";
}

std::optional<ThemeDocument::Appearance> appearanceFromRawValue(kf::TextView raw) {
  if (raw == u"light") return ThemeDocument::Appearance::light;
  if (raw == u"dark") return ThemeDocument::Appearance::dark;
  return std::nullopt;
}

// The inverse of rawValue: both must use the same spellings, or an encoded document could not be
// read again.
std::optional<ThemeDocument::ColorSpace> colorSpaceFromRawValue(kf::TextView raw) {
  if (raw == u"sRGB") return ThemeDocument::ColorSpace::sRGB;
  if (raw == u"displayP3") return ThemeDocument::ColorSpace::displayP3;
  return std::nullopt;
}

// None means success here, so callers return early when a value comes back. All offending keys are
// gathered before answering: "zoom" and "alpha" in an object at path editor give one error,
// "Unknown keys at editor: alpha, zoom".
std::optional<kf::JsonError> rejectUnknownKeys(const kf::JsonReader& object,
                                               const std::set<std::string, std::less<>>& allowed) {
  std::set<std::string> unknown;  // sorted by UTF-8 bytes, which is code-point order
  for (const kf::JsonMember& member : object.members().members()) {
    if (!allowed.contains(member.key)) unknown.insert(member.key);
  }
  if (unknown.empty()) return std::nullopt;
  std::string message = "Unknown keys";
  if (!object.path().empty()) message += " at " + object.path();
  message += ": ";
  bool first = true;
  for (const std::string& key : unknown) {
    if (!first) message += ", ";
    message += key;
    first = false;
  }
  return invalidValue(object.path(), std::move(message));
}

// A std::exception thrown while reading becomes a syntax error with an empty path, so callers
// handle just one kind of failure.
kf::JsonResult<ThemeDocument> ThemeDocument::fromJson(const kf::Json& value) {
  try {
    return readDocument(value);
  } catch (const std::exception& error) {
    return kf::unexpected(
        kf::JsonError{.code = kf::JsonError::Code::syntax, .path = {}, .message = error.what()});
  }
}

kf::JsonResult<ThemeDocument> ThemeDocument::decode(std::string_view bytes) {
  try {
    // Parsing sits inside the try as well. An error the parser returns is passed on unchanged,
    // with its own code and path; only thrown exceptions are rewritten below.
    auto json = kf::parseJson(bytes);
    if (!json) return kf::unexpected(std::move(json.error()));
    return readDocument(*json);
  } catch (const std::exception& error) {
    return kf::unexpected(
        kf::JsonError{.code = kf::JsonError::Code::syntax, .path = {}, .message = error.what()});
  }
}

// The append order matters only to callers that use the tree directly, since encode asks the
// writer to sort the keys.
kf::Json ThemeDocument::toJson() const {
  kf::JsonObject object;
  object.append("id", kf::TextView(id));
  object.append("displayName", kf::TextView(displayName));
  if (extends) object.append("extends", kf::TextView(*extends));
  object.append("appearance", rawValue(appearance));
  object.append("colorSpace", rawValue(colorSpace));
  if (tokens) object.append("tokens", mapJson(*tokens));
  if (palette) object.append("palette", mapJson(*palette));
  if (editor) object.append("editor", blockJson(*editor));
  if (rendered) object.append("rendered", blockJson(*rendered));
  if (chrome) object.append("chrome", blockJson(*chrome));
  if (mapping) object.append("mapping", mapJson(*mapping));
  if (code) object.append("code", mapJson(*code));
  return object;
}

std::optional<std::string> ThemeDocument::encode() const {
  auto text = kf::writeJson(toJson(),
                            {.style = kf::JsonStyle::pretty, .keyOrder = kf::JsonKeyOrder::sorted});
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace kestrow::themes

// Defined in this file because hashBlock sits in the unnamed namespace above and can be named only
// from here.
std::size_t std::hash<kestrow::themes::EditorBlock>::operator()(
    const kestrow::themes::EditorBlock& block) const noexcept {
  return kestrow::themes::hashBlock(block);
}

std::size_t std::hash<kestrow::themes::RenderedBlock>::operator()(
    const kestrow::themes::RenderedBlock& block) const noexcept {
  return kestrow::themes::hashBlock(block);
}

std::size_t std::hash<kestrow::themes::ChromeBlock>::operator()(
    const kestrow::themes::ChromeBlock& block) const noexcept {
  return kestrow::themes::hashBlock(block);
}

// Mixes in every member that equality compares, in a fixed order, so equal documents hash alike.
// The two enums go in as their raw texts, which keeps the result independent of how the
// enumerators are numbered.
std::size_t std::hash<kestrow::themes::ThemeDocument>::operator()(
    const kestrow::themes::ThemeDocument& document) const noexcept {
  using namespace kestrow::themes;
  std::size_t seed = std::hash<kf::Text>{}(document.id);
  mixHash(seed, std::hash<kf::Text>{}(document.displayName));
  hashOptionalText(seed, document.extends);
  mixHash(seed, std::hash<kf::TextView>{}(rawValue(document.appearance)));
  mixHash(seed, std::hash<kf::TextView>{}(rawValue(document.colorSpace)));
  hashOptionalMap(seed, document.tokens);
  hashOptionalMap(seed, document.palette);
  hashOptionalBlock(seed, document.editor);
  hashOptionalBlock(seed, document.rendered);
  hashOptionalBlock(seed, document.chrome);
  hashOptionalMap(seed, document.mapping);
  hashOptionalMap(seed, document.code);
  return seed;
}
