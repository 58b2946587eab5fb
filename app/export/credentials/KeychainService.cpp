#include "app/export/credentials/KeychainService.h"

#include <glib.h>

#include "app/export/credentials/OAuthService.h"
#include "platform/base/Text.h"
#include "platform/base/Whitespace.h"

namespace kestrow::exporting {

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
  if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr)) {
    return std::nullopt;
  }
  return bytes;
}

bool saveTrimmedText(KeychainService& keychain, const std::string& account, std::string_view text) {
  const std::string trimmed = kf::toUtf8(kf::trimmedWhitespaceAndNewlines(kf::toUtf16(text)));
  if (trimmed.empty()) {
    (void)keychain.remove(account);
    return true;
  }
  return keychain.save(account, trimmed);
}

void clearDestinationCredentials(KeychainService& keychain, OAuthService& oauth,
                                 const kf::Uuid& destination) {
  (void)keychain.remove(craftEndpointAccount(destination));
  (void)keychain.remove(craftKeyAccount(destination));
  (void)keychain.remove(notionTokenAccount(destination));
  (void)keychain.remove(ulyssesTokenAccount(destination));
  oauth.disconnect(todoistProvider(), destination);
}

}  // namespace kestrow::exporting
