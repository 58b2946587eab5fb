// A writer killed at any moment loses nothing: the file holds the old or the new bytes, and
// what may be left behind is a hidden temporary file that no vault listing shows.
#include <functional>
#include <random>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "app/vault/PinStore.h"
#include "platform/base/CoordinatedFileIO.h"
#include "platform/base/Iso8601.h"
#include "tests/app/vault/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kestrow::vault::PinState;
using kestrow::vault::PinStore;
using kestrow::vault::testing::contents;
using kestrow::vault::testing::memoryBackedFolder;
using kestrow::vault::testing::names;
using kestrow::vault::testing::TempFolder;

constexpr int kills = 300;

// Runs `write(k)` for k = 0, 1, 2, ... in a child process, kills it after a random delay of up
// to 20 ms, and hands control to `check` after each kill.
void killWritersRepeatedly(const std::function<bool(int)>& write,
                           const std::function<void()>& check) {
  std::mt19937 random(20261217);
  std::uniform_int_distribution<long> delayNanoseconds(0, 20'000'000);
  for (int round = 0; round < kills; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int k = 0;; ++k) {
        if (!write(k)) ::_exit(2);
      }
    }
    const timespec delay{.tv_sec = 0, .tv_nsec = delayNanoseconds(random)};
    ::nanosleep(&delay, nullptr);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own in round " << round;
    SCOPED_TRACE(round);
    check();
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Reads the whole file into `buffer`, reusing its memory.
bool readInto(const fs::path& path, std::string& buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  buffer.clear();
  char chunk[65536];
  ssize_t count = 0;
  while ((count = ::read(fd, chunk, sizeof chunk)) > 0) buffer.append(chunk, size_t(count));
  ::close(fd);
  return count == 0;
}

// Only `kept` and hidden temporary files; the temporary files are cleared for the next round.
void expectOnlyTemporaryLeftovers(const fs::path& folder, const std::string& kept) {
  for (const auto& name : names(folder)) {
    if (name == kept) continue;
    EXPECT_TRUE(name.starts_with(".") && name.ends_with(".tmp")) << name;
    EXPECT_FALSE(name.ends_with(".kestrow")) << name;
    fs::remove(folder / name);
  }
}

TEST(KilledWrite, aNoteHoldsTheOldOrTheNewMegabyte) {
  TempFolder vault(memoryBackedFolder());
  const auto note = vault.path() / "Plan.kestrow";
  std::string first(1 << 20, 'a');
  std::string second(1 << 20, 'b');
  for (size_t i = 0; i < first.size(); i += 4096) first[i] = second[i] = '\n';
  ASSERT_TRUE(kf::CoordinatedFileIO::write(first, note));
  std::string buffer;
  buffer.reserve(2 << 20);
  killWritersRepeatedly(
      [&](int k) {
        return kf::CoordinatedFileIO::write(k % 2 == 0 ? second : first, note).has_value();
      },
      [&] {
        // One buffer for every round: fresh megabytes would pile up in the sanitizer's
        // quarantine and make every fork copy them.
        ASSERT_TRUE(readInto(note, buffer));
        ASSERT_TRUE(buffer == first || buffer == second) << "size " << buffer.size();
        expectOnlyTemporaryLeftovers(vault.path(), "Plan.kestrow");
      });
}

TEST(KilledWrite, pinsHoldTheOldOrTheNewState) {
  TempFolder vault(memoryBackedFolder());
  const auto url = vault.path() / ".kestrow" / "pins.json";
  const kf::Date now = *kf::parseIso8601("2026-12-17T05:00:00Z");
  const kf::FakeClock clock(now);
  PinState first;
  PinState second;
  for (int i = 0; i < 300; ++i) {
    const kf::Text path = u"Projects/Note " + kf::toUtf16(std::to_string(i));
    first = PinState::pin(path, now, std::nullopt, first);
    second = PinState::pin(path, now, 1000 - i, second);
  }
  const PinStore store(url, nullptr, clock);
  ASSERT_TRUE(store.save(first));
  const std::string firstBytes = contents(url);
  ASSERT_TRUE(store.save(second));
  const std::string secondBytes = contents(url);
  ASSERT_EQ(store.load(), second);
  std::string buffer;
  buffer.reserve(2 * secondBytes.size());
  killWritersRepeatedly([&](int k) { return store.save(k % 2 == 0 ? first : second).has_value(); },
                        [&] {
                          ASSERT_TRUE(readInto(url, buffer));
                          ASSERT_TRUE(buffer == firstBytes || buffer == secondBytes);
                          // Nothing was taken for unreadable and set aside.
                          expectOnlyTemporaryLeftovers(url.parent_path(), "pins.json");
                        });
}

}  // namespace
