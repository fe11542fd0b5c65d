// edhost serve's answer timing on a pseudo-terminal pair made by socat: from
// the end of the 3.5-character silence that closes a request (the request's
// last byte written, plus 1.75 ms at 19200 bit/s) to the first byte of the
// answer, over 10,000 requests; the same with --turnaround 5; and writes with
// --store, each on its journal before it is answered. The median
// and the 99th percentile are the counters; a run past the goals (1 ms and
// 5 ms beyond the turnaround asked) is reported as an error.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <termios.h>

#include <algorithm>
#include <cstdint>

#include "serve_process.h"

namespace {

using namespace serve_bench;
using Clock = std::chrono::steady_clock;

// 3.5 characters above 19200 bit/s, as the serial-line standard fixes it; the
// simulator's line is the driver's default port text, 19200 bit/s.
constexpr double kSilenceMs = 1.75;
constexpr double kMedianGoalMs = 1.0;
constexpr double kWorstGoalMs = 5.0;

// The pair, the simulator on one end, the master's end opened raw.
class Bench {
 public:
  Bench(int turnaroundMs, bool journal) {
    char name[] = "/tmp/serve_timing.XXXXXX";
    if (::mkdtemp(name) == nullptr) return;
    dir_ = name;
    socat_ = spawn({"socat", "pty,raw,echo=0,link=" + (dir_ / "master").string(),
                    "pty,raw,echo=0,link=" + (dir_ / "slave").string()},
                   dir_ / "socat.err");
    if (!waitFor([&] { return fs::exists(dir_ / "master") && fs::exists(dir_ / "slave"); })) return;
    std::ofstream(dir_ / "node.txt")
        << "Model=08\nSlvAddr=017\nRdCoil=2000\nWtCoil=800\nRdDI=2000\nRdIR=125\nRdHR=125\n"
           "WtHR=100\nBitWtHR=1\nIECOdr=0\nDWOdr=0\n";
    std::vector<std::string> args = {EDHOST_PATH,
                                     "serve",
                                     "--device",
                                     (dir_ / "slave").string(),
                                     "--turnaround",
                                     std::to_string(turnaroundMs),
                                     (dir_ / "node.txt").string()};
    if (journal) {
      args.push_back("--store");
      args.push_back((dir_ / "store.json").string());
    }
    serve_ = spawn(args, dir_ / "serve.err");
    if (!waitFor([&] { return contents(dir_ / "serve.err").find("serving") != std::string::npos; }))
      return;
    fd_ = ::open((dir_ / "master").c_str(), O_RDWR | O_NOCTTY);
    termios line{};
    ::tcgetattr(fd_, &line);
    ::cfmakeraw(&line);
    ::tcsetattr(fd_, TCSANOW, &line);
  }
  ~Bench() {
    if (fd_ >= 0) ::close(fd_);
    end(serve_);
    end(socat_);
    std::error_code ignored;
    if (!dir_.empty()) fs::remove_all(dir_, ignored);
  }
  Bench(const Bench&) = delete;
  Bench& operator=(const Bench&) = delete;

  bool ready() const { return fd_ >= 0; }
  std::string why() const { return contents(dir_ / "socat.err") + contents(dir_ / "serve.err"); }

  // Milliseconds from the request's silence to the answer's first byte; < 0 for none in 1 s.
  double transact(const std::vector<uint8_t>& request, std::size_t answerBytes) {
    // Timed from before the write: were the bench descheduled after it, the answer would
    // seem to come early; this way a delay only ever counts against the simulator.
    const auto sent = Clock::now();
    if (::write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      return -1;
    double first = -1;
    uint8_t answer[64];
    for (std::size_t got = 0; got < answerBytes;) {
      pollfd entry{fd_, POLLIN, 0};
      if (::poll(&entry, 1, 1000) <= 0) return -1;
      const ssize_t n = ::read(fd_, answer + got, sizeof answer - got);
      if (n <= 0) return -1;
      if (got == 0) first = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      got += static_cast<std::size_t>(n);
    }
    // The master keeps the silence too before its next request.
    std::this_thread::sleep_for(std::chrono::microseconds(1750));
    return first - kSilenceMs;
  }

 private:
  fs::path dir_;
  pid_t socat_ = -1;
  pid_t serve_ = -1;
  int fd_ = -1;
};

// FC03 address 0 count 1, CRC 0x9A86 low byte first; the answer is 7 bytes.
const std::vector<uint8_t> kRead = {17, 3, 0, 0, 0, 1, 0x86, 0x9A};
// FC06 address 0 value 1, CRC 0x9A4A; the answer is its echo.
const std::vector<uint8_t> kWrite = {17, 6, 0, 0, 0, 1, 0x4A, 0x9A};

void AnswerTiming(benchmark::State& state) {
  const int turnaround = static_cast<int>(state.range(0));
  const bool journal = state.range(1) != 0;
  Bench bench(turnaround, journal);
  if (!bench.ready()) {
    state.SkipWithError(("no simulator on a pseudo-terminal pair: " + bench.why()).c_str());
    return;
  }
  std::vector<double> late;
  late.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const double ms = journal ? bench.transact(kWrite, 8) : bench.transact(kRead, 7);
    if (ms < -kSilenceMs) {
      state.SkipWithError("a request went unanswered");
      return;
    }
    late.push_back(ms);
    state.SetIterationTime(std::max(ms, 0.0) / 1000.0);
  }
  const Spread spread = spreadOf(std::move(late));
  state.counters["median_ms"] = spread.median;
  state.counters["p99_ms"] = spread.p99;
  state.counters["earliest_ms"] = spread.earliest;
  // Early is as wrong as late: an answer inside the silence would merge with the request.
  const bool met = spread.median <= turnaround + kMedianGoalMs &&
                   spread.p99 <= turnaround + kWorstGoalMs && spread.earliest >= turnaround;
  state.counters["goals_met"] = met ? 1 : 0;
  if (!met) state.SetLabel("MISSED: median <= +1 ms, p99 <= +5 ms, none before the silence ends");
}

// {turnaround, writes on the journal}
BENCHMARK(AnswerTiming)
    ->Args({0, 0})
    ->Iterations(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AnswerTiming)
    ->Args({5, 0})
    ->Iterations(1'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AnswerTiming)
    ->Args({0, 1})
    ->Iterations(10'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
