/*
 * Converts between the bytes of a binary property list and a flat table of objects that refer to
 * one another by index. Reading starts from the 32-byte trailer, checks the offset table it
 * describes, then has Reader decode one object per offset in table order. Writing goes the other
 * way: Writer appends the objects after the header while their offsets are noted, and the offset
 * table and trailer follow. Since an object's position in the table is its identity, both
 * directions must keep the order of the objects.
 */
#include "app/clipboard/BinaryPropertyList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "platform/base/Text.h"

namespace kestrow::clipboard {

namespace {

using Error = BinaryPropertyList::Error;

kf::Unexpected<Error> fail(std::string message) {
  return kf::unexpected(Error{.message = std::move(message)});
}

// Reads `width` bytes, most significant first: 01 02 gives 258. The caller must have checked that
// they lie inside `bytes`, and a width above 8 would push the leading bytes out of the result.
uint64_t bigEndian(std::string_view bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t index = 0; index < width; ++index) {
    value = (value << 8) | static_cast<uint8_t>(bytes[offset + index]);
  }
  return value;
}

// Decodes single objects from the bytes before the trailer. It borrows those bytes, so they must
// outlive it, and it keeps no state from one object to the next.
class Reader {
 public:
  Reader(std::string_view bytes, size_t referenceSize, size_t objectCount)
      : bytes_(bytes), referenceSize_(referenceSize), objectCount_(objectCount) {}

