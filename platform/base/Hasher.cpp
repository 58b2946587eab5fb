#include "platform/base/Hasher.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <sys/random.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace kf {
namespace {

std::atomic<bool> hasFixedKey{false};
SipKey fixedKey;

SipKey randomKey() {
  uint64_t words[2] = {0, 0};
  auto* cursor = reinterpret_cast<unsigned char*>(words);
  size_t remaining = sizeof(words);
  while (remaining > 0) {
    ssize_t got = getrandom(cursor, remaining, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no entropy source: nothing in the process can be keyed safely
    }
    cursor += got;
    remaining -= static_cast<size_t>(got);
  }
  return SipKey{words[0], words[1]};
}

// Every character below U+0300 has combining class 0 and is kept by NFC whatever stands next to
// it (the first that can compose with the one before, or be replaced, is U+0300): a text of such
// units is NFC as it stands, and ICU is not asked.
constexpr char16_t firstComposingUnit = 0x0300;

// Whether every unit of `text` is below U+0300. The units' bits are or-ed, which the compiler
// vectorises: a text that also mixes units below it whose bits reach U+0300 is left to ICU.
bool isInertUnderNfc(TextView text) {
  char16_t bits = 0;
  for (const char16_t unit : text) bits |= unit;
  return bits < firstComposingUnit;
}

// NFC through ICU; text that is already NFC (the common case) is fed without a copy.
void feedNfcUnits(Hasher& hasher, TextView text) {
  if (isInertUnderNfc(text)) {
    hasher.combineBytes(
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
  auto feed = [&](const char16_t* units, size_t count) {
    hasher.combineBytes(std::string_view(reinterpret_cast<const char*>(units), count * 2));
  };
  if (U_FAILURE(status) || nfc->isNormalized(source, status) || U_FAILURE(status)) {
    feed(text.data(), text.size());
    return;
  }
  status = U_ZERO_ERROR;
  icu::UnicodeString normalized = nfc->normalize(source, status);
  if (U_FAILURE(status)) {
    feed(text.data(), text.size());
    return;
  }
  feed(normalized.getBuffer(), static_cast<size_t>(normalized.length()));
}

}  // namespace

SipKey Hasher::processKey() {
  if (hasFixedKey.load(std::memory_order_acquire)) return fixedKey;
  static const SipKey key = randomKey();
  return key;
}

void Hasher::setProcessKeyForTesting(SipKey key) {
  fixedKey = key;
  hasFixedKey.store(true, std::memory_order_release);
}

Hasher::Hasher() : state_(processKey()) {}
Hasher::Hasher(SipKey key) : state_(key) {}

void Hasher::combineBytes(std::string_view bytes) { state_.update(bytes); }

void Hasher::combineText(TextView text) {
  static_assert(std::endian::native == std::endian::little,
                "text units are fed in memory order, which is little-endian here");
  feedNfcUnits(*this, text);
  combineBytes(std::string_view("\xFF\xFF", 2));
}

void Hasher::combineBool(bool value) {
  char byte = value ? 1 : 0;
  combineBytes(std::string_view(&byte, 1));
}

void Hasher::combineInt(int64_t value) { combineUInt(static_cast<uint64_t>(value)); }

void Hasher::combineUInt(uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  combineBytes(std::string_view(bytes, 8));
}

}  // namespace kf
