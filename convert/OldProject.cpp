// Old project conversion: the old port values become a port settings text,
// and each of up to 31 nodes of the old node block a node settings text.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <iterator>
#include <memory>

#include "convert/ConvertMode.h"
#include "convert/OldNodeBlock.h"
#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsText.h"

namespace {

using old_node_block::kOldFormatModel;
using settings_text::findKey;
using settings_text::kNodeKeys;
using settings_text::kPortKeys;

// Warning raised for an old speed without a counterpart; 19200 bit/s is taken.
constexpr uint16_t kWarningSpeedReplaced = 0;
constexpr uint8_t kOldFlowControl = 2;
constexpr uint8_t kFlowControl = 1;
constexpr const u16char* kPortName = u"COM1";
// Values that every converted node gets.
constexpr int32_t kConvertedModel = 8;
constexpr int32_t kConvertedBitWtHR = 1;
constexpr int32_t kConvertedIECOdr = 0;
constexpr int32_t kConvertedDWOdr = 0;
constexpr int32_t kCoilsPerBlock = 16;

// An old value the port key accepts is kept; any other takes the key's
// default (Speed 192, Retry 2, Timeout 3).
constexpr int32_t convertedPortValue(const u16char* key, int64_t value, bool& replaced) {
  const settings_text::TSettingKey& row = *findKey(kPortKeys, key);
  replaced =
      value < INT32_MIN || value > INT32_MAX || !row.accepted.accepts(static_cast<int32_t>(value));
  return replaced ? row.defaultValue : static_cast<int32_t>(value);
}

constexpr int32_t convertedPortValue(const u16char* key, int64_t value) {
  bool replaced = false;
  return convertedPortValue(key, value, replaced);
}

constexpr int32_t convertedFlow(uint8_t flow) {
  return flow == kOldFlowControl ? kFlowControl : flow;
}

// The values of a converted text: one for each row of its key table, in the
// table's order.
template <const auto& kKeys, typename... Values>
constexpr std::array<int32_t, sizeof...(Values)> rowValues(Values... values) {
  static_assert(sizeof...(Values) == std::size(kKeys),
                "a converted text takes one value for each row of its key table, in the "
                "table's order: give a new key its value here");
  return {static_cast<int32_t>(values)...};
}

// What the base's readers give of the old port.
struct TOldPort {
  uint32_t baudrate100;
  int16_t retry;
  uint8_t flowControl;
  uint8_t timeout;
  uint8_t txWait;
  uint8_t stopBit;
  uint8_t parity;
  uint8_t dataLength;
  uint8_t sioType;
};

struct TConvertedPort {
  std::array<int32_t, std::size(kPortKeys)> values;
  bool speedReplaced;
};

// DefTxVal and VCC are 0 in a converted text.
constexpr TConvertedPort convertedPort(const TOldPort& old) {
  bool speedReplaced = false;
  const int32_t speed = convertedPortValue(u"Speed", old.baudrate100, speedReplaced);
  return {rowValues<kPortKeys>(old.sioType, speed, old.dataLength, old.parity, old.stopBit,
                               convertedFlow(old.flowControl),
                               convertedPortValue(u"Timeout", old.timeout),
                               convertedPortValue(u"Retry", old.retry), old.txWait, 0, 0),
          speedReplaced};
}

constexpr std::array<int32_t, std::size(kNodeKeys)> convertedNodeValues(
    const TOldNodeLimits& limits) {
  return rowValues<kNodeKeys>(kConvertedModel, limits.slvAddr, limits.rdCoilBlocks * kCoilsPerBlock,
                              limits.wtCoilBlocks * kCoilsPerBlock,
                              limits.rdDIBlocks * kCoilsPerBlock, limits.rdIR, limits.rdHR,
                              limits.wtHR, kConvertedBitWtHR, kConvertedIECOdr, kConvertedDWOdr);
}

// ---- The host's buffers hold the longest converted texts. ----

// Units, NUL included, of the longest text a conversion writes. A value is a
// constant, an old value (or 16 times one) passed on unchecked, whose text is
// longest at one end of its type's range, or a value its key accepts or the
// key's default; atLowest and atHighest are the values at the two ends.
template <std::size_t N>
constexpr std::size_t longestConvertedUnits(settings_text::KeyTable keys,
                                            const std::array<int32_t, N>& atLowest,
                                            const std::array<int32_t, N>& atHighest) {
  using settings_text::valueUnits;
  return settings_text::textUnits(keys, [&](std::size_t i) {
    return std::max({valueUnits(keys[i], atLowest[i]), valueUnits(keys[i], atHighest[i]),
                     settings_text::longestAcceptedUnits(keys[i])});
  });
}

constexpr TOldPort kLowestOldPort = {0, INT16_MIN, 0, 0, 0, 0, 0, 0, 0};
constexpr TOldPort kHighestOldPort = {UINT32_MAX, INT16_MAX, UINT8_MAX, UINT8_MAX, UINT8_MAX,
                                      UINT8_MAX,  UINT8_MAX, UINT8_MAX, UINT8_MAX};
static_assert(longestConvertedUnits(kPortKeys, convertedPort(kLowestOldPort).values,
                                    convertedPort(kHighestOldPort).values) <=
                  ED_CVT_PORT_TEXT_UNITS,
              "a converted port text can outgrow the host's buffer: a new port key or a longer "
              "value needs ED_CVT_PORT_TEXT_UNITS (host/EdTypes.h, host/README.md) raised");
static_assert(osUTustrlen(kPortName) + 1 <= ED_CVT_PORT_NAME_UNITS,
              "the port name outgrows the host's buffer ED_CVT_PORT_NAME_UNITS");

// The limits' fields are unsigned, so all bits set puts each at its highest.
constexpr TOldNodeLimits kHighestLimits = [] {
  std::array<uint8_t, sizeof(TOldNodeLimits)> bytes{};
  bytes.fill(UINT8_MAX);
  return std::bit_cast<TOldNodeLimits>(bytes);
}();
static_assert(longestConvertedUnits(kNodeKeys, convertedNodeValues(TOldNodeLimits{}),
                                    convertedNodeValues(kHighestLimits)) <= ED_CVT_NODE_TEXT_UNITS,
              "a converted node text can outgrow the host's buffer: a new node key or a longer "
              "value needs ED_CVT_NODE_TEXT_UNITS (host/EdTypes.h, host/README.md) raised");

void writeNodeText(u16char* text, const TOldNodeLimits& limits) {
  settings_text::writeText(kNodeKeys, convertedNodeValues(limits), text);
}

}  // namespace

