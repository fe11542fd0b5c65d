// The simulated slaves' data: every element a tag list or a master set, by
// slave, area and wire address.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "tools/edhost/protocol/Areas.h"

namespace edhost::serve {

class Store {
 public:
  using Areas = std::array<std::map<uint16_t, uint16_t>, kWireAreas>;
  struct Change {
    int slave;
    WireArea area;
    uint16_t address;
    uint16_t value;
  };

  // 0 for an element nothing set.
  uint16_t get(int slave, WireArea area, uint16_t address) const;
  void set(int slave, WireArea area, uint16_t address, uint16_t value);
  // The elements of `other` over these.
  void overlay(const Store& other);
  // Every element set, by slave.
  const std::map<int, Areas>& slaves() const { return slaves_; }
  // From now on each element set is kept for takeChanges: what a journal keeps of a request.
  void keepChanges() { keepChanges_ = true; }
  // The elements set since the last call, in order.
  std::vector<Change> takeChanges();

 private:
  std::map<int, Areas> slaves_;
  bool keepChanges_ = false;
  std::vector<Change> changes_;
};

}  // namespace edhost::serve
