/*
 * Turns one HTTP request into one response for the explorer page and its API. Handle runs the
 * access check and the size limit, then passes the request to Route, which tries the POST paths,
 * the parameter table, the chart script and the page files in that order. A POST body is parsed
 * into a RunRequest, and Answered simulates it and picks JSON or a download. Errors are JSON
 * objects built by ErrorResponse. Both Handle and Route are const and work from the setup and a
 * parameter table rendered once at construction.
 */
#include "explore/explorer.h"

#include <array>
#include <string_view>
#include <utility>

#include "explore/json.h"
#include "explore/page_files.h"
#include "explore/result_json.h"
#include "explore/run_request.h"
#include "explore/steady_json.h"

namespace cell::explore {

// The body starts as an open object and is closed after the message, which goes through
// AppendJsonString because messages may quote text from the request.
HttpResponse ErrorResponse(int status, std::string_view message) {
  HttpResponse response{status, "application/json", "{\"error\":", {}};
  AppendJsonString(response.body, message);
  response.body += '}';
  return response;
}

namespace {

constexpr std::string_view kJson = "application/json";

// What the page may load and call: its own server, nothing else.
constexpr std::string_view kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data: blob:; "
    "form-action 'none'; frame-ancestors 'none'; base-uri 'none'";

HttpResponse Attachment(std::string contentType, std::string body, std::string_view fileName) {
  HttpResponse response{200, std::move(contentType), std::move(body), {}};
  response.headers.emplace_back("Content-Disposition", "attachment; filename=\"" + std::string(fileName) + "\"");
  return response;
}

// The downloads and the run: what each POST path makes of a read request.
enum class Answer { kRun, kRespText, kParameterFile, kCourseCsv };
constexpr std::array<std::pair<std::string_view, Answer>, 4> kPostPaths = {{
    {"/api/run", Answer::kRun},
    {"/api/resp.txt", Answer::kRespText},
    {"/api/datap.txt", Answer::kParameterFile},
    {"/api/course.csv", Answer::kCourseCsv},
}};

HttpResponse Answered(Answer answer, const RunRequest& request) {
  // The parameter file needs no simulation, so it is answered before any run and ignores a
  // schedule in the request.
  if (answer == Answer::kParameterFile) {
    return Attachment("text/plain; charset=utf-8", ParameterFileText(request.parameters), "datap.txt");
  }
  if (request.schedule) {
    if (answer == Answer::kRespText) {
      return ErrorResponse(400, "resp.txt is cellbalance's file of a run without a protocol: download course.csv");
    }
    const protocol::ProtocolResult run = protocol::RunSchedule(*request.schedule);
    if (answer == Answer::kCourseCsv) return Attachment("text/csv; charset=utf-8", CourseCsv(run.result), "course.csv");
    // A protocol can change parameters on its way, so the steady state is worked out for those in
    // force after the steps actually run, not for the ones the request started with.
    const Parameters end = protocol::ParametersAfter(*request.schedule, run.result.steps);
    return {200, std::string(kJson), WithSteadyState(ProtocolResultJson(run), end), {}};
  }
  SimulateOptions options;
  options.plan = request.plan;
  // The text output is asked for only when it is the download; the other answers do not read it.
  options.text = answer == Answer::kRespText;
  const Result result = Simulate(request.parameters, options);
  switch (answer) {
    case Answer::kRespText: return Attachment("text/plain; charset=utf-8", result.respText, "resp.txt");
    case Answer::kCourseCsv: return Attachment("text/csv; charset=utf-8", CourseCsv(result), "course.csv");
    // Only kRun gets here, as kParameterFile returned at the top.
    default: return {200, std::string(kJson), WithSteadyState(ResultJson(result), request.parameters), {}};
  }
}

// The type must end right after the name or go on with ';': "application/json; charset=utf-8"
// passes, "application/jsonp" does not. The comparison is case-sensitive.
bool IsJson(const HttpRequest& request) {
  const std::string* type = request.Header("Content-Type");
  return type != nullptr && type->starts_with(kJson) &&
         (type->size() == kJson.size() || (*type)[kJson.size()] == ';');
}

}  // namespace

// The table is built from setup_, since the argument has been moved from by then. Members are
// initialised in declaration order, so setup_ must stay declared before parameterTable_.
Explorer::Explorer(ExplorerSetup setup)
    : setup_(std::move(setup)), parameterTable_(ParameterTableJson(setup_.base, setup_.source)) {}

HttpResponse Explorer::Handle(const HttpRequest& request) const {
  // The lambda gathers every outcome, refusals included, into one response, so that the headers
  // below are added to all of them. Access is checked before the size, so a caller without the
  // token learns nothing but the refusal.
  HttpResponse response = [&] {
    if (auto refusal = AccessRefusal(request, setup_.access)) return std::move(*refusal);
    if (request.body.size() > kMaxBodyBytes) {
      return ErrorResponse(413, "the request body is larger than " + std::to_string(kMaxBodyBytes) + " bytes");
    }
    return Route(request);
  }();
  response.headers.emplace_back("Cache-Control", "no-store");
  response.headers.emplace_back("X-Content-Type-Options", "nosniff");
  response.headers.emplace_back("Referrer-Policy", "no-referrer");
  response.headers.emplace_back("X-Frame-Options", "DENY");
  return response;
}

HttpResponse Explorer::Route(const HttpRequest& request) const {
  // HEAD gets the same response as GET, body included; nothing here drops the body.
  const bool get = request.method == "GET" || request.method == "HEAD";
  auto wrongMethod = [&](std::string_view allowed) {
    HttpResponse response = ErrorResponse(405, request.method + " is not answered here: use " + std::string(allowed));
    response.headers.emplace_back("Allow", std::string(allowed));
    return response;
  };

  // Checks run from cheap to costly: method (405), content type (415), then parsing and running
  // (400). A path from this table never reaches the lookups below.
  for (const auto& [path, answer] : kPostPaths) {
    if (request.path != path) continue;
    if (request.method != "POST") return wrongMethod("POST");
    if (!IsJson(request)) return ErrorResponse(415, "the request body must be JSON (Content-Type: application/json)");
    // Both reading and simulating are inside the try, so a ParameterError from either becomes a
    // 400 with its text. Exceptions of other types pass on to the caller.
    try {
      return Answered(answer, ReadRunRequest(request.body, setup_.base));
    } catch (const RequestError& e) {
      return ErrorResponse(400, e.what());
    } catch (const ParameterError& e) {
      return ErrorResponse(400, e.what());
    }
  }

  std::string_view name = request.path;
  // Both spellings of the page lead to the same file entry, and so to the same policy and cookie.
  if (name == "/" || name == "/index.html") name = "/index.html";
  if (name == "/api/parameters") {
    if (!get) return wrongMethod("GET");
    return {200, std::string(kJson), parameterTable_, {}};
  }
  if (name == "/chart.js") {
    if (!get) return wrongMethod("GET");
    return {200, "text/javascript; charset=utf-8", setup_.chartScript, {}};
  }
  for (const PageFile& file : PageFiles()) {
    // File names carry no leading slash: "/index.html" is looked up as "index.html".
    if (name.substr(1) != file.name) continue;
    if (!get) return wrongMethod("GET");
    HttpResponse response{200, std::string(file.contentType), std::string(file.bytes), {}};
    if (file.name == "index.html") {
      response.headers.emplace_back("Content-Security-Policy", std::string(kPagePolicy));
      // The access check prefers the query's token, so a request that has one and got this far has
      // proved it right. The cookie then carries the token for the page's later requests, which
      // need no ?token=. HttpOnly hides it from scripts, and SameSite=Strict keeps browsers from
      // sending it with requests other sites start.
      if (request.Query("token") != nullptr) {
        response.headers.emplace_back("Set-Cookie", TokenCookieName(setup_.access.port) + "=" +
                                                        setup_.access.token + "; Path=/; HttpOnly; SameSite=Strict");
      }
    }
    return response;
  }
  return ErrorResponse(404, "nothing here: the page is / and the API is under /api/");
}

}  // namespace cell::explore
