// A request and an answer as cellexplore's handlers see them, apart from
// the HTTP library: the server copies each request into an HttpRequest and
// sends the HttpResponse back, and the tests call the handlers directly.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cell::explore {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query: "/api/run"
  NamedValues query;   // the query's names and values, decoded
  NamedValues headers; // as sent; names are looked up without regard to case
  std::string body;

  // The first header `name`, nullptr when there is none.
  const std::string* Header(std::string_view name) const;
  // The first query value `name`, nullptr when there is none.
  const std::string* Query(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  NamedValues headers;  // beyond Content-Type and Content-Length
};

// An answer {"error": message} with `status`.
HttpResponse ErrorResponse(int status, std::string_view message);

}  // namespace cell::explore
