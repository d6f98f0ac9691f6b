// cellexplore itself on a socket: it answers on 127.0.0.1 alone, refuses
// what the API refuses (also bodies the HTTP library stops reading), gives
// many clients at once each its own run, and stops cleanly on SIGINT and
// SIGTERM. Nothing here waits a fixed time: each step blocks on the
// program's output, a socket or waitpid, bounded by the test's timeout.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "base/shortest_text.h"
#include "e2e/program_runner.h"
#include "explore/result_json.h"
#include "explore/steady_json.h"

namespace {

using cell::explore::ResultJson;
using cell::explore::WithSteadyState;

// A running cellexplore; killed at the end of the test if still running.
class Server {
 public:
  explicit Server(std::vector<std::string> arguments = {}) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    errors_ = dir_ / "stderr";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      std::freopen(errors_.c_str(), "w", stderr);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(CELLEXPLORE_BIN)};
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(CELLEXPLORE_BIN, argv.data());
      _exit(127);
    }
    close(out[1]);
    // The first line of standard output is the address.
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(out[0]);
    std::smatch m;
    if (std::regex_match(address_, m, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]{32}))"))) {
      port_ = std::stoi(m[1]);
      token_ = m[2];
    }
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Sends `signal` and waits for the program to end: its exit status (-1
  // when killed by a signal) and its standard error.
  std::pair<int, std::string> Stop(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, e2e::ReadFile(errors_)};
  }

  const std::string& address() const { return address_; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_bearer_token_auth(token_.c_str());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    return client;
  }

 private:
  e2e::WorkDir dir_;
  std::filesystem::path errors_;
  pid_t pid_ = -1;
  std::string address_, token_;
  int port_ = 0;
};

std::string RunBody(double beta) {
  return "{\"parameters\":{\"beta\":" + cell::ShortestText(beta) + "}}";
}
std::string Expected(double beta) {
  cell::Parameters p = cell::Parameters::Example();
  p.Set("beta", beta);
  return WithSteadyState(ResultJson(cell::Simulate(p)), p);
}

TEST(CellexploreServer, AnswersWithTheTokenAndRefusesOtherwise) {
  Server server;
  ASSERT_NE(server.port(), 0) << "no address printed: " << server.address();
  httplib::Client client = server.Client();

  auto page = client.Get(("/?token=" + server.token()).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Set-Cookie").find("SameSite=Strict"), std::string::npos);
  EXPECT_GT(client.Get("/chart.js")->body.size(), 10'000u);  // the installed Chart.js

  auto run = client.Post("/api/run", RunBody(0.02), "application/json");
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 200);
  EXPECT_EQ(run->body, Expected(0.02));

  // A body over the limit is refused before it is read in full.
  auto large = client.Post("/api/run", std::string(65 * 1024, ' '), "application/json");
  ASSERT_TRUE(large);
  EXPECT_EQ(large->status, 413);
  EXPECT_NE(large->body.find("larger than 65536 bytes"), std::string::npos) << large->body;

  httplib::Client anonymous("127.0.0.1", server.port());
  auto refused = anonymous.Post("/api/run", "{}", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto rebound = client.Get("/api/parameters", {{"Host", "attacker.example:" + std::to_string(server.port())}});
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound->status, 403);
}

// Listening on 127.0.0.1 alone: the kernel's table shows that address and
// no other, and another loopback address (127.0.0.2) is refused.
TEST(CellexploreServer, ListensOnLoopbackAlone) {
  Server server;
  ASSERT_NE(server.port(), 0) << server.address();
  std::ifstream table("/proc/net/tcp");
  std::string line;
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", server.port());
  std::vector<std::string> listening;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.ends_with(port)) listening.push_back(local);
  }
  EXPECT_EQ(listening, std::vector<std::string>{std::string("0100007F") + port});

  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in other{};
  other.sin_family = AF_INET;
  other.sin_port = htons(static_cast<uint16_t>(server.port()));
  inet_pton(AF_INET, "127.0.0.2", &other.sin_addr);
  const int connected = connect(s, reinterpret_cast<sockaddr*>(&other), sizeof other);
  const int error = errno;
  close(s);
  EXPECT_EQ(connected, -1);
  EXPECT_EQ(error, ECONNREFUSED);
}

// Eight clients at once, each with runs of its own values: every answer is
// the library's for exactly those values (no run sees another's state).
TEST(CellexploreServer, ManyClientsAtOnceEachGetTheirOwnRuns) {
  Server server;
  ASSERT_NE(server.port(), 0) << server.address();
  constexpr int kClients = 8, kRuns = 40;
  std::vector<std::string> expected;
  for (int i = 0; i < kClients * kRuns; ++i) expected.push_back(Expected(0.001 * (i + 1)));
  std::vector<int> wrong(kClients, 0);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client = server.Client();
      for (int r = 0; r < kRuns; ++r) {
        const int i = r * kClients + c;
        auto answer = client.Post("/api/run", RunBody(0.001 * (i + 1)), "application/json");
        if (!answer || answer->status != 200 || answer->body != expected[i]) ++wrong[c];
      }
    });
  }
  for (std::thread& t : clients) t.join();
  EXPECT_EQ(wrong, std::vector<int>(kClients, 0));
}

TEST(CellexploreServer, StopsCleanlyOnSigintAndSigterm) {
  for (const auto& [signal, name] : {std::pair{SIGINT, "SIGINT"}, std::pair{SIGTERM, "SIGTERM"}}) {
    Server server;
    ASSERT_NE(server.port(), 0) << server.address();
    httplib::Client client = server.Client();
    ASSERT_TRUE(client.Get("/api/parameters"));
    const int port = server.port();
    const auto [status, errors] = server.Stop(signal);
    EXPECT_EQ(status, 0) << name << ": " << errors;
    EXPECT_NE(errors.find(std::string("cellexplore: stopped (") + name + ")"), std::string::npos) << errors;
    httplib::Client after("127.0.0.1", port);
    EXPECT_FALSE(after.Get("/"));
  }
}

TEST(CellexploreProgram, RefusesToStartWithWordsAndStatus) {
  e2e::WorkDir dir;
  e2e::WriteFile(dir / "bad.txt", "title\r\n140 5.8 116 1.0 4x8.2\r\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* words;
  };
  const Case cases[] = {
      {{"--chart-library", (dir / "missing.js").string()}, 1, "install Debian's libjs-chart.js"},
      {{"bad.txt"}, 1, "bad.txt line 2"},
      {{"no-such-file.txt"}, 1, "cannot read the parameter file no-such-file.txt: No such file"},
      {{"--port", "70000"}, 2, "--port needs a whole number from 0 to 65535, not '70000'"},
      {{"--colour"}, 2, "unknown option --colour"},
      {{"a.txt", "b.txt"}, 2, "one parameter file at most"},
  };
  for (const Case& c : cases) {
    const e2e::CommandResult r = e2e::RunCommand(dir, CELLEXPLORE_BIN, c.arguments);
    EXPECT_EQ(r.status, c.status) << c.words << ": " << r.err;
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  const e2e::CommandResult help = e2e::RunCommand(dir, CELLEXPLORE_BIN, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Examples:"), std::string::npos);
}

}  // namespace
