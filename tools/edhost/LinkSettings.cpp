// edhost's reading of the settings: one table a kind of text, read by the link
// and by explain alike.
#include "tools/edhost/LinkSettings.h"

#include <cstdlib>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"

namespace edhost {
namespace {

// Codes are looked up by value, not by position, so a table may have gaps: parity uses 1, 2 and 4.
struct Code {
  int value;
  const char* meaning;
};

constexpr Code kSioTypes[] = {{1, "RS-232C"}, {2, "RS-422"}, {4, "RS-485, two-wire"}};
constexpr Code kLengths[] = {{1, "7 data bits"}, {2, "8 data bits"}};
constexpr Code kParities[] = {{1, "no parity"}, {2, "even parity"}, {4, "odd parity"}};
constexpr Code kStops[] = {{1, "1 stop bit"}, {2, "2 stop bits"}};
constexpr Code kFlows[] = {{1, "no flow control"}, {4, "RTS/CTS flow control"}};
constexpr Code kWordOrders[] = {{0, "low word first in double and quad words"},
                                {1, "high word first in double and quad words"}};
constexpr Code kBitWrites[] = {
    {0, "writing one bit of a holding register is refused"},
    {1,
     "one bit of a holding register is written by reading the register (FC03), changing "
     "the bit and writing it back (FC06): not atomic"}};

// An unknown code gives a sentence and not an error, so explaining a text never stops halfway:
// parity 3 reads "code 3 has no meaning on the link".
template <std::size_t N>
std::string codeMeaning(const Code (&codes)[N], int value) {
  for (const Code& code : codes) {
    if (code.value == value) return code.meaning;
  }
  return "code " + std::to_string(value) + " has no meaning on the link";
}

// Only a count of 1 takes the singular; 0 gives "0 retries".
std::string plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string readLimit(int value, const char* elements, const char* function) {
  return "at most " + std::to_string(value) + " " + elements + " a read request (" + function + ")";
}

// A limit of 1 rules out the multiple-write function, so only the single one is named. A limit of
// 100 coils reads "at most 100 coils a write request (FC15; FC05 for one)".
std::string writeLimit(int value, const char* elements, const char* single, const char* multiple) {
  if (value == 1) return std::string("single writes only (") + single + ")";
  return "at most " + std::to_string(value) + " " + elements + " a write request (" + multiple +
         "; " + single + " for one)";
}

// The meaning is a plain function pointer, so the lambdas in the tables must not capture anything;
// that also lets the tables be constexpr.
struct KeyReading {
  const char* key;
  std::string (*meaning)(int value);
};

// Explains the same keys that readPortSettings() turns into values, with the same scales: Speed
// 192 is 19200 bit/s in both. A change to a code or a scale has to be made in both places, or the
// explanation will differ from what the link does.
constexpr KeyReading kPortReadings[] = {
    {"SIOType", [](int v) { return codeMeaning(kSioTypes, v); }},
    {"Speed", [](int v) { return std::to_string(v * 100) + " bit/s"; }},
    {"Length", [](int v) { return codeMeaning(kLengths, v); }},
    {"Parity", [](int v) { return codeMeaning(kParities, v); }},
    {"Stop", [](int v) { return codeMeaning(kStops, v); }},
    {"Flow", [](int v) { return codeMeaning(kFlows, v); }},
    {"Timeout", [](int v) { return "a response within " + plural(v, "second", "seconds"); }},
    {"Retry",
     [](int v) {
       // The first try is not a retry, so Retry 2 is explained as 3 tries.
       return plural(v, "retry", "retries") + " after a first try that got no valid answer (" +
              plural(v + 1, "try", "tries") + ")";
     }},
    {"TxWait",
     [](int v) {
       return plural(v, "millisecond", "milliseconds") + " of silence before each request";
     }},
    {"DefTxVal", [](int) { return std::string("not used by the link"); }},
    {"VCC", [](int) { return std::string("not used by the link"); }},
};

// The counterpart of readNodeSettings(). Keys the link ignores are listed too, so that they read
// "not used by the link" and not the "not read by the link" given to a key that is in no table.
constexpr KeyReading kNodeReadings[] = {
    {"Model", [](int) { return std::string("not used by the link"); }},
    {"SlvAddr", [](int v) { return "slave address " + std::to_string(v); }},
    {"RdCoil", [](int v) { return readLimit(v, "coils", "FC01"); }},
    {"WtCoil", [](int v) { return writeLimit(v, "coils", "FC05", "FC15"); }},
    {"RdDI", [](int v) { return readLimit(v, "discrete inputs", "FC02"); }},
    {"RdIR", [](int v) { return readLimit(v, "input registers", "FC04"); }},
    {"RdHR", [](int v) { return readLimit(v, "holding registers", "FC03"); }},
    {"WtHR", [](int v) { return writeLimit(v, "holding registers", "FC06", "FC16"); }},
    {"BitWtHR", [](int v) { return codeMeaning(kBitWrites, v); }},
    {"IECOdr", [](int) { return std::string("not used by the link"); }},
    {"DWOdr", [](int v) { return codeMeaning(kWordOrders, v); }},
};

// Keeps every line in its order, repeated keys included, whereas settingsValues() keeps one value
// a key. Keys must match exactly, case included. A line without '=' is taken whole as its key, so
// it normally gets the default meaning.
template <std::size_t N>
std::vector<Explained> explain(const KeyReading (&readings)[N], const String16& text) {
  std::vector<Explained> lines;
  for (const String16& line16 : settingsLines(text)) {
    const std::string line = toUtf8(line16);
    const std::size_t equals = line.find('=');
    const std::string key = line.substr(0, equals);
    std::string meaning = "not read by the link";
    for (const KeyReading& reading : readings) {
      if (key == reading.key) meaning = reading.meaning(std::atoi(line.c_str() + equals + 1));
    }
    lines.push_back({line, meaning});
  }
  return lines;
}

// A missing key is an error that names it. Looking it up with [] would put in a 0, which could
// pass for a real setting.
int valueOf(const std::map<std::string, int>& values, const char* key) {
  const auto found = values.find(key);
  if (found == values.end()) throw InputError(std::string("the settings hold no ") + key);
  return found->second;
}

// Assignment overwrites, so the later of two equal keys wins, within one text and across calls on
// the same map. Text that does not start with a number counts as 0.
void readValues(const String16& text, std::map<std::string, int>& values) {
  for (const String16& line16 : settingsLines(text)) {
    const std::string line = toUtf8(line16);
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
  }
}

}  // namespace

// The order of the two reads gives the text its precedence: with Retry=2 in the defaults and
// Retry=5 in the text, the result is 5. Swapped, the defaults would win.
std::map<std::string, int> settingsValues(const String16& defaults, const String16& text) {
  std::map<std::string, int> values;
  readValues(defaults, values);
  readValues(text, values);
  return values;
}

// Each choice tests for particular codes and lets the rest fall to its last branch: RS-232C, 8
// data bits, even parity, 1 stop bit, no RTS/CTS. A key missing from the map throws InputError.
PortSettings readPortSettings(const std::map<std::string, int>& values) {
  PortSettings port;
  const int sio = valueOf(values, "SIOType");
  port.sio = sio == 4 ? SioType::kRs485 : sio == 2 ? SioType::kRs422 : SioType::kRs232c;
  // The text holds hundreds of bit/s: 192 becomes 19200.
  port.baud = valueOf(values, "Speed") * 100;
  port.dataBits = valueOf(values, "Length") == 1 ? 7 : 8;
  const int parity = valueOf(values, "Parity");
  port.parity = parity == 1 ? 'N' : parity == 4 ? 'O' : 'E';
  port.stopBits = valueOf(values, "Stop") == 2 ? 2 : 1;
  port.rtsCts = valueOf(values, "Flow") == 4;
  // The text holds whole seconds, the port milliseconds: 2 becomes 2000.
  port.timeoutMs = valueOf(values, "Timeout") * 1000;
  port.retries = valueOf(values, "Retry");
  port.txWaitMs = valueOf(values, "TxWait");
  return port;
}

NodeSettings readNodeSettings(const std::map<std::string, int>& values) {
  NodeSettings node;
  node.slave = valueOf(values, "SlvAddr");
  const auto limit = [&](const char* key) { return static_cast<uint32_t>(valueOf(values, key)); };
  // The order is fixed by the areas that index this list: coils, discrete inputs, input registers,
  // holding registers. Swapping two entries would apply one area's limit to another without any
  // error. The gap, also part of these limits, is not set here.
  node.reads.perRequest = {limit("RdCoil"), limit("RdDI"), limit("RdIR"), limit("RdHR")};
  node.writeCoils = limit("WtCoil");
  node.writeRegisters = limit("WtHR");
  node.bitWrites = valueOf(values, "BitWtHR") == 1;
  node.highWordFirst = valueOf(values, "DWOdr") == 1;
  return node;
}

// A 19200 8E1 line gives Speed 192, Length 2, Parity 2 and Stop 1. Stop needs no mapping, as its
// code equals the number of stop bits; a parity other than 'N' or 'E' is written as odd.
std::map<std::string, int> lineKeyValues(const PortSettings& port) {
  return {{"Speed", port.baud / 100},
          {"Length", port.dataBits == 7 ? 1 : 2},
          {"Parity", port.parity == 'N'   ? 1
                     : port.parity == 'E' ? 2
                                          : 4},
          {"Stop", port.stopBits}};
}

// The parity letter is turned back into its code so that its wording comes from the table
// explainPort() uses. The origins are texts already stored in the port settings; nothing is worked
// out about them here.
std::string lineOrigins(const PortSettings& port) {
  const LineOrigins& from = port.from;
  const std::string parityName = codeMeaning(kParities, port.parity == 'N'   ? 1
                                                        : port.parity == 'E' ? 2
                                                                             : 4);
  return std::to_string(port.baud) + " bit/s (" + from.baud + "), " +
         plural(port.dataBits, "data bit", "data bits") + " (" + from.dataBits + "), " +
         parityName + " (" + from.parity + "), " + plural(port.stopBits, "stop bit", "stop bits") +
         " (" + from.stopBits + "), time-out " + timeoutName(port.timeoutMs) + " (" + from.timeout +
         "), " + plural(port.retries, "retry", "retries") + " (" + from.retries + "), TxWait " +
         std::to_string(port.txWaitMs) + " ms (" + from.txWait + ")";
}

std::vector<Explained> explainPort(const String16& text) { return explain(kPortReadings, text); }
std::vector<Explained> explainNode(const String16& text) { return explain(kNodeReadings, text); }

}  // namespace edhost
