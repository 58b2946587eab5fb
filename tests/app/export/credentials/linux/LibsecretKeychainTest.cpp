/*
 * Takes keyring items through their whole life: absent, saved, replaced, read and removed. Two
 * random accounts avoid clashes with items already stored and show that a change to one leaves the
 * other alone.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/export/credentials/linux/LibsecretKeychain.h"
#include "platform/base/Uuid.h"

namespace kestrow::platform {
namespace {

TEST(LibsecretKeychain, savesReplacesReadsAndDeletesOneItemPerAccount) {
  LibsecretKeychain keychain;
  const std::string account = exporting::notionTokenAccount(kf::Uuid::random());
  const std::string other = exporting::notionTokenAccount(kf::Uuid::random());
  EXPECT_EQ(keychain.load(account), std::nullopt);
  EXPECT_FALSE(keychain.remove(account));

  ASSERT_TRUE(keychain.save(account, "first"));
  ASSERT_TRUE(keychain.save(account, "second"));
  // The length is given because the data starts with a zero byte, which would end a C string at
  // once: 2 raw bytes, a space and 6 letters make 9.
  ASSERT_TRUE(keychain.save(other, std::string("\x00\xff binary", 9)));
  EXPECT_EQ(keychain.load(account), "second");
  EXPECT_EQ(keychain.load(other), std::string("\x00\xff binary", 9));
  // The byte 0xff cannot occur in UTF-8, so reading the item as text gives nothing although its
  // bytes are there.
  EXPECT_EQ(exporting::loadText(keychain, other), std::nullopt);

  EXPECT_TRUE(keychain.remove(account));
  EXPECT_EQ(keychain.load(account), std::nullopt);
  EXPECT_FALSE(keychain.remove(account));
  EXPECT_EQ(keychain.load(other), std::string("\x00\xff binary", 9));

  // A lookup tells a missing item from a found one.
  using Status = exporting::KeychainLookup::Status;
  EXPECT_EQ(keychain.lookup(account).status, Status::missing);
  const exporting::KeychainLookup found = keychain.lookup(other);
  EXPECT_EQ(found.status, Status::found);
  EXPECT_EQ(found.data, std::string("\x00\xff binary", 9));
}

}  // namespace
}  // namespace kestrow::platform
