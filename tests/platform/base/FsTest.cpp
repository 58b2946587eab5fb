/*
 * Checks the file helpers against a real file system: the tests build a temporary folder, call the
 * kf functions, then look at what is on disk with std::filesystem, stat or kf::readFile. They go
 * from plain atomic writes and reads to coordinated writes and moves, where a vault's lock and its
 * queue of background writes decide the order, and on to name lookup, the trash and the standard
 * folders. Listing a folder's exact entries after a write is how leftover temporary files are
 * caught. Some tests change state of the whole process, such as the umask and environment
 * variables.
 */
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Fs.h"
#include "platform/base/Paths.h"

namespace {

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place with a unique suffix, so it needs a
    // writable string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "kestrow-fs-XXXXXX").string();
    // The returned pointer leads into the local pattern; assigning it to path_ copies the
    // characters before the pattern is destroyed.
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    // With an error code, remove_all reports file system errors through it instead of throwing,
    // which matters in a destructor: an exception leaving it would end the process.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The stream is a temporary, so it is flushed and closed before the function returns and the next
// line of a test can read the file. An existing file is truncated first, and the view's length
// decides what is written, so zero bytes are kept.
void put(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Directory order is unspecified, so the names are sorted to compare with a fixed list. Hidden
// entries are included, so a leftover temporary file shows up whatever it is called.
std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> result;
  for (const auto& entry : fs::directory_iterator(folder)) {
    result.push_back(entry.path().filename().string());
  }
  std::sort(result.begin(), result.end());
  return result;
}

// stat follows symbolic links, so a link reports the mode of the file it leads to.
mode_t permissions(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits.
  return info.st_mode & 07777;
}

// Skipping the syncs changes how durable a write is, never what it leaves behind.
constexpr kf::FileSync syncModes[] = {kf::FileSync::durable, kf::FileSync::unsynced};

TEST(WriteFileAtomically, givesNewFilesTheUmaskModeAndKeepsAnExistingMode) {
  for (const kf::FileSync sync : syncModes) {
    SCOPED_TRACE(sync == kf::FileSync::durable ? "durable" : "unsynced");
    TempFolder folder;
    // A new file's usual 0666 under this umask becomes 0666 & ~027 = 0640. The umask belongs to
    // the whole process, so the previous one is put back after the writes.
    const mode_t previous = ::umask(027);
    const auto fresh = folder.path() / "new.md";
    ASSERT_TRUE(kf::writeFileAtomically(fresh, "one", kf::ExistingFile::replace, sync));
    EXPECT_EQ(permissions(fresh), 0640u);

    const auto existing = folder.path() / "state.kestrow";
    put(existing, "old");
    ::chmod(existing.c_str(), 0604);
    ASSERT_TRUE(kf::writeFileAtomically(existing, "new content", kf::ExistingFile::replace, sync));
    ::umask(previous);

    // Under umask 027 a newly made file could not be readable by others, so 0604 shows that the
    // mode of the replaced file was carried over.
    EXPECT_EQ(permissions(existing), 0604u);
    EXPECT_EQ(*kf::readFile(existing), "new content");
    EXPECT_EQ(*kf::readFile(fresh), "one");
    EXPECT_EQ(names(folder.path()), (std::vector<std::string>{"new.md", "state.kestrow"}));
  }
}

TEST(WriteFileAtomically, leavesTheOriginalAndNoTemporaryFileOnFailure) {
  for (const kf::FileSync sync : syncModes) {
    SCOPED_TRACE(sync == kf::FileSync::durable ? "durable" : "unsynced");
    TempFolder folder;
    // A folder with something in it stands at the target's name, so the write cannot take its
    // place and must fail without touching the content.
    const auto blocked = folder.path() / "note.md";
    fs::create_directory(blocked);
    put(blocked / "inside", "keep");

    const auto result = kf::writeFileAtomically(blocked, "bytes", kf::ExistingFile::replace, sync);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, kf::FsErrorDomain::posix);
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"note.md"});
    EXPECT_EQ(*kf::readFile(blocked / "inside"), "keep");

    // Unlike CoordinatedFileIO::write, this function does not create missing parent folders; it
    // reports them as not found.
    const auto missingParent = kf::writeFileAtomically(folder.path() / "no" / "x.md", "bytes",
                                                       kf::ExistingFile::replace, sync);
    ASSERT_FALSE(missingParent);
    EXPECT_TRUE(missingParent.error().isNotFound());
  }
}

