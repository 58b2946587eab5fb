/*
 * Checks the zip reader against archives from the project's own writer and against archives
 * assembled byte by byte. The hand-made ones go through handArchive(), which lets a test give an
 * entry a payload, method, checksum or size that disagree with one another. Errors surface in two
 * stages: make() rejects an archive whose end record or central directory cannot be used, while
 * extract() reports trouble with a single entry. An archive with one bad entry therefore still
 * opens, and its other entries can be read.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "app/snapshots/ZipArchiveReader.h"
#include "app/snapshots/ZipArchiveWriter.h"
#include "platform/base/Fs.h"
#include "tests/app/snapshots/SnapshotTesting.h"

namespace kestrow::snapshots {
namespace {

using Kind = ZipArchiveError::Kind;

// Zip fields are little-endian, so the low byte goes first: 0x4B50 becomes the bytes 50 4B, which
// read "PK".
void put16(std::string& out, uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// One entry as the archive will describe it. Nothing checks the fields against each other, which
// is what lets a test build an entry that contradicts itself.
struct HandEntry {
  std::string name;
  std::string payload;  // as stored in the archive
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t uncompressedSize = 0;
  // Puts zeros in the local header while the central directory keeps the real values.
  bool zeroLocalSizes = false;
};

// Makes a consistent uncompressed entry. The checksum and size are taken first because the content
// is moved into the result afterwards.
HandEntry stored(std::string name, std::string content) {
  const auto crc = ZipArchiveReader::crc32(content);
  const auto size = static_cast<uint32_t>(content.size());
  return HandEntry{
      .name = std::move(name), .payload = std::move(content), .crc = crc, .uncompressedSize = size};
}

std::string rawDeflate(const std::string& content) {
  z_stream stream{};
  // Negative window bits give a bare deflate stream without the zlib header and trailer, which is
  // the form zip stores under method 8.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound gives the largest size the output can reach, so one deflate call with Z_FINISH
  // completes the stream.
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // total_out has to be read before deflateEnd releases the stream.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// An archive made field by field: local headers with their payloads, the central directory,
// the end record with `comment` after it (its length field says `commentLength`).
std::string handArchive(const std::vector<HandEntry>& entries, const std::string& comment = "",
                        std::optional<uint32_t> centralOffset = std::nullopt) {
  std::string out;
  std::vector<uint32_t> offsets;
  for (const HandEntry& e : entries) {
    // Noted before the header is written, since the central directory must point at its first
    // byte.
    offsets.push_back(static_cast<uint32_t>(out.size()));
    put32(out, 0x04034B50);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put32(out, 0);
    // Checksum, compressed size and uncompressed size, in that order. The flags above stay 0 even
    // when these are zeroed.
    put32(out, e.zeroLocalSizes ? 0 : e.crc);
    put32(out, e.zeroLocalSizes ? 0 : static_cast<uint32_t>(e.payload.size()));
    put32(out, e.zeroLocalSizes ? 0 : e.uncompressedSize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    put16(out, 0);
    out += e.name + e.payload;
  }
  const auto central = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const HandEntry& e = entries[i];
    put32(out, 0x02014B50);
    put16(out, 20);
    put16(out, 20);
    put16(out, 0);
    put16(out, e.method);
    put32(out, 0);
    put32(out, e.crc);
    put32(out, static_cast<uint32_t>(e.payload.size()));
    put32(out, e.uncompressedSize);
    put16(out, static_cast<uint32_t>(e.name.size()));
    // From here to the offset come the extra and comment lengths, disk number and attributes, all
    // zero. They still have to be written, or the offset would land in the wrong place.
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    put32(out, 0);
    put32(out, offsets[i]);
    out += e.name;
  }
  // Taken before the end record is added, so it covers the directory entries alone.
  const auto size = static_cast<uint32_t>(out.size()) - central;
  put32(out, 0x06054B50);
  // One 32-bit zero fills two 16-bit disk number fields.
  put32(out, 0);
  put16(out, static_cast<uint32_t>(entries.size()));
  put16(out, static_cast<uint32_t>(entries.size()));
  put32(out, size);
  // A test can pass a false offset here while the directory itself stays where it is.
  put32(out, centralOffset.value_or(central));
  // The field holds at most 65535, so a longer comment is written in full under a length that is
  // too small.
  put16(out, static_cast<uint32_t>(std::min<size_t>(comment.size(), 0xFFFF)));
  return out + comment;
}

TEST(ZipArchiveReader, readsWhatTheSnapshotWriterWrites) {
  testing::SnapshotFolders folders;
  const auto top = folders.root() / "top";
  const std::string big(200000, 'k');
  testing::SnapshotFolders::writeAt(top / "a.kestrow", big);
  testing::SnapshotFolders::writeAt(top / "sub/b.kestrow", "");
  const auto zip = folders.root() / "out.zip";
  ASSERT_TRUE(ZipArchiveWriter::write(zip, *ZipArchiveWriter::folderEntries(top)).has_value());
  const auto reader = ZipArchiveReader::make(*kf::readFile(zip));
  ASSERT_TRUE(reader.has_value());
  std::vector<std::string> paths;
  for (const auto& entry : reader->entries()) paths.push_back(entry.path);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"top/", "top/a.kestrow", "top/sub/", "top/sub/b.kestrow"}));
  EXPECT_EQ(*reader->extract(reader->entries()[1]), big);
  EXPECT_EQ(*reader->extract(reader->entries()[3]), "");
  // Extracting a folder entry gives empty content, not an error.
  EXPECT_EQ(*reader->extract(reader->entries()[0]), "");  // a folder entry
  // The standard check value of CRC-32 for this input.
  EXPECT_EQ(ZipArchiveReader::crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(ZipArchiveReader::crc32(""), 0u);
}

TEST(ZipArchiveReader, findsTheEndRecordWithinTheLongestComment) {
  const std::vector<HandEntry> one = {stored("a.kestrow", "alpha")};
  // The end record is 22 bytes long and a comment can add 65535, so the search has to reach 65557
  // bytes back from the end. One more comment byte puts the signature out of reach.
  const auto longest = ZipArchiveReader::make(handArchive(one, std::string(65535, 'c')));
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->entries().size(), 1u);
  EXPECT_EQ(ZipArchiveReader::make(handArchive(one, std::string(65536, 'c'))).error().kind,
            Kind::notAZipFile);
  // A signature inside the comment nearer the end wins: here an end record of no entries.
  std::string fake;
  put32(fake, 0x06054B50);
  // Together with the 4-byte signature this makes a full 22-byte record whose entry count and
  // comment length are zero.
  fake += std::string(18, '\0');
  EXPECT_TRUE(ZipArchiveReader::make(handArchive(one, "xx" + fake))->entries().empty());
  // Shorter than an end record, so there is nothing to search.
  EXPECT_EQ(ZipArchiveReader::make("PK").error().kind, Kind::notAZipFile);
  EXPECT_EQ(ZipArchiveReader::make(std::string(100, 'x')).error().kind, Kind::notAZipFile);
}

TEST(ZipArchiveReader, refusesADamagedDirectory) {
  const std::vector<HandEntry> one = {stored("a.kestrow", "alpha")};
  // In each row the end record is found and the fault lies in what it leads to. An offset of 2,
  // for instance, points into the first local header, where no directory signature stands.
  struct Case {
    std::string what;
    std::string archive;
    std::string detail;
  } cases[] = {
      {"a ZIP64 offset", handArchive(one, "", 0xFFFFFFFF), "central directory out of bounds"},
      {"a directory offset inside the data", handArchive(one, "", 2),
       "bad central directory entry"},
      {"a name that is not UTF-8", handArchive({stored("\xff.kestrow", "x")}),
       "non-UTF-8 entry name"},
      {"a name holding a NUL", handArchive({stored(std::string("a\0b.kestrow", 11), "x")}),
       "NUL in entry name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reader = ZipArchiveReader::make(c.archive);
    ASSERT_FALSE(reader.has_value());
    EXPECT_EQ(reader.error(), (ZipArchiveError{.kind = Kind::corruptArchive, .detail = c.detail}));
  }
}

TEST(ZipArchiveReader, checksEveryEntryOnItsOwn) {
  HandEntry altered = stored("b.kestrow", "bravo");
  // Changed after the checksum was computed and with the length kept, so nothing but the checksum
  // can reveal it.
  altered.payload[0] = 'B';
  HandEntry method12 = stored("c.kestrow", "charlie");
  method12.method = 12;
  HandEntry descriptor = stored("d.kestrow", "delta");
  // Extraction has to take its sizes from the central directory, as the local header says 0.
  descriptor.zeroLocalSizes = true;
  const std::string inflated(1 << 20, '\0');
  // The payload inflates to 1 MiB but the entry declares 10 bytes, and its checksum matches
  // exactly those first 10. Stopping there and comparing checksums would succeed, so the reader
  // has to notice that output remains.
  HandEntry bomb{.name = "e.kestrow",
                 .payload = rawDeflate(inflated),
                 .method = 8,
                 .crc = ZipArchiveReader::crc32(inflated.substr(0, 10)),
                 .uncompressedSize = 10};
  HandEntry deflated{.name = "f.kestrow",
                     .payload = rawDeflate("foxtrot foxtrot"),
                     .method = 8,
                     .crc = ZipArchiveReader::crc32("foxtrot foxtrot"),
                     .uncompressedSize = 15};
  // The low three bits of the first byte announce a final block of the reserved type 3, so
  // inflating fails at once.
  HandEntry garbage{
      .name = "g.kestrow", .payload = "\xff\xff\xff", .method = 8, .uncompressedSize = 3};
  // Opening succeeds despite the bad entries, because payloads are not examined until extract() is
  // called.
  const auto reader = ZipArchiveReader::make(handArchive(
      {stored("a.kestrow", "alpha"), altered, method12, descriptor, bomb, deflated, garbage}));
  ASSERT_TRUE(reader.has_value());
  const auto& e = reader->entries();
  EXPECT_EQ(*reader->extract(e[0]), "alpha");
  EXPECT_EQ(reader->extract(e[1]).error(),
            (ZipArchiveError{.kind = Kind::checksumMismatch, .detail = "b.kestrow"}));
  // The error carries the method number instead of the entry name.
  EXPECT_EQ(reader->extract(e[2]).error(),
            (ZipArchiveError{.kind = Kind::unsupportedCompressionMethod, .method = 12}));
  EXPECT_EQ(*reader->extract(e[3]), "delta");
  EXPECT_EQ(reader->extract(e[4]).error(),
            (ZipArchiveError{.kind = Kind::checksumMismatch, .detail = "e.kestrow"}));
  EXPECT_EQ(*reader->extract(e[5]), "foxtrot foxtrot");
  EXPECT_EQ(reader->extract(e[6]).error().kind, Kind::inflateFailed);
  // Entries the reader did not make: a local header offset past the data, a payload cut short.
  ZipArchiveReader::Entry beyond = e[0];
  beyond.localHeaderOffset = 1 << 30;
  EXPECT_EQ(reader->extract(beyond).error().detail, "bad local header for a.kestrow");
  ZipArchiveReader::Entry cut = e[0];
  // The size is far larger than the archive, so the range has to be checked before any payload is
  // read.
  cut.compressedSize = 1 << 30;
  EXPECT_EQ(reader->extract(cut).error().detail, "truncated payload for a.kestrow");
}

}  // namespace
}  // namespace kestrow::snapshots
