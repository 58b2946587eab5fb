/*
 * Turns a destination's uuid into the account names of its secrets and reads, writes and clears
 * those secrets through the keychain it is handed. It keeps no state beyond a logger, so the store
 * alone decides what exists. Clearing deletes the plain items first, then signs out through the
 * OAuth service, and reads back what may have survived, because a removal cannot say why it
 * removed nothing.
 */
#include "app/export/credentials/KeychainService.h"

#include <string>
#include <utility>

#include <glib.h>

#include "app/export/credentials/OAuthService.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

// The account name is the only key to a stored item, so changing a prefix here or below strands
// the secrets saved under the old one.
std::string oauthAccount(std::string_view providerName, const kf::Uuid& destination) {
  return "oauth-" + std::string(providerName) + "-" + destination.string();
}

std::string notionTokenAccount(const kf::Uuid& destination) {
  return "notion-api-token-" + destination.string();
}

std::string craftEndpointAccount(const kf::Uuid& destination) {
  return "craftAPIEndpoint-" + destination.string();
}

std::string craftKeyAccount(const kf::Uuid& destination) {
  return "craftAPIKey-" + destination.string();
}

std::string ulyssesTokenAccount(const kf::Uuid& destination) {
  return "ulysses-token-" + destination.string();
}

std::optional<std::string> loadText(KeychainService& keychain, const std::string& account) {
  std::optional<std::string> bytes = keychain.load(account);
  // The length is passed explicitly, so a NUL byte inside the data also fails the check. A stored
  // empty value passes and comes back as an empty string, not as nothing.
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr)) {
    return std::nullopt;
  }
  return bytes;
}

bool saveTrimmedText(KeychainService& keychain, const std::string& account, std::string_view text) {
  // For example, "  abc\n" is stored as "abc", while "  \n" trims to nothing and deletes the item.
  const std::string trimmed = kf::toUtf8(kf::trimmedWhitespaceAndNewlines(kf::toUtf16(text)));
  if (trimmed.empty()) {
    (void)keychain.remove(account);
    return true;
  }
  return keychain.save(account, trimmed);
}

namespace {

const kf::Logger& credentialsLog() {
  static const kf::Logger logger("Keychain");
  return logger;
}

// A removal that reports no item may have failed or found nothing: only an item still there
// counts as a failed deletion. Logged by the account's stem, never its value.
void reportIfStillStored(KeychainService& keychain, std::string_view stem,
                         const std::string& account, const kf::Uuid& destination) {
  // An unreadable store also loads as nothing, so this stays silent then and reports only an item
  // it has actually read.
  if (!keychain.load(account)) return;
  credentialsLog().error("Could not delete the {} credential of destination {}", kf::pub(stem),
                         kf::pub(destination.string()));
}

}  // namespace

void clearDestinationCredentials(KeychainService& keychain, OAuthService& oauth,
                                 const kf::Uuid& destination) {
  const std::pair<std::string_view, std::string> accounts[] = {
      {"craftAPIEndpoint", craftEndpointAccount(destination)},
      {"craftAPIKey", craftKeyAccount(destination)},
      {"notion-api-token", notionTokenAccount(destination)},
      {"ulysses-token", ulyssesTokenAccount(destination)},
  };
  // One failed removal does not stop the loop; the remaining accounts and the sign-out still get
  // their turn.
  for (const auto& [stem, account] : accounts) {
    if (!keychain.remove(account)) reportIfStillStored(keychain, stem, account, destination);
  }
  oauth.disconnect(todoistProvider(), destination);
  // Must follow the disconnect: the read-back is how a token that outlived the sign-out gets
  // noticed.
  reportIfStillStored(keychain, "oauth-todoist", oauthAccount(todoistProvider().name, destination),
                      destination);
}

}  // namespace kestrow::exporting
