// Port and node settings validation: the default texts, realistic edited
// texts, and texts of 1, 2 and 4 MB of lines to show that the time grows
// linearly; beside the floor of one pass that finds the text's CR LFs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "driver/CMOD_SIOM.h"
#include "tests/cases/cases.h"

namespace {

// The code and the count are fixed when the text is built, so a run compares results against them
// and derives neither inside a measured call.
struct SettingsText {
  String16 text;
  uint32_t code;        // expected
  uint32_t lineBreaks;  // what the floor counts
};

// Takes the length from the string rather than from a terminator, which gives the floor's own scan
// an independent count to be checked against.
uint32_t countLineBreaks(const String16& text) {
  uint32_t count = 0;
  // Written as i + 1 < size because size - 1 would wrap for an empty text. The bound also keeps
  // text[i + 1] inside, and a lone CR at the end is not counted.
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    count += text[i] == u'\r' && text[i + 1] == u'\n';
  return count;
}

SettingsText settingsText(std::string_view ascii, uint32_t code) {
  String16 text = bench::widen(ascii);
  // Counted in a statement of its own because the braces below are evaluated left to right: a
  // count written there would see the text after it was moved from.
  const uint32_t lineBreaks = countLineBreaks(text);
  return {std::move(text), code, lineBreaks};
}

// What engineers leave in a settings text: other values, another order,
// lines of their own, and the faults the validation must find.
const bench::Mix<SettingsText>& editedPortTexts() {
  // A line fault is expected as the base plus the line's position counted from 0: Speed=19200 is
  // on the second line, so base + 1, and Flow=2 on the sixth, so base + 5. Lines with other keys
  // and a repeated Speed are expected to pass, while "Speed =0192", with a space before the sign,
  // is expected to count as a missing key.
  static const bench::Mix<SettingsText> texts({
      settingsText("SIOType=2\r\nSpeed=1152\r\nLength=1\r\nParity=4\r\nStop=2\r\nFlow=4\r\n"
                   "Timeout=010\r\nRetry=005\r\nTxWait=000\r\nDefTxVal=0\r\nVCC=1",
                   ED_RESULT_OK),
      settingsText("VCC=0\r\nDefTxVal=1\r\nTxWait=003\r\nRetry=002\r\nTimeout=003\r\nFlow=1\r\n"
                   "Stop=1\r\nParity=2\r\nLength=2\r\nSpeed=0096\r\nSIOType=4",
                   ED_RESULT_OK),
      settingsText("Comment=line 2 panel\r\nSIOType=1\r\nSpeed=0384\r\nLength=2\r\nParity=2\r\n"
                   "Stop=1\r\nNote=x\r\nFlow=1\r\nTimeout=127\r\nRetry=255\r\nTxWait=255\r\n"
                   "DefTxVal=1\r\nVCC=0",
                   ED_RESULT_OK),
      settingsText("SIOType=1\r\nSpeed=0192\r\nSpeed=0576\r\nLength=2\r\nParity=2\r\nStop=1\r\n"
                   "Flow=1\r\nTimeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=1\r\nVCC=0",
                   ED_RESULT_OK),
      settingsText("SIOType=1\r\nSpeed=19200\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=1\r\n"
                   "Timeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=1\r\nVCC=0",
                   ED_RESULT_PORT_LINE_BASE + 1),
      settingsText("SIOType=1\r\nSpeed=0192\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=2\r\n"
                   "Timeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=1\r\nVCC=0",
                   ED_RESULT_PORT_LINE_BASE + 5),
      settingsText("SIOType=1\r\nSpeed=0192\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=1\r\n"
                   "Timeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=1",
                   ED_RESULT_PORT_INCOMPLETE),
      settingsText("SIOType=1\r\nSpeed =0192\r\nLength=2\r\nParity=2\r\nStop=1\r\nFlow=1\r\n"
                   "Timeout=003\r\nRetry=002\r\nTxWait=003\r\nDefTxVal=1\r\nVCC=0",
                   ED_RESULT_PORT_INCOMPLETE),
  });
  return texts;
}

const bench::Mix<SettingsText>& editedNodeTexts() {
  static const bench::Mix<SettingsText> texts({
      settingsText("Model=15\r\nSlvAddr=247\r\nRdCoil=0016\r\nWtCoil=001\r\nRdDI=0992\r\n"
                   "RdIR=062\r\nRdHR=001\r\nWtHR=040\r\nBitWtHR=0\r\nIECOdr=0\r\nDWOdr=1",
                   ED_RESULT_OK),
      settingsText("DWOdr=0\r\nIECOdr=0\r\nBitWtHR=1\r\nWtHR=100\r\nRdHR=125\r\nRdIR=125\r\n"
                   "RdDI=2000\r\nWtCoil=800\r\nRdCoil=2000\r\nSlvAddr=017\r\nModel=04",
                   ED_RESULT_OK),
      settingsText("Model=08\r\nSlvAddr=001\r\nRdCoil=2000\r\nWtCoil=800\r\nRdDI=2000\r\n"
                   "RdIR=125\r\nRdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0\r\n"
                   "Model=09",
                   ED_RESULT_OK),
      settingsText("Model=08\r\nSlvAddr=002\r\nRdCoil=2016\r\nWtCoil=800\r\nRdDI=2000\r\n"
                   "RdIR=125\r\nRdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0",
                   ED_RESULT_NODE_LINE_BASE + 2),
      settingsText("Comment=x\r\nModel=08\r\nSlvAddr=001\r\nRdCoil=2000\r\nWtCoil=800\r\n"
                   "RdDI=2000\r\nRdIR=125\r\nRdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=0",
                   ED_RESULT_NODE_LINE_BASE),
      settingsText("Model=08\r\nSlvAddr=001\r\nRdCoil=2000\r\nWtCoil=800\r\nRdDI=2000\r\n"
                   "RdIR=125\r\nRdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=0",
                   ED_RESULT_NODE_INCOMPLETE),
      settingsText("Model=08\r\nSlvAddr=001\r\nRdCoil=2000\r\nWtCoil=800\r\nRdDI=2000\r\n"
                   "RdIR=125\r\nRdHR=125\r\nWtHR=100\r\nBitWtHR=1\r\nIECOdr=1\r\nDWOdr=0",
                   ED_RESULT_NODE_LINE_BASE + 9),
      settingsText("Model=00\r\nSlvAddr=100\r\nRdCoil=0512\r\nWtCoil=256\r\nRdDI=0064\r\n"
                   "RdIR=100\r\nRdHR=010\r\nWtHR=099\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=1",
                   ED_RESULT_OK),
  });
  return texts;
}

// Each mix holds a single text, so these runs measure the same input on every call.
const bench::Mix<SettingsText>& defaultText(bool node) {
  static const bench::Mix<SettingsText> port({settingsText(cases::kDefaultPortText, ED_RESULT_OK)});
  static const bench::Mix<SettingsText> nodeText(
      {settingsText(cases::kDefaultNodeText, ED_RESULT_OK)});
  return node ? nodeText : port;
}

// The default text repeated, joined by CR LF, to at least `megabytes` MB:
// every line valid, so the validation reads it all.
SettingsText largeText(const char* block, std::size_t megabytes) {
  // Despite its name this is the whole block, with all the lines of a default text, and not one
  // line.
  const String16 line = bench::widen(block);
  String16 text = line;
  // The size is in bytes, two for each unit, so 1 MB is 524,288 units. The text passes the target
  // by less than one block and its CR LF, and it ends without a CR LF, as the block is added last.
  while (text.size() * sizeof(u16char) < megabytes * 1024 * 1024) {
    text += u"\r\n";
    text += line;
  }
  const uint32_t lineBreaks = countLineBreaks(text);
  return {std::move(text), ED_RESULT_OK, lineBreaks};
}

// The returned reference stays valid for the whole run, since the vector is not changed once it is
// filled.
const bench::Mix<SettingsText>& largeTexts(bool node, std::size_t megabytes) {
  // The first call, whatever its size, builds all six texts, about 14 MB together. This happens
  // while the caller's arguments are evaluated, before the mix is run.
  static std::vector<bench::Mix<SettingsText>> texts = [] {
    constexpr std::size_t kSizes[] = {1, 2, 4};
    std::vector<bench::Mix<SettingsText>> all;
    for (const char* block : {cases::kDefaultPortText, cases::kDefaultNodeText}) {
      for (std::size_t size : kSizes) all.emplace_back(std::vector{largeText(block, size)});
    }
    return all;
  }();
  // Follows the fill order, port 1, 2, 4 and then node 1, 2, 4: node at 2 MB is 3 + 1 = 4. Any
  // size other than 1 or 2 selects the 4 MB text, so a new size needs changes here and in kSizes.
  const std::size_t index = megabytes == 1 ? 0 : megabytes == 2 ? 1 : 2;
  return texts[(node ? 3 : 0) + index];
}

// An empty string means the code is the expected one.
std::string codeProblem(const SettingsText& t, uint32_t code) {
  if (code == t.code) return {};
  // Cut to 80 characters so that a failure on a text of megabytes stays readable.
  return bench::join("code ", std::to_string(code), ", expected ", std::to_string(t.code),
                     " for \"", bench::narrow(t.text.c_str()).substr(0, 80), "\"");
}

// The flag selects the validator and must match the kind of texts passed, because their expected
// codes belong to that validator.
void validate(benchmark::State& state, bool node, const bench::Mix<SettingsText>& texts) {
  CMOD_SIOM driver;
  // One lambda serves both the check and the bare call below, so what is checked is the same call
  // that is measured.
  auto call = [&](const SettingsText& t) {
    return node ? driver.ED_ValidatePlcConfig(ED_CONNECT_SERIAL, 0, t.text.c_str())
                : driver.ED_ValidatePortConfig(ED_CONNECT_SERIAL, t.text.c_str());
  };
  bench::runMix(
      state, texts, bench::Allocation::kMustNotAllocate,
      [&](const SettingsText& t) { return codeProblem(t, call(t)); }, call);
}

// One pass over the text that finds its CR LFs, without a branch per CR.
uint32_t scanLineBreaks(const u16char* text) {
  uint32_t count = 0;
  // Reading text[1] stays within the string: text[0] is not NUL here, so the next unit is at worst
  // the terminator. The single & evaluates both comparisons and avoids a short-circuit jump.
  for (; *text != u'\0'; ++text) count += (text[0] == u'\r') & (text[1] == u'\n');
  return count;
}

void floorLineBreaks(benchmark::State& state, const bench::Mix<SettingsText>& texts) {
  bench::runMix(
      state, texts, bench::Allocation::kMustNotAllocate,
      [](const SettingsText& t) {
        // Two differently written counts must agree, which holds as long as a text has no NUL
        // inside it, where this scan would stop early.
        const bool right = scanLineBreaks(t.text.c_str()) == t.lineBreaks;
        return right ? std::string() : std::string("wrong count of CR LFs");
      },
      [](const SettingsText& t) { return scanLineBreaks(t.text.c_str()); });
}

// The defaults the driver writes are the texts validated here.
void checkDefaults(benchmark::State& state) {
  CMOD_SIOM driver;
  u16char port[128];
  u16char node[128];
  driver.ED_GetDefaultPortSetting(ED_CONNECT_SERIAL, port);
  driver.ED_GetDefaultPlcSetting(ED_CONNECT_SERIAL, 0, node);
  // The comparison reads the buffer up to its NUL, so a difference in length is caught as well as
  // one in content.
  if (bench::widen(cases::kDefaultPortText) != port) {
    bench::fail(state, bench::join("default port text differs: ", bench::narrow(port)));
    return;
  }
  if (bench::widen(cases::kDefaultNodeText) != node) {
    bench::fail(state, bench::join("default node text differs: ", bench::narrow(node)));
    return;
  }
  // Nothing of interest is timed; the loop is there because the library requires a benchmark that
  // reports no error to run its state loop to the end.
  for (auto _ : state) benchmark::DoNotOptimize(port);
}

// In these wrappers the kind is given twice, once for the validator and once for the text, and the
// two must agree.
void portDefault(benchmark::State& state) { validate(state, false, defaultText(false)); }
void portEdited(benchmark::State& state) { validate(state, false, editedPortTexts()); }
void portLarge(benchmark::State& state, std::size_t mb) {
  validate(state, false, largeTexts(false, mb));
}
void nodeDefault(benchmark::State& state) { validate(state, true, defaultText(true)); }
void nodeEdited(benchmark::State& state) { validate(state, true, editedNodeTexts()); }
void nodeLarge(benchmark::State& state, std::size_t mb) {
  validate(state, true, largeTexts(true, mb));
}

// The floors take the same text objects as the validations, so the times of a pair can be compared
// directly.
void floorPortDefault(benchmark::State& state) { floorLineBreaks(state, defaultText(false)); }
void floorPortEdited(benchmark::State& state) { floorLineBreaks(state, editedPortTexts()); }
void floorPortLarge(benchmark::State& state, std::size_t mb) {
  floorLineBreaks(state, largeTexts(false, mb));
}
void floorNodeDefault(benchmark::State& state) { floorLineBreaks(state, defaultText(true)); }
void floorNodeEdited(benchmark::State& state) { floorLineBreaks(state, editedNodeTexts()); }
void floorNodeLarge(benchmark::State& state, std::size_t mb) {
  floorLineBreaks(state, largeTexts(true, mb));
}

// One iteration is enough, as the comparison is made before the loop.
BENCHMARK(checkDefaults)->Name("check/default_texts")->Iterations(1);
BENCHMARK(portDefault)->Name("validate/port/default");
BENCHMARK(floorPortDefault)->Name("floor/crlf/port/default");
BENCHMARK(portEdited)->Name("validate/port/edited");
BENCHMARK(floorPortEdited)->Name("floor/crlf/port/edited");
// The last argument is the size handed to the function; 1MB is only a label, which Name replaces.
// A changed size therefore needs its name changed too.
BENCHMARK_CAPTURE(portLarge, 1MB, 1)->Name("validate/port/1MB");
BENCHMARK_CAPTURE(portLarge, 2MB, 2)->Name("validate/port/2MB");
BENCHMARK_CAPTURE(portLarge, 4MB, 4)->Name("validate/port/4MB");
BENCHMARK_CAPTURE(floorPortLarge, 1MB, 1)->Name("floor/crlf/port/1MB");
BENCHMARK(nodeDefault)->Name("validate/node/default");
BENCHMARK(floorNodeDefault)->Name("floor/crlf/node/default");
BENCHMARK(nodeEdited)->Name("validate/node/edited");
BENCHMARK(floorNodeEdited)->Name("floor/crlf/node/edited");
BENCHMARK_CAPTURE(nodeLarge, 1MB, 1)->Name("validate/node/1MB");
BENCHMARK_CAPTURE(nodeLarge, 2MB, 2)->Name("validate/node/2MB");
BENCHMARK_CAPTURE(nodeLarge, 4MB, 4)->Name("validate/node/4MB");
BENCHMARK_CAPTURE(floorNodeLarge, 1MB, 1)->Name("floor/crlf/node/1MB");

}  // namespace