TEST(ReadFile, returnsBytesOrTheOsError) {
  TempFolder folder;
  // The length is given because the literal holds a zero byte, at which a conversion from a plain
  // C string would stop after "a".
  const std::string binary("a\0b\xFF", 4);
  put(folder.path() / "data", binary);
  EXPECT_EQ(*kf::readFile(folder.path() / "data"), binary);
  EXPECT_EQ(kf::readFile(folder.path() / "missing").error().code, ENOENT);
  // On Linux a folder can be opened for reading and only the read itself fails, with EISDIR; that
  // code has to reach the caller.
  EXPECT_EQ(kf::readFile(folder.path()).error().code, EISDIR);
}

// A named pipe has no writer here: an open that waited for one would never return.
TEST(ReadFile, readsRegularFilesThroughLinksAndRefusesPipesAtOnce) {
  TempFolder folder;
  put(folder.path() / "data", "bytes");
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  // Relative link targets are resolved from the folder holding the link, so "data" means the file
  // beside it, whatever the working directory is.
  fs::create_symlink("data", folder.path() / "to-data");
  fs::create_symlink("pipe", folder.path() / "to-pipe");
  EXPECT_EQ(*kf::readFile(folder.path() / "to-data"), "bytes");
  for (const char* name : {"pipe", "to-pipe"}) {
    const auto read = kf::readFile(folder.path() / name);
    ASSERT_FALSE(read) << name;
    EXPECT_EQ(read.error().code, EINVAL) << name;
    // A pipe must not look like a missing file, or a caller might go on as if the name were free.
    EXPECT_FALSE(read.error().isNotFound()) << name;
    EXPECT_EQ(kf::readTextFile(folder.path() / name).error().code, EINVAL) << name;
  }
}

