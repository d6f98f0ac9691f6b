/*
 * Puts requests to AccessRefusal against one fixed token and port, and checks the form of the
 * tokens that NewToken makes. An empty answer admits the request. Otherwise the answer is a
 * response: status 403 for a host or origin that is not the server's own, 401 for a token that is
 * absent or wrong. One table holds requests to admit, the other requests to refuse, each with its
 * status and a part of its body.
 */
#include "explore/access.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace cell::explore {
namespace {

// The port is part of the check: the Host, the Origin and the cookie's name in the cases below
// must all agree with 8765.
const Access kAccess{"0123456789abcdef0123456789abcdef", 8765};

HttpRequest WithHeaders(NamedValues headers, NamedValues query = {}) {
  return {"GET", "/api/parameters", std::move(query), std::move(headers), ""};
}

TEST(Access, AllowsItsOwnPageAndClientsWithTheToken) {
  const std::string bearer = "Bearer " + kAccess.token;
  const HttpRequest allowed[] = {
      WithHeaders({{"Host", "127.0.0.1:8765"}, {"Authorization", bearer}}),
      WithHeaders({{"host", "LOCALHOST:8765"}, {"authorization", bearer}}),
      WithHeaders({{"Host", "127.0.0.1:8765"}}, {{"token", kAccess.token}}),
      WithHeaders({{"Host", "127.0.0.1:8765"}, {"Origin", "http://127.0.0.1:8765"},
                   {"Cookie", "other=1; cellexplore-8765=" + kAccess.token + "; x=y"}}),
      WithHeaders({{"Host", "localhost:8765"}, {"Origin", "http://localhost:8765"}, {"Authorization", bearer}}),
  };
  // The message after EXPECT_FALSE is evaluated only when the check fails, so an empty refusal is
  // not dereferenced.
  for (const HttpRequest& request : allowed) {
    const auto refusal = AccessRefusal(request, kAccess);
    EXPECT_FALSE(refusal) << refusal->body;
  }
}

TEST(Access, RefusesOtherHostsOriginsAndTokens) {
  const std::string bearer = "Bearer " + kAccess.token;
  struct Case {
    HttpRequest request;
    int status;
    const char* words;
  };
  // Each row spoils one thing in a request that would otherwise be admitted, so the status and
  // words can come from that alone. Quotes in the expected words carry a backslash because they
  // are matched in the body as escaped there.
  const Case cases[] = {
      {WithHeaders({{"Authorization", bearer}}), 403, "needs a Host header"},
      // DNS rebinding: another name that resolves to 127.0.0.1.
      {WithHeaders({{"Host", "evil.example:8765"}, {"Authorization", bearer}}), 403, "\\\"evil.example:8765\\\" is not"},
      {WithHeaders({{"Host", "127.0.0.1:8766"}, {"Authorization", bearer}}), 403, "is not this server's address"},
      {WithHeaders({{"Host", "127.0.0.1"}, {"Authorization", bearer}}), 403, "is not this server's address"},
      {WithHeaders({{"Host", "0.0.0.0:8765"}, {"Authorization", bearer}}), 403, "is not this server's address"},
      // Cross-site use from another page, even with the token.
      {WithHeaders({{"Host", "127.0.0.1:8765"}, {"Origin", "http://evil.example"}, {"Authorization", bearer}}),
       403, "only this server's own page"},
      {WithHeaders({{"Host", "127.0.0.1:8765"}, {"Origin", "null"}, {"Authorization", bearer}}), 403,
       "only this server's own page"},
      {WithHeaders({{"Host", "127.0.0.1:8765"}, {"Origin", "http://127.0.0.1:8766"}, {"Authorization", bearer}}),
       403, "only this server's own page"},
      {WithHeaders({{"Host", "127.0.0.1:8765"}}), 401, "carries no token"},
      {WithHeaders({{"Host", "127.0.0.1:8765"}, {"Authorization", "Bearer " + kAccess.token + "0"}}), 401,
       "not this server's"},
      {WithHeaders({{"Host", "127.0.0.1:8765"}, {"Authorization", kAccess.token}}), 401, "carries no token"},
      {WithHeaders({{"Host", "127.0.0.1:8765"}}, {{"token", "0123456789abcdef0123456789abcdeF"}}), 401,
       "not this server's"},
      // The cookie of a server on another port is not this one's.
      {WithHeaders({{"Host", "127.0.0.1:8765"}, {"Cookie", "cellexplore-8766=" + kAccess.token}}), 401,
       "carries no token"},
  };
  for (const Case& c : cases) {
    const auto refusal = AccessRefusal(c.request, kAccess);
    // This must stop the test on an empty refusal, since the next lines dereference it.
    ASSERT_TRUE(refusal) << c.words;
    EXPECT_EQ(refusal->status, c.status) << c.words;
    EXPECT_NE(refusal->body.find(c.words), std::string::npos) << refusal->body;
  }
}

TEST(Access, TokensAreNewEachTime) {
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) {
    const std::string token = NewToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(token);
  }
  // A set keeps equal strings once, so 20 entries mean that no token was repeated.
  EXPECT_EQ(tokens.size(), 20u);
}

}  // namespace
}  // namespace cell::explore
