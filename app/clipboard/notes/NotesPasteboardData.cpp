// The Notes clipboard item as a keyed archive: a binary property list whose "$objects" array
// holds the archived objects, each naming its members and its "$class" by UID, with the root
// object under "$top"'s "root".
#include "app/clipboard/notes/NotesPasteboardData.h"

#include <utility>
#include <vector>

#include "app/clipboard/BinaryPropertyList.h"
#include "platform/base/Uuid.h"

namespace kestrow::clipboard {

namespace {

using List = BinaryPropertyList;

// Works with two kinds of number that the compiler cannot tell apart: `add` returns an index into
// all plist objects, `archive` and `reserve` return a UID, a position in "$objects". Members of a
// plist container take indexes, so a reference to an archived object has to go through
// `uidObject`. Objects are only appended, which keeps earlier numbers valid until `finish` moves
// them out; that call has to be the last.
class KeyedArchiver {
 public:
  // Puts "$null" at both index 0 and UID 0. `reserve` depends on the first for its placeholder,
  // and a nil reference on the second.
  KeyedArchiver() { archive(add(List::String{.utf8 = "$null"})); }

  // A plist object of its own (not yet archived).
  size_t add(List::Object object) {
    objects_.push_back(std::move(object));
    return objects_.size() - 1;
  }

  // Puts a plist object into "$objects"; its UID.
  uint64_t archive(size_t object) {
    archived_.push_back(object);
    return archived_.size() - 1;
  }

  // A "$objects" slot filled later, so that an object precedes its members as archivers write.
  uint64_t reserve() { return archive(0); }
  // `uid` has to come from `reserve` or `archive`. A reserved slot that is never filled reads as
  // "$null".
  void fill(uint64_t uid, size_t object) { archived_[uid] = object; }

  size_t uidObject(uint64_t uid) { return add(List::Uid{.value = uid}); }

  // Equal strings are not shared: each call adds a new object and takes a new UID.
  uint64_t string(std::string text) { return archive(add(List::String{.utf8 = std::move(text)})); }
  uint64_t data(std::string bytes) { return archive(add(List::Data{.bytes = std::move(bytes)})); }

  // The class description's UID, written once per class.
  uint64_t classOf(const std::vector<std::string>& chain) {
    // The first name alone identifies a class, so one name must always come with the same chain of
    // superclasses.
    for (const auto& [name, uid] : classes_) {
      if (name == chain.front()) return uid;
    }
    List::Array names;
    for (const auto& name : chain) names.members.push_back(add(List::String{.utf8 = name}));
    const size_t namesAt = add(std::move(names));
    // For the chain NSURL, NSObject this writes "$classes" with both names and "$classname" as
    // "NSURL".
    const uint64_t uid = archive(dictionary(
        {{"$classes", namesAt}, {"$classname", add(List::String{.utf8 = chain.front()})}}));
    classes_.emplace_back(chain.front(), uid);
    return uid;
  }

  // A dictionary plist object from keys and plist values.
  size_t dictionary(const std::vector<std::pair<std::string, size_t>>& members) {
    List::Dictionary dictionary;
    for (const auto& [key, value] : members) {
      // Only the key is added here; `value` has to be an index that `add` already returned, not a
      // UID.
      dictionary.entries.emplace_back(add(List::String{.utf8 = key}), value);
    }
    return add(std::move(dictionary));
  }

  // Fills `uid` with an archived object of the class `chain` and the given members.
  void object(uint64_t uid, const std::vector<std::string>& chain,
              std::vector<std::pair<std::string, size_t>> members) {
    // A class seen for the first time is archived at this point, so its description takes a slot
    // after those of the object and the members archived before it.
    members.emplace_back("$class", uidObject(classOf(chain)));
    fill(uid, dictionary(members));
  }

  std::string finish(uint64_t root) {
    List::Array table;
    // Copies the slots as they stand, so all archiving and filling has to be done by now. What is
    // added afterwards is plist structure outside "$objects".
    table.members = archived_;
    const size_t tableAt = add(std::move(table));
    const size_t topAt = dictionary({{"root", uidObject(root)}});
    const size_t top = dictionary({{"$version", add(int64_t{100000})},
                                   {"$archiver", add(List::String{.utf8 = "NSKeyedArchiver"})},
                                   {"$top", topAt},
                                   {"$objects", tableAt}});
    return List::make(std::move(objects_), top).write();
  }

