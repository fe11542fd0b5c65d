// Old project conversion: the old port values become a port settings text,
// and each of up to 31 nodes of the old node block a node settings text.
#include <algorithm>
#include <iterator>

#include "convert/ConvertMode.h"
#include "convert/OldNodeBlock.h"
#include "driver/CMOD_SIOM.h"
#include "host/osUT.h"

namespace {

// Old projects of this model code carry a node block with up to 31 nodes.
constexpr uint16_t kOldFormatModel = 227;

// Port values the old project may hold that the current settings accept as they are.
constexpr uint32_t kAcceptedSpeeds[] = {24, 48, 96, 192, 384, 576, 1152};
// The port defaults that stand in for old values without a counterpart.
constexpr uint32_t kDefaultSpeed = 192;
constexpr int32_t kDefaultRetry = 2;
constexpr uint8_t kDefaultTimeout = 3;
constexpr uint8_t kMaxTimeout = 127;
constexpr uint8_t kOldFlowControl = 2;
constexpr uint8_t kFlowControl = 1;
// Warning raised for an old speed without a counterpart; 19200 bit/s is taken.
constexpr uint16_t kWarningSpeedReplaced = 0;

// The port and node settings formats, keys in their table order. Old values
// pass unchecked, so a converted text can outgrow the settings hooks' sizes:
// up to 122 characters for the port (one-digit codes written with three) and
// 118 for a node (WtCoil 1008); the host's buffers hold 123 and 119 units.
constexpr const u16char* kPortFormat =
    u"%s=%d\r\n%s=%04d\r\n%s=%d\r\n%s=%d\r\n%s=%d\r\n%s=%d\r\n%s=%03d\r\n%s=%03d\r\n%s=%03d\r\n"
    u"%s=%d\r\n%s=%d";
constexpr const u16char* kNodeFormat =
    u"%s=%02d\r\n%s=%03d\r\n%s=%04d\r\n%s=%03d\r\n%s=%04d\r\n%s=%03d\r\n%s=%03d\r\n%s=%03d\r\n"
    u"%s=%d\r\n%s=%d\r\n%s=%d";

constexpr const u16char* kPortName = u"COM1";

// Values that every converted node gets.
constexpr int kConvertedModel = 8;
constexpr int kConvertedBitWtHR = 1;
constexpr int kConvertedIECOdr = 0;
constexpr int kConvertedDWOdr = 0;
constexpr int kCoilsPerBlock = 16;

bool isAcceptedSpeed(uint32_t speed) {
  return std::find(std::begin(kAcceptedSpeeds), std::end(kAcceptedSpeeds), speed) !=
         std::end(kAcceptedSpeeds);
}

int32_t convertedRetry(int16_t retry) { return retry < 0 || retry > 255 ? kDefaultRetry : retry; }

uint8_t convertedTimeout(uint8_t timeout) {
  return timeout == 0 || timeout > kMaxTimeout ? kDefaultTimeout : timeout;
}

uint8_t convertedFlow(uint8_t flow) { return flow == kOldFlowControl ? kFlowControl : flow; }

void writeNodeText(u16char* text, const TOldNodeLimits& limits) {
  osUTusprintf(text, kNodeFormat, u"Model", kConvertedModel, u"SlvAddr", limits.slvAddr, u"RdCoil",
               limits.rdCoilBlocks * kCoilsPerBlock, u"WtCoil",
               limits.wtCoilBlocks * kCoilsPerBlock, u"RdDI", limits.rdDIBlocks * kCoilsPerBlock,
               u"RdIR", limits.rdIR, u"RdHR", limits.rdHR, u"WtHR", limits.wtHR, u"BitWtHR",
               kConvertedBitWtHR, u"IECOdr", kConvertedIECOdr, u"DWOdr", kConvertedDWOdr);
}

}  // namespace

bool CMOD_SIOM::CVT_Initialize(uint16_t sourceModel, uint16_t* data1, uint16_t* data2,
                               void* portData, void* oldData) {
  if (portData == nullptr || data2 == nullptr) return false;
  isOldFormat = sourceModel == kOldFormatModel;
  if (!CEdDriver::CVT_Initialize(sourceModel, data1, data2, portData, oldData)) return false;
  if (!isOldFormat) return true;
  if (oldData == nullptr) return false;

  // A block left by an earlier conversion that was never shut down is
  // replaced, not leaked.
  releaseOldNodeBlock();
  oldNodeBlock = new uint8_t[kOldNodeBlockSize];
  osUTmemcpy(oldNodeBlock, static_cast<const uint8_t*>(oldData) + old_node_block::kOffsetInOldData,
             kOldNodeBlockSize);

  const uint8_t count = oldNodeBlock[old_node_block::kNodeCount];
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

  uint32_t speed = CVT_GetBaudrate100();
  const int32_t retry = convertedRetry(CVT_GetRetry());
  const uint8_t flow = convertedFlow(CVT_GetFlowControl());
  const uint8_t timeout = convertedTimeout(CVT_GetTimeout());
  const uint8_t txWait = CVT_GetTxWait();
  if (!isAcceptedSpeed(speed)) {
    speed = kDefaultSpeed;
    CVT_AddWarning(kWarningSpeedReplaced);
  }

  *portWord = 0;
  osUTustrcpy(portName, kPortName);
  const uint8_t stopBit = CVT_GetStopBit();
  const uint8_t parity = CVT_GetParity();
  const uint8_t dataLength = CVT_GetDataLength();
  const uint8_t sioType = CVT_GetSioType();
  osUTusprintf(text, kPortFormat, u"SIOType", sioType, u"Speed", speed, u"Length", dataLength,
               u"Parity", parity, u"Stop", stopBit, u"Flow", flow, u"Timeout", timeout, u"Retry",
               retry, u"TxWait", txWait, u"DefTxVal", 0, u"VCC", 0);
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
