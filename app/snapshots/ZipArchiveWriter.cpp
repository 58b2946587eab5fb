/*
 * Builds a ZIP archive from a list of entries and makes such a list from a folder. Names are
 * checked before a temporary file is created; then each entry's local header and data are appended
 * in turn, while a record kept in memory for each entry later becomes the central directory. A
 * file's local header goes out twice: first with zero CRC and sizes to hold its place, then over
 * the same bytes once its data has been deflated. One object owns the output descriptor and
 * removes the temporary file unless the final rename succeeds, so early returns need no cleanup of
 * their own.
 */
#include "app/snapshots/ZipArchiveWriter.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/base/Text.h"
#include "platform/base/Uuid.h"

namespace kestrow::snapshots {

namespace {

constexpr uint32_t zipLocalHeaderSignature = 0x04034B50;
constexpr uint32_t zipCentralSignature = 0x02014B50;
constexpr uint32_t zipEndSignature = 0x06054B50;
constexpr uint16_t zipVersionNeeded = 20;
// Made by a Unix host (3), format version 2.0: readers take the mode bits from the upper half
// of the external attributes.
constexpr uint16_t zipVersionMadeBy = (3 << 8) | 20;
// Tells readers that names are UTF-8. It is set on every entry, which is why zipCheckName refuses
// other names.
constexpr uint16_t zipUtf8NameFlag = 1 << 11;
constexpr uint16_t zipMethodStored = 0;
constexpr uint16_t zipMethodDeflate = 8;
constexpr size_t zipChunkSize = 64 * 1024;

void zipPut16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so the whole value is little-endian: 0x04034B50 becomes the bytes 50 4B
// 03 04.
void zipPut32(std::string& out, uint32_t value) {
  zipPut16(out, static_cast<uint16_t>(value & 0xFFFF));
  zipPut16(out, static_cast<uint16_t>(value >> 16));
}

struct ZipDosStamp {
  uint16_t time = 0;
  uint16_t date = (1 << 5) | 1;  // 1980-01-01, the format's first day
};

// Packs local time into two 16-bit fields. 2024-03-05 14:30:10 gives time (14 << 11) | (30 << 5) |
// 5 = 29637 and date (44 << 9) | (3 << 5) | 5 = 22629. Seconds are halved to fit five bits, so odd
// seconds are lost. The year has seven bits counted from 1980, so times outside 1980 to 2107 fall
// back to the default stamp.
ZipDosStamp zipDosStamp(int64_t unixTime) {
  const time_t seconds = static_cast<time_t>(unixTime);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207) {
    return {};
  }
  return ZipDosStamp{.time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                                   (local.tm_sec / 2)),
                     .date = static_cast<uint16_t>(((local.tm_year - 80) << 9) |
                                                   ((local.tm_mon + 1) << 5) | local.tm_mday)};
}

kf::FsError zipTooLarge(const std::filesystem::path& path) {
  return kf::FsError::posix(EFBIG, "archive exceeds the 32-bit ZIP limits", path);
}

// The archive's file descriptor with the write position; closes and, unless kept, removes the
// temporary file when it goes.
class ZipOutputFile {
 public:
  ZipOutputFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~ZipOutputFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  // A copy would close the same descriptor twice and could remove the file while the other object
  // still writes it.
  ZipOutputFile(const ZipOutputFile&) = delete;
  ZipOutputFile& operator=(const ZipOutputFile&) = delete;

  [[nodiscard]] uint64_t position() const { return position_; }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // The position moves only after all the bytes are written. writeAt leaves it alone, so rewriting
  // an earlier header does not disturb where the next append lands.
  kf::Expected<void, kf::FsError> append(std::string_view bytes) {
    auto written = writeAt(position_, bytes);
    if (written) position_ += bytes.size();
    return written;
  }

  kf::Expected<void, kf::FsError> writeAt(uint64_t offset, std::string_view bytes) {
    size_t done = 0;
    // pwrite may take only part of the bytes. If 40000 of 65536 are written, the next round asks
    // for the other 25536 at offset + 40000.
    while (done < bytes.size()) {
      const ssize_t count = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
      if (count < 0) {
        if (errno == EINTR) continue;
        return kf::unexpected(kf::FsError::posix(errno, "write", path_));
      }
      done += static_cast<size_t>(count);
    }
    return {};
  }