  // The marker's high nibble selects the kind and its low nibble gives a width or a count. Members
  // of containers are returned as indices and are not followed, so a container that refers to
  // itself costs nothing extra.
  kf::Expected<BinaryPropertyList::Object, Error> object(size_t offset) const {
    // Objects live between the header and the offset table's trailer; `end_` bounds them.
    if (offset < 8 || offset >= bytes_.size()) return fail("object offset out of range");
    const auto marker = static_cast<uint8_t>(bytes_[offset]);
    const unsigned high = marker >> 4;
    const unsigned low = marker & 0x0F;
    size_t at = offset + 1;
    switch (high) {
      case 0x0:
        if (marker == 0x00) return BinaryPropertyList::Null{};
        if (marker == 0x08) return false;
        if (marker == 0x09) return true;
        return fail("unsupported marker");
      case 0x1: {
        if (low > 4) return fail("integer too wide");
        // The low nibble is a power of two: marker 0x12 announces 1 << 2 = 4 bytes. Widths below
        // eight are zero-extended, so a one-byte FF reads as 255, not -1.
        const size_t width = size_t{1} << low;
        if (!has(at, width)) return fail("integer truncated");
        // 16-byte integers keep their low 64 bits; 8-byte ones are signed.
        return static_cast<int64_t>(
            bigEndian(bytes_, at + width - std::min<size_t>(width, 8), std::min<size_t>(width, 8)));
      }
      case 0x2: {
        if (low != 2 && low != 3) return fail("unsupported real width");
        const size_t width = size_t{1} << low;
        if (!has(at, width)) return fail("real truncated");
        // The bytes are the IEEE 754 pattern itself, so they are reinterpreted as a float or
        // double and not converted as a number.
        const uint64_t raw = bigEndian(bytes_, at, width);
        if (width == 4)
          return static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(raw)));
        return std::bit_cast<double>(raw);
      }
      case 0x3: {
        if (marker != 0x33 || !has(at, 8)) return fail("date malformed");
        // A date is returned as a bare double. The table can't tell it from a real afterwards, and
        // write() emits it with the real marker.
        return std::bit_cast<double>(bigEndian(bytes_, at, 8));
      }
      case 0x4:
      case 0x5:
      case 0x6: {
        // Moves `at` past any separate length object, so that it points at the content from here
        // on.
        auto count = length(low, at);
        if (!count) return kf::unexpected(count.error());
        const uint64_t byteCount = high == 0x6 ? *count * 2 : *count;
        // The count is compared with the input size first because doubling a huge count may have
        // wrapped `byteCount` to a small number that has() would accept.
        if (*count > bytes_.size() || !has(at, byteCount)) return fail("data truncated");
        const std::string_view content = bytes_.substr(at, static_cast<size_t>(byteCount));
        if (high == 0x4) return BinaryPropertyList::Data{.bytes = std::string(content)};
        if (high == 0x5) return BinaryPropertyList::String{.utf8 = std::string(content)};
        // For this kind the count is in UTF-16 units of two bytes each, so a character outside the
        // basic plane counts as two.
        std::u16string text(static_cast<size_t>(*count), u'\0');
        for (size_t index = 0; index < text.size(); ++index) {
          text[index] = static_cast<char16_t>(bigEndian(content, index * 2, 2));
        }
        return BinaryPropertyList::String{.utf8 = kf::toUtf8(text)};
      }
      case 0x8: {
        // Unlike integers, the nibble is the width less one: marker 0x81 is followed by two bytes.
        const size_t width = low + 1;
        if (width > 8 || !has(at, width)) return fail("uid malformed");
        return BinaryPropertyList::Uid{.value = bigEndian(bytes_, at, width)};
      }
      case 0xA:
      case 0xD: {
        auto count = length(low, at);
        if (!count) return kf::unexpected(count.error());
        // A dictionary stores two lists of equal length, its keys and then its values; an array
        // stores one.
        const uint64_t lists = high == 0xD ? 2 : 1;
        // Bounding the count by the input size first keeps the product from wrapping, and it
        // limits the allocation below.
        if (*count > bytes_.size() || !has(at, *count * lists * referenceSize_)) {
          return fail("container truncated");
        }
        const auto members = static_cast<size_t>(*count);
        std::vector<size_t> references(members * lists);
        for (size_t index = 0; index < references.size(); ++index) {
          const uint64_t reference = bigEndian(bytes_, at + index * referenceSize_, referenceSize_);
          // Checked against the whole table, not the part decoded so far, because a container may
          // come before its members.
          if (reference >= objectCount_) return fail("object reference out of range");
          references[index] = static_cast<size_t>(reference);
        }
        if (high == 0xA) return BinaryPropertyList::Array{.members = std::move(references)};
        BinaryPropertyList::Dictionary dictionary;
        dictionary.entries.reserve(members);
        for (size_t index = 0; index < members; ++index) {
          // Pairs entry n of the key list with entry n of the value list. With two members the
          // references are k0 k1 v0 v1, giving (0, 2) and (1, 3) by position.
          dictionary.entries.emplace_back(references[index], references[members + index]);
        }
        return dictionary;
      }
      default:
        return fail("unsupported marker");
    }
  }

 private:
  // Compares with what is left after `at` instead of adding, since `at + count` could overflow for
  // a count taken from the input.
  [[nodiscard]] bool has(size_t at, uint64_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }

  // The element count of a data, string or container object: the marker's low nibble, or
  // 0xF followed by an integer object.
  kf::Expected<uint64_t, Error> length(unsigned low, size_t& at) const {
    // Marker 0x53 carries its count of 3 itself. The bytes 5F 10 14 carry it in an integer object
    // and mean 20.
    if (low != 0x0F) return low;
    if (!has(at, 1)) return fail("length truncated");
    const auto marker = static_cast<uint8_t>(bytes_[at]);
    if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3) return fail("length malformed");
    const size_t width = size_t{1} << (marker & 0x0F);
    if (!has(at + 1, width)) return fail("length truncated");
    const uint64_t value = bigEndian(bytes_, at + 1, width);
    // Steps over the integer's marker and its bytes. On the failing paths `at` keeps its value.
    at += 1 + width;
    return value;
  }

  std::string_view bytes_;
  size_t referenceSize_;
  size_t objectCount_;
};

}  // namespace