 private:
  // All plist objects, including keys and UID references that have no slot of their own.
  std::vector<List::Object> objects_;
  // Position is the UID, value is the index in `objects_`.
  std::vector<size_t> archived_;
  std::vector<std::pair<std::string, uint64_t>> classes_;
};

// `url` with one path component appended.
std::string appendingComponent(const std::string& url, const std::string& component) {
  if (!url.empty() && url.back() == '/') return url + component;
  return url + "/" + component;
}

uint64_t archiveURL(KeyedArchiver& archiver, const std::string& url) {
  const uint64_t uid = archiver.reserve();
  const uint64_t relative = archiver.string(url);
  // UID 0 is "$null", so the URL has no base and `NS.relative` holds it whole.
  archiver.object(
      uid, {"NSURL", "NSObject"},
      {{"NS.base", archiver.uidObject(0)}, {"NS.relative", archiver.uidObject(relative)}});
  return uid;
}

// Collects the members while archiving the objects they refer to, and fills its own reserved slot
// last. The returned UID is what the root object refers to.
uint64_t archivePersister(KeyedArchiver& archiver, const NotesDataPersister& persister) {
  const uint64_t uid = archiver.reserve();
  int64_t accumulated = 0;
  for (const auto& [identifier, bytes] : persister.attachments) {
    // Doubled because an image's bytes are stored under two keys below. An image of 100 bytes and
    // a table of 40 give 240.
    accumulated += 2 * static_cast<int64_t>(bytes.size());
  }
  for (const auto& [identifier, bytes] : persister.tableMergeableData) {
    accumulated += static_cast<int64_t>(bytes.size());
  }
  // The same UUID is the object's identifier and the last component of its cache directory, so it
  // is made once.
  const std::string objectIdentifier = kf::Uuid::random().string();
  std::vector<std::pair<std::string, size_t>> members;
  members.emplace_back("accumulatedDataSize", archiver.add(accumulated));
  members.emplace_back("objectIdentifier", archiver.uidObject(archiver.string(objectIdentifier)));

  std::optional<std::string> cacheDirectory;
  // With a suppressed strategy the "cacheDirectoryURL" member is absent, while "allURLs" is still
  // written as an empty array.
  if (const auto& base = persister.cacheDirectoryStrategy.base()) {
    cacheDirectory = appendingComponent(*base, objectIdentifier);
    members.emplace_back("cacheDirectoryURL",
                         archiver.uidObject(archiveURL(archiver, *cacheDirectory)));
  }

  const uint64_t urlsUid = archiver.reserve();
  List::Array urls;
  if (cacheDirectory) {
    // Only table data is listed here; images get no URL.
    for (const auto& [identifier, bytes] : persister.tableMergeableData) {
      urls.members.push_back(archiver.uidObject(archiveURL(
          archiver, appendingComponent(*cacheDirectory, identifier + "_mergeableData"))));
    }
  }
  archiver.object(urlsUid, {"NSMutableArray", "NSArray", "NSObject"},
                  {{"NS.objects", archiver.add(std::move(urls))}});
  members.emplace_back("allURLs", archiver.uidObject(urlsUid));

  const uint64_t dictionaryUid = archiver.reserve();
  List::Array keys;
  List::Array values;
  // Keys and values are parallel arrays matched by position, so they grow together.
  const auto put = [&](const std::string& key, const std::string& bytes) {
    keys.members.push_back(archiver.uidObject(archiver.string(key)));
    values.members.push_back(archiver.uidObject(archiver.data(bytes)));
  };
  for (const auto& [identifier, bytes] : persister.attachments) {
    put(identifier + "_media", bytes);
    // The full image serves as its own preview, stored as a second copy.
    put(identifier + "_previewImage_0", bytes);
  }
  for (const auto& [identifier, bytes] : persister.tableMergeableData) {
    put(identifier + "_mergeableData", bytes);
  }
  archiver.object(dictionaryUid, {"NSMutableDictionary", "NSDictionary", "NSObject"},
                  {{"NS.keys", archiver.add(std::move(keys))},
                   {"NS.objects", archiver.add(std::move(values))}});
  members.emplace_back("identifierToDataDictionary", archiver.uidObject(dictionaryUid));

  archiver.object(uid, {"ICDataPersister", "NSObject"}, std::move(members));
  return uid;
}

}  // namespace

CacheDirectoryStrategy CacheDirectoryStrategy::synthetic(std::string baseURL) {
  return CacheDirectoryStrategy(std::move(baseURL));
}

CacheDirectoryStrategy CacheDirectoryStrategy::suppressed() {
  return CacheDirectoryStrategy(std::nullopt);
}

const CacheDirectoryStrategy& CacheDirectoryStrategy::defaultStrategy() {
  static const CacheDirectoryStrategy strategy = synthetic("file:///");
  return strategy;
}

// Reserving first fixes the order of the slots: "$null" is 0, the root 1, the document 2, the
// document's class 3 and the persister 4. The root is filled last because it needs the UIDs of the
// other two.
std::string NotesPasteboardData::archive() const {
  KeyedArchiver archiver;
  const uint64_t root = archiver.reserve();
  const uint64_t document = archiver.reserve();
  archiver.object(document, {"NSMutableData", "NSData", "NSObject"},
                  {{"NS.data", archiver.add(List::Data{.bytes = protoData})}});
  const uint64_t persister = archivePersister(
      archiver, NotesDataPersister{.attachments = attachments,
                                   .tableMergeableData = tableMergeableData,
                                   .cacheDirectoryStrategy = cacheDirectoryStrategy});
  archiver.object(root, {"ICNotePasteboardData", "NSObject"},
                  {{"attributedStringData", archiver.uidObject(document)},
                   {"dataPersister", archiver.uidObject(persister)}});
  return archiver.finish(root);
}

}  // namespace kestrow::clipboard
