/*
 * Checks which hosts and addresses count as public, in two stages. A name or literal is judged
 * from its text, and an address is judged again through the policy, because a harmless-looking
 * name can resolve to a local address. The parsers and hostOfWebURL supply the pieces for those
 * decisions.
 */
#include <gtest/gtest.h>

#include "app/net/HttpClient.h"
#include "app/net/PublicHosts.h"

namespace kestrow::net {
namespace {

TEST(PublicHosts, refusesLoopbackPrivateLinkLocalAndLocalNames) {
  struct Case {
    const char* host;
    bool isPublic;
  };
  // Input is trimmed, compared without regard to case and accepted with or without IPv6 brackets.
  // Several rows sit on the edges of a range: 172.16 to 172.31 is private while 172.15 and 172.32
  // are not, and febf::1 is still link-local while fec0::1 is not. An address under ::ffff: is
  // judged by the IPv4 address inside it, and other prefixes are not.
  const Case cases[] = {
      {"example.com", true},
      {"  Example.COM\t", true},
      {"", false},
      {" ", false},
      {" LOCALHOST ", false},
      {"localhost.localdomain", false},
      {"ip6-localhost", false},
      {"ip6-loopback", false},
      {"broadcasthost", false},
      {"a.local", false},
      {"app.localhost", false},
      {"db.internal", false},
      {"internal.example.com", true},
      {"0.1.2.3", false},
      {"10.0.0.1", false},
      {"127.0.0.1", false},
      {"169.254.1.1", false},
      {"172.15.0.1", true},
      {"172.16.0.1", false},
      {"172.31.255.255", false},
      {"172.32.0.1", true},
      {"192.168.0.1", false},
      {"224.0.0.1", false},
      {"239.255.255.255", false},
      {"240.0.0.1", true},
      {"255.255.255.254", true},
      {"255.255.255.255", false},
      {"100.64.0.1", true},
      {"8.8.8.8", true},
      {"[::]", false},
      {"[::1]", false},
      {"::1", false},
      {"[fc00::1]", false},
      {"fd00::1", false},
      {"[ff02::1]", false},
      {"fe80::1", false},
      {"[febf::1]", false},
      {"fec0::1", true},
      {"[2001:db8::1]", true},
      {"::ffff:10.1.2.3", false},
      {"[::ffff:8.8.8.8]", true},
      {"::10.1.2.3", true},
      {"[::fffe:10.0.0.1]", true},
      // Not literals to GLib: names here, refused by the client through their addresses.
      {"127.1", true},
      {"2130706433", true},
  };
  for (const Case& c : cases) {
    // Names the host in a failure message, since all rows share one expectation.
    SCOPED_TRACE(c.host);
    EXPECT_EQ(isPublicLinkPreviewHost(c.host), c.isPublic);
  }
}

// Short forms such as 127.1 are rejected, and neither parser accepts the other family. Brackets
// are not part of a literal, so a caller has to remove them first.
TEST(PublicHosts, parsesOnlyStandardLiterals) {
  EXPECT_EQ(parseIPv4Address("10.1.2.3"), (IPv4Address{{10, 1, 2, 3}}));
  EXPECT_FALSE(parseIPv4Address("127.1"));
  EXPECT_FALSE(parseIPv4Address("::1"));
  EXPECT_FALSE(parseIPv6Address("10.1.2.3"));
  const auto mapped = parseIPv6Address("::ffff:10.1.2.3");
  ASSERT_TRUE(mapped);
  EXPECT_FALSE(isPublicIPv6Address(*mapped));
  EXPECT_FALSE(parseIPv6Address("[::1]"));
}

// Names and addresses are separate checks: a name that passes the first says nothing about the
// address it resolves to.
TEST(HttpClient, publicPolicyJudgesNamesAndAddresses) {
  const HostPolicy policy = HostPolicy::publicHosts();
  EXPECT_TRUE(policy.admitsHost("example.com"));
  EXPECT_FALSE(policy.admitsHost("a.local"));
  EXPECT_FALSE(policy.admitsAddress({.address = IPv4Address{{127, 0, 0, 1}}, .port = 80}));
  EXPECT_TRUE(policy.admitsAddress({.address = IPv4Address{{93, 184, 216, 34}}, .port = 443}));
  EXPECT_FALSE(policy.admitsAddress({.address = *parseIPv6Address("::1"), .port = 80}));
}

// The port and the IPv6 brackets are dropped, while the case of the name is kept. Another scheme,
// an empty host or text that is not a URL gives no value.
TEST(HttpClient, hostOfWebURLTakesOnlyHttpAddresses) {
  EXPECT_EQ(hostOfWebURL("https://Example.com:8080/a"), "Example.com");
  EXPECT_EQ(hostOfWebURL("http://[::1]/x"), "::1");
  EXPECT_EQ(hostOfWebURL("ftp://example.com/a"), std::nullopt);
  EXPECT_EQ(hostOfWebURL("http:///nohost"), std::nullopt);
  EXPECT_EQ(hostOfWebURL("not a url"), std::nullopt);
}

}  // namespace
}  // namespace kestrow::net
