// Who may use a cellexplore server: requests addressed to it by its own
// loopback name (the Host header), from its own page or from no page at all
// (the Origin header), carrying its token. This keeps other web sites out,
// also through a name of theirs that resolves to 127.0.0.1 (DNS rebinding),
// and other users of the machine out too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "explore/http_message.h"

namespace cell::explore {

struct Access {
  std::string token;  // the secret in the printed address
  int port = 0;       // the port the server listens on, on 127.0.0.1
};

// A new token: 32 hexadecimal digits from the system's random source.
std::string NewToken();

// The cookie that carries the token for the page's own requests once the
// page was opened with ?token=: one name per port, as cookies are not
// kept apart by port.
std::string TokenCookieName(int port);

// The token a request carries: the query's token, else an Authorization
// header "Bearer TOKEN", else the cookie; "" when none.
std::string RequestToken(const HttpRequest& request, int port);

// nullopt when `request` may be answered; otherwise the refusal: 403 for a
// Host that is not 127.0.0.1:PORT or localhost:PORT and for an Origin
// other than http://127.0.0.1:PORT or http://localhost:PORT, 401 without
// the right token. Tokens are compared in time independent of where they
// differ.
std::optional<HttpResponse> AccessRefusal(const HttpRequest& request, const Access& access);

}  // namespace cell::explore