TEST(CoordinatedFileIO, readsTextWithTheFileReadCodes) {
  TempFolder folder;
  struct Case {
    const char* name;
    // Without a value no file is made at all, which differs from a file of zero bytes.
    std::optional<std::string> bytes;
    // Set when the read should succeed; otherwise domain and code describe the expected error.
    std::optional<kf::Text> text;
    kf::FsErrorDomain domain = kf::FsErrorDomain::posix;
    int code = 0;
  };
  // In "invalid", C3 opens a two-byte sequence but "(" is 0x28, not a continuation byte (80 to
  // BF). ED A0 80 would spell the surrogate U+D800, which UTF-8 forbids. Line endings and a
  // leading byte order mark come through unchanged, the mark as U+FEFF.
  const Case cases[] = {
      {.name = "utf8", .bytes = "Cr\xC3\xA8me\r\n\xF0\x9F\x98\x80", .text = u"Crème\r\n\U0001F600"},
      {.name = "bom kept", .bytes = "\xEF\xBB\xBFx", .text = u"\uFEFFx"},
      {.name = "empty", .bytes = "", .text = u""},
      {.name = "invalid",
       .bytes = "a\xC3(",
       .domain = kf::FsErrorDomain::file,
       .code = kf::FsError::fileReadInapplicableStringEncoding},
      {.name = "surrogate bytes",
       .bytes = "\xED\xA0\x80",
       .domain = kf::FsErrorDomain::file,
       .code = kf::FsError::fileReadInapplicableStringEncoding},
      {.name = "missing", .bytes = std::nullopt, .code = ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.path() / c.name;
    if (c.bytes) put(path, *c.bytes);
    const auto text = kf::readTextFile(path);
    if (c.text) {
      ASSERT_TRUE(text);
      EXPECT_EQ(*text, *c.text);
    } else {
      ASSERT_FALSE(text);
      EXPECT_EQ(text.error().domain, c.domain);
      EXPECT_EQ(text.error().code, c.code);
    }
    // The bytes read whenever the file exists, valid UTF-8 or not.
    EXPECT_EQ(kf::CoordinatedFileIO::readData(path).has_value(), c.bytes.has_value());
  }
}

TEST(CoordinatedFileIO, writeCreatesMissingFolders) {
  TempFolder folder;
  const auto target = folder.path() / "a" / "b" / "note.md";
  ASSERT_TRUE(kf::CoordinatedFileIO::write("body", target));
  EXPECT_EQ(*kf::readFile(target), "body");
  // This time the folders and the file already exist: neither may make the write fail, and the
  // default is to replace the content.
  ASSERT_TRUE(kf::CoordinatedFileIO::write("second", target));
  EXPECT_EQ(*kf::readFile(target), "second");
}

// Inside a registered vault the folders below it are made as needed, the vault folder itself
// never: once it went away, a write or move into it fails and leaves nothing at its path.
TEST(CoordinatedFileIO, writesAndMovesIntoAVaultNeverMakeTheVaultFolderAgain) {
  TempFolder folder;
  const auto vault = folder.path() / "vault";
  std::filesystem::create_directories(vault);
  kf::CoordinatedFileIO::registerVault(vault);
  // Two levels below the vault are missing and get created, because the vault folder itself
  // exists.
  ASSERT_TRUE(kf::CoordinatedFileIO::write("below", vault / "Work" / "Deep" / "Plan.kestrow"));
  EXPECT_EQ(*kf::readFile(vault / "Work" / "Deep" / "Plan.kestrow"), "below");

  const auto outside = folder.path() / "outside.txt";
  ASSERT_TRUE(kf::CoordinatedFileIO::write("outside", outside));
  // The vault's folder disappears from its path while its registration stays in force.
  std::filesystem::rename(vault, folder.path() / "vault.away");
  // The second target lies in a subfolder that is missing too. Creating parents all the way up for
  // it would bring the vault folder back.
  for (const auto& target : {vault / "Plan.kestrow", vault / "Work" / "Plan.kestrow"}) {
    SCOPED_TRACE(target.string());
    const auto written = kf::CoordinatedFileIO::write("lost", target);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().code, ENOENT);
    const auto moved = kf::CoordinatedFileIO::move(outside, target);
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error().code, ENOENT);
    EXPECT_FALSE(std::filesystem::exists(vault));
  }
  // Each failed move must leave its source in place; otherwise the file would be lost together
  // with the vault.
  EXPECT_EQ(*kf::readFile(outside), "outside");
}

