// A trace of the serial line as pcapng, for Wireshark and tshark: every frame
// that crossed it, either way, in the order and at the time it was seen.
// Each record goes out in one write as soon as it is made, so a run that is
// killed leaves a file that opens.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace edhost::trace {

// The link type of the frames: USER0, which Wireshark hands to its Modbus RTU
// dissector once its DLT_USER table maps it to "mbrtu".
inline constexpr uint16_t kLinkTypeUser0 = 147;

// Seen from edhost's side of the line: kOut what edhost sent, kIn what it received.
enum class Direction : uint8_t { kIn, kOut };

class TraceFile {
 public:
  // Creates (or empties) the file at `path` and writes the file's header and
  // the line's description, `lineName` (the device) as its name where given.
  // InputError naming the file and the reason when it cannot be created or written.
  explicit TraceFile(const std::string& path, std::string_view lineName = {});

  // Records `bytes` whole, whatever their length. `comment` marks bytes that
  // were no frame ("noise", "a glued tail", the verdict's words); a comment
  // longer than a record holds is cut at a character. InputError naming the
  // file and the reason when the record could not be written (a full disk).
  void frame(Direction direction, std::chrono::system_clock::time_point seen,
             std::span<const uint8_t> bytes, std::string_view comment = {});

  const std::string& path() const { return path_; }

 private:
  void write(const std::string& record);

  std::string path_;
  std::ofstream file_;
};

// The trace at `path`, created; null when `path` is "" (no trace asked for).
std::shared_ptr<TraceFile> openTrace(const std::string& path, std::string_view lineName);

}  // namespace edhost::trace
