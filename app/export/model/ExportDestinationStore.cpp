/*
 * Keeps the list of export destinations as JSON array text in a settings store and edits it
 * without losing elements it cannot decode. Reading splits the text twice, into parsed values and
 * into raw element texts, and pairs the two by index: a value that decodes becomes a destination,
 * any other keeps its raw text. Writing turns each element back into text and joins the texts. The
 * static update path bypasses the in-memory list and patches the text stored at that moment, so it
 * does not write back an older copy held by a store object.
 */
#include "app/export/model/ExportDestinationStore.h"

#include <utility>

#include "app/shortcuts/AppUserDefaults.h"
#include "platform/base/Base64.h"
#include "platform/base/Defaults.h"
#include "platform/base/JsonWriter.h"
#include "platform/base/Overloaded.h"

namespace kestrow::exporting {
namespace {

// Sorted keys and compact form make equal content give equal text, which operator== needs because
// it compares texts.
std::optional<std::string> sortedCompact(const kf::Json& value) {
  auto text =
      kf::writeJson(value, {.style = kf::JsonStyle::compact, .keyOrder = kf::JsonKeyOrder::sorted});
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The texts of the elements of a JSON array text that parses, white space around them left
// out, in order.
std::vector<std::string_view> arrayElementTexts(std::string_view text) {
  std::vector<std::string_view> elements;
  // Scanning starts behind the outer bracket, so depth 0 means directly inside the array. For [1,
  // {"a":[2]} ] the result is 1 and {"a":[2]}: the inner brackets take depth to 2 and back to 0,
  // and finish drops the space before the last bracket.
  size_t i = text.find('[') + 1;
  size_t start = std::string_view::npos;
  int depth = 0;
  bool inString = false;
  const auto finish = [&](size_t end) {
    // No element is open in an empty array, so [] yields an empty list.
    if (start == std::string_view::npos) return;
    while (end > start &&
           std::string_view(" \t\r\n").find(text[end - 1]) != std::string_view::npos) {
      --end;
    }
    elements.push_back(text.substr(start, end - start));
    start = std::string_view::npos;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that the inner quote of "a\"b" does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    // Neither a comma nor the outer closing bracket may begin an element.
    if (start == std::string_view::npos &&
        std::string_view(" \t\r\n,").find(c) == std::string_view::npos &&
        !(depth == 0 && c == ']')) {
      start = i;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      // This is the outer closing bracket. The last element has no comma behind it, so the call
      // after the loop adds it.
      if (depth == 0) break;
      --depth;
    } else if (c == ',' && depth == 0) {
      finish(i);
    }
  }
  finish(i);
  return elements;
}

// The stored array: each element's value and its text as it stands.
struct StoredArray {
  kf::JsonArray values;
  std::vector<std::string_view> texts;
};

// The returned texts are views into the argument, whose buffer must outlive the result; the values
// are owned.
std::optional<StoredArray> readArray(std::string_view text) {
  auto parsed = kf::parseJson(text);
  if (!parsed || !parsed->isArray()) return std::nullopt;
  StoredArray array{.values = std::move(*parsed->ifArray()), .texts = arrayElementTexts(text)};
  // Cannot differ for a text that parsed; a reader that disagrees must not guess.
  if (array.values.size() != array.texts.size()) return std::nullopt;
  return array;
}

std::string joinedArray(const std::vector<std::string>& elementTexts) {
  std::string out = "[";
  for (size_t i = 0; i < elementTexts.size(); ++i) {
    if (i > 0) out += ',';
    out += elementTexts[i];
  }
  out += ']';
  return out;
}

// An absent value removes the key, so a bookmark the destination no longer has does not linger in
// the stored element.
void setBookmark(kf::JsonObject& object, const char* key, const std::optional<kf::Data>& value) {
  if (value) {
    object.set(key, kf::Json(kf::base64Encode(value->bytes)));
  } else {
    object.erase(key);
  }
}

}  // namespace

ExportDestinationStore::ExportDestinationStore(std::vector<ExportDestination> destinations) {
  elements_.reserve(destinations.size());
  for (ExportDestination& destination : destinations)
    elements_.emplace_back(std::move(destination));
}

std::optional<ExportDestinationStore> ExportDestinationStore::fromText(std::string_view text) {
  const std::optional<StoredArray> array = readArray(text);
  if (!array) return std::nullopt;
  ExportDestinationStore store;
  for (size_t i = 0; i < array->values.size(); ++i) {
    if (auto destination = ExportDestination::decode(array->values[i])) {
      store.elements_.emplace_back(std::move(*destination));
    } else {
      // Copied, because the view is valid only as long as the caller's text.
      store.elements_.emplace_back(KeptElement{.text = std::string(array->texts[i])});
    }
  }
  return store;
}

ExportDestinationStore ExportDestinationStore::load(kf::Defaults& defaults) {
  const std::optional<std::string> text = defaults.stringForKey(defaultsKey);
  if (!text) return {};
  return fromText(*text).value_or(ExportDestinationStore());
}

ExportDestinationStore ExportDestinationStore::load() { return load(shortcuts::appUserDefaults()); }

std::vector<ExportDestination> ExportDestinationStore::destinations() const {
  std::vector<ExportDestination> out;
  for (const Element& element : elements_) {
    if (const auto* destination = std::get_if<ExportDestination>(&element)) {
      out.push_back(*destination);
    }
  }
  return out;
}

size_t ExportDestinationStore::unreadableCount() const {
  size_t count = 0;
  for (const Element& element : elements_) count += std::holds_alternative<KeptElement>(element);
  return count;
}

void ExportDestinationStore::setDestinations(std::vector<ExportDestination> destinations) {
  std::vector<Element> elements;
  elements.reserve(elements_.size() + destinations.size());
  size_t next = 0;
  // With A, kept, B stored, the new list X gives X, kept, and the new list X, Y, Z gives X, kept,
  // Y, Z. Readable elements beyond the end of a shorter list are dropped here.
  for (Element& element : elements_) {
    if (std::holds_alternative<KeptElement>(element)) {
      elements.push_back(std::move(element));
    } else if (next < destinations.size()) {
      elements.emplace_back(std::move(destinations[next++]));
    }
  }
  for (; next < destinations.size(); ++next) elements.emplace_back(std::move(destinations[next]));
  elements_ = std::move(elements);
}

std::string ExportDestinationStore::text() const {
  std::vector<std::string> texts;
  texts.reserve(elements_.size());
  for (const Element& element : elements_) {
    std::optional<std::string> text = std::visit(
        kf::Overloaded{
            [](const ExportDestination& d) { return sortedCompact(d.json()); },
            [](const KeptElement& kept) { return std::optional<std::string>(kept.text); },
        },
        element);
    if (!text) return "[]";
    texts.push_back(std::move(*text));
  }
  return joinedArray(texts);
}

void ExportDestinationStore::save(kf::Defaults& defaults) const {
  defaults.set(std::string(defaultsKey), kf::PlistValue(text()));
}

void ExportDestinationStore::updateDestination(const ExportDestination& destination,
                                               ExportDestinationChange change,
                                               kf::Defaults& defaults) {
  const std::optional<std::string> stored = defaults.stringForKey(defaultsKey);
  if (!stored) return;
  std::optional<StoredArray> array = readArray(*stored);
  if (!array) return;
  for (size_t i = 0; i < array->values.size(); ++i) {
    const auto decoded = ExportDestination::decode(array->values[i]);
    // The first readable element with the uuid is the one updated; the loop returns after writing
    // it.
    if (!decoded || decoded->uuid != destination.uuid) continue;
    // The parsed object is patched instead of encoding the destination afresh, so fields the
    // destination type does not know survive. The pointer is not checked, which relies on decode
    // accepting objects only.
    kf::JsonObject& object = *array->values[i].ifObject();
    switch (change) {
      case ExportDestinationChange::folderGrant:
        setBookmark(object, "vaultBookmark", destination.vaultBookmark);
        setBookmark(object, "mediaFolderBookmark", destination.mediaFolderBookmark);
        break;
      case ExportDestinationChange::includeMedia:
        object.set("includeMedia", kf::Json(destination.includeMedia));
        break;
    }
    std::optional<std::string> changed = sortedCompact(array->values[i]);
    if (!changed) return;
    // The other elements go back as their raw texts, without a round trip through the JSON writer
    // that could reformat them.
    std::vector<std::string> texts(array->texts.begin(), array->texts.end());
    texts[i] = std::move(*changed);
    defaults.set(std::string(defaultsKey), kf::PlistValue(joinedArray(texts)));
    return;
  }
}

void ExportDestinationStore::updateDestination(const ExportDestination& destination,
                                               ExportDestinationChange change) {
  updateDestination(destination, change, shortcuts::appUserDefaults());
}

}  // namespace kestrow::exporting
