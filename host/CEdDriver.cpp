// The base class's lifecycle, its property store with the port and node
// settings texts, connect and device type enumeration, and the small
// item and section helpers. Address, device map and conversion operations
// live beside it in CEdDriver_*.cpp.
#include "host/CEdDriver.h"

#include <algorithm>
#include <cstring>

#include "host/CEdDriverInternal.h"
#include "host/osUT.h"

using host_internal::copyTextOut;

namespace {

constexpr const u16char* kPortSection = u"[port]";
constexpr const u16char* kNodeSection = u"[node]";
// The trailing comma keeps the bare "[node]" key out of the prefix match, so erasing the node keys
// leaves the entry that holds the whole text.
constexpr const u16char* kNodeKeyPrefix = u"[node],";

bool equalsIgnoringCase(const u16char* a, const u16char* b) { return wide::_wcsicmp(a, b) == 0; }

// Without a copy of the text's start, since the store's changes call it
// where nothing may allocate (erasing the node keys).
bool startsWithIgnoringCase(const String16& text, const u16char* prefix) {
  // The length counts characters without the NUL, so the comparison covers the prefix only. A text
  // shorter than the prefix is refused before any comparison.
  const std::size_t length = osUTustrlen(prefix);
  return text.size() >= length && wide::_wcsnicmp(text.c_str(), prefix, length) == 0;
}

// Connect types the stand-in can name; ED_IsConnectType says which are served.
struct TConnectTypeName {
  // The number handed to ED_IsConnectType, and the one EnumConnectType returns to its caller.
  uint16_t connectType;
  const u16char* name;
};
constexpr TConnectTypeName kConnectTypes[] = {
    {1, u"SIO"}, {2, u"Ethernet TCP"}, {3, u"Ethernet UDP"}, {4, u"USB"}, {5, u"Bus"}};

}  // namespace

CEdDriver::CEdDriver() = default;
// Memberwise: the copy gets properties and warnings of its own, so changing one driver's store
// does not touch the other's.
CEdDriver::CEdDriver(const CEdDriver& other) = default;
CEdDriver& CEdDriver::operator=(const CEdDriver& other) = default;
CEdDriver::~CEdDriver() = default;

// ---- Driver hooks: a driver overrides the ones it serves. ----

