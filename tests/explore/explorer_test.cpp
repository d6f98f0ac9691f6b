// The JSON API called as the server calls it, without a socket: answers
// equal to the library's bit for bit, resp.txt equal to cellbalance's, and
// every refusal with its status and words.
#include "explore/explorer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "base/shortest_text.h"
#include "explore/json.h"
#include "explore/result_json.h"
#include "explore/run_request.h"
#include "protocol/protocol.h"
#ifdef CELLBALANCE_STEADY
#include "steady/steady_report.h"
#include "steady/steady_state.h"
#endif
#include "support/errors.h"
#include "support/files.h"

namespace cell::explore {
namespace {

// The port and token come back in GoodHeaders and in the cookie that the page test expects; a new
// port must be changed in those places too.
const Access kAccess{"fedcba9876543210fedcba9876543210", 4242};

// The last argument stands in for the chart library's text; the page test expects exactly this
// string from /chart.js.
Explorer MakeExplorer(Parameters base = Parameters::Example()) {
  return Explorer({std::move(base), "datap.txt", kAccess, "/* the chart library */"});
}

// The order matters: the refusal cases replace the Host, Origin and Content-Type values by index
// 0, 1 and 2, and drop the Authorization header with pop_back. Add a header before the last one
// and after the third, or adjust those cases.
NamedValues GoodHeaders() {
  return {{"Host", "127.0.0.1:4242"}, {"Origin", "http://127.0.0.1:4242"}, {"Content-Type", "application/json"},
          {"Authorization", "Bearer " + kAccess.token}};
}
HttpRequest Post(std::string path, std::string body) { return {"POST", std::move(path), {}, GoodHeaders(), std::move(body)}; }
HttpRequest Get(std::string path) { return {"GET", std::move(path), {}, GoodHeaders(), ""}; }

// Compares bit patterns, which is stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a
// NaN of the same bits.
bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Checks one JSON array against the values of a library record, position by position. The size
// check comes first because the loop indexes both; when it fails it leaves only this helper, and
// the calling test goes on.
void ExpectRecord(const JsonValue& got, const Record& want, const std::string& where) {
  const auto values = RecordValues(want);
  ASSERT_EQ(got.array.size(), values.size()) << where;
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE(Same(got.array[i].number, values[i]))
        << where << " " << kRecordValueNames[i] << ": " << ShortestText(got.array[i].number) << " vs "
        << ShortestText(values[i]);
  }
}

// The answer to a run request holds the library's Result for the same
// parameters and plan, every number the very double.
TEST(ExplorerRun, AnswersEqualTheLibrarysBitForBit) {
  // The body and the fields after it describe the same run twice, once for the API and once for
  // the library. They must be changed together.
  struct Case {
    const char* body;
    const char* name;  // a parameter set on the example, "" for none
    double value;
    RecordPlan plan;
  };
  // A body without a record member goes with the Table plan. The value given for pna has more
  // digits than a double holds, so the JSON reader must round it to the same double as the
  // compiler does.
  const Case cases[] = {
      {"{}", "", 0, RecordPlan::Table()},
      {R"({"parameters":{"beta":0}})", "beta", 0.0, RecordPlan::Table()},
      {R"({"parameters":{"pna":0.0123456789012345678},"record":{"every":7,"steps":100}})", "pna",
       0.0123456789012345678, RecordPlan::Every(7, 100)},
      {R"({"parameters":{"hp":400},"record":{"every":500,"untilSteady":true,"steps":200000}})", "hp", 400,
       RecordPlan::UntilSteady(500, 200000)},
      {R"({"parameters":{"gamma":0}})", "gamma", 0.0, RecordPlan::Table()},  // a fault
      {R"({"parameters":{"kv":0}})", "kv", 0.0, RecordPlan::Table()},        // no cell to start from
  };
  const Explorer explorer = MakeExplorer();
  for (const Case& c : cases) {
    Parameters p = Parameters::Example();
    // Rows with an empty name leave the example's parameters as they are.
    if (*c.name != '\0') p.Set(c.name, c.value);
    SimulateOptions options;
    options.plan = c.plan;
    const Result want = Simulate(p, options);

    const HttpResponse answer = explorer.Handle(Post("/api/run", c.body));
    // A run that ends in a fault is still answered with 200; how the run ended is told by the
    // outcome and faultCode members of the body.
    ASSERT_EQ(answer.status, 200) << c.body << ": " << answer.body;
    EXPECT_EQ(answer.contentType, "application/json");
    const JsonValue got = ParseJson(answer.body);
    EXPECT_EQ(got.Find("outcome")->string, OutcomeName(want.outcome)) << c.body;
    EXPECT_EQ(got.Find("faultCode")->number, want.faultCode) << c.body;
    EXPECT_EQ(got.Find("explanation")->string, want.explanation) << c.body;
    EXPECT_EQ(got.Find("consoleLine")->string, want.consoleLine) << c.body;
    EXPECT_EQ(got.Find("warnings")->array.size(), want.warnings.size()) << c.body;
    EXPECT_EQ(got.Find("steps")->number, want.steps) << c.body;
    EXPECT_TRUE(Same(got.Find("time")->number, want.time)) << c.body;
    ASSERT_EQ(got.Find("columns")->array.size(), kRecordValueCount);
    ASSERT_EQ(got.Find("records")->array.size(), want.records.size()) << c.body;
    for (std::size_t r = 0; r < want.records.size(); ++r) {
      ExpectRecord(got.Find("records")->array[r], want.records[r], std::string(c.body) + " record " + std::to_string(r));
    }
    // An absent final record must appear as null, and a present one must not. The test stops on a
    // mismatch because the next line dereferences the optional.
    ASSERT_EQ(got.Find("final")->kind == JsonValue::Kind::kNull, !want.final) << c.body;
    if (want.final) ExpectRecord(*got.Find("final"), *want.final, std::string(c.body) + " final");
    ASSERT_EQ(got.Find("fluxes")->kind == JsonValue::Kind::kNull, !want.fluxes) << c.body;
    if (want.fluxes) {
      const JsonValue& values = *got.Find("fluxes")->Find("values");
      // The JSON nests the fluxes as the library does: table, then ion, then pathway.
      for (std::size_t t = 0; t < kFluxTableCount; ++t) {
        for (std::size_t i = 0; i < kIonCount; ++i) {
          for (std::size_t w = 0; w < kPathwayCount; ++w) {
            EXPECT_TRUE(Same(values.array[t].array[i].array[w].number, (*want.fluxes)[t][i][w]))
                << c.body << " " << FluxCellName(t, i, w);
          }
        }
      }
    }
    EXPECT_EQ(got.Find("osor")->kind == JsonValue::Kind::kNull, !want.osor) << c.body;
    if (want.osor) {
      EXPECT_TRUE(Same(got.Find("osor")->number, *want.osor)) << c.body;
    }
  }
}

// Each worked case of cellbalance: its parameters sent as numbers give its
// resp.txt byte for byte (a complete run, a range limit, faults).
TEST(ExplorerRun, RespTextIsCellbalancesForTheWorkedCases) {
  const Explorer explorer = MakeExplorer();
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(E2E_CASES_DIR)) {
    const ParameterReading reading = ReadParameters(testing::ReadFile(entry.path() / "datap.txt"));
    if (!reading.parameters) continue;  // a file cellbalance refuses: no parameters to send
    std::string body = "{\"parameters\":{";
    for (std::size_t i = 0; i < kParameterCount; ++i) {
      body += (i > 0 ? ",\"" : "\"") + std::string(kParameters[i].name) + "\":";
      // The number's text must read back as the same double, or the run could differ from the one
      // that cellbalance made from the file, and with it some byte of resp.txt.
      AppendJsonNumber(body, reading.parameters->values[i]);
    }
    body += "}}";
    const HttpResponse answer = explorer.Handle(Post("/api/resp.txt", body));
    ASSERT_EQ(answer.status, 200) << entry.path() << ": " << answer.body;
    EXPECT_EQ(answer.body, testing::ReadFile(entry.path() / "resp.txt")) << entry.path();
    ++compared;
  }
  // Keeps the test from passing with nothing compared, as it would if the directory were empty or
  // each file in it were refused.
  EXPECT_GE(compared, 5);
}

