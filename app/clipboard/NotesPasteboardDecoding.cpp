// The keyed-archive side of the Notes rich clipboard item: the pasteboard data object holds the
// note document under "attributedStringData" and, through a data persister object, the image and
// table bytes under "<identifier>_media" and "<identifier>_mergeableData".
#include <algorithm>
#include <array>

#include "app/clipboard/BinaryPropertyList.h"
#include "app/clipboard/NotesClipboardReader.h"
#include "platform/base/Log.h"

namespace kestrow::clipboard::NotesClipboardReader {

namespace {

using List = BinaryPropertyList;

// The archive-wide list. `admittedClass` also requires a match in the list for the key being read,
// so adding a name here does not by itself admit it under a narrower key.
constexpr std::array<std::string_view, 12> admittedClasses{"ICNotePasteboardData",
                                                           "ICDataPersister",
                                                           "NSData",
                                                           "NSMutableData",
                                                           "NSDictionary",
                                                           "NSMutableDictionary",
                                                           "NSString",
                                                           "NSMutableString",
                                                           "NSArray",
                                                           "NSMutableArray",
                                                           "NSURL",
                                                           "NSNumber"};

// The function-local static is built on first use, which avoids depending on the initialisation
// order of other globals.
const kf::Logger& logger() {
  static const kf::Logger log("com.norv.Kestrow", "NotesClipboardReader");
  return log;
}

// A decoding failure in the archive: the unarchiver's recorded error.
struct ArchiveFault {
  std::string message;
};

// Where T is an optional, three outcomes stay apart: a fault, a value that is absent, and a value.
// Callers test the outer result before the inner one.
template <typename T>
using Decoded = kf::Expected<T, ArchiveFault>;

kf::Unexpected<ArchiveFault> fault(std::string message) {
  return kf::unexpected(ArchiveFault{.message = std::move(message)});
}

// Reads objects out of a keyed archive stored in a property list. Two numberings are in play: a
// UID counts positions in the archive's "$objects" array, while `list_` is addressed by its own
// object index. `resolve` turns the first into the second, and the other methods take and return
// list indexes.
class KeyedArchive {
 public:
  // Checks the outer shape only: a readable list whose top object has "$objects", which must be an
  // array, and "$top". The objects themselves are checked when they are read.
  static Decoded<KeyedArchive> open(std::string_view bytes) {
    auto list = List::read(bytes);
    if (!list) return fault(list.error().message);
    KeyedArchive archive(std::move(*list));
    const size_t top = archive.list_.topObject();
    const auto objects = archive.list_.lookup(top, "$objects");
    const auto roots = archive.list_.lookup(top, "$top");
    if (!objects || !roots) return fault("not a keyed archive");
    const auto* table = std::get_if<List::Array>(&archive.list_.object(*objects));
    if (table == nullptr) return fault("not a keyed archive");
    // The members are copied as indexes rather than kept as a pointer into `list_`, so they stay
    // valid when the archive is moved to the caller.
    archive.table_ = table->members;
    archive.rootKeys_ = *roots;
    return archive;
  }

  // The object a UID names, by its index in the property list; none for "$null".
  [[nodiscard]] Decoded<std::optional<size_t>> resolve(size_t reference) const {
    // `reference` is the list index of the UID object, not the UID's value. With a UID of 5 and
    // `table_[5]` equal to 17, the result is 17.
    const auto* uid = std::get_if<List::Uid>(&list_.object(reference));
    if (uid == nullptr) return fault("reference is not a UID");
    // The UID comes from the input, so it is bounded before it indexes the table. This also makes
    // UID 0 a fault when the table is empty.
    if (uid->value >= table_.size()) return fault("UID out of range");
    const size_t index = table_[static_cast<size_t>(uid->value)];
    if (uid->value == 0) return std::optional<size_t>();
    return std::optional<size_t>(index);
  }

  // The object under `key` of the archived object `owner` (or of "$top" for the root); none
  // when the key is absent or holds "$null".
  [[nodiscard]] Decoded<std::optional<size_t>> member(size_t owner, std::string_view key) const {
    // `lookup` finds the reference stored under the key, and `resolve` follows it. A missing key
    // is an ordinary none, while a malformed reference is a fault.
    const auto reference = list_.lookup(owner, key);
    if (!reference) return std::optional<size_t>();
    return resolve(*reference);
  }

  // The index of the "$top" dictionary, which can be passed to `member` as an owner.
  [[nodiscard]] size_t rootKeys() const { return rootKeys_; }

