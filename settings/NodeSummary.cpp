// The one-line summary of a node's settings.
#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "settings/SettingsKeys.h"

namespace {

// How an entry shows its property: as the text the host holds, or as the word
// for the value 0 or 1 (any other value shows nothing).
struct TSummaryEntry {
  const u16char* property;
  const u16char* wordFor0;  // null: the property text as it is
  const u16char* wordFor1;
};

constexpr TSummaryEntry kSummaryEntries[] = {
    {u"model", nullptr, nullptr},
    {u"SlvAddr", nullptr, nullptr},
    {u"RdCoil", nullptr, nullptr},
    {u"WtCoil", nullptr, nullptr},
    {u"RdDI", nullptr, nullptr},
    {u"RdIR", nullptr, nullptr},
    {u"RdHR", nullptr, nullptr},
    {u"WtHR", nullptr, nullptr},
    {u"BitWtHR", u"OFF", u"ON"},
    {u"IECOdr", u"OFF", u"ON"},
    {u"DWOdr", u"Low word first(L/H)", u"High word first(H/L)"},
};

// The entries are the node keys in their order, the first spelt as the
// host's property model.
constexpr bool entriesFollowNodeKeys() {
  if (std::size(kSummaryEntries) != std::size(settings_text::kNodeKeys)) return false;
  for (std::size_t i = 0; i < std::size(kSummaryEntries); ++i) {
    if (wide::_wcsicmp(kSummaryEntries[i].property, settings_text::kNodeKeys[i].key) != 0) {
      return false;
    }
  }
  return true;
}
static_assert(entriesFollowNodeKeys(),
              "kSummaryEntries holds one entry for each row of kNodeKeys, in its order: give a "
              "new node key its entry");

constexpr std::size_t kNameSize = 32;
constexpr std::size_t kValueSize = 1024;

// Every property name, "[node]," and the entry's property, fits the name
// buffer with its NUL: the name is printed unbounded.
constexpr bool namesFitTheBuffer() {
  for (const TSummaryEntry& entry : kSummaryEntries) {
    if (osUTustrlen(u"[node],") + osUTustrlen(entry.property) + 1 > kNameSize) return false;
  }
  return true;
}
static_assert(namesFitTheBuffer(),
              "a summary entry's property name outgrows the name buffer: raise kNameSize");

const u16char* shownText(const TSummaryEntry& entry, const u16char* value) {
  if (entry.wordFor0 == nullptr) return value;
  switch (wide::_wtoi(value)) {
    case 0:
      return entry.wordFor0;
    case 1:
      return entry.wordFor1;
    default:
      return u"";
  }
}

}  // namespace

// Only the node section has a summary. A null section is taken as another
// section: the summary is empty. On a property the host cannot supply the
// result is null and the entries read before it stay in summary.
const u16char* CMOD_SIOM::MakeSummary(const u16char* section, String16& summary) {
  summary.clear();
  if (section == nullptr || wide::_wcsicmp(section, u"[node]") != 0) return summary.c_str();

  for (std::size_t i = 0; i < std::size(kSummaryEntries); ++i) {
    const TSummaryEntry& entry = kSummaryEntries[i];
    u16char name[kNameSize];
    wide::swprintf(name, u"[node],%s", entry.property);
    u16char value[kValueSize];
    if (GetProperty(name, value, kValueSize - 1) != ED_RESULT_OK) return nullptr;
    summary += shownText(entry, value);
    if (i + 1 != std::size(kSummaryEntries)) summary += u',';
  }
  return summary.c_str();
}