TEST(CoordinatedFileIO, moveReplacesFilesButNeverAFolderWithContent) {
  struct Case {
    const char* name;
    const char* destination;
    bool destinationIsFile = false;
    bool destinationIsEmptyFolder = false;
    bool destinationIsFullFolder = false;
    bool succeeds = true;
  };
  // The empty folder case asks for more than rename() gives, since that refuses to put a file over
  // any folder. Moving a file onto itself counts as success.
  const Case cases[] = {
      {.name = "plain", .destination = "b.md"},
      {.name = "into new subfolders", .destination = "x/y/b.md"},
      {.name = "onto a file", .destination = "b.md", .destinationIsFile = true},
      {.name = "onto an empty folder", .destination = "b.md", .destinationIsEmptyFolder = true},
      {.name = "onto a folder with files",
       .destination = "b.md",
       .destinationIsFullFolder = true,
       .succeeds = false},
      {.name = "onto itself", .destination = "a.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto source = folder.path() / "a.md";
    const auto destination = folder.path() / c.destination;
    put(source, "moved");
    if (c.destinationIsFile) put(destination, "other");
    if (c.destinationIsEmptyFolder || c.destinationIsFullFolder) fs::create_directory(destination);
    if (c.destinationIsFullFolder) put(destination / "keep", "keep");

    const auto moved = kf::CoordinatedFileIO::move(source, destination);
    EXPECT_EQ(moved.has_value(), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(*kf::readFile(destination), "moved");
      // The source has to be gone after a real move, but must still exist when it was moved onto
      // itself.
      EXPECT_EQ(fs::exists(source), source == destination);
    } else {
      EXPECT_EQ(*kf::readFile(source), "moved");
      EXPECT_EQ(*kf::readFile(destination / "keep"), "keep");
    }
  }
}

TEST(CoordinatedFileIO, moveKeepingAnExistingDestinationLeavesBothUntouched) {
  struct Case {
    const char* name;
    const char* destination;
    // What lies at the destination before the move: nothing, a file or a folder.
    std::string_view occupant;
    bool succeeds = true;
  };
  // Moving a file onto itself succeeds even though the name is taken, because what occupies it is
  // the source. An empty folder, which a replacing move gives way to, is refused here.
  const Case cases[] = {
      {.name = "free name", .destination = "b.md"},
      {.name = "into new subfolders", .destination = "x/y/b.md"},
      {.name = "onto a file", .destination = "b.md", .occupant = "file", .succeeds = false},
      {.name = "onto an empty folder",
       .destination = "b.md",
       .occupant = "folder",
       .succeeds = false},
      {.name = "onto itself", .destination = "a.md"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const auto source = folder.path() / "a.md";
    const auto destination = folder.path() / c.destination;
    put(source, "moved");
    if (c.occupant == "file") put(destination, "other");
    if (c.occupant == "folder") fs::create_directory(destination);

    const auto moved = kf::CoordinatedFileIO::move(source, destination, kf::ExistingFile::keep);
    // This has to be an assertion that stops the test: the failure branch below calls
    // moved.error(), which needs a result holding an error.
    ASSERT_EQ(moved.has_value(), c.succeeds);
    if (c.succeeds) {
      EXPECT_EQ(*kf::readFile(destination), "moved");
      EXPECT_EQ(fs::exists(source), source == destination);
      continue;
    }
    EXPECT_EQ(moved.error().code, EEXIST);
    EXPECT_EQ(*kf::readFile(source), "moved");
    if (c.occupant == "file") {
      EXPECT_EQ(*kf::readFile(destination), "other");
    } else {
      EXPECT_TRUE(fs::is_empty(destination));
    }
  }
}

TEST(WriteFileAtomically, keepingAnExistingFileRefusesAndCleansUp) {
  TempFolder folder;
  const auto target = folder.path() / "note.md";
  ASSERT_TRUE(kf::writeFileAtomically(target, "first", kf::ExistingFile::keep));
  // The name is now taken by the first write, so this one must report EEXIST, keep "first" and
  // remove any temporary file it made.
  const auto second = kf::writeFileAtomically(target, "second", kf::ExistingFile::keep);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().code, EEXIST);
  EXPECT_EQ(*kf::readFile(target), "first");
  EXPECT_EQ(names(folder.path()), std::vector<std::string>{"note.md"});
}

TEST(WriteFileAtomically, savesNamesUpToTheFileSystemLimit) {
  TempFolder folder;
  // ASCII names around the point where the temporary name's additions pass 255 bytes, and a
  // name of two-byte characters whose shortening must not split one.
  std::string twoByte;
  while (twoByte.size() < 246) twoByte += "\xc3\xa9";
  // The suffix adds 8 bytes, so the names are 237, 238, 239 and 255 bytes long, and 254 for the
  // one of 123 two-byte characters.
  for (const std::string& stem : {std::string(229, 'a'), std::string(230, 'b'),
                                  std::string(231, 'c'), std::string(247, 'd'), twoByte}) {
    SCOPED_TRACE(stem.size());
    const auto target = folder.path() / (stem + ".kestrow");
    // Checks the test's own data: a longer name would be refused by the usual 255-byte limit,
    // whatever the write did.
    ASSERT_LE(target.filename().string().size(), 255u);
    ASSERT_TRUE(kf::writeFileAtomically(target, "first"));
    // The first write creates the file and this one replaces it, so both ways of finishing are
    // tried with each long name.
    ASSERT_TRUE(kf::writeFileAtomically(target, "second"));
    EXPECT_EQ(*kf::readFile(target), "second");
  }
  // One entry per stem means that no shortened temporary name was left behind.
  EXPECT_EQ(names(folder.path()).size(), 5u);
}

TEST(WriteFileAtomically, writesThroughASymbolicLinkAndKeepsIt) {
  TempFolder folder;
  fs::create_directory(folder.path() / "elsewhere");
  const auto real = folder.path() / "elsewhere" / "Target.kestrow";
  put(real, "old");
  ::chmod(real.c_str(), 0600);
  // A relative link, and a link to that link.
  fs::create_symlink("elsewhere/Target.kestrow", folder.path() / "Linked.kestrow");
  fs::create_symlink("Linked.kestrow", folder.path() / "Chained.kestrow");

  ASSERT_TRUE(kf::writeFileAtomically(folder.path() / "Linked.kestrow", "through the link"));
  // Renaming a temporary file over the link's own name would turn the link into a regular file;
  // the write has to find the real file first and replace that one.
  EXPECT_TRUE(fs::is_symlink(folder.path() / "Linked.kestrow"));
  EXPECT_EQ(*kf::readFile(real), "through the link");
  EXPECT_EQ(permissions(real), 0600u);

  ASSERT_TRUE(kf::writeFileAtomically(folder.path() / "Chained.kestrow", "through two"));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "Chained.kestrow"));
  EXPECT_TRUE(fs::is_symlink(folder.path() / "Linked.kestrow"));
  EXPECT_EQ(*kf::readFile(real), "through two");
  // The temporary file was made beside the real file and is gone.
  EXPECT_EQ(names(folder.path() / "elsewhere"), std::vector<std::string>{"Target.kestrow"});

  // A link whose file is missing gets that file; keeping an existing name refuses a link.
  fs::create_symlink("elsewhere/Made.kestrow", folder.path() / "Dangling.kestrow");
  ASSERT_TRUE(kf::writeFileAtomically(folder.path() / "Dangling.kestrow", "made"));
  EXPECT_EQ(*kf::readFile(folder.path() / "elsewhere" / "Made.kestrow"), "made");
  // The link's own name counts as taken, so with ExistingFile::keep the write fails instead of
  // following the link to its file.
  const auto kept =
      kf::writeFileAtomically(folder.path() / "Linked.kestrow", "no", kf::ExistingFile::keep);
  ASSERT_FALSE(kept);
  EXPECT_EQ(kept.error().code, EEXIST);
  EXPECT_EQ(*kf::readFile(real), "through two");
}