  // The class name of an archived object: a primitive's own class, or the "$classname" of the
  // class description its "$class" names.
  [[nodiscard]] Decoded<std::string> className(size_t index) const {
    // Primitives sit in the object table without a "$class" key, so they are named by their stored
    // kind before any lookup of a class.
    const auto& object = list_.object(index);
    if (std::holds_alternative<List::Data>(object)) return std::string("NSData");
    if (std::holds_alternative<List::String>(object)) return std::string("NSString");
    if (std::holds_alternative<int64_t>(object) || std::holds_alternative<double>(object) ||
        std::holds_alternative<bool>(object)) {
      return std::string("NSNumber");
    }
    auto description = member(index, "$class");
    if (!description) return kf::unexpected(description.error());
    if (!*description) return fault("object without a class");
    // The class description holds its name directly, not through a UID, so this uses `lookup` and
    // not `member`.
    const auto name = list_.lookup(**description, "$classname");
    const auto* text = name ? std::get_if<List::String>(&list_.object(*name)) : nullptr;
    if (text == nullptr) return fault("class without a name");
    return text->utf8;
  }

  // Secure decoding: the object's class must be admitted both by the archive as a whole and by
  // the key it is read under.
  [[nodiscard]] Decoded<std::string> admittedClass(
      size_t index, const std::vector<std::string_view>& allowed) const {
    // Returns the name on success, so that a caller admitting several classes can branch on the
    // one it got. A class in just one of the two lists is a fault.
    auto name = className(index);
    if (!name) return name;
    const bool admitted =
        std::find(admittedClasses.begin(), admittedClasses.end(), *name) != admittedClasses.end() &&
        std::find(allowed.begin(), allowed.end(), *name) != allowed.end();
    if (!admitted) return fault("value of class " + *name + " is not allowed");
    return name;
  }

  // The bytes of a data object, stored bare or as an archived data object.
  [[nodiscard]] std::optional<std::string> data(size_t index) const {
    // The bare form is tried first. Otherwise "NS.data" has to hold the bytes directly, and any
    // other shape gives none and leaves the caller to decide whether that is a failure.
    if (const auto* bytes = std::get_if<List::Data>(&list_.object(index))) return bytes->bytes;
    const auto inner = list_.lookup(index, "NS.data");
    if (!inner) return std::nullopt;
    if (const auto* bytes = std::get_if<List::Data>(&list_.object(*inner))) return bytes->bytes;
    return std::nullopt;
  }

  // The text of a string object, bare or wrapped under "NS.string", following the same two steps
  // as `data`.
  [[nodiscard]] std::optional<std::string> string(size_t index) const {
    if (const auto* text = std::get_if<List::String>(&list_.object(index))) return text->utf8;
    const auto inner = list_.lookup(index, "NS.string");
    if (!inner) return std::nullopt;
    if (const auto* text = std::get_if<List::String>(&list_.object(*inner))) return text->utf8;
    return std::nullopt;
  }

  [[nodiscard]] const List& list() const { return list_; }

 private:
  // Private so that an archive comes from `open`, which fills the table and root index the other
  // methods rely on.
  explicit KeyedArchive(List list) : list_(std::move(list)) {}