  // Syncs, closes and renames the file to `destination`; the file is then no longer removed.
  kf::Expected<void, kf::FsError> commit(const std::filesystem::path& destination) {
    // The contents are flushed before the rename, so the destination name is not given to data
    // that has yet to reach storage.
    if (::fsync(fd_) != 0) return kf::unexpected(kf::FsError::posix(errno, "fsync", path_));
    // Cleared before closing so that the destructor does not close the descriptor again, even when
    // close reports an error.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) return kf::unexpected(kf::FsError::posix(errno, "close", path_));
    if (::rename(path_.c_str(), destination.c_str()) != 0) {
      return kf::unexpected(kf::FsError::posix(errno, "rename", destination));
    }
    // Set only after the rename; on any earlier failure the destructor still removes the temporary
    // file.
    kept_ = true;
    return {};
  }

 private:
  int fd_;
  std::filesystem::path path_;
  uint64_t position_ = 0;
  bool kept_ = false;
};

// One entry's values, shared by its local header and its central directory record so that the two
// agree. The 32-bit fields are filled by narrowing 64-bit counts, which must be checked against
// maximumFieldValue first.
struct ZipCentralRecord {
  std::string name;
  uint16_t method = zipMethodStored;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint32_t localHeaderOffset = 0;
  ZipDosStamp stamp;
  uint32_t externalAttributes = 0;
};

// The length is 30 bytes plus the name, whatever the CRC and sizes are. A header built again from
// the same record therefore covers exactly the bytes of the first one and never runs into the data
// behind it.
std::string zipLocalHeader(const ZipCentralRecord& record) {
  std::string header;
  zipPut32(header, zipLocalHeaderSignature);
  zipPut16(header, zipVersionNeeded);
  zipPut16(header, zipUtf8NameFlag);
  zipPut16(header, record.method);
  zipPut16(header, record.stamp.time);
  zipPut16(header, record.stamp.date);
  zipPut32(header, record.crc);
  zipPut32(header, record.compressedSize);
  zipPut32(header, record.uncompressedSize);
  zipPut16(header, static_cast<uint16_t>(record.name.size()));
  zipPut16(header, 0);  // no extra field
  header += record.name;
  return header;
}

// Adds 46 bytes plus the name. The record must be final by now, as nothing goes back to correct
// the central directory.
void zipAppendCentralRecord(std::string& out, const ZipCentralRecord& record) {
  zipPut32(out, zipCentralSignature);
  zipPut16(out, zipVersionMadeBy);
  zipPut16(out, zipVersionNeeded);
  zipPut16(out, zipUtf8NameFlag);
  zipPut16(out, record.method);
  zipPut16(out, record.stamp.time);
  zipPut16(out, record.stamp.date);
  zipPut32(out, record.crc);
  zipPut32(out, record.compressedSize);
  zipPut32(out, record.uncompressedSize);
  zipPut16(out, static_cast<uint16_t>(record.name.size()));
  zipPut16(out, 0);  // extra field
  zipPut16(out, 0);  // comment
  zipPut16(out, 0);  // disk number
  zipPut16(out, 0);  // internal attributes
  zipPut32(out, record.externalAttributes);
  zipPut32(out, record.localHeaderOffset);
  out += record.name;
}

// Closes the descriptor it was given when it goes.
struct ZipSourceFile {
  int fd = -1;
  ~ZipSourceFile() {
    if (fd >= 0) ::close(fd);
  }
};