// A run through a protocol is cellrun's: the same records, segments and
// changes as the protocol library gives for the same text.
TEST(ExplorerRun, ProtocolRunsAreTheProtocolLibrarys) {
  // The two settings at t = 5 share a line and count as one change. The line at t = 12 alters only
  // the record spacing. So the run has three segments, numbered 0 to 2, but a single entry under
  // changes.
  const std::string text = "record every 1\nat 5 beta = 0   l0 *= 2\nat 12 record every 0.5\nend at 20\n";
  std::string body = R"({"parameters":{"pk":0.03},"protocol":)";
  AppendJsonString(body, text);
  body += "}";
  const HttpResponse answer = MakeExplorer().Handle(Post("/api/run", body));
  ASSERT_EQ(answer.status, 200) << answer.body;

  Parameters p = Parameters::Example();
  p.Set("pk", 0.03);
  const protocol::ProtocolResult want = protocol::RunProtocol(protocol::ParseProtocol(text, "protocol"), p);
  // The protocol library's answer, then the steady state (tested below).
  const std::string json = ProtocolResultJson(want);
  // The answer is the library's JSON with one more member before the closing brace. Both sides
  // therefore leave out the last character of that JSON, and the ten characters that follow in the
  // answer must be the comma, the quoted name steady and the colon.
  EXPECT_EQ(answer.body.substr(0, json.size() - 1), json.substr(0, json.size() - 1));
  EXPECT_EQ(answer.body.substr(json.size() - 1, 10), ",\"steady\":");
  const JsonValue got = ParseJson(answer.body);
  const auto& records = got.Find("records")->array;
  ASSERT_EQ(records.size(), want.result.records.size());
  for (std::size_t r = 0; r < records.size(); ++r) ExpectRecord(records[r], want.result.records[r], "record");
  const JsonValue& run = *got.Find("protocol");
  // There is one segment number for each record, so the last entry is the segment of the last
  // record.
  ASSERT_EQ(run.Find("segments")->array.size(), records.size());
  EXPECT_EQ(run.Find("segments")->array.back().number, 2);
  ASSERT_EQ(run.Find("changes")->array.size(), 1u);
  EXPECT_EQ(run.Find("changes")->array[0].Find("label")->string, "beta = 0, l0 *= 2");
  // The change takes effect where segment 0 ends, so its time is compared with that segment's end
  // and not with a literal 5, which the run's own clock need not hit to the bit.
  EXPECT_TRUE(Same(run.Find("changes")->array[0].Find("time")->number, want.segmentEnds[0].time));
  EXPECT_EQ(run.Find("problem")->string, "");
}

