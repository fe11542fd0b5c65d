// The simulated slaves of a serve run, from the project's own files: a node
// settings file each (its SlvAddr), and a tag list naming the elements it
// holds with their initial values. Every fault is found before the line opens.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/edhost/Items.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/TagList.h"
#include "tools/edhost/serve/Answer.h"
#include "tools/edhost/serve/Store.h"

namespace edhost::serve {

// NODE[=TAGS], split at its last '='.
struct NodeArgument {
  std::string node;
  std::string tags;  // "": no tag list
};
NodeArgument splitNodeArgument(const std::string& argument);

// The node files of one line by their slave addresses: a second file of one address is
// refused, named with the first ("FILE:LINE", the line of SlvAddr).
class SlaveAddresses {
 public:
  // Refusal "node18.txt:2: slave 17 is `done` already by node17.txt:2".
  void claim(int slave, const std::string& nodeFile, const std::string& done);

 private:
  std::map<int, std::string> files_;
};

struct Simulation {
  std::vector<ServedSlave> slaves;
  Store initial;  // the tag lists' values
};

// Refusal (from the file and line) for a node file the driver refuses, two
// nodes of one slave address, a tag the driver refuses, a value that does not
// fit its tag's unit, and tags that overlap with different initial values.
Simulation simulation(Driver& driver, const Output& output, const std::vector<std::string>& nodes,
                      const AddressOptions& address, const TagListOptions& list, bool strict);

}  // namespace edhost::serve