// Fails on the first object that can't be decoded, so a returned list is complete and its
// container indices and root lie inside the table.
kf::Expected<BinaryPropertyList, Error> BinaryPropertyList::read(std::string_view bytes) {
  constexpr size_t trailerSize = 32;
  if (bytes.size() < 8 + trailerSize || bytes.substr(0, 8) != "bplist00") {
    return fail("not a binary property list");
  }
  // Within the trailer, byte 6 is the width of an offset, byte 7 the width of a reference, and
  // three eight-byte numbers follow: object count, root index and table position.
  const size_t trailer = bytes.size() - trailerSize;
  const size_t offsetSize = static_cast<uint8_t>(bytes[trailer + 6]);
  const size_t referenceSize = static_cast<uint8_t>(bytes[trailer + 7]);
  const uint64_t objectCount = bigEndian(bytes, trailer + 8, 8);
  const uint64_t top = bigEndian(bytes, trailer + 16, 8);
  const uint64_t tableOffset = bigEndian(bytes, trailer + 24, 8);
  // Eight bytes is what bigEndian can hold. The limit also keeps `objectCount * offsetSize` below
  // from wrapping, as the count is first held to the input size.
  if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8) {
    return fail("invalid integer sizes");
  }
  // Each object needs at least one byte and one offset entry, so a count beyond the size of the
  // input is a lie: refuse it before anything is allocated from it.
  if (objectCount == 0 || objectCount > trailer || top >= objectCount || tableOffset < 8 ||
      tableOffset > trailer || objectCount * offsetSize > trailer - tableOffset) {
    return fail("invalid offset table");
  }
  BinaryPropertyList list;
  list.top_ = static_cast<size_t>(top);
  list.objects_.reserve(static_cast<size_t>(objectCount));
  // The trailer is cut off here, so the reader's bounds checks can't run into it.
  const Reader reader(bytes.substr(0, trailer), referenceSize, static_cast<size_t>(objectCount));
  // Offsets may point several objects at the same bytes; a file that does so could make the
  // table many times its own size. Objects that do not overlap never exceed this budget.
  const uint64_t budget = 8 * static_cast<uint64_t>(bytes.size());
  // A one-byte reference becomes a size_t of eight bytes in memory, which is where the factor of
  // eight comes from: 100 bytes of input may grow to 800.
  uint64_t materialized = 0;
  for (uint64_t index = 0; index < objectCount; ++index) {
    const uint64_t offset =
        bigEndian(bytes, static_cast<size_t>(tableOffset + index * offsetSize), offsetSize);
    // An object must start ahead of the offset table.
    if (offset >= tableOffset) return fail("object offset out of range");
    auto object = reader.object(static_cast<size_t>(offset));
    if (!object) return kf::unexpected(object.error());
    materialized += std::visit(
        [](const auto& value) -> uint64_t {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, Data>) return value.bytes.size();
          if constexpr (std::is_same_v<T, String>) return value.utf8.size();
          if constexpr (std::is_same_v<T, Array>) return value.members.size() * sizeof(size_t);
          if constexpr (std::is_same_v<T, Dictionary>) {
            return value.entries.size() * 2 * sizeof(size_t);
          }
          // Kinds of fixed size hold nothing outside the variant, and the table's length is
          // already bounded by the count check.
          return 0;
        },
        *object);
    // Tested after each object, so the loop stops at the first one that passes the budget and
    // doesn't finish the table.
    if (materialized > budget) return fail("overlapping objects");
    list.objects_.push_back(std::move(*object));
  }
  return list;
}

// Returns the value's index, to be passed to object(). `dictionary` must be a valid index; an
// object of another kind there gives none. Keys are searched in stored order, so the first of two
// equal keys wins, and keys that aren't strings are passed over.
std::optional<size_t> BinaryPropertyList::lookup(size_t dictionary, std::string_view key) const {
  const auto* entries = std::get_if<Dictionary>(&objects_[dictionary]);
  if (entries == nullptr) return std::nullopt;
  for (const auto& [keyIndex, valueIndex] : entries->entries) {
    const auto* name = std::get_if<String>(&objects_[keyIndex]);
    if (name != nullptr && name->utf8 == key) return valueIndex;
  }
  return std::nullopt;
}

}  // namespace kestrow::clipboard

