// The driver object's lifecycle and identity: construction, copy, release of
// the old node block, the identity entries registered in Initialize and the
// identity hooks.
#include "driver/CMOD_SIOM.h"

#include <cstring>

#include "driver/ConnectType.h"
#include "driver/identity.h"
#include "host/osUT.h"

// Keeps the driver's state and answers who the driver is. The object owns at most one heap block,
// oldNodeBlock; copying duplicates it, and both assignment and destruction free it through
// releaseOldNodeBlock. Initialize registers the identity texts through addTextProperty, and the
// hooks further down report values from the same constants. A hook given a null destination
// returns ED_RESULT_BAD_PARAM before writing.
CMOD_SIOM::CMOD_SIOM() : isOldFormat(false), nodeCount(0), nodeLimits{}, oldNodeBlock(nullptr) {}

CMOD_SIOM::CMOD_SIOM(const CMOD_SIOM& other)
    : CEdDriver(other),
      isOldFormat(other.isOldFormat),
      nodeCount(other.nodeCount),
      nodeLimits{},
      oldNodeBlock(nullptr) {
  // The size is that of the whole array, 31 nodes of 7 one-byte fields, so 217 bytes are copied
  // whatever nodeCount says.
  std::memcpy(nodeLimits, other.nodeLimits, sizeof nodeLimits);
  if (other.oldNodeBlock != nullptr) {
    // The block carries no length of its own: any non-null oldNodeBlock must come from new
    // uint8_t[] and hold the full 198 bytes, because the copy reads them all.
    oldNodeBlock = new uint8_t[kOldNodeBlockSize];
    std::memcpy(oldNodeBlock, other.oldNodeBlock, kOldNodeBlockSize);
  }
}

CMOD_SIOM& CMOD_SIOM::operator=(const CMOD_SIOM& other) {
  if (this == &other) return *this;
  // The new block is made before any member changes, so an allocation that throws leaves this
  // object as it was. It stays null when the source holds no block.
  uint8_t* block = nullptr;
  if (other.oldNodeBlock != nullptr) {
    block = new uint8_t[kOldNodeBlockSize];
    std::memcpy(block, other.oldNodeBlock, kOldNodeBlockSize);
  }
  CEdDriver::operator=(other);
  isOldFormat = other.isOldFormat;
  nodeCount = other.nodeCount;
  std::memcpy(nodeLimits, other.nodeLimits, sizeof nodeLimits);
  releaseOldNodeBlock();
  oldNodeBlock = block;
  return *this;
}

CMOD_SIOM::~CMOD_SIOM() { releaseOldNodeBlock(); }

void CMOD_SIOM::releaseOldNodeBlock() {
  delete[] oldNodeBlock;
  // Resetting the pointer makes a second call harmless, since delete[] accepts null.
  oldNodeBlock = nullptr;
}

// The host's three-text AddProperty, called virtually: a call by name with
// three arguments cannot choose between it and the variadic form.
bool CMOD_SIOM::addTextProperty(const u16char* key, const u16char* value, const u16char* third) {
  using ThreeTexts = bool (CMOD_SIOM::*)(const u16char*, const u16char*, const u16char*);
  return (this->*static_cast<ThreeTexts>(&CMOD_SIOM::AddProperty))(key, value, third);
}

void CMOD_SIOM::Initialize() {
  CEdDriver::Initialize();

  // One buffer for every computed value; the base copies each value during
  // AddProperty (the three-text form), so the buffer may be written again.
  u16char value[64];
  addTextProperty(u"name", identity::kName, nullptr);
  addTextProperty(u"dllname", identity::kModuleName, nullptr);
  // Numbers are registered as decimal text: 0x30000 becomes "196608".
  wide::swprintf(value, u"%d", identity::kPlcCode);
  addTextProperty(u"id", value, nullptr);
  addTextProperty(u"makername", identity::kMakerName, nullptr);
  // The hook fills the shared buffer; the name takes 22 of its 64 units, terminator included.
  ED_GetVenderName(value);
  addTextProperty(u"vendername", value, nullptr);
  CreateVersionString(value, identity::kRuntimeVersion);
  addTextProperty(u"version", value, nullptr);
  CreateVersionString(value, identity::kRuntimeVersion);
  addTextProperty(u"runtimeversion", value, nullptr);
  addTextProperty(u"attestationkey", identity::kAttestationKey16, nullptr);
  wide::swprintf(value, u"%d", identity::kStringMode);
  addTextProperty(u"stringmode", value, nullptr);
  wide::swprintf(value, u"%d", identity::kDeviceItemSize);
  addTextProperty(u"deviceitemsize", value, nullptr);
  wide::swprintf(value, u"%d", identity::kSystemDeviceInfo);
  addTextProperty(u"systemdeviceinfo", value, nullptr);
  addTextProperty(u"[driver]", nullptr, nullptr);
  addTextProperty(u"[driver,summary]", nullptr, nullptr);
  SetSectionPropertyAllValue();
}

void CMOD_SIOM::Terminate() { CEdDriver::Terminate(); }

uint32_t CMOD_SIOM::ED_IsConnectType(uint16_t connectType, uint16_t* answer) {
  if (answer == nullptr) return ED_RESULT_BAD_PARAM;
  // Past this check the answer is written even for a refused type, so the caller reads 0 there and
  // not a stale value.
  const uint32_t result = connectTypeResult(connectType);
  *answer = result == ED_RESULT_OK ? identity::kSerialConnectAnswer : 0;
  return result;
}

namespace {

// The identity hooks that answer one number: a null destination is refused.
template <typename Number>
uint32_t answerNumber(Number* out, Number value) {
  if (out == nullptr) return ED_RESULT_BAD_PARAM;
  *out = value;
  return ED_RESULT_OK;
}

}  // namespace

uint32_t CMOD_SIOM::ED_DeviceItemSize(uint16_t* size) {
  // The braces make the compiler reject an item size that does not fit 16 bits, and give both
  // arguments the one type the template needs.
  return answerNumber(size, uint16_t{sizeof(TdaAT_Item)});
}

uint32_t CMOD_SIOM::ED_GetPlcCode(uint32_t* plcCode) {
  return answerNumber(plcCode, identity::kPlcCode);
}

uint32_t CMOD_SIOM::ED_GetRuntimeVersion(uint32_t* version) {
  return answerNumber(version, identity::kRuntimeVersion);
}

uint32_t CMOD_SIOM::ED_GetVenderName(u16char* name) {
  if (name == nullptr) return ED_RESULT_BAD_PARAM;
  // No length is passed in, so the caller must provide at least 22 units.
  osUTustrcpy(name, identity::kVenderName);
  return ED_RESULT_OK;
}

uint32_t CMOD_SIOM::ED_GetAttestationKey(char* key) {
  if (key == nullptr) return ED_RESULT_BAD_PARAM;
  // Clears all 17 bytes first: the key and its NUL then fill 9, and the last 8 stay zero. The
  // caller's buffer must hold all 17.
  osUTmemset(key, 0, identity::kAttestationKeyBufferSize);
  osUTstrcpy(key, identity::kAttestationKey8);
  return ED_RESULT_OK;
}
