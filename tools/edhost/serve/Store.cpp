// The store of the simulated slaves.
#include "tools/edhost/serve/Store.h"

#include <utility>

namespace edhost::serve {

// Looks up with find, so reading never adds a slave or element that slaves() would then show.
uint16_t Store::get(int slave, WireArea area, uint16_t address) const {
  const auto found = slaves_.find(slave);
  if (found == slaves_.end()) return 0;
  const auto& elements = found->second[static_cast<std::size_t>(area)];
  const auto element = elements.find(address);
  return element == elements.end() ? 0 : element->second;
}

void Store::set(int slave, WireArea area, uint16_t address, uint16_t value) {
  slaves_[slave][static_cast<std::size_t>(area)][address] = value;
  // Recorded even when the value is the one already held.
  if (keepChanges_) changes_.push_back({slave, area, address, value});
}

std::vector<Store::Change> Store::takeChanges() { return std::exchange(changes_, {}); }

void Store::overlay(const Store& other) {
  for (const auto& [slave, areas] : other.slaves_) {
    for (std::size_t area = 0; area < kWireAreas; ++area) {
      // Written past set, so overlaid elements never show up in takeChanges. Where both stores
      // hold an element, `other` wins; the rest stay.
      for (const auto& [address, value] : areas[area]) slaves_[slave][area][address] = value;
    }
  }
}

}  // namespace edhost::serve