#ifdef CELLBALANCE_STEADY
// Each run's answer carries the steady state of the parameters it ends
// with, the steady-state solver's bit for bit; where there is none, or
// none can be computed, it says why.
TEST(ExplorerRun, CarriesTheSteadyStateOfTheParametersTheRunEndsWith) {
  // A row with an empty failure expects a state and compares it with the solver's. Otherwise
  // failure is a part of the reason that the answer must give.
  struct Case {
    const char* body;
    std::vector<std::pair<const char*, double>> end;  // the parameters the run ends with, on the example
    const char* outcome;
    const char* failure;
  };
  const Case cases[] = {
      {"{}", {}, "steady", ""},
      {R"({"parameters":{"pk":0.03},"record":{"every":7,"steps":100}})", {{"pk", 0.03}}, "steady", ""},
      // The protocol's change at t = 5 sets the state the run tends to.
      {R"({"parameters":{"pk":0.03},"protocol":"at 5 k0 = 20\nend at 20"})", {{"pk", 0.03}, {"k0", 20.0}}, "steady",
       ""},
      {R"({"parameters":{"k0":0,"beta":0,"alpha":0}})", {}, "none", "potassium runs out"},
      {R"({"parameters":{"pna":0,"pk":0,"pl":0,"pcl":0}})", {}, "unavailable", "no potential in -6.5..0.2"},
  };
  const Explorer explorer = MakeExplorer();
  for (const Case& c : cases) {
    const HttpResponse answer = explorer.Handle(Post("/api/run", c.body));
    ASSERT_EQ(answer.status, 200) << c.body << ": " << answer.body;
    const JsonValue whole = ParseJson(answer.body);
    ASSERT_NE(whole.Find("steady"), nullptr) << answer.body;
    const JsonValue& got = *whole.Find("steady");
    EXPECT_EQ(got.Find("outcome")->string, c.outcome) << c.body;
    // Without a state there is nothing to compare, so such a row ends once its reason is checked.
    if (*c.failure != '\0') {
      EXPECT_NE(got.Find("failure")->string.find(c.failure), std::string::npos) << c.body << ": " << answer.body;
      continue;
    }
    // Builds the set that holds at the end of the run: the request's parameters first, then what
    // the protocol set. In the third row that is pk = 0.03 and k0 = 20, so a solver call on the
    // starting set would give another state.
    Parameters p = Parameters::Example();
    for (const auto& [name, value] : c.end) p.Set(name, value);
    const steady::SteadyState want = steady::FindSteadyState(p);
    ASSERT_TRUE(want.found);
    const auto names = steady::SteadyValueNames();
    const auto values = steady::SteadyValues(want.state);
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The JSON names are the solver's names without their first seven characters. A solver name
      // shorter than that would make substr throw.
      const JsonValue* value = got.Find("state")->Find(std::string_view(names[i]).substr(7));
      ASSERT_NE(value, nullptr) << names[i];
      EXPECT_TRUE(Same(value->number, values[i])) << c.body << " " << names[i];
    }
    EXPECT_EQ(got.Find("stable")->boolean, want.stability.stable);
    EXPECT_TRUE(Same(got.Find("slowestRelaxationTime")->number, *want.stability.slowestRelaxationTime));
    EXPECT_EQ(got.Find("eulerStepStable")->boolean, want.stability.eulerStable);
  }
}
#endif

