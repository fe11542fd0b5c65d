// What the command families share: the commands the tour runs on its built-in
// examples, each defined in its own family's file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/edhost/Items.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/TagList.h"

namespace edhost {

int addressParse(Driver& driver, const Output& output, const AddressOptions& options,
                 const std::vector<std::string>& texts);
int addressFormat(Driver& driver, const Output& output, const AddressOptions& options,
                  const std::string& item);
int addressStep(Driver& driver, const Output& output, const AddressOptions& options,
                const std::string& text, int32_t offset);
int addressDistance(Driver& driver, const Output& output, const AddressOptions& options,
                    const std::string& text1, const std::string& text2);

struct MapOptions {
  AddressOptions address;
  uint8_t columns = 0;              // 0: the driver's default
  std::optional<std::string> rows;  // "A-B", counted from 0; absent: the first rows
  std::string tags;                 // a tag list laid over the map, or empty
  TagListOptions list;
};
int deviceMap(Driver& driver, const Output& output, const MapOptions& options,
              const std::string& area);

struct ConvertOptions {
  std::string addresses;  // file of old address texts, or empty
  int convertMode = -1;   // -1: 1 for a node-numbered old project, else 0
  bool oneLine = false;   // each converted text on one line
  std::string out;        // folder for the converted files, or empty
};
// The conversion of an old project file's contents, shared with the tour.
int convertProject(Driver& driver, const Output& output, const ConvertOptions& options,
                   const std::string& project, const std::string& name,
                   const std::vector<Tag>& oldAddresses, const std::string& addressesName);

}  // namespace edhost