bool CMOD_SIOM::CVT_Initialize(uint16_t sourceModel, uint16_t* data1, uint16_t* data2,
                               void* portData, void* oldData) {
  if (portData == nullptr || data2 == nullptr) return false;
  // The block is allocated before anything changes: a failed allocation
  // leaves the object as the previous conversion left it.
  const bool oldFormat = sourceModel == kOldFormatModel;
  std::unique_ptr<uint8_t[]> block;
  if (oldFormat && oldData != nullptr) block.reset(new uint8_t[kOldNodeBlockSize]);
  isOldFormat = oldFormat;
  if (!CEdDriver::CVT_Initialize(sourceModel, data1, data2, portData, oldData)) return false;
  if (!isOldFormat) return true;
  if (oldData == nullptr) return false;

  // A block left by an earlier conversion that was never shut down is
  // replaced, not leaked.
  releaseOldNodeBlock();
  oldNodeBlock = block.release();
  osUTmemcpy(oldNodeBlock, static_cast<const uint8_t*>(oldData) + old_node_block::kOffsetInOldData,
             kOldNodeBlockSize);

  const uint8_t count = oldNodeBlock[old_node_block::kNodeCountOffset];
  if (count == 0 || count > kMaxNodes) return false;
  nodeCount = count;
  std::fill(std::begin(nodeLimits), std::end(nodeLimits), TOldNodeLimits{});
  for (uint16_t i = 0; i < nodeCount; ++i) {
    if (!old_node_block::readNode(oldNodeBlock, i, nodeLimits[i])) return false;
  }
  return true;
}

bool CMOD_SIOM::CVT_Shutdown() {
  CEdDriver::CVT_Shutdown();
  // Released whatever the source of the latest conversion: a block taken
  // under an old-format source stays owned until here.
  releaseOldNodeBlock();
  return true;
}

uint16_t CMOD_SIOM::CVT_GetNumOfNodes(uint16_t) { return isOldFormat ? nodeCount : 1; }

bool CMOD_SIOM::CVT_GetPortSetting(uint16_t connectType, u16char* portName, uint16_t* portWord,
                                   u16char* text) {
  if (portName == nullptr || portWord == nullptr || text == nullptr) return false;
  if (connectType != ED_CONNECT_SERIAL) return false;

  TOldPort old{};
  old.baudrate100 = CVT_GetBaudrate100();
  old.retry = CVT_GetRetry();
  old.flowControl = CVT_GetFlowControl();
  old.timeout = CVT_GetTimeout();
  old.txWait = CVT_GetTxWait();
  old.stopBit = CVT_GetStopBit();
  old.parity = CVT_GetParity();
  old.dataLength = CVT_GetDataLength();
  old.sioType = CVT_GetSioType();
  const TConvertedPort port = convertedPort(old);
  if (port.speedReplaced) CVT_AddWarning(kWarningSpeedReplaced);

  *portWord = 0;
  osUTustrcpy(portName, kPortName);
  settings_text::writeText(kPortKeys, port.values, text);
  return true;
}

// With bit 0 of convertMode set, a node the old node block does not hold
// (nodeIndex at or beyond nodeCount, or a source without a node block) gives
// false and nothing is written.
bool CMOD_SIOM::CVT_GetNodeSetting(uint8_t nodeIndex, uint16_t connectType, uint16_t convertMode,
                                   u16char* text) {
  if (text == nullptr || !convert_mode::isValid(convertMode)) return false;
  if (connectType != ED_CONNECT_SERIAL) return false;
  if (!convert_mode::isNodeNumbered(convertMode)) {
    TOldNodeLimits limits = old_node_block::kDefaultNodeLimits;
    limits.slvAddr = CVT_GetMachineNo();
    writeNodeText(text, limits);
    return true;
  }
  if (!isOldFormat || nodeIndex >= nodeCount) return false;
  writeNodeText(text, nodeLimits[nodeIndex]);
  return true;
}
