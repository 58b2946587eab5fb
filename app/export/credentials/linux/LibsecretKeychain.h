#pragma once

#include "app/export/credentials/KeychainService.h"

namespace kestrow::platform {

// The keychain on the desktop's Secret Service (libsecret): items of the schema
// "com.norv.Kestrow" with the attributes "service" (always "com.norv.Kestrow") and "account",
// binary values in the default collection (the login keyring, which is unlocked with the
// session). A save replaces the item in place, so a locked keyring or a refused prompt keeps the
// old value. Without a Secret Service reads give nothing and saves false; nothing is ever
// written to a file of our own. Failures are logged without the value. Main thread.
class LibsecretKeychain final : public exporting::KeychainService {
 public:
  [[nodiscard]] bool save(const std::string& account, std::string_view data) override;
  [[nodiscard]] std::optional<std::string> load(const std::string& account) override;
  bool remove(const std::string& account) override;
  [[nodiscard]] exporting::KeychainLookup lookup(const std::string& account) override;
};

}  // namespace kestrow::platform
