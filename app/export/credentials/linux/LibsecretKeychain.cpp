/*
 * Stores, reads and deletes secrets through libsecret's blocking calls, each of which names an
 * item by the same schema and the same "service" and "account" attributes. An item saved under one
 * account is therefore found again only by that account. Results come back as return values, and
 * failures that carry a GError go through one helper that logs and frees it.
 */
#include "app/export/credentials/linux/LibsecretKeychain.h"

#include <string>

#include <libsecret/secret.h>

#include "platform/base/Log.h"

namespace kestrow::platform {

namespace {

const kf::Logger& keychainLog() {
  static const kf::Logger logger("Keychain");
  return logger;
}

// The schema is static, so the pointer handed to libsecret stays valid. With SECRET_SCHEMA_NONE
// its name is matched too, so a changed name would no longer find items already stored. The null
// attribute name ends the list.
const SecretSchema* schema() {
  static const SecretSchema kestrowSchema = {"com.norv.Kestrow",
                                             SECRET_SCHEMA_NONE,
                                             {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                              {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                             0,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr,
                                             nullptr};
  return &kestrowSchema;
}

// libsecret takes a null-terminated string; the static copy provides one and keeps the returned
// pointer valid.
const char* serviceAttribute() {
  static const std::string name(exporting::KeychainService::serviceName);
  return name.c_str();
}

// Logs a failure by its account and the store's reason; never the value.
void logFailure(std::string_view operation, const std::string& account, GError* error) {
  keychainLog().error("Keychain {} failed for {}: {}", kf::pub(operation), account,
                      kf::pub(error != nullptr ? error->message : "no reason given"));
  // Takes over the error and frees it, so callers must not touch it afterwards.
  if (error != nullptr) g_error_free(error);
}

}  // namespace

bool LibsecretKeychain::save(const std::string& account, std::string_view data) {
  SecretValue* value =
      secret_value_new(data.data(), static_cast<gssize>(data.size()), "application/octet-stream");
  GError* error = nullptr;
  const std::string label = "Kestrow: " + account;
  // The value goes with its explicit length, so zero bytes inside it survive. The last nullptr
  // ends the attribute list and must stay.
  const bool stored = secret_password_store_binary_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error, "service",
      serviceAttribute(), "account", account.c_str(), nullptr);
  secret_value_unref(value);
  if (!stored) logFailure("save", account, error);
  return stored;
}

std::optional<std::string> LibsecretKeychain::load(const std::string& account) {
  GError* error = nullptr;
  SecretValue* value =
      secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", serviceAttribute(),
                                         "account", account.c_str(), nullptr);
  // A null value without an error means no such item. Both cases answer nothing here; `lookup`
  // tells them apart.
  if (value == nullptr) {
    if (error != nullptr) logFailure("read", account, error);
    return std::nullopt;
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The bytes belong to the secret value, so they are copied before it is released.
  std::string result(bytes, length);
  secret_value_unref(value);
  return result;
}

exporting::KeychainLookup LibsecretKeychain::lookup(const std::string& account) {
  GError* error = nullptr;
  SecretValue* value =
      secret_password_lookup_binary_sync(schema(), nullptr, &error, "service", serviceAttribute(),
                                         "account", account.c_str(), nullptr);
  if (value == nullptr) {
    // No item is an ordinary answer and is not logged; only an error makes the status unreadable.
    if (error == nullptr) return {};
    logFailure("read", account, error);
    return {.status = exporting::KeychainLookup::Status::unreadable};
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  exporting::KeychainLookup found{.status = exporting::KeychainLookup::Status::found,
                                  .data = std::string(bytes, length)};
  secret_value_unref(value);
  return found;
}

// False covers both a failure and an account that had no item; only the failure is logged.
bool LibsecretKeychain::remove(const std::string& account) {
  GError* error = nullptr;
  const bool removed =
      secret_password_clear_sync(schema(), nullptr, &error, "service", serviceAttribute(),
                                 "account", account.c_str(), nullptr);
  if (error != nullptr) logFailure("delete", account, error);
  return removed;
}

}  // namespace kestrow::platform