TEST(CoordinatedFileIO, exclusiveVaultAccessHoldsBackCoordinatedWrites) {
  TempFolder vault;
  const auto note = vault.path() / "sub" / "note.md";
  std::atomic<bool> written{false};
  // Declared outside the block so that it can be joined after staging is destroyed. Joining while
  // the exclusive access is held would deadlock, since the writer waits for that access to end.
  std::thread writer;
  {
    // Joining an empty component adds a trailing separator, so the access must hold back writes
    // under the vault even when its path is spelled this way.
    kf::ExclusiveVaultAccess staging(vault.path() / "");
    writer = std::thread([&] {
      EXPECT_TRUE(kf::CoordinatedFileIO::write("late", note));
      written = true;
    });
    // Gives the writer time to start and reach the lock. A slow start cannot make the test fail,
    // because the file is then not written either.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(written.load());
    EXPECT_FALSE(fs::exists(note));
  }
  writer.join();
  EXPECT_TRUE(written.load());
  // A file in a subfolder that did not exist at first and the vault folder itself share one lock,
  // while the vault's parent has none.
  EXPECT_EQ(kf::CoordinatedFileIO::lockFor(note), kf::CoordinatedFileIO::lockFor(vault.path()));
  EXPECT_EQ(kf::CoordinatedFileIO::lockFor(vault.path().parent_path()), nullptr);
}