namespace kestrow::clipboard {

namespace {

// The narrowest of 1, 2, 4 or 8 bytes that holds the value: 255 takes one, 256 two and 65536 four.
size_t widthOf(uint64_t value) {
  if (value <= 0xFF) return 1;
  if (value <= 0xFFFF) return 2;
  if (value <= 0xFFFFFFFFULL) return 4;
  return 8;
}

// Writes the low `width` bytes, most significant first. Higher bits are dropped, so the width must
// come from a value at least as large.
void appendBigEndian(std::string& out, uint64_t value, size_t width) {
  for (size_t index = width; index > 0; --index) {
    out.push_back(static_cast<char>((value >> (8 * (index - 1))) & 0xFF));
  }
}

unsigned log2Width(size_t width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

// The visitor write() applies to each object, one overload per kind. It appends to a single
// buffer, whose size before a call is therefore the offset of the object about to be written.
class Writer {
 public:
  explicit Writer(size_t referenceSize) : referenceSize_(referenceSize) {}

  // 200 becomes 10 C8, while -1 becomes 13 and eight FF bytes.
  void integer(int64_t value) {
    // One-, two- and four-byte integers are unsigned; negative ones take eight bytes.
    const size_t width = value < 0 ? 8 : widthOf(static_cast<uint64_t>(value));
    out_.push_back(static_cast<char>(0x10 | log2Width(width)));
    appendBigEndian(out_, static_cast<uint64_t>(value), width);
  }

  // Counts up to 14 fit in the low nibble. The nibble value 15 says that an integer object holds
  // the count, so 15 itself already takes the long form.
  void marker(unsigned high, uint64_t count) {
    if (count < 15) {
      out_.push_back(static_cast<char>((high << 4) | count));
      return;
    }
    out_.push_back(static_cast<char>((high << 4) | 0x0F));
    integer(static_cast<int64_t>(count));
  }

  void reference(size_t index) { appendBigEndian(out_, index, referenceSize_); }

  void operator()(const BinaryPropertyList::Null&) { out_.push_back('\x00'); }
  void operator()(bool value) { out_.push_back(value ? '\x09' : '\x08'); }
  void operator()(int64_t value) { integer(value); }
  // Reals are written at full width, even when a float would hold the value.
  void operator()(double value) {
    out_.push_back('\x23');
    appendBigEndian(out_, std::bit_cast<uint64_t>(value), 8);
  }
  void operator()(const BinaryPropertyList::Data& data) {
    marker(0x4, data.bytes.size());
    out_ += data.bytes;
  }
  void operator()(const BinaryPropertyList::String& text) {
    const bool ascii = std::all_of(text.utf8.begin(), text.utf8.end(),
                                   [](char c) { return static_cast<uint8_t>(c) < 0x80; });
    if (ascii) {
      marker(0x5, text.utf8.size());
      out_ += text.utf8;
      return;
    }
    const kf::Text units = kf::toUtf16(text.utf8);
    // The count is the number of UTF-16 units, not of bytes or characters, which is what the
    // reader doubles to get the byte length.
    marker(0x6, units.size());
    for (const char16_t unit : units) appendBigEndian(out_, unit, 2);
  }
  void operator()(const BinaryPropertyList::Uid& uid) {
    const size_t width = widthOf(uid.value);
    // 300 takes two bytes and is written as 81 01 2C.
    out_.push_back(static_cast<char>(0x80 | (width - 1)));
    appendBigEndian(out_, uid.value, width);
  }
  void operator()(const BinaryPropertyList::Array& array) {
    marker(0xA, array.members.size());
    for (const size_t member : array.members) reference(member);
  }
  void operator()(const BinaryPropertyList::Dictionary& dictionary) {
    marker(0xD, dictionary.entries.size());
    // The keys go out as one list before the values, the layout the reader pairs up again.
    for (const auto& entry : dictionary.entries) reference(entry.first);
    for (const auto& entry : dictionary.entries) reference(entry.second);
  }

  std::string& bytes() { return out_; }

 private:
  size_t referenceSize_;
  std::string out_;
};

}  // namespace

// Takes the table as given. The indices aren't checked here, so a wrong one would only show in
// lookup() or in the written bytes.
BinaryPropertyList BinaryPropertyList::make(std::vector<Object> objects, size_t top) {
  BinaryPropertyList list;
  list.objects_ = std::move(objects);
  list.top_ = top;
  return list;
}

std::string BinaryPropertyList::write() const {
  // Sized for the largest index, not the count: 256 objects have indices up to 255 and still use
  // one-byte references.
  const size_t referenceSize = widthOf(objects_.empty() ? 0 : objects_.size() - 1);
  Writer writer(referenceSize);
  writer.bytes() = "bplist00";
  std::vector<uint64_t> offsets;
  offsets.reserve(objects_.size());
  for (const Object& object : objects_) {
    // The header is already in the buffer, so the first object gets offset 8, counted from the
    // start of the file.
    offsets.push_back(writer.bytes().size());
    std::visit(writer, object);
  }
  std::string out = std::move(writer.bytes());
  const uint64_t tableOffset = out.size();
  // The table lies after the objects, so a width that holds its position holds their offsets too.
  const size_t offsetSize = widthOf(tableOffset);
  for (const uint64_t offset : offsets) appendBigEndian(out, offset, offsetSize);
  // Six zero bytes, two widths and three eight-byte numbers make up the 32 bytes read() expects at
  // the end.
  out.append(6, '\0');
  out.push_back(static_cast<char>(offsetSize));
  out.push_back(static_cast<char>(referenceSize));
  appendBigEndian(out, objects_.size(), 8);
  appendBigEndian(out, top_, 8);
  appendBigEndian(out, tableOffset, 8);
  return out;
}

}  // namespace kestrow::clipboard
