// A bounded load on a running cellexplore: CLIENTS threads, each with a
// connection of its own, send RUNS run requests each (the example with a
// beta of its own per request, so no two are alike) and check every answer.
// Prints the runs per second; exits 1 if any answer was not a run.
//
//   explore_load ADDRESS [CLIENTS [RUNS]]     (default 8 clients, 2,000 runs each)
//
// ADDRESS is the line cellexplore printed (http://127.0.0.1:PORT/?token=T).
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/shortest_text.h"

int main(int argc, char** argv) {
  std::smatch m;
  const std::string address = argc > 1 ? argv[1] : "";
  if (!std::regex_match(address, m, std::regex(R"(http://127\.0\.0\.1:([0-9]+)/\?token=([0-9a-f]+))"))) {
    std::fprintf(stderr, "usage: explore_load http://127.0.0.1:PORT/?token=TOKEN [CLIENTS [RUNS]]\n");
    return 2;
  }
  const int port = std::stoi(m[1]);
  const std::string token = m[2];
  const int clients = argc > 2 ? std::atoi(argv[2]) : 8;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 2000;

  std::atomic<int> failed = 0, ready = 0;
  std::atomic<bool> go = false;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_bearer_token_auth(token.c_str());
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      ++ready;
      while (!go) std::this_thread::yield();
      for (int r = 0; r < runs; ++r) {
        const double beta = 0.01 + 1e-6 * (c * runs + r);
        const auto answer = client.Post("/api/run", "{\"parameters\":{\"beta\":" + cell::ShortestText(beta) + "}}",
                                        "application/json");
        if (!answer || answer->status != 200 || !answer->body.starts_with("{\"outcome\":\"complete\"")) ++failed;
      }
    });
  }
  while (ready < clients) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  go = true;
  for (std::thread& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int total = clients * runs;
  std::printf("%d runs from %d clients in %.3f s: %.0f runs/s (%d failed)\n", total, clients, seconds,
              total / seconds, failed.load());
  return failed == 0 ? 0 : 1;
}
