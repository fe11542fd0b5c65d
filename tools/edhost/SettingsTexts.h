// Port and node settings texts as the driver reads them: its default texts,
// where a refused text is faulty and why, what it lets pass that a text should
// not hold, and the node summary. Shared by the settings family, the link and
// the tour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/EdTypes.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"

namespace edhost {

// Port and node settings texts.
enum class SettingsKind { kPort, kNode };
struct SettingsOptions {
  SettingsKind kind = SettingsKind::kPort;
  uint16_t model = 0;
  bool raw = false;
  bool strict = false;  // refuse what the driver lets pass but a text should not hold
};
// "port" or "node", and the context its result codes are read in.
const char* settingsKindName(SettingsKind kind);
CodeContext settingsContext(SettingsKind kind);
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

}  // namespace edhost
