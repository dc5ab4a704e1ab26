// Which settings posts a module carries out: only those whose Origin (or,
// without one, Referer) names the request's own host and port.
#include <gtest/gtest.h>

#include <string>

#include "cgi/web_request.h"
#include "common/admin_post.h"
#include "tests/support/scoped_env.h"

namespace {

struct SenderCase {
  const char* host;
  const char* origin;   // nullptr: no Origin header
  const char* referer;  // nullptr: no Referer header
  bool accepted;
  const char* https = nullptr;  // the server's HTTPS variable; nullptr: a plain HTTP request
};

TEST(PostedFromThisServer, OriginOrRefererMustNameTheRequestsHost) {
  const SenderCase cases[] = {
      {"127.0.0.1:8080", "http://127.0.0.1:8080", nullptr, true},
      {"127.0.0.1:8080", nullptr, "http://127.0.0.1:8080/$ostrevin", true},
      {"127.0.0.1:8080", nullptr, "http://127.0.0.1:8080?x=1", true},
      {"Example.COM", "http://example.com", nullptr, true},      // host names ignore case
      // A port left out is the default one of the scheme in use.
      {"example.com", "http://example.com:80", nullptr, true},
      {"example.com:80", "http://example.com", nullptr, true},
      {"example.com", "https://example.com", nullptr, false},
      {"example.com", "http://example.com:443", nullptr, false},
      {"example.com", nullptr, "https://example.com/$ostrevin", false},
      {"example.com", "https://example.com", nullptr, true, "on"},
      {"example.com", "https://example.com", nullptr, true, "ON"},
      {"example.com", "https://example.com:443", nullptr, true, "on"},
      {"example.com:443", "https://example.com", nullptr, true, "on"},
      {"example.com", "http://example.com", nullptr, false, "on"},
      {"example.com", "http://example.com:80", nullptr, false, "on"},
      {"example.com", "https://example.com", nullptr, false, "off"},  // as IIS says it
      // Host and port decide: a plain HTTP server on port 443 has no https page.
      {"example.com:443", "https://example.com", nullptr, true},
      {"example.com:", "http://example.com", nullptr, true},      // an empty port is the default
      {"[::1]:8080", "http://[::1]:8080", nullptr, true},
      {"[::1]", "http://[::1]:80", nullptr, true},
      {"[::1]", "https://[::1]", nullptr, false},
      {"[::1]:8080", "http://[::1]", nullptr, false},
      // The Origin decides when there is one, whatever the Referer says.
      {"127.0.0.1:8080", "http://evil.test", "http://127.0.0.1:8080/", false},
      {"127.0.0.1:8080", nullptr, nullptr, false},                 // neither header
      {"127.0.0.1:8080", "null", nullptr, false},                  // a sandboxed or file page
      {"127.0.0.1:8080", "http://127.0.0.1:8081", nullptr, false},  // another port
      {"127.0.0.1:8080", "http://127.0.0.1", nullptr, false},
      {"127.0.0.1:8080", "http://127.0.0.1:8080.evil.test", nullptr, false},
      {"127.0.0.1:8080", "http://evil.test@127.0.0.1:8080", nullptr, false},
      {"127.0.0.1:8080", nullptr, "http://127.0.0.1:8080@evil.test/", false},
      {"127.0.0.1:8080", nullptr, "javascript://127.0.0.1:8080/%0aalert(1)", false},
      {"127.0.0.1:8080", "ftp://127.0.0.1:8080", nullptr, false},
      {"", "http://", nullptr, false},  // no host to compare with
      {"", nullptr, nullptr, false},
  };
  for (const SenderCase& c : cases) {
    proctest::ScopedEnv env;
    proctest::ClearRequestVariables(env);
    env.Unset("HTTP_ORIGIN");
    env.Unset("ORIGIN");
    env.Unset("HTTPS");
    if (c.https) env.Set("HTTPS", c.https);
    if (*c.host) env.Set("HTTP_HOST", c.host);
    if (c.origin) env.Set("HTTP_ORIGIN", c.origin);
    if (c.referer) env.Set("HTTP_REFERER", c.referer);
    const TWebRequest request{std::string()};
    EXPECT_EQ(PostedFromThisServer(request), c.accepted)
        << "host " << c.host << ", https " << (c.https ? c.https : "-") << ", origin " << (c.origin ? c.origin : "-") << ", referer "
        << (c.referer ? c.referer : "-");
  }
}

}  // namespace