TEST(ExplorerRun, DownloadsTheParameterFileAndTheCourse) {
  const Explorer explorer = MakeExplorer();
  const std::string body = R"({"parameters":{"beta":0.02,"hp":3}})";
  Parameters p = Parameters::Example();
  p.Set("beta", 0.02);
  p.Set("hp", 3);

  const HttpResponse file = explorer.Handle(Post("/api/datap.txt", body));
  ASSERT_EQ(file.status, 200) << file.body;
  // Reads the download back in place of comparing text. A file that the reader refuses gives an
  // empty optional, which never equals p, so that fails here too.
  EXPECT_EQ(ReadParameters(file.body).parameters, p);
  bool attachment = false;
  for (const auto& [name, value] : file.headers) attachment |= value == "attachment; filename=\"datap.txt\"";
  EXPECT_TRUE(attachment);

  const HttpResponse csv = explorer.Handle(Post("/api/course.csv", body));
  ASSERT_EQ(csv.status, 200) << csv.body;
  // The body names no record plan, so the library runs with its default options.
  const Result want = Simulate(p);
  EXPECT_EQ(csv.body, CourseCsv(want));
  EXPECT_TRUE(csv.body.starts_with("time,potential_mv,sodium,"));
  // Looks for the time of the last record at the start of a line, between the CR LF before it and
  // the comma after it, which shows that the course reaches its end.
  const std::string last = ShortestText(RecordValues(want.records.back())[0]) + ",";
  EXPECT_NE(csv.body.find("\r\n" + last), std::string::npos);
}

