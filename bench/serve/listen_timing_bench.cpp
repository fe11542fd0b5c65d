// edhost serve --listen's answer timing on 127.0.0.1: from just before a
// Modbus TCP request is written to its whole answer read, 10,000 FC03 requests
// one after the other on one connection; and 10,000 FC06 writes with --store,
// each on its journal before it is answered. The median and the 99th
// percentile are the counters; a run past the goals (1 ms and 5 ms) is marked.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdint>
#include <regex>

#include "serve_process.h"

namespace {

using namespace serve_bench;
using Clock = std::chrono::steady_clock;

constexpr double kMedianGoalMs = 1.0;
constexpr double kWorstGoalMs = 5.0;

// edhost serve on a port of the system's choosing, and one client connected to it.
class Bench {
 public:
  explicit Bench(bool journal) {
    char name[] = "/tmp/listen_timing.XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    dir_ = name;
    std::ofstream(dir_ / "node.txt")
        << "Model=08\nSlvAddr=017\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=125\n"
           "WtHR=100\nBitWtHR=1\nIECOdr=0\nDWOdr=0\n";
    std::vector<std::string> args = {EDHOST_PATH, "serve", "--listen", "127.0.0.1:0",
                                     (dir_ / "node.txt").string()};
    if (journal) {
      args.push_back("--store");
      args.push_back((dir_ / "store.json").string());
    }
    serve_ = spawn(args, dir_ / "serve.err");
    const std::regex serving("serving slave 17 on 127\\.0\\.0\\.1:([0-9]+)");
    std::smatch found;
    std::string err;
    if (!waitFor(
            [&] { return std::regex_search(err = contents(dir_ / "serve.err"), found, serving); }))
      return;
    connect(static_cast<uint16_t>(std::stoi(found[1].str())));
  }
  ~Bench() {
    if (fd_ >= 0) ::close(fd_);
    end(serve_);
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  bool ready() const { return fd_ >= 0; }
  std::string why() const { return contents(dir_ / "serve.err"); }

  // Milliseconds from the request's write to its whole answer read; < 0 for none in 1 s or an
  // answer that is not `expected` (its transaction set to the request's).
  double transact(std::vector<uint8_t> request, std::vector<uint8_t> expected) {
    const uint8_t high = static_cast<uint8_t>(transaction_ >> 8);
    const uint8_t low = static_cast<uint8_t>(transaction_ & 0xFF);
    request[0] = expected[0] = high;
    request[1] = expected[1] = low;
    ++transaction_;
    const auto sent = Clock::now();
    if (::send(fd_, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size()))
      return -1;
    std::vector<uint8_t> answer(expected.size());
    for (std::size_t got = 0; got < answer.size();) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, 1000) <= 0) return -1;
      const ssize_t n = ::recv(fd_, answer.data() + got, answer.size() - got, 0);
      if (n <= 0) return -1;
      got += static_cast<std::size_t>(n);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    return answer == expected ? ms : -1;
  }

 private:
  void connect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return;
    }
    // A request goes out at once, as a master's does, never held back for more.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fd_ = fd;
  }

  fs::path dir_;
  pid_t serve_ = -1;
  int fd_ = -1;
  uint16_t transaction_ = 1;
};

// MBAP header (transaction set per request, protocol 0, length, unit 17), then the PDU.
// FC03 address 0 count 1, answered with register 0's value, 0.
const std::vector<uint8_t> kRead = {0, 0, 0, 0, 0, 6, 17, 3, 0, 0, 0, 1};
const std::vector<uint8_t> kReadAnswer = {0, 0, 0, 0, 0, 5, 17, 3, 2, 0, 0};
// FC06 address 0 value 1: the answer is its echo.
const std::vector<uint8_t> kWrite = {0, 0, 0, 0, 0, 6, 17, 6, 0, 0, 0, 1};

void ListenAnswerTiming(benchmark::State& state) {
  const bool journal = state.range(0) != 0;
  Bench bench(journal);
  if (!bench.ready()) {
    state.SkipWithError(("no serve --listen to connect to: " + bench.why()).c_str());
    return;
  }
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const double ms = journal ? bench.transact(kWrite, kWrite) : bench.transact(kRead, kReadAnswer);
    if (ms < 0) {
      state.SkipWithError("a request went unanswered, or was answered wrongly");
      return;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  const Spread spread = spreadOf(std::move(times));
  state.counters["median_ms"] = spread.median;
  state.counters["p99_ms"] = spread.p99;
  state.counters["earliest_ms"] = spread.earliest;
  const bool met = spread.median <= kMedianGoalMs && spread.p99 <= kWorstGoalMs;
  state.counters["goals_met"] = met ? 1 : 0;
  if (!met) state.SetLabel("MISSED: median <= 1 ms, p99 <= 5 ms");
}

// {writes on the journal}
BENCHMARK(ListenAnswerTiming)
    ->Arg(0)
    ->Iterations(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ListenAnswerTiming)
    ->Arg(1)
    ->Iterations(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
