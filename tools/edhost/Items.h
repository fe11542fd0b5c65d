// The module's address operations through its exports, and how edhost shows
// their items and refusals: the four data areas by name, the access units,
// an item's fields.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/EdTypes.h"
#include "tools/edhost/Module.h"
#include "tools/edhost/Report.h"
#include "tools/edhost/Wire.h"

namespace edhost {

// Address texts and items, read in word mode unless `bit`.
struct AddressOptions {
  uint16_t model = 0;
  bool bit = false;
  std::string unit;  // bit, word, dword, qword; empty: the area's own unit
};

// An area by its word or prefix digit; InputError for any other text.
const WireAreaInfo& areaNamed(const std::string& wordOrPrefix);
// The prefix digit of an area's address texts, by its device code.
char areaPrefix(uint16_t deviceCode);
// The words that name the areas on the command line, in the table's order.
std::vector<std::string> areaWords();
// The access unit code of bit, word, dword or qword; 0 (the area's own unit) for "".
uint8_t unitCode(const std::string& word);

// The 8 bytes of an item in their stored order, as 16 hex digits.
std::string itemBytes(const TdaAT_Item& item);
std::string describeItem(const TdaAT_Item& item);
nlohmann::json itemJson(const TdaAT_Item& item);

// The driver's answers through the exports, with 16-bit text at the boundary.
uint32_t parseAddress(Driver& driver, uint16_t model, bool bit, const std::string& text,
                      TdaAT_Item& item);
uint32_t formatAddress(Driver& driver, uint16_t model, bool bit, TdaAT_Item item,
                       std::string& text);

// Writes a refusal: "edhost: SUBJECT: NAME (CODE): meaning".
void reportRefusal(const Output& output, const std::string& subject, uint32_t code,
                   CodeContext context);
// A refused address text: "edhost: SUBJECT: NAME (CODE): the rule it breaks".
void reportTextRefusal(const Output& output, const std::string& subject, const std::string& text,
                       bool bit, uint32_t code);
nlohmann::json textRefusalJson(const std::string& text, bool bit, uint32_t code);
// The same in JSON: "result", "error" and "reason".
nlohmann::json refusalJson(uint32_t code, CodeContext context);

}  // namespace edhost