  List list_;
  // List index of each archived object, by UID value.
  std::vector<size_t> table_;
  size_t rootKeys_ = 0;
};

// Both maps are keyed by the bare attachment identifier, with the suffix of the archive key
// removed.
struct Persisted {
  std::map<std::string, std::string> attachments;
  std::map<std::string, std::string> tableMergeableData;
};

// The size test comes first because the subtraction would wrap around for a text shorter than the
// suffix.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Collects the media and table bytes. A failed reference to the dictionary or a class that is not
// admitted is a fault, but a missing dictionary, an unusable layout or a bad entry just yields
// fewer results, so the note's text can still be pasted.
Decoded<Persisted> decodePersister(const KeyedArchive& archive, size_t persister) {
  Persisted persisted;
  auto dictionary = archive.member(persister, "identifierToDataDictionary");
  if (!dictionary) return kf::unexpected(dictionary.error());
  if (!*dictionary) return persisted;
  auto name = archive.admittedClass(
      **dictionary, {"NSDictionary", "NSMutableDictionary", "NSString", "NSData", "NSMutableData"});
  if (!name) return kf::unexpected(name.error());
  // The admitted string and data classes hold no entries to walk, so they count as an empty
  // persister.
  if (*name != "NSDictionary" && *name != "NSMutableDictionary") return persisted;

  const List& list = archive.list();
  const auto keysAt = list.lookup(**dictionary, "NS.keys");
  const auto valuesAt = list.lookup(**dictionary, "NS.objects");
  const auto* keys = keysAt ? std::get_if<List::Array>(&list.object(*keysAt)) : nullptr;
  const auto* values = valuesAt ? std::get_if<List::Array>(&list.object(*valuesAt)) : nullptr;
  // Keys and values are parallel arrays paired by position, so unequal lengths leave no reliable
  // pairing.
  if (keys == nullptr || values == nullptr || keys->members.size() != values->members.size()) {
    return persisted;
  }
  for (size_t entry = 0; entry < keys->members.size(); ++entry) {
    auto key = archive.resolve(keys->members[entry]);
    auto value = archive.resolve(values->members[entry]);
    // One unresolvable or null entry is passed over without losing the others.
    if (!key || !value || !*key || !*value) continue;
    const auto identifier = archive.string(**key);
    const auto bytes = archive.data(**value);
    if (!identifier || !bytes) continue;
    static constexpr std::string_view media = "_media";
    static constexpr std::string_view mergeable = "_mergeableData";
    // "abc_media" has 9 characters and the suffix 6, so the bytes are stored under "abc". Keys
    // with neither suffix are ignored, and a repeated key keeps the last bytes.
    if (endsWith(*identifier, media)) {
      persisted.attachments[identifier->substr(0, identifier->size() - media.size())] = *bytes;
    } else if (endsWith(*identifier, mergeable)) {
      persisted.tableMergeableData[identifier->substr(0, identifier->size() - mergeable.size())] =
          *bytes;
    }
  }
  return persisted;
}

// What the root object yields: the still encoded note document and the bytes that belong to it.
struct PasteboardData {
  std::string protoData;
  Persisted persisted;
};

// Nothing when the root is absent or of another class; a fault when decoding failed.
Decoded<std::optional<PasteboardData>> decodeRoot(const KeyedArchive& archive) {
  auto root = archive.member(archive.rootKeys(), "root");
  if (!root) return kf::unexpected(root.error());
  if (!*root) return std::optional<PasteboardData>();
  // The whole admitted list is allowed here, so a root of another admitted class reaches the next
  // test and gives nothing instead of a fault.
  auto rootClass = archive.admittedClass(**root, {admittedClasses.begin(), admittedClasses.end()});
  if (!rootClass) return kf::unexpected(rootClass.error());
  if (*rootClass != "ICNotePasteboardData") return std::optional<PasteboardData>();

  auto document = archive.member(**root, "attributedStringData");
  if (!document) return kf::unexpected(document.error());
  // Without the note document there is nothing to paste, so the persister is not consulted.
  if (!*document) return std::optional<PasteboardData>();
  auto documentClass = archive.admittedClass(**document, {"NSData", "NSMutableData"});
  if (!documentClass) return kf::unexpected(documentClass.error());
  auto protoData = archive.data(**document);
  if (!protoData) return fault("data object without bytes");

  PasteboardData data{.protoData = std::move(*protoData), .persisted = {}};
  auto persister = archive.member(**root, "dataPersister");
  if (!persister) return kf::unexpected(persister.error());
  // The persister is optional; without one both maps stay empty.
  if (*persister) {
    auto persisterClass = archive.admittedClass(**persister, {"ICDataPersister"});
    if (!persisterClass) return kf::unexpected(persisterClass.error());
    auto persisted = decodePersister(archive, **persister);
    if (!persisted) return kf::unexpected(persisted.error());
    data.persisted = std::move(*persisted);
  }
  return std::optional<PasteboardData>(std::move(data));
}

DecodeError missing() { return {.kind = DecodeError::Kind::missingPasteboardData, .detail = {}}; }

}  // namespace

// Opens the archive, finds the root, then decodes the note document. Archive faults and an absent
// root both reach the caller as missing pasteboard data, but faults are logged first, while an
// error from the note document is passed on unchanged.
Result<Payload> unarchivePayload(std::string_view bytes) {
  auto archive = KeyedArchive::open(bytes);
  if (!archive) {
    logger().error("Apple Notes paste unarchive failed: {}", kf::pub(archive.error().message));
    return kf::unexpected(missing());
  }
  auto root = decodeRoot(*archive);
  if (!root) {
    logger().error("Apple Notes paste unarchive failed: {}", kf::pub(root.error().message));
    return kf::unexpected(missing());
  }
  // A root that is absent or of another class is not a decoding failure, so it is not logged.
  if (!*root) return kf::unexpected(missing());
  auto document = decodeNoteDocument((*root)->protoData);
  if (!document) return kf::unexpected(document.error());
  return Payload{.text = std::move(document->text),
                 .runs = std::move(document->runs),
                 .attachments = std::move((*root)->persisted.attachments),
                 .tableMergeableData = std::move((*root)->persisted.tableMergeableData)};
}

}  // namespace kestrow::clipboard::NotesClipboardReader
