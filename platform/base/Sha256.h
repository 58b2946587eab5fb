#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kf {

// SHA-256 (FIPS 180-4) through OpenSSL. Digests are 32 raw bytes in a std::string.
std::string sha256(std::string_view bytes);

// The digest as 64 lower-case hexadecimal digits ("%02x" per byte).
std::string sha256Hex(std::string_view bytes);

// Lower-case hexadecimal of any bytes, two digits per byte.
std::string hexLower(std::string_view bytes);

// Incremental SHA-256 for inputs fed in pieces (a manifest over many files). Not copyable;
// `finish` may be called once, after which the hasher only returns the same digest.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  // The 32-byte digest of everything fed so far.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kf
