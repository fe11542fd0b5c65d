// The commands of edhost. Each one puts its questions to a driver object and
// writes the answers to an Output; the result is the process's exit code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/TagList.h"

namespace edhost {

// Address texts and items, read in word mode unless `bit`.
struct AddressOptions {
  uint16_t model = 0;
  bool bit = false;
  std::string unit;  // bit, word, dword, qword; empty: the area's own unit
};

int info(Driver& driver, const Output& output);
int addressParse(Driver& driver, const Output& output, const AddressOptions& options,
                 const std::vector<std::string>& texts);
int addressFormat(Driver& driver, const Output& output, const AddressOptions& options,
                  const std::string& item);
int addressFirstLast(Driver& driver, const Output& output, const AddressOptions& options, bool last,
                     const std::string& area);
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

struct TagsOptions {
  AddressOptions address;
  TagListOptions list;
};
int tagsCheck(Driver& driver, const Output& output, const TagsOptions& options,
              const std::string& path);

// Port and node settings texts.
enum class SettingsKind { kPort, kNode };
struct SettingsOptions {
  SettingsKind kind = SettingsKind::kPort;
  uint16_t model = 0;
  bool raw = false;
  bool strict = false;  // refuse what the driver lets pass but a text should not hold
};
int settingsDefault(Driver& driver, const Output& output, const SettingsOptions& options);
int settingsCheck(Driver& driver, const Output& output, const SettingsOptions& options,
                  const std::string& path);
int nodeSummary(Driver& driver, const Output& output, const SettingsOptions& options,
                const std::string& path);
uint32_t defaultSettingsText(Driver& driver, const SettingsOptions& options, String16& text);
// The summary line the editor shows for a node settings text.
uint32_t summarizeNode(Driver& driver, const String16& text, std::string& summary);
// What the driver lets pass but a text should not hold, one warning a fault.
std::vector<std::string> settingsWarnings(Driver& driver, const SettingsOptions& options,
                                          const String16& text);
// What is wrong with a settings text, "" when the driver accepts it.
std::string settingsFault(Driver& driver, const SettingsOptions& options, const String16& text);
// The check of a text already read, shared with the tour.
int checkSettingsText(Driver& driver, const Output& output, const SettingsOptions& options,
                      const String16& text);

struct ConvertOptions {
  std::string addresses;  // file of old address texts, or empty
  int convertMode = -1;   // -1: 1 for a node-numbered old project, else 0
  bool oneLine = false;   // each converted text on one line
  std::string out;        // folder for the converted files, or empty
};
int convert(Driver& driver, const Output& output, const ConvertOptions& options,
            const std::string& path);
// The conversion of an old project file's contents, shared with the tour.
int convertProject(Driver& driver, const Output& output, const ConvertOptions& options,
                   const std::string& project, const std::string& name,
                   const std::vector<Tag>& oldAddresses, const std::string& addressesName);

int tour(Driver& driver, std::ostream& out);

}  // namespace edhost
