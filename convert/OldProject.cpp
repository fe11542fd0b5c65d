// Old project conversion: the old port values become a port settings text,
// and each of up to 31 nodes of the old node block a node settings text.
#include <algorithm>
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
int32_t convertedPortValue(const u16char* key, int64_t value, bool& replaced) {
  const settings_text::TSettingKey& row = *findKey(kPortKeys, key);
  replaced =
      value < INT32_MIN || value > INT32_MAX || !row.accepted.accepts(static_cast<int32_t>(value));
  return replaced ? row.defaultValue : static_cast<int32_t>(value);
}

int32_t convertedPortValue(const u16char* key, int64_t value) {
  bool replaced = false;
  return convertedPortValue(key, value, replaced);
}

int32_t convertedFlow(uint8_t flow) { return flow == kOldFlowControl ? kFlowControl : flow; }

// Old values pass unchecked, so a converted text can outgrow the settings
// hooks' sizes: up to 122 characters for the port (one-digit codes written
// with three) and 118 for a node (WtCoil 1008); the host's buffers hold 123
// and 119 units.
void writeNodeText(u16char* text, const TOldNodeLimits& limits) {
  // In the node keys' order.
  const int32_t values[] = {kConvertedModel,
                            limits.slvAddr,
                            limits.rdCoilBlocks * kCoilsPerBlock,
                            limits.wtCoilBlocks * kCoilsPerBlock,
                            limits.rdDIBlocks * kCoilsPerBlock,
                            limits.rdIR,
                            limits.rdHR,
                            limits.wtHR,
                            kConvertedBitWtHR,
                            kConvertedIECOdr,
                            kConvertedDWOdr};
  static_assert(std::size(values) == std::size(kNodeKeys));
  settings_text::writeText(kNodeKeys, values, text);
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

  bool speedReplaced = false;
  const int32_t speed = convertedPortValue(u"Speed", CVT_GetBaudrate100(), speedReplaced);
  const int32_t retry = convertedPortValue(u"Retry", CVT_GetRetry());
  const int32_t flow = convertedFlow(CVT_GetFlowControl());
  const int32_t timeout = convertedPortValue(u"Timeout", CVT_GetTimeout());
  const int32_t txWait = CVT_GetTxWait();
  if (speedReplaced) CVT_AddWarning(kWarningSpeedReplaced);

  *portWord = 0;
  osUTustrcpy(portName, kPortName);
  const int32_t stopBit = CVT_GetStopBit();
  const int32_t parity = CVT_GetParity();
  const int32_t dataLength = CVT_GetDataLength();
  const int32_t sioType = CVT_GetSioType();
  // In the port keys' order; DefTxVal and VCC are 0 in a converted text.
  const int32_t values[] = {sioType, speed, dataLength, parity, stopBit, flow,
                            timeout, retry, txWait,     0,      0};
  static_assert(std::size(values) == std::size(kPortKeys));
  settings_text::writeText(kPortKeys, values, text);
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