// Deflates `source` into `out` after the local header already written at `record`'s offset,
// then rewrites that header with the CRC and sizes.
kf::Expected<void, kf::FsError> zipWriteFileData(ZipOutputFile& out, ZipCentralRecord& record,
                                                 const std::filesystem::path& source) {
  ZipSourceFile input{.fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (input.fd < 0) return kf::unexpected(kf::FsError::posix(errno, "open", source));

  z_stream stream{};
  // Negative window bits select raw DEFLATE, without zlib's own header and checksum, which is the
  // form ZIP method 8 holds.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return kf::unexpected(kf::FsError::posix(ENOMEM, "deflateInit2", source));
  }
  // Declared only after a successful init, so deflateEnd runs on every later return, errors
  // included.
  struct StreamEnd {
    z_stream& stream;
    ~StreamEnd() { deflateEnd(&stream); }
  } streamEnd{stream};

  std::array<unsigned char, zipChunkSize> inBuffer{};
  std::array<unsigned char, zipChunkSize> outBuffer{};
  uLong crc = crc32(0L, Z_NULL, 0);
  uint64_t uncompressed = 0;
  uint64_t compressed = 0;
  bool atEnd = false;
  while (!atEnd) {
    const ssize_t count = ::read(input.fd, inBuffer.data(), inBuffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return kf::unexpected(kf::FsError::posix(errno, "read", source));
    }
    // A read of zero bytes still goes through the rest of the loop once, so that Z_FINISH can
    // flush what zlib holds back. An empty file thus gets a valid two-byte stream with size 0 and
    // CRC 0.
    atEnd = count == 0;
    uncompressed += static_cast<uint64_t>(count);
    if (uncompressed > ZipArchiveWriter::maximumFieldValue)
      return kf::unexpected(zipTooLarge(source));
    crc = crc32(crc, inBuffer.data(), static_cast<uInt>(count));
    stream.next_in = inBuffer.data();
    stream.avail_in = static_cast<uInt>(count);
    // A completely filled output buffer may mean that more output is waiting, so deflate is called
    // again until it leaves room. By then it has also used up the input, and inBuffer can be
    // refilled.
    do {
      stream.next_out = outBuffer.data();
      stream.avail_out = static_cast<uInt>(outBuffer.size());
      // Only Z_STREAM_ERROR counts as failure. Z_BUF_ERROR merely says there was nothing left to
      // do, as can happen when the previous call filled the buffer exactly.
      if (deflate(&stream, atEnd ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) {
        return kf::unexpected(kf::FsError::posix(EIO, "deflate", source));
      }
      const size_t produced = outBuffer.size() - stream.avail_out;
      compressed += produced;
      if (compressed > ZipArchiveWriter::maximumFieldValue) {
        return kf::unexpected(zipTooLarge(source));
      }
      auto appended =
          out.append(std::string_view(reinterpret_cast<const char*>(outBuffer.data()), produced));
      if (!appended) return appended;
    } while (stream.avail_out == 0);
  }
  record.crc = static_cast<uint32_t>(crc);
  record.compressedSize = static_cast<uint32_t>(compressed);
  record.uncompressedSize = static_cast<uint32_t>(uncompressed);
  return out.writeAt(record.localHeaderOffset, zipLocalHeader(record));
}

// The length limit comes from the 16-bit name length field in both headers.
kf::Expected<void, kf::FsError> zipCheckName(const std::string& name,
                                             const std::filesystem::path& destination) {
  if (name.empty() || name.size() > 0xFFFF || !kf::isValidUtf8(name) ||
      name.find('\0') != std::string::npos) {
    return kf::unexpected(kf::FsError::posix(EINVAL, "archive entry name " + name, destination));
  }
  return {};
}

}  // namespace