// Every refusal: its status and its words, the values' words those of the
// library's checks.
TEST(ExplorerRefusals, EachWithItsStatusAndWords) {
  // Takes the expected words from the library itself by making the same bad Set call on the
  // example. A changed message there needs no change in the table.
  auto libraryWords = [](const char* name, double value) {
    return cell::testing::ErrorMessage<ParameterError>([&] { Parameters::Example().Set(name, value); });
  };
  HttpRequest noToken = Post("/api/run", "{}");
  // Authorization is the last of the good headers, so this removes the token and nothing else.
  noToken.headers.pop_back();
  HttpRequest otherHost = Post("/api/run", "{}");
  otherHost.headers[0].second = "rebound.example:4242";
  HttpRequest otherOrigin = Post("/api/run", "{}");
  otherOrigin.headers[1].second = "https://elsewhere.example";
  HttpRequest textBody = Post("/api/run", "{}");
  textBody.headers[2].second = "text/plain";
  struct Case {
    HttpRequest request;
    int status;
    std::string words;
  };
  // Some rows rest on arithmetic. The body cut short has 27 bytes, so the reader runs out at byte
  // 27, counted from 0. One record per step for 100000 steps passes the limit of 20000 records.
  // Steps are 0.1 long, so an end at 200000.1 needs 2000001 steps, one above the limit, and
  // records every 0.1 up to 10000 come to about 100000.
  const Case cases[] = {
      {noToken, 401, "carries no token"},
      {otherHost, 403, "is not this server's address"},
      {otherOrigin, 403, "only this server's own page"},
      {Post("/api/run", std::string(kMaxBodyBytes + 1, ' ')), 413, "larger than 65536 bytes"},
      {textBody, 415, "must be JSON"},
      {Post("/api/run", "{\"parameters\":{\"beta\":\"0.03\"}}"), 400, "beta must be a number, not a string"},
      {Post("/api/run", "{\"parameters\":{\"bta\":0.03}}"), 400, libraryWords("bta", 0.03)},
      {Post("/api/run", "{\"parameters\":{\"hp\":2.5}}"), 400, libraryWords("hp", 2.5)},
      {Post("/api/run", "{\"parameters\":{\"hp\":40000}}"), 400, libraryWords("hp", 40000)},
      {Post("/api/resp.txt", "{\"parameters\":[1,2]}"), 400, "parameters must be an object"},
      {Post("/api/run", "{\"parameter\":{}}"), 400, "unknown member \\\"parameter\\\""},
      {Post("/api/run", "[]"), 400, "must be a JSON object"},
      {Post("/api/run", "{\"parameters\":{\"beta\":0.03}"), 400, "not JSON at byte 27"},
      {Post("/api/run", "{\"record\":{\"every\":0,\"steps\":10}}"), 400, "record.every must be a whole number"},
      {Post("/api/run", "{\"record\":{\"every\":1.5,\"steps\":10}}"), 400, "record.every must be a whole number"},
      {Post("/api/run", "{\"record\":{\"every\":10,\"steps\":3000000}}"), 400, "from 1 to 2000000"},
      {Post("/api/run", "{\"record\":{\"every\":1,\"steps\":100000}}"), 400, "more than 20000 records"},
      {Post("/api/run", "{\"record\":{\"every\":10}}"), 400, "record.steps is needed"},
      {Post("/api/run", "{\"record\":{\"steps\":10}}"), 400, "record.every is needed"},
      {Post("/api/run", "{\"record\":{\"every\":10,\"steps\":10,\"untilSteady\":1}}"), 400, "true or false"},
      {Post("/api/run", R"({"protocol":"at 1 bta = 0\nend at 2"})"), 400, "protocol line 1: unknown parameter 'bta'"},
      {Post("/api/run", R"({"protocol":"at 1 kv = 2\nend at 2"})"), 400, "protocol line 1:"},
      {Post("/api/run", R"({"protocol":"at 1 beta = 0"})"), 400, "protocol"},
      {Post("/api/run", R"({"protocol":"end at 200000.1"})"), 400, "more than 2000000"},
      {Post("/api/run", R"({"protocol":"record every 0.1\nend at 10000"})"), 400, "more than 20000"},
      {Post("/api/run", R"({"protocol":3})"), 400, "protocol must be a string"},
      {Post("/api/run", R"({"protocol":"end at 2","record":{"every":1,"steps":2}})"), 400, "record and protocol together"},
      {Post("/api/resp.txt", R"({"protocol":"end at 2"})"), 400, "download course.csv"},
      {Get("/api/run"), 405, "GET is not answered here: use POST"},
      {Post("/api/parameters", "{}"), 405, "use GET"},
      {Post("/index.html", "{}"), 405, "use GET"},
      {Get("/datap.txt"), 404, "nothing here"},
      {Get("/../examples/datap.txt"), 404, "nothing here"},
      {Get("/api/parameters/"), 404, "nothing here"},
      {Get("/explore.js/x"), 404, "nothing here"},
  };
  const Explorer explorer = MakeExplorer();
  for (const Case& c : cases) {
    const HttpResponse answer = explorer.Handle(c.request);
    // Only the first 80 characters of the body go into the message, since one case sends 65537
    // spaces.
    EXPECT_EQ(answer.status, c.status) << c.request.path << " " << c.request.body.substr(0, 80) << ": " << answer.body;
    EXPECT_EQ(answer.contentType, "application/json");
    EXPECT_NE(answer.body.find(c.words), std::string::npos) << answer.body << " lacks " << c.words;
    // Refusals must be JSON as well, with quotes in their words escaped, so that a client can
    // parse each answer the same way.
    EXPECT_NO_THROW(ParseJson(answer.body));
  }
}

