// The store file that keeps the simulated slaves' data across runs: JSON, by
// slave, area word and wire address.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "tools/edhost/serve/Store.h"

namespace edhost::serve {

// {"17": {"hreg": {"0": 5}}}: slave, area word, wire address from 0, value.
nlohmann::json storeJson(const Store& store);
// InputError naming `what` for a document of another shape.
Store storeFromJson(const nlohmann::json& document, const std::string& what);

// The store of a file; an empty store when there is none yet. InputError when
// it cannot be read or is no store: the file is then left as it is.
Store loadStore(const std::string& path);
// Writes the store whole to a file beside `path` and renames it over `path`, so
// that a crash mid-write leaves the old store. InputError when it cannot.
void saveStore(const Store& store, const std::string& path);

}  // namespace edhost::serve