kf::Expected<void, kf::FsError> ZipArchiveWriter::write(const std::filesystem::path& destination,
                                                        const std::vector<Entry>& entries) {
  if (entries.size() > maximumEntries) return kf::unexpected(zipTooLarge(destination));
  for (const Entry& entry : entries) {
    auto checked = zipCheckName(entry.name, destination);
    if (!checked) return checked;
  }
  // Staying in the destination's folder keeps both names on one file system, which rename needs.
  // The UUID keeps writers to the same destination apart.
  const std::filesystem::path temporary =
      destination.parent_path() /
      ("." + destination.filename().string() + "." + kf::uuidString() + ".tmp");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return kf::unexpected(kf::FsError::posix(errno, "create", temporary));
  ZipOutputFile out(fd, temporary);

  std::vector<ZipCentralRecord> records;
  records.reserve(entries.size());
  for (const Entry& entry : entries) {
    // Checked before the offset is narrowed to 32 bits below: entries that each fit can still add
    // up to more than the limit.
    if (out.position() > maximumFieldValue) return kf::unexpected(zipTooLarge(destination));
    const bool isFolder = entry.name.ends_with('/');
    // CRC and sizes start at zero, which is final for a folder and a placeholder for a file. Modes
    // are fixed rather than copied from the source: a file gets 0x81A40000, a folder 0x41ED0010.
    ZipCentralRecord record{
        .name = entry.name,
        .method = isFolder ? zipMethodStored : zipMethodDeflate,
        .localHeaderOffset = static_cast<uint32_t>(out.position()),
        .stamp = zipDosStamp(entry.modifiedUnixTime),
        // Unix mode bits in the upper half; the MS-DOS folder bit for folders.
        .externalAttributes =
            isFolder ? ((S_IFDIR | 0755u) << 16) | 0x10u : (S_IFREG | 0644u) << 16,
    };
    auto header = out.append(zipLocalHeader(record));
    if (!header) return header;
    if (!isFolder) {
      auto data = zipWriteFileData(out, record, entry.source);
      if (!data) return data;
    }
    // Stored only now because zipWriteFileData fills in the CRC and sizes that the central
    // directory needs.
    records.push_back(std::move(record));
  }

  const uint64_t centralOffset = out.position();
  std::string central;
  for (const ZipCentralRecord& record : records) zipAppendCentralRecord(central, record);
  // Also covers the last entry, whose end the check at the top of the loop does not see.
  if (centralOffset > maximumFieldValue || central.size() > maximumFieldValue) {
    return kf::unexpected(zipTooLarge(destination));
  }
  // Taken before the end record joins the same string; otherwise the recorded size would be 22
  // bytes too large.
  const auto centralSize = static_cast<uint32_t>(central.size());
  zipPut32(central, zipEndSignature);
  zipPut16(central, 0);  // this disk
  zipPut16(central, 0);  // the central directory's disk
  zipPut16(central, static_cast<uint16_t>(records.size()));
  zipPut16(central, static_cast<uint16_t>(records.size()));
  zipPut32(central, centralSize);
  zipPut32(central, static_cast<uint32_t>(centralOffset));
  zipPut16(central, 0);  // no comment
  auto tail = out.append(central);
  if (!tail) return tail;
  return out.commit(destination);
}

kf::Expected<std::vector<ZipArchiveWriter::Entry>, kf::FsError> ZipArchiveWriter::folderEntries(
    const std::filesystem::path& folder) {
  std::error_code error;
  // symlink_status does not follow links, so a symbolic link to a folder is refused here.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
    return kf::unexpected(kf::FsError::posix(error ? error.value() : ENOTDIR, "archive", folder));
  }
  const std::string top = folder.filename().string();
  // A time that cannot be read becomes 0, which zipDosStamp turns into 1980-01-01.
  auto modified = [](const std::filesystem::path& path) -> int64_t {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_mtim.tv_sec) : 0;
  };
  std::vector<Entry> entries;
  std::filesystem::recursive_directory_iterator walk(folder, error);
  if (error) return kf::unexpected(kf::FsError::posix(error.value(), "archive", folder));
  for (const auto end = std::filesystem::recursive_directory_iterator(); walk != end;
       walk.increment(error)) {
    // Leaving at once keeps `error` for the check after the loop, as the next increment would
    // reset it. A failed increment instead makes `walk` equal to the end iterator, and the same
    // check reports it.
    const auto status = walk->symlink_status(error);
    if (error) break;
    // For the folder /a/Vault, the file /a/Vault/x/n.md gives x/n.md here and is named
    // Vault/x/n.md.
    const std::string relative = walk->path().lexically_relative(folder).generic_string();
    if (std::filesystem::is_directory(status)) {
      entries.push_back(
          Entry{.name = top + "/" + relative + "/", .modifiedUnixTime = modified(walk->path())});
    } else if (std::filesystem::is_regular_file(status)) {
      entries.push_back(Entry{.name = top + "/" + relative,
                              .source = walk->path(),
                              .modifiedUnixTime = modified(walk->path())});
    }
  }
  if (error) return kf::unexpected(kf::FsError::posix(error.value(), "archive", folder));
  // The walk's order is unspecified, so sorting makes the result repeatable. A folder's name is a
  // prefix of the names below it, so it comes before its contents; for the same reason the top
  // folder can go in front without another sort.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  entries.insert(entries.begin(), Entry{.name = top + "/", .modifiedUnixTime = modified(folder)});
  return entries;
}

}  // namespace kestrow::snapshots