uint32_t CEdDriver::ED_IsConnectType(uint16_t, uint16_t*) { return ED_RESULT_NOT_SUPPORTED; }
// The size is reported in bytes, not characters: defaultSetting divides it by sizeof(u16char) to
// make the buffer for the default text.
uint32_t CEdDriver::ED_MaxPortConfigSize(uint16_t, uint16_t*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::ED_GetDefaultPortSetting(uint16_t, u16char*) { return ED_RESULT_NOT_SUPPORTED; }
// SetProperty passes this answer on, so a driver without its own validation cannot have a "[port]"
// text set through it. ED_ValidatePlcConfig does the same for "[node]".
uint32_t CEdDriver::ED_ValidatePortConfig(uint16_t, const u16char*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_MaxPlcConfigSize(uint16_t, uint16_t, uint16_t*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_GetDefaultPlcSetting(uint16_t, uint16_t, u16char*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_ValidatePlcConfig(uint16_t, uint16_t, const u16char*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_DeviceItemSize(uint16_t*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::ED_StringToDeviceItem(uint16_t, bool, const u16char*, TdaAT_Item*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_DeviceItemToString(uint16_t, bool, TdaAT_Item*, u16char*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_GetDeviceItemFromOffset(uint16_t, uint8_t, TdaAT_Item*, int32_t,
                                               TdaAT_Item*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_GetFirstAddress(uint16_t, uint8_t, TdaAT_Item*, TdaAT_Item*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_GetLastAddress(uint16_t, uint8_t, TdaAT_Item*, TdaAT_Item*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_IsSameDevice(TdaAT_Item*, TdaAT_Item*, bool*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_CompareDeviceItem(uint16_t, uint8_t, TdaAT_Item*, TdaAT_Item*, int64_t*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_GetDeviceAccessSize(TdaAT_Item*, uint8_t*) {
  return ED_RESULT_NOT_SUPPORTED;
}
uint32_t CEdDriver::ED_GetPlcCode(uint32_t*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::ED_GetRuntimeVersion(uint32_t*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::ED_GetDeviceItemHeader(uint16_t, uint16_t, TdaAT_Header*) {
  return ED_RESULT_NOT_SUPPORTED;
}
bool CEdDriver::ED_IsSystemDeviceItem(TdaAT_Item*) { return false; }
uint32_t CEdDriver::ED_GetVenderName(u16char*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::ED_GetAttestationKey(char*) { return ED_RESULT_NOT_SUPPORTED; }
uint32_t CEdDriver::ED_GetDefaultAddressString(uint16_t, uint8_t, u16char*) {
  return ED_RESULT_NOT_SUPPORTED;
}
bool CEdDriver::CVT_OldStringToNewString(u16char*, uint16_t, uint8_t*, u16char*, bool) {
  return false;
}
bool CEdDriver::CVT_GetPortSetting(uint16_t, u16char*, uint16_t*, u16char*) { return false; }
// One node is reported by default, although the default CVT_GetNodeSetting has no text to give for
// it.
uint16_t CEdDriver::CVT_GetNumOfNodes(uint16_t) { return 1; }
bool CEdDriver::CVT_GetNodeSetting(uint8_t, uint16_t, uint16_t, u16char*) { return false; }

// ---- Lifecycle. ----

void CEdDriver::Initialize() {
  properties_.clear();
  warnings_.clear();
  currentModel_ = 0;
}

// Only the properties go here; the warnings and the current model stay until the next Initialize.
void CEdDriver::Terminate() { properties_.clear(); }

void CEdDriver::CreateVersionString(u16char* text, uint32_t version) {
  if (text == nullptr) return;
  // One field per byte, most significant first: 0x01000300 is 1.00.03.00.
  osUTusprintf(text, u"%d.%02d.%02d.%02d", version >> 24, (version >> 16) & 0xFF,
               (version >> 8) & 0xFF, version & 0xFF);
}

// The base has no summary to give and clears whatever the caller's string held. The returned
// pointer belongs to that string and lasts only until it is changed or destroyed.
const u16char* CEdDriver::MakeSummary(const u16char*, String16& summary) {
  summary.clear();
  return summary.c_str();
}

// ---- Property store. ----

// Keys equal without case have one length, so only those are compared.
CEdDriver::TProperty* CEdDriver::findProperty(const u16char* key) {
  const std::size_t length = osUTustrlen(key);
  for (TProperty& property : properties_) {
    if (property.key.size() == length && equalsIgnoringCase(property.key.c_str(), key)) {
      return &property;
    }
  }
  return nullptr;
}

// Every change to the store is made in two steps: first each property is
// made in full and room for it reserved (the steps that allocate), then it is
// moved in, which allocates nothing. A failed allocation (std::bad_alloc,
// answered at the export) so leaves the store exactly as it was.
CEdDriver::TProperty CEdDriver::makeProperty(const u16char* key, const u16char* value) {
  // hasValue tells a key registered with a null value from one with an empty text; the value
  // string is empty in both cases.
  return {String16(key), value != nullptr ? String16(value) : String16(), value != nullptr};
}

// Room grows at least twofold, so that adding properties one at a time does not move the whole
// store each time. With 8 properties in a capacity of 8, one more needs 9 and reserves 16.
void CEdDriver::reserveProperties(std::size_t count) {
  const std::size_t needed = properties_.size() + count;
  if (needed > properties_.capacity()) {
    properties_.reserve(std::max(needed, 2 * properties_.capacity()));
  }
}

// Within reserved room: a key present keeps its spelling and takes the value.
void CEdDriver::commitProperty(TProperty&& made) {
  // The caller must have reserved room for this property, otherwise push_back could allocate and
  // fail halfway through a change.
  TProperty* property = findProperty(made.key.c_str());
  if (property == nullptr) {
    properties_.push_back(std::move(made));
    return;
  }
  property->value = std::move(made.value);
  property->hasValue = made.hasValue;
}

void CEdDriver::storeProperty(const u16char* key, const u16char* value) {
  // Key and value are copied before the store is touched, so they may point at texts held in the
  // store itself.
  TProperty made = makeProperty(key, value);
  reserveProperties(1);
  commitProperty(std::move(made));
}

// A node settings text becomes one property per line, "[node],<key>", the
// form in which MakeSummary reads a node back. The keys of the text it
// replaces go first, so that a key the new text lacks is not read stale.
// With a section, the text itself is stored under it in the same change.
void CEdDriver::storeNodeText(const u16char* section, const u16char* nodeText) {
  // The new properties collect here while the store is still unchanged; a failure in the loop
  // below loses nothing of the old settings.
  std::vector<TProperty> made;
  const String16 text(nodeText);
  std::size_t start = 0;
  // For "Model=3\r\nSlvAddr=1" the first line ends at 7 and gives "[node],Model" with value "3".
  // The next starts at 9, ends at the text's size 18 and gives "[node],SlvAddr" with "1"; start
  // becomes 20 and the loop ends. A text ending in a line break yields one last empty line, which
  // has no equals sign and is skipped.
  while (start <= text.size()) {
    std::size_t end = text.find(u"\r\n", start);
    if (end == String16::npos) end = text.size();
    const String16 line = text.substr(start, end - start);
    // Only the first equals sign divides the line, so "A=B=C" stores "B=C" under A. A line without
    // one is dropped without an error.
    const std::size_t equals = line.find(u'=');
    if (equals != String16::npos) {
      const String16 key = kNodeKeyPrefix + line.substr(0, equals);
      made.push_back(makeProperty(key.c_str(), line.substr(equals + 1).c_str()));
    }
    start = end + 2;
  }
  if (section != nullptr) made.push_back(makeProperty(section, nodeText));
  // The last step that may allocate. It counts the old node keys as still present and a key
  // repeated in the text twice, so the room can only be too large.
  reserveProperties(made.size());

  // This must come before the commits, which would otherwise have their new node keys erased as
  // well. The entry of the section itself stays and takes its new value in place.
  std::erase_if(properties_, [](const TProperty& property) {
    return startsWithIgnoringCase(property.key, kNodeKeyPrefix);
  });
  // If the text names a key twice, the later line wins, since commitProperty overwrites the value
  // the earlier one stored.
  for (TProperty& property : made) commitProperty(std::move(property));
}

// Asks the driver's hooks for the default text: first its size, then the text. Any key other than
// "[port]" counts as the node section, whose default depends on currentModel_, so the caller must
// have set the right model beforehand.
uint32_t CEdDriver::defaultSetting(const u16char* key, String16& text) {
  uint16_t bytes = 0;
  const bool port = equalsIgnoringCase(key, kPortSection);
  uint32_t result = port ? ED_MaxPortConfigSize(ED_CONNECT_SERIAL, &bytes)
                         : ED_MaxPlcConfigSize(ED_CONNECT_SERIAL, currentModel_, &bytes);
  if (result != ED_RESULT_OK) return result;
  // One character more than reported, and all zero: a hook that reports 20 bytes gets 11
  // characters. The text is thus still terminated for the length taken below if the hook fills its
  // whole size or writes nothing.
  text.assign(bytes / sizeof(u16char) + 1, u'\0');
  result = port ? ED_GetDefaultPortSetting(ED_CONNECT_SERIAL, text.data())
                : ED_GetDefaultPlcSetting(ED_CONNECT_SERIAL, currentModel_, text.data());
  // Cuts off the unused zeros, so that size() is the length of the text and not of the buffer.
  text.resize(osUTustrlen(text.c_str()));
  return result;
}

// The store itself; AddProperty and the other registration forms end here.
bool CEdDriver::AddPropertyHelper(const u16char* key, const u16char* value, const u16char*) {
  // A null key is refused, but a null value is accepted and stored with hasValue false. The third
  // text is not used.
  if (key == nullptr) return false;
  storeProperty(key, value);
  return true;
}

// The three-text AddProperty, called virtually: a call by name with three
// arguments cannot choose between it and the variadic form.
bool CEdDriver::addTextProperty(const u16char* key, const u16char* value, const u16char* third) {
  using ThreeTexts = bool (CEdDriver::*)(const u16char*, const u16char*, const u16char*);
  return (this->*static_cast<ThreeTexts>(&CEdDriver::AddProperty))(key, value, third);
}

// Arguments after the third are never read; the call continues as the three-text form.
bool CEdDriver::AddProperty(const u16char* key, const u16char* value, const u16char* third, ...) {
  return addTextProperty(key, value, third);
}

bool CEdDriver::AddProperty(const u16char* key, const u16char* value, const u16char* third) {
  // The qualified name makes this run the base's own helper, even for an object of a derived
  // class.
  return CEdDriver::AddPropertyHelper(key, value, third);
}

bool CEdDriver::AddGroupProperty(const u16char* key, const u16char* value) {
  return addTextProperty(key, value, nullptr);
}

void CEdDriver::SetSectionPropertyAllValue() {}

// A key stored with a null value reads as an empty text with ED_RESULT_OK; only a missing key
// gives ED_RESULT_NOT_FOUND.
uint32_t CEdDriver::GetProperty(const u16char* key, u16char* value, uint16_t size) {
  if (key == nullptr || value == nullptr) return ED_RESULT_BAD_PARAM;
  const TProperty* property = findProperty(key);
  if (property == nullptr) return ED_RESULT_NOT_FOUND;
  return copyTextOut(property->value.c_str(), value, size);
}

// Unlike the AddProperty forms, this refuses a null value and has the driver validate the two
// settings texts. Single node keys such as "[node],Model" are stored without validation and do not
// change the text under "[node]".
uint32_t CEdDriver::SetProperty(const u16char* key, const u16char* value) {
  if (key == nullptr || value == nullptr) return ED_RESULT_BAD_PARAM;
  const bool port = equalsIgnoringCase(key, kPortSection);
  const bool node = equalsIgnoringCase(key, kNodeSection);
  if (port || node) {
    // Validation comes before any change, so a refused text leaves the previous settings in force.
    // A node text is judged against the current model.
    const uint32_t result = port ? ED_ValidatePortConfig(ED_CONNECT_SERIAL, value)
                                 : ED_ValidatePlcConfig(ED_CONNECT_SERIAL, currentModel_, value);
    if (result != ED_RESULT_OK) return result;
  }
  if (node) {
    // Stores the text under "[node]" and also splits it into its keys, so that both forms change
    // together.
    storeNodeText(key, value);
  } else {
    storeProperty(key, value);
  }
  return ED_RESULT_OK;
}

uint32_t CEdDriver::GetPropertySize(const u16char* key, uint16_t* size) {
  if (key == nullptr || size == nullptr) return ED_RESULT_BAD_PARAM;
  const TProperty* property = findProperty(key);
  if (property == nullptr) return ED_RESULT_NOT_FOUND;
  // The size counts characters with the NUL and must fit 16 bits: a value of 65534 characters is
  // the longest that can be reported. For a longer one the output stays unwritten.
  if (property->value.size() + 1 > UINT16_MAX) return ED_RESULT_BUFFER_TOO_SMALL;
  *size = static_cast<uint16_t>(property->value.size() + 1);
  return ED_RESULT_OK;
}

uint32_t CEdDriver::GetDefaultProperty(const u16char* key, u16char* value, uint16_t size) {
  if (key == nullptr || value == nullptr) return ED_RESULT_BAD_PARAM;
  // Only the two settings sections have defaults supplied by the driver; for any other key the
  // stored value serves as its default.
  if (!equalsIgnoringCase(key, kPortSection) && !equalsIgnoringCase(key, kNodeSection)) {
    return GetProperty(key, value, size);
  }
  // Made anew from the hooks on each call, so the answer does not depend on what is stored under
  // the section.
  String16 text;
  const uint32_t result = defaultSetting(key, text);
  if (result != ED_RESULT_OK) return result;
  return copyTextOut(text.c_str(), value, size);
}

uint32_t CEdDriver::InQuiry(const u16char* key) {
  if (key == nullptr) return ED_RESULT_BAD_PARAM;
  return findProperty(key) != nullptr ? ED_RESULT_OK : ED_RESULT_NOT_FOUND;
}

// A null prefix matches every key. maxSize is in characters with the NUL, the room EnumProperty
// needs for the longest matching key, and is 0 when none matches. The prefix "[node]" matches both
// "[node]" and "[node],Model".
uint32_t CEdDriver::EnumPropertyCount(const u16char* prefix, uint32_t* count, uint16_t* maxSize) {
  if (count == nullptr) return ED_RESULT_BAD_PARAM;
  uint32_t matching = 0;
  std::size_t longest = 0;
  for (const TProperty& property : properties_) {
    if (prefix != nullptr && !startsWithIgnoringCase(property.key, prefix)) continue;
    ++matching;
    if (property.key.size() + 1 > longest) longest = property.key.size() + 1;
  }
  *count = matching;
  if (maxSize != nullptr)
    *maxSize = static_cast<uint16_t>(longest > UINT16_MAX ? UINT16_MAX : longest);
  return ED_RESULT_OK;
}

// The index counts matching keys only, in store order, with the same filter as EnumPropertyCount.
// Changing the store between calls can shift the positions: new node keys, for instance, are
// appended at the end.
uint32_t CEdDriver::EnumProperty(const u16char* prefix, uint32_t index, u16char* key,
                                 uint16_t size) {
  if (key == nullptr) return ED_RESULT_BAD_PARAM;
  uint32_t position = 0;
  for (const TProperty& property : properties_) {
    if (prefix != nullptr && !startsWithIgnoringCase(property.key, prefix)) continue;
    if (position++ == index) return copyTextOut(property.key.c_str(), key, size);
  }
  return ED_RESULT_NOT_FOUND;
}

void CEdDriver::SetDefaultSetting(const u16char* key, const u16char* value, const u16char* third) {
  // A key already present keeps its value, so defaults never overwrite a setting made earlier.
  if (key != nullptr && findProperty(key) == nullptr) addTextProperty(key, value, third);
}

void CEdDriver::AddPortProperty(uint16_t) {
  String16 text;
  if (defaultSetting(kPortSection, text) == ED_RESULT_OK) {
    SetDefaultSetting(kPortSection, text.c_str(), nullptr);
  }
}

void CEdDriver::AddNodeProperty(uint16_t, uint8_t model) {
  // defaultSetting takes the model from currentModel_, so the requested one is put in for the
  // duration of this call and the previous one restored at the end.
  const uint16_t previous = SetCurrentModel(model);
  String16 text;
  if (defaultSetting(kNodeSection, text) == ED_RESULT_OK) {
    SetDefaultSetting(kNodeSection, text.c_str(), nullptr);
    storeNodeText(nullptr, text.c_str());
  }
  SetCurrentModel(previous);
}

// ---- Sections: keys of the form "[section]" or "[section],name". ----

bool CEdDriver::IsSectionEntory(const u16char* key, String16& section) {
  if (key == nullptr || key[0] != u'[') return false;
  const String16 text(key);
  if (text.back() != u']') return false;
  // The first character is '[' and the last ']', so the text has at least two characters and the
  // length cannot wrap below zero. "[port]" gives "port" and "[]" an empty section.
  section = text.substr(1, text.size() - 2);
  return true;
}

bool CEdDriver::IsSection(const u16char* key, String16& section, String16& name) {
  if (key == nullptr || key[0] != u'[') return false;
  const String16 text(key);
  // In "[node],Model" the closing pair is at 5: the section is the 4 characters from 1, "node",
  // and the name starts at 7, "Model". Without the pair, as in plain "[node]", the call fails and
  // leaves both outputs untouched.
  const std::size_t close = text.find(u"],");
  if (close == String16::npos) return false;
  section = text.substr(1, close - 1);
  name = text.substr(close + 2);
  return true;
}

// Collects the name part of every key in the section, in store order. The bare section entry is
// not among them, as it has no name. A null section gives an empty list.
uint32_t CEdDriver::FindSectionPropertyName(const u16char* section, std::vector<String16>& names) {
  names.clear();
  if (section == nullptr) return 0;
  for (const TProperty& property : properties_) {
    String16 found;
    String16 name;
    if (IsSection(property.key.c_str(), found, name) &&
        equalsIgnoringCase(found.c_str(), section)) {
      names.push_back(name);
    }
  }
  return static_cast<uint32_t>(names.size());
}

const u16char* CEdDriver::MakeSectionPropertyValue(const u16char* section, String16& value,
                                                   const u16char* separator) {
  return MakeSectionPropertyValueRec(section, value, separator);
}

namespace {

// value: one text for each name of the section, joined by the separator (a
// comma when null).
template <typename TextOfName>
const u16char* joinSection(const std::vector<String16>& names, String16& value,
                           const u16char* separator, TextOfName textOfName) {
  // Earlier content is dropped, so value must not be a string the caller still needs, nor one that
  // section or separator points into.
  value.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) value += separator != nullptr ? separator : u",";
    value += textOfName(names[i]);
  }
  return value.c_str();
}

}  // namespace

const u16char* CEdDriver::MakeSectionPropertyValueHeader(const u16char* section, String16& value,
                                                         const u16char* separator) {
  std::vector<String16> names;
  FindSectionPropertyName(section, names);
  return joinSection(names, value, separator,
                     [](const String16& name) -> const String16& { return name; });
}

// Joins the values, where the Header form joins the names. Both walk the same list in the same
// order, so the two results match position by position.
const u16char* CEdDriver::MakeSectionPropertyValueRec(const u16char* section, String16& value,
                                                      const u16char* separator) {
  std::vector<String16> names;
  FindSectionPropertyName(section, names);
  return joinSection(names, value, separator, [&](const String16& name) -> const String16& {
    const String16 key = u"[" + String16(section) + u"]," + name;
    // The lookup cannot fail: each name was taken from a stored key of this section, the key is
    // put together the same way, and the search ignores case. With a null section there are no
    // names, so this is never reached.
    return findProperty(key.c_str())->value;
  });
}

const u16char* CEdDriver::MakeSectionPropertyValueRecWithSummry(const u16char* section,
                                                                String16& value,
                                                                const u16char* separator,
                                                                const u16char* summary) {
  MakeSectionPropertyValueRec(section, value, separator);
  // A null summary adds nothing, not even a separator.
  if (summary != nullptr) {
    value += separator != nullptr ? separator : u",";
    value += summary;
  }
  return value.c_str();
}

const u16char* CEdDriver::GetPropertyToEntory(const u16char* key, String16& value) {
  const TProperty* property = key != nullptr ? findProperty(key) : nullptr;
  if (property == nullptr) return nullptr;
  // The caller gets a copy, so the returned pointer stays valid when the store changes later. For
  // a missing key the result is null and value keeps its content.
  value = property->value;
  return value.c_str();
}

// Tells only whether the key exists; one stored with a null or empty value counts as present.
bool CEdDriver::IsPropertyState(const u16char* key) {
  return key != nullptr && findProperty(key) != nullptr;
}

uint32_t CEdDriver::SetSectionPropetyDivision(const u16char*, const u16char*) {
  return ED_RESULT_OK;
}

// ---- Models, connect types and device types. ----

uint32_t CEdDriver::MakeModelType(uint16_t model, uint16_t type) {
  // The cast comes before the shift because a 16-bit value would otherwise be promoted to a signed
  // int, which a model of 0x8000 or more would overflow. Model 3 with type 5 gives 0x00030005,
  // which Model and Type take apart again.
  return (static_cast<uint32_t>(model) << 16) | type;
}
uint16_t CEdDriver::Model(uint32_t modelType) { return static_cast<uint16_t>(modelType >> 16); }
uint16_t CEdDriver::Type(uint32_t modelType) { return static_cast<uint16_t>(modelType & 0xFFFF); }

// Returns the model it replaces, so that a caller can switch for a while and restore it, as
// AddNodeProperty does. The number is not checked.
uint16_t CEdDriver::SetCurrentModel(uint16_t model) {
  const uint16_t previous = currentModel_;
  currentModel_ = model;
  return previous;
}

// Reports success but records nothing: the enumeration below goes by the fixed table and the
// driver's ED_IsConnectType.
bool CEdDriver::AddConnectType(const u16char*, uint32_t) { return true; }

// Counts the table's types that the driver serves. maxSize is in characters with the NUL: 13 once
// "Ethernet TCP" is served, and 0 if nothing is.
uint32_t CEdDriver::EnumConnectTypeCount(uint32_t* count, uint16_t* maxSize) {
  if (count == nullptr) return ED_RESULT_BAD_PARAM;
  uint32_t served = 0;
  std::size_t longest = 0;
  for (const TConnectTypeName& type : kConnectTypes) {
    uint16_t answer = 0;
    if (ED_IsConnectType(type.connectType, &answer) != ED_RESULT_OK) continue;
    ++served;
    if (osUTustrlen(type.name) + 1 > longest) longest = osUTustrlen(type.name) + 1;
  }
  *count = served;
  if (maxSize != nullptr) *maxSize = static_cast<uint16_t>(longest);
  return ED_RESULT_OK;
}

uint32_t CEdDriver::EnumConnectType(uint32_t index, u16char* name, uint16_t size,
                                    uint32_t* connectType) {
  if (name == nullptr || connectType == nullptr) return ED_RESULT_BAD_PARAM;
  uint32_t position = 0;
  for (const TConnectTypeName& type : kConnectTypes) {
    uint16_t answer = 0;
    if (ED_IsConnectType(type.connectType, &answer) != ED_RESULT_OK) continue;
    // The index counts served types only. If the driver serves types 1 and 3, index 1 gives type
    // 3, as type 2 is skipped without taking a position.
    if (position++ != index) continue;
    const uint32_t result = copyTextOut(type.name, name, size);
    // The number is written only together with the name, so a buffer that is too small leaves
    // connectType as it was.
    if (result == ED_RESULT_OK) *connectType = type.connectType;
    return result;
  }
  return ED_RESULT_NOT_FOUND;
}

// The stand-in keeps no device type list: a driver that registers none (as
// MOD_SIOM) enumerates zero types.
CDeviceTypeInfo* CEdDriver::NewDeviceTypeInfo() { return nullptr; }
CDeviceTypeInfo* CEdDriver::AddDeviceType(const u16char*, uint16_t, uint16_t, uint8_t) {
  return nullptr;
}

// Zero types for any model, in step with EnumDeviceType, which finds nothing at any index.
uint32_t CEdDriver::EnumDeviceTypeCount(uint16_t, uint32_t* count, uint16_t* maxSize) {
  if (count == nullptr) return ED_RESULT_BAD_PARAM;
  *count = 0;
  if (maxSize != nullptr) *maxSize = 0;
  return ED_RESULT_OK;
}

uint32_t CEdDriver::EnumDeviceType(uint16_t, uint32_t, u16char* name, uint16_t) {
  return name == nullptr ? ED_RESULT_BAD_PARAM : ED_RESULT_NOT_FOUND;
}

uint32_t CEdDriver::EnumDeviceTypeDetail(uint16_t, uint32_t, int32_t*, uint16_t, u16char*, uint16_t,
                                         int32_t*, uint16_t, u16char*, uint16_t) {
  return ED_RESULT_NOT_FOUND;
}

// ---- Item helpers. ----

uint16_t CEdDriver::DeviceItemToType(void* item) {
  return item != nullptr ? loadItem(item).deviceCode : 0;
}

uint32_t CEdDriver::DeviceItemToAddress(void* item) {
  return item != nullptr ? loadItem(item).address() : 0;
}

void CEdDriver::TypeToDeviceItem(uint16_t deviceCode, void* item) {
  if (item == nullptr) return;
  // The item is loaded, changed in one field and written back whole, so its other fields survive.
  // The buffer must therefore hold a complete, readable TdaAT_Item, not just room for the result.
  TdaAT_Item value = loadItem(item);
  value.deviceCode = deviceCode;
  host_internal::copyItemOut(value, item, sizeof value);
}

void CEdDriver::AdderssToDeviceItem(uint32_t address, void* item) {
  if (item == nullptr) return;
  TdaAT_Item value = loadItem(item);
  // The address goes through SetAddress and the device code stays, the counterpart of
  // TypeToDeviceItem.
  value.SetAddress(address);
  host_internal::copyItemOut(value, item, sizeof value);
}

bool CEdDriver::GetDeviceTitleString(uint16_t model, void* item, uint8_t accessUnit,
                                     String16& text) {
  // The title is the item's address text; a null result from the conversion becomes false.
  return DeviceItemAddressString(model, item, accessUnit, text) != nullptr;
}
