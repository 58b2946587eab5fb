/*
 * Hashes bytes with SHA-256 through OpenSSL's EVP calls, either in one go or piece by piece, and
 * spells bytes as hexadecimal. The incremental hasher keeps its context and finished digest in one
 * heap-held state, which moves once from taking input to finished.
 */
#include "platform/base/Sha256.h"

#include <cassert>

#include <openssl/evp.h>

namespace kf {

// OpenSSL only fails these calls on allocation failure or a broken provider; there is no
// sensible recovery from either, so they are checked by assert like any other invariant.
struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::string digest;
  bool isFinished = false;

  State() {
    [[maybe_unused]] int ok =
        context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    assert(ok == 1);
  }
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr can only delete State where the type is complete.
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) {
  assert(!state_->isFinished);
  // With asserts compiled out, input after finish is dropped and the stored digest stays as it
  // was.
  if (state_->isFinished || bytes.empty()) return;
  [[maybe_unused]] int ok = EVP_DigestUpdate(state_->context, bytes.data(), bytes.size());
  assert(ok == 1);
}

std::string Sha256::finish() {
  // A finalised context cannot be finalised again without a new init, so later calls return the
  // stored digest.
  if (!state_->isFinished) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    [[maybe_unused]] int ok = EVP_DigestFinal_ex(state_->context, digest, &length);
    assert(ok == 1 && length == 32);
    state_->digest.assign(reinterpret_cast<const char*>(digest), length);
    state_->isFinished = true;
  }
  return state_->digest;
}

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  [[maybe_unused]] int ok =
      EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  assert(ok == 1 && length == 32);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string sha256Hex(std::string_view bytes) { return hexLower(sha256(bytes)); }

std::string hexLower(std::string_view bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Where char is signed, 0xAB would be negative and index out of range; unsigned, it gives 10
    // and 11, "ab".
    auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

}  // namespace kf
