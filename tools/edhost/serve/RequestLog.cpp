// The request log and its summary.
#include "tools/edhost/serve/RequestLog.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/protocol/Functions.h"

namespace edhost::serve {
namespace {

using nlohmann::json;

// Indexed by the number of a Fault like faultName's table, and in the same order. kNone has no
// entry, so it must be ruled out before a lookup.
constexpr const char* kFaultDone[] = {"sent late", "lost: not sent", "sent with a bad CRC",
                                      "answered with an exception in its place"};

// One line of the JSON log. A text that is not UTF-8 (the readers refuse it) shows its bad
// bytes as U+FFFD: an exception here would end serve and leave the master without answers.
std::string dumped(const json& entry) {
  // The indent of -1 puts the whole entry on one line, and the false leaves non-ASCII text as it
  // is instead of escaping it.
  return entry.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The null check comes first: a function edhost does not know has no row.
bool is(const Reply& reply, protocol::Action action) {
  return reply.row != nullptr && reply.row->action == action;
}

// Four digits with leading zeros: 242 gives "0x00F2", six characters and the closing null, which
// fit the eight bytes.
std::string hex16(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", unsigned{value});
  return text;
}

// "address 0 count 4"; FC22's masks, FC23's write beside its read; "" for none.
std::string elementsOf(const Reply& reply) {
  // Built up front because two of the forms below use it. A read-write gives, for example, "read
  // address 0 count 4, write address 10 count 2".
  const std::string read =
      "address " + std::to_string(reply.address) + " count " + std::to_string(reply.count);
  if (is(reply, protocol::Action::kMaskWrite)) {
    return "address " + std::to_string(reply.address) + " AND mask " + hex16(reply.andMask) +
           " OR mask " + hex16(reply.orMask);
  }
  if (is(reply, protocol::Action::kReadWrite)) {
    return "read " + read + ", write address " + std::to_string(reply.writeAddress) + " count " +
           std::to_string(reply.writeCount);
  }
  // A count of 0 stands for a request without elements, so no address is shown for it.
  return reply.count == 0 ? "" : read;
}

// Who sent a TCP request, in a text line: " from 127.0.0.1:40312".
std::string from(const std::string& client) { return client.empty() ? "" : " from " + client; }

}  // namespace

void RequestLog::write(const std::string& line) {
  out_ << line << '\n';
  // Each line goes out at once: a master's test reads the log as it runs.
  flushOrFail(out_);
}

// Counts the request first, so the summary is the same for the JSON and the text form, then writes
// one line in the form chosen. `reply` holds what the slave answered before the fault; the fault
// is logged beside it.
void RequestLog::served(std::chrono::system_clock::time_point when, int slave, const Reply& reply,
                        Fault fault, const std::string& client) {
  ++requests_;
  ++byFunction_[slave][reply.function];
  // kNone is no kind of fault and must not be used as an index here.
  if (fault != Fault::kNone) ++faults_[static_cast<std::size_t>(fault)];
  if (reply.exception != 0) ++exceptions_[reply.exception];
  if (json_) {
    json entry = {{"time", isoTime(when)},    {"slave", slave},       {"function", reply.function},
                  {"address", reply.address}, {"count", reply.count}, {"tags", reply.tags}};
    // These keys appear for the functions that have them; a reader of the log must not expect them
    // in every entry.
    if (is(reply, protocol::Action::kMaskWrite)) {
      entry["andMask"] = reply.andMask;
      entry["orMask"] = reply.orMask;
    }
    if (is(reply, protocol::Action::kReadWrite)) {
      entry["writeAddress"] = reply.writeAddress;
      entry["writeCount"] = reply.writeCount;
    }

    if (!client.empty()) entry["client"] = client;
    if (reply.exception != 0) entry["exception"] = reply.exception;
    // For a broadcast the reply is that of the last slave, which was not sent, so its text is
    // replaced here. The text form prints it and adds that it was not answered.
    entry["answer"] = slave == 0 ? "none (broadcast)" : reply.answer;
    if (fault != Fault::kNone) entry["fault"] = faultName(fault);
    write(dumped(entry));
    return;
  }
  // The line grows in a fixed order: time, client, slave, function, elements, tags, then after the
  // colon the exception, the answer and the fault. For tags a and b it can read "... slave 17 ...
  // address 0 count 2 (a, b): 2 holding registers".
  std::string line = isoTime(when) + from(client) + " slave " + std::to_string(slave) + " " +
                     protocol::functionName(reply.function);
  if (const std::string elements = elementsOf(reply); !elements.empty()) line += " " + elements;
  if (!reply.tags.empty()) {
    line += " (";
    for (std::size_t i = 0; i < reply.tags.size(); ++i) line += (i ? ", " : "") + reply.tags[i];
    line += ")";
  }
  line += ": ";
  // The code goes before the answer's text, as in "exception 2, illegal data address".
  if (reply.exception != 0) line += "exception " + std::to_string(reply.exception) + ", ";
  line += reply.answer;
  if (slave == 0) line += "; broadcast, not answered";
  if (fault != Fault::kNone)
    line += "; fault: " + std::string(kFaultDone[static_cast<std::size_t>(fault)]);
  write(line);
}

// For a frame no slave took. It counts as a request but under no slave or function, so requests_
// is the sum of the counts by function and unanswered_.
void RequestLog::unanswered(std::chrono::system_clock::time_point when, std::size_t bytes,
                            const std::string& why, const std::string& client) {
  ++requests_;
  ++unanswered_;
  if (json_) {
    json entry = {{"time", isoTime(when)}, {"bytes", bytes}, {"unanswered", why}};
    if (!client.empty()) entry["client"] = client;
    write(dumped(entry));
    return;
  }
  write(isoTime(when) + from(client) + " " + counted(bytes, "byte") + ": " + why +
        "; not answered");
}

// Writes one line from the counters alone and changes none of them, so it can be called at any
// time.
void RequestLog::summary(std::ostream& err) const {
  err << "edhost: summary: " << counted(requests_, "request");
  for (const auto& [slave, functions] : byFunction_) {
    err << "; slave " << slave << ":";
    for (const auto& [function, count] : functions) {
      err << " " << protocol::functionName(function) << " " << count;
    }
  }
  // The total is summed first because it is printed before the counts by code.
  uint64_t exceptions = 0;
  for (const auto& [code, count] : exceptions_) exceptions += count;
  err << "; " << counted(exceptions, "exception");
  // The first code opens the bracket and the later ones get a comma: two of code 2 and one of code
  // 3 give "3 exceptions (2 of code 2, 1 of code 3)".
  const char* separator = " (";
  for (const auto& [code, count] : exceptions_) {
    // The cast makes the code print as a number; a uint8_t would go out as a character.
    err << separator << count << " of code " << unsigned{code};
    separator = ", ";
  }
  // A code gets its entry when it is first counted, so a total of 0 means the loop opened no
  // bracket to close.
  if (exceptions != 0) err << ")";
  err << "; faults:";
  // All four kinds are listed, also those with a count of 0, so this part has the same shape in
  // every run.
  for (std::size_t kind = 0; kind < kFaultKinds; ++kind) {
    err << (kind ? ", " : " ") << faultName(static_cast<Fault>(kind)) << " " << faults_[kind];
  }
  err << "; " << unanswered_ << " unanswered\n";
}

}  // namespace edhost::serve
