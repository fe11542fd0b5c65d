// The base class's side of an old project conversion: the old port values,
// the warnings, old address texts to items.
#include <cstddef>
#include <cstdint>

#include "host/CEdDriver.h"
#include "host/osUT.h"

namespace {

// The old project's port record that CVT_Initialize reads from portData, a
// stored format read byte by byte: all fields little-endian.
namespace port_record {
constexpr std::size_t kBaudrate100 = 0;  // u32, baud rate in units of 100 bit/s
constexpr std::size_t kRetry = 4;        // i16
constexpr std::size_t kFlowControl = 6;  // then one byte each
constexpr std::size_t kTimeout = 7;
constexpr std::size_t kTxWait = 8;
constexpr std::size_t kStopBit = 9;
constexpr std::size_t kParity = 10;
constexpr std::size_t kDataLength = 11;
constexpr std::size_t kSioType = 12;
constexpr std::size_t kMachineNo = 13;
}  // namespace port_record

uint32_t readU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

int16_t readI16(const uint8_t* bytes) {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | bytes[1] << 8));
}

TOldPortValues readPortRecord(const uint8_t* record) {
  using namespace port_record;
  TOldPortValues values;
  values.baudrate100 = readU32(record + kBaudrate100);
  values.retry = readI16(record + kRetry);
  values.flowControl = record[kFlowControl];
  values.timeout = record[kTimeout];
  values.txWait = record[kTxWait];
  values.stopBit = record[kStopBit];
  values.parity = record[kParity];
  values.dataLength = record[kDataLength];
  values.sioType = record[kSioType];
  values.machineNo = record[kMachineNo];
  return values;
}

struct TWarningText {
  uint16_t number;
  const u16char* text;
};
constexpr TWarningText kWarningTexts[] = {
    {0, u"The old baud rate has no counterpart; 19200 bit/s was taken."},
};
constexpr const u16char* kUnknownWarningText = u"No text is known for this warning.";

const u16char* warningText(uint16_t number) {
  for (const TWarningText& warning : kWarningTexts) {
    if (warning.number == number) return warning.text;
  }
  return kUnknownWarningText;
}

// The host's warning text buffer holds this many 16-bit units, NUL included;
// a longer text is cut there.
constexpr std::size_t kWarningTextCapacity = 128;

// Room for the address text of an old address text; an address text is far
// shorter, and an old text that does not fit is refused.
constexpr std::size_t kAddressTextCapacity = 64;

}  // namespace

bool CEdDriver::CVT_Initialize(uint16_t, uint16_t*, uint16_t*, void* portData, void*) {
  if (portData == nullptr) return false;
  warnings_.clear();
  oldPort_ = readPortRecord(static_cast<const uint8_t*>(portData));
  return true;
}

// The warnings stay readable after the conversion until the next one begins.
bool CEdDriver::CVT_Shutdown() {
  oldPort_ = TOldPortValues{};
  return true;
}

bool CEdDriver::CVT_OldStringToNewItem(u16char* oldText, uint16_t convertMode, uint8_t* nodeIndex,
                                       TdaAT_Item* item, bool convertFlag) {
  if (oldText == nullptr || nodeIndex == nullptr || item == nullptr) return false;
  // The address text never needs more room than the old text takes.
  if (osUTustrlen(oldText) >= kAddressTextCapacity) return false;
  u16char address[kAddressTextCapacity];
  uint8_t index = 0;
  if (!CVT_OldStringToNewString(oldText, convertMode, &index, address, convertFlag)) return false;
  TdaAT_Item parsed{};
  if (ED_StringToDeviceItem(currentModel_, convertFlag, address, &parsed) != ED_RESULT_OK) {
    return false;
  }
  *nodeIndex = index;
  *item = parsed;
  return true;
}

uint16_t CEdDriver::CVT_GetNumOfWarnings() { return static_cast<uint16_t>(warnings_.size()); }

uint16_t CEdDriver::CVT_GetWarningMessages(uint16_t index, u16char* text) {
  if (text == nullptr || index >= warnings_.size()) return 0;
  const std::size_t length = osUTusnprintf(text, kWarningTextCapacity, u"Warning %d: %s",
                                           warnings_[index], warningText(warnings_[index]));
  return static_cast<uint16_t>(length < kWarningTextCapacity ? length : kWarningTextCapacity - 1);
}

uint32_t CEdDriver::CVT_GetBaudrate100() const { return oldPort_.baudrate100; }
int16_t CEdDriver::CVT_GetRetry() const { return oldPort_.retry; }
uint8_t CEdDriver::CVT_GetFlowControl() const { return oldPort_.flowControl; }
uint8_t CEdDriver::CVT_GetTimeout() const { return oldPort_.timeout; }
uint8_t CEdDriver::CVT_GetTxWait() const { return oldPort_.txWait; }
uint8_t CEdDriver::CVT_GetStopBit() const { return oldPort_.stopBit; }
uint8_t CEdDriver::CVT_GetParity() const { return oldPort_.parity; }
uint8_t CEdDriver::CVT_GetDataLength() const { return oldPort_.dataLength; }
uint8_t CEdDriver::CVT_GetSioType() const { return oldPort_.sioType; }
uint8_t CEdDriver::CVT_GetMachineNo() const { return oldPort_.machineNo; }

// The count the host reads is 16-bit, so the list stops growing there.
void CEdDriver::CVT_AddWarning(uint16_t number) {
  if (warnings_.size() < UINT16_MAX) warnings_.push_back(number);
}