// Each operation below starts while the writes queued before it may still be on their way: it
// must find the file as the last of them left it.
TEST(CoordinatedFileIO, backgroundWritesLandInOrderBeforeAnyLaterOperationOnTheFile) {
  TempFolder vault;
  kf::CoordinatedFileIO::registerVault(vault.path());
  const auto note = vault.path() / "sub" / "note.md";
  // Guards seen, because the hook may run on another thread while the test goes on.
  std::mutex seenLock;
  std::vector<std::string> seen;
  const kf::CoordinatedFileIO::BackgroundWriteHooks recording{
      .beforeWrite = [&](std::string_view bytes) {
        std::lock_guard lock(seenLock);
        // The view is copied into a string of its own, since seen is read long after the hook has
        // returned.
        seen.emplace_back(bytes);
      }};
  std::vector<std::shared_future<kf::CoordinatedFileIO::WriteResult>> results;
  for (const char* bytes : {"first", "second", "third"}) {
    results.push_back(kf::CoordinatedFileIO::writeInBackground(bytes, note, recording));
  }
  // The read is made without waiting on any of the futures, so it must itself wait for the three
  // queued writes to get "third".
  EXPECT_EQ(*kf::CoordinatedFileIO::readData(note), "third");
  for (const auto& result : results) EXPECT_TRUE(result.get());
  {
    std::lock_guard lock(seenLock);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second", "third"}));
  }

  // A synchronous write comes after the queued one, never under it.
  (void)kf::CoordinatedFileIO::writeInBackground("queued", note);
  // Were this to overtake the queued write, "queued" would land last and replace the newer
  // content.
  ASSERT_TRUE(kf::CoordinatedFileIO::write("written now", note));
  EXPECT_EQ(*kf::readFile(note), "written now");

  // A move takes the file as written.
  (void)kf::CoordinatedFileIO::writeInBackground("before the move", note);
  const auto moved = vault.path() / "moved.md";
  // The move has to wait for the queued write: if it went first, the write would make note.md
  // again and moved.md would hold the older text.
  ASSERT_TRUE(kf::CoordinatedFileIO::move(note, moved, kf::ExistingFile::keep));
  EXPECT_EQ(*kf::readFile(moved), "before the move");

  // Snapshot staging sees the vault with every queued write in place.
  (void)kf::CoordinatedFileIO::writeInBackground("before staging", moved);
  {
    // Taking the access must first let queued writes finish, so the staging block reads the new
    // bytes without waiting on a future.
    kf::ExclusiveVaultAccess staging(vault.path());
    EXPECT_EQ(*kf::readFile(moved), "before staging");
  }

  // A failed write reports its error and leaves what was there.
  fs::create_directory(vault.path() / "folder.md");
  std::optional<kf::FsError> finished;
  const auto failed = kf::CoordinatedFileIO::writeInBackground(
      "bytes", vault.path() / "folder.md",
      {.finished = [&](const kf::CoordinatedFileIO::WriteResult& result) {
        // Written by the hook without a lock. That is enough because the test reads it only after
        // get() has returned, and the hook has finished by then.
        if (!result) finished = result.error();
      }});
  ASSERT_FALSE(failed.get());
  EXPECT_EQ(failed.get().error().domain, kf::FsErrorDomain::posix);
  EXPECT_EQ(finished, failed.get().error()) << "the hook ran before the result was ready";
  EXPECT_TRUE(fs::is_directory(vault.path() / "folder.md"));
  // The folder "sub" stays although the move emptied it, and the failed write left no temporary
  // file.
  EXPECT_EQ(names(vault.path()), (std::vector<std::string>{"folder.md", "moved.md", "sub"}));
}