TEST(ExplorerPage, ServesThePageItsScriptsAndTheTable) {
  const Explorer explorer = MakeExplorer();
  // Finds a header by its exact name, case included, and gives an empty string when there is none.
  // The script's check for no Set-Cookie relies on that.
  auto header = [](const HttpResponse& r, std::string_view name) {
    for (const auto& [key, value] : r.headers) {
      if (key == name) return value;
    }
    return std::string();
  };
  HttpRequest open = Get("/");
  open.headers.pop_back();  // no Authorization: the token comes in the address
  open.query = {{"token", kAccess.token}};
  const HttpResponse page = explorer.Handle(open);
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<script src=\"explore.js\""), std::string::npos);
  EXPECT_NE(header(page, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  // The page turns the token from the address into a cookie. Browsers do not keep cookies apart by
  // port, so the port is in the name. HttpOnly hides the cookie from scripts, and SameSite=Strict
  // keeps it off requests that other sites start.
  EXPECT_EQ(header(page, "Set-Cookie"), "cellexplore-4242=" + kAccess.token + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(header(page, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header(page, "Referrer-Policy"), "no-referrer");

  const HttpResponse script = explorer.Handle(Get("/explore.js"));
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.contentType, "text/javascript; charset=utf-8");
  // The cookie comes with the page; the script's answer must not set it again.
  EXPECT_TRUE(header(script, "Set-Cookie").empty());
  EXPECT_EQ(explorer.Handle(Get("/explore.css")).contentType, "text/css; charset=utf-8");
  EXPECT_EQ(explorer.Handle(Get("/chart.js")).body, "/* the chart library */");

  const HttpResponse table = explorer.Handle(Get("/api/parameters"));
  ASSERT_EQ(table.status, 200);
  const JsonValue t = ParseJson(table.body);
  EXPECT_EQ(t.Find("source")->string, "datap.txt");
  const auto& parameters = t.Find("parameters")->array;
  ASSERT_EQ(parameters.size(), kParameterCount);
  // This test only asks that each section is one of these names; the next test ties chosen
  // parameters to their sections.
  const std::set<std::string> sections = {"medium", "initial state", "pumps", "channels", "cotransport", "exchange", "records"};
  const Parameters example = Parameters::Example();
  // The answer must list the parameters in the order of kParameters, since entry i is compared
  // with row i of the table.
  for (std::size_t i = 0; i < kParameterCount; ++i) {
    const JsonValue& p = parameters[i];
    EXPECT_EQ(p.Find("name")->string, kParameters[i].name);
    EXPECT_TRUE(Same(p.Find("value")->number, example.values[i])) << kParameters[i].name;
    EXPECT_TRUE(sections.contains(p.Find("section")->string)) << kParameters[i].name;
    // The slider reaches the file's value (a log slider's lowest position is 0).
    const double value = example.values[i];
    EXPECT_TRUE((value >= p.Find("min")->number && value <= p.Find("max")->number) ||
                (value == 0 && p.Find("log")->boolean))
        << kParameters[i].name;
  }
}

TEST(ExplorerPage, SectionsFollowTheParameterTable) {
  // The names must exist in the parameter table, because the index that ParameterIndex returns is
  // dereferenced unchecked.
  const std::pair<const char*, const char*> cases[] = {
      {"na0", "medium"},  {"B0", "medium"},         {"kv", "initial state"}, {"clInit", "initial state"},
      {"alpha", "pumps"}, {"gamma", "pumps"},       {"pcl", "channels"},     {"inc", "cotransport"},
      {"ilkcc", "cotransport"}, {"kp", "exchange"}, {"hp", "records"},
  };
  for (const auto& [name, section] : cases) {
    EXPECT_EQ(SectionOf(kParameters[*ParameterIndex(name)]), section) << name;
  }
  EXPECT_TRUE(SliderRangeOf(*ParameterIndex("beta"), 0.039).log);
  EXPECT_FALSE(SliderRangeOf(*ParameterIndex("na0"), 140).log);
  // A value of 0 still gets a log slider. Its lower end must be above 0, as zero has no logarithm,
  // so the range itself cannot hold the value; the test above allows for this case.
  const SliderRange zero = SliderRangeOf(*ParameterIndex("ilc"), 0.0);
  EXPECT_TRUE(zero.log && zero.min > 0);
}

}  // namespace
}  // namespace cell::explore
