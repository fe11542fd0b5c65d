// The simulated slaves' data: every element a tag list or a master set, by
// slave, area and wire address, and the store file that keeps it across runs.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tools/edhost/Plan.h"

namespace edhost::serve {

class Store {
 public:
  // 0 for an element nothing set.
  uint16_t get(int slave, WireArea area, uint16_t address) const;
  void set(int slave, WireArea area, uint16_t address, uint16_t value);
  // The elements of `other` over these.
  void overlay(const Store& other);

  // {"17": {"hreg": {"0": 5}}}: slave, area word, wire address from 0, value.
  nlohmann::json toJson() const;
  // InputError naming `what` for a document of another shape.
  static Store fromJson(const nlohmann::json& document, const std::string& what);

 private:
  using Areas = std::array<std::map<uint16_t, uint16_t>, kWireAreas>;
  std::map<int, Areas> slaves_;
};

// The store of a file; an empty store when there is none yet. InputError when
// it cannot be read or is no store: the file is then left as it is.
Store loadStore(const std::string& path);
// Writes the store whole to a file beside `path` and renames it over `path`, so
// that a crash mid-write leaves the old store. InputError when it cannot.
void saveStore(const Store& store, const std::string& path);

}  // namespace edhost::serve