TEST(ResolveExisting, findsTheNfcNameOrACanonicallyEquivalentEntry) {
  TempFolder folder;
  put(folder.path() / "Cafe\xCC\x81.md", "nfd");  // "Café.md" decomposed
  put(folder.path() / "Cr\xC3\xA8me.md", "nfc");  // "Crème.md" composed
  // 0xFF never occurs in UTF-8, so this entry cannot be normalized; its presence must not upset
  // the search for the other names.
  put(folder.path() / "bad\xFF.md", "not utf8");
  struct Case {
    // The name asked for; found holds the spelling on disk, or nothing when no entry may match.
    std::string name;
    std::optional<std::string> found;
  };
  const Case cases[] = {
      {.name = "Caf\xC3\xA9.md", .found = "Cafe\xCC\x81.md"},
      {.name = "Cr\xC3\xA8me.md", .found = "Cr\xC3\xA8me.md"},
      {.name = "caf\xC3\xA9.md", .found = std::nullopt},  // case is significant on Linux
      {.name = "Cafe.md", .found = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto resolved = kf::resolveExisting(folder.path(), c.name);
    ASSERT_EQ(resolved.has_value(), c.found.has_value());
    if (resolved) {
      // The result carries the name as stored: asking for the composed "Café.md" gives the path
      // with "e" followed by CC 81, which is the one the file system can open.
      EXPECT_EQ(*resolved, folder.path() / *c.found);
    }
  }
  // A folder that does not exist gives an empty result, not an exception.
  EXPECT_FALSE(kf::resolveExisting(folder.path() / "missing", "x"));
}

TEST(MoveToTrash, trashesIntoTheDataHomeTrash) {
  TempFolder home;
  // GLib reads XDG_DATA_HOME once per process; each test runs in its own process under CTest.
  ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  if (fs::path(g_get_user_data_dir()) != home.path()) {
    GTEST_SKIP() << "the data folder was read before this test";
  }
  const auto note = home.path() / "doomed.md";
  put(note, "bye");
  ASSERT_TRUE(kf::moveToTrash(note));
  EXPECT_FALSE(fs::exists(note));
  // Trashed files lie in the "files" folder of the trash under the data home. The note is in that
  // same data home, so it is on the trash's own file system.
  EXPECT_TRUE(fs::exists(home.path() / "Trash" / "files" / "doomed.md"));

  const auto missing = kf::moveToTrash(home.path() / "missing.md");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().isNotFound());
}

TEST(Paths, foldersFollowOverridesAndTheResourcesVariable) {
  TempFolder folder;
  {
    kf::ScopedFolderOverride support(kf::Folder::applicationSupport, folder.path() / "support");
    kf::ScopedFolderOverride config(kf::Folder::config, folder.path() / "config");
    EXPECT_EQ(kf::applicationSupportFolder(), folder.path() / "support");
    EXPECT_EQ(kf::configFolder(), folder.path() / "config");
  }
  // The overrides ended with the block above, so the default folders are back; application support
  // and cache use the capitalized name and config the lower-case one.
  EXPECT_EQ(kf::applicationSupportFolder().filename(), "Kestrow");
  EXPECT_EQ(kf::configFolder().filename(), "kestrow");
  EXPECT_EQ(kf::cacheFolder().filename(), "Kestrow");
  EXPECT_EQ(kf::temporaryFolder(), fs::path(g_get_tmp_dir()));

  ::setenv("KESTROW_RESOURCES_DIR", folder.path().c_str(), 1);
  // The variable was set in the middle of the process and must take effect at once, and clearing
  // it must bring back the share/kestrow folder, so its value cannot be remembered from an earlier
  // call.
  EXPECT_EQ(kf::resourcesFolder(), folder.path());
  ::unsetenv("KESTROW_RESOURCES_DIR");
  EXPECT_EQ(kf::resourcesFolder().filename(), "kestrow");
  EXPECT_EQ(kf::resourcesFolder().parent_path().filename(), "share");
}

}  // namespace
