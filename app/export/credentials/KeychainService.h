#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/base/Uuid.h"

// The one gateway to the secrets of the export destinations: OAuth tokens, the Notion
// integration tokens, the Craft API endpoints and keys and the Ulysses access tokens, each kept
// as opaque bytes under the fixed service "com.norv.Kestrow" and an account name that says what
// it is and whose destination it belongs to.
namespace kestrow::exporting {

class OAuthService;

// What a read of one item found: its bytes, no item, or a store that could not answer (a locked
// keyring, a refused prompt, no Secret Service), in which case an item may still be there.
struct KeychainLookup {
  enum class Status { found, missing, unreadable };
  Status status = Status::missing;
  std::string data;
};

// The secret store. Implemented on the desktop's Secret Service in app/export/credentials/linux;
// tests use an in-memory fake. No cache, no logging of values; failures show only as false or
// nothing. Synchronous; main thread.
class KeychainService {
 public:
  static constexpr std::string_view serviceName = "com.norv.Kestrow";

  virtual ~KeychainService() = default;

  // Stores `data` under `account`, replacing the earlier item in place (a failed save keeps
  // it). True when the store reported success.
  [[nodiscard]] virtual bool save(const std::string& account, std::string_view data) = 0;
  // The stored bytes; nothing when there is no item or the store cannot be read.
  [[nodiscard]] virtual std::optional<std::string> load(const std::string& account) = 0;
  // Removes the item: true only when one was removed, so a missing item gives false.
  virtual bool remove(const std::string& account) = 0;
  // The same read as `load`, telling a missing item from one that could not be read. Stores
  // that cannot tell report every failed read as missing.
  [[nodiscard]] virtual KeychainLookup lookup(const std::string& account) {
    std::optional<std::string> data = load(account);
    if (!data) return {};
    return {.status = KeychainLookup::Status::found, .data = std::move(*data)};
  }

 protected:
  KeychainService() = default;
};

// Account names: a prefix, a hyphen and the destination's uuid in its upper-case text form.
[[nodiscard]] std::string oauthAccount(std::string_view providerName, const kf::Uuid& destination);
[[nodiscard]] std::string notionTokenAccount(const kf::Uuid& destination);
[[nodiscard]] std::string craftEndpointAccount(const kf::Uuid& destination);
[[nodiscard]] std::string craftKeyAccount(const kf::Uuid& destination);
[[nodiscard]] std::string ulyssesTokenAccount(const kf::Uuid& destination);

// A text credential: the stored bytes when they are valid UTF-8, else nothing (missing).
[[nodiscard]] std::optional<std::string> loadText(KeychainService& keychain,
                                                  const std::string& account);
// Commits a text field: trimmed of white space and line breaks; an empty result deletes the
// item instead of storing an empty value. True when the store did what was asked (a delete of
// a missing item counts as done).
bool saveTrimmedText(KeychainService& keychain, const std::string& account, std::string_view text);

// Deletes every credential of a removed destination: its Craft endpoint and key, its Notion and
// Ulysses tokens, then its Todoist sign-in through `oauth` (whatever the destination's kind).
void clearDestinationCredentials(KeychainService& keychain, OAuthService& oauth,
                                 const kf::Uuid& destination);

}  // namespace kestrow::exporting
