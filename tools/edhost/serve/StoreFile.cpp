// The store file: JSON, written through a temporary file and renamed.
#include "tools/edhost/serve/StoreFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "modbus/Protocol.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"
#include "tools/edhost/Wire.h"

namespace edhost::serve {
namespace {

using nlohmann::json;

// The range check comes before the callers narrow the result, so their casts to int and uint16_t
// lose nothing.
int64_t keyNumber(const std::string& key, int64_t min, int64_t max, const std::string& where) {
  int64_t number = 0;
  const std::string fault = numberFault(key, min, max, number);
  if (!fault.empty()) throw InputError(where + ": the key \"" + shown(key) + "\": " + fault);
  return number;
}

// Hands back the reference it was given, so a loop can check a value and walk it in one
// expression.
const json& objectAt(const json& value, const std::string& where) {
  if (!value.is_object()) throw InputError(where + ": an object was due");
  return value;
}

}  // namespace

json storeJson(const Store& store) {
  json document = json::object();
  for (const auto& [slave, areas] : store.slaves()) {
    json entry = json::object();
    for (const WireAreaInfo& info : wireAreas()) {
      const auto& elements = areas[static_cast<std::size_t>(info.area)];
      // An area with nothing set is left out; storeFromJson needs none of them to be present.
      if (elements.empty()) continue;
      json values = json::object();
      // JSON keys are strings and the object sorts them as such, so "10" comes before "2" in the
      // file. Loading doesn't depend on the order.
      for (const auto& [address, value] : elements) values[std::to_string(address)] = value;
      entry[info.word] = values;
    }
    document[std::to_string(slave)] = entry;
  }
  return document;
}

Store storeFromJson(const json& document, const std::string& what) {
  Store store;
  for (const auto& [slaveKey, areas] : objectAt(document, what).items()) {
    const std::string atSlave = what + ": slave " + shown(slaveKey);
    const int slave = static_cast<int>(keyNumber(slaveKey, modbus_protocol::kFirstSlaveAddress,
                                                 modbus_protocol::kLastSlaveAddress, what));
    for (const auto& [areaKey, elements] : objectAt(areas, atSlave).items()) {
      const WireAreaInfo* info = wireAreaNamed(areaKey);
      // The word must match exactly as storeJson writes it, even where the lookup finds an area.
      if (info == nullptr || areaKey != info->word) {
        throw InputError(atSlave + ": \"" + shown(areaKey) +
                         "\" is none of the areas coil, input, ireg, hreg");
      }
      const std::string atArea = atSlave + " " + info->word;
      for (const auto& [addressKey, value] : objectAt(elements, atArea).items()) {
        const auto address = static_cast<uint16_t>(keyNumber(addressKey, 0, UINT16_MAX, atArea));
        const int64_t most = info->bits ? 1 : UINT16_MAX;
        // The parser keeps whole numbers from 0 up as unsigned, so -1, 1.5, true and "5" all fail
        // the first test. The comparison is made in 64 bits, before narrowing: 65536 is refused
        // instead of wrapping to 0.
        if (!value.is_number_unsigned() || value.get<uint64_t>() > static_cast<uint64_t>(most)) {
          throw InputError(atArea + " " + addressKey + ": the value is no number from 0 to " +
                           std::to_string(most));
        }
        store.set(slave, info->area, address, value.get<uint16_t>());
      }
    }
  }
  return store;
}

Store loadStore(const std::string& path) {
  std::error_code error;
  // Only a file known to be absent gives an empty store. When the check itself fails, readInput is
  // left to deal with the path, so an existing store isn't taken for a new one.
  if (!std::filesystem::exists(filePath(path), error) && !error) return {};
  const std::string text = readInput(path);
  json document;
  try {
    document = json::parse(text);
  } catch (const json::exception& fault) {
    // A syntax error, or a number too large for any type (out_of_range).
    throw InputError(path + ": not a store (no JSON: " + fault.what() + "); left as it is");
  }
  try {
    // The path is passed as `what`, so each message about the document's shape opens with it.
    return storeFromJson(document, path);
  } catch (const InputError& fault) {
    throw InputError(std::string(fault.what()) + "; not a store, left as it is");
  }
}

void saveStore(const Store& store, const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target = filePath(path);
  const fs::path temporary = filePath(path + ".tmp");
  // Built in full before any file is opened, so a failure here touches nothing on disk.
  const std::string text = storeJson(store).dump(2) + "\n";
  {
    // The inner scope closes the file before the rename. A temporary file left by an earlier run
    // is truncated and reused.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    // Forces the buffered text out, so that a full disk shows in the stream's state below; an
    // error in the destructor's own flush would go unnoticed.
    file.flush();
    if (!file) {
      // Copied first, because the removal below may change errno.
      const int error = errno;
      std::error_code ignored;
      fs::remove(temporary, ignored);
      throw InputError("cannot write the store " + path + ".tmp: " + std::strerror(error));
    }
  }
  // Renamed over the old store whole (replacing it on every platform), so a crash
  // mid-write leaves the old one.
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    // A code of its own, so that the removal doesn't overwrite the rename's error, which the
    // message reports.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw InputError("cannot put the store in place at " + path + ": " + error.message());
  }
}

}  // namespace edhost::serve
