// CVT_Initialize with any old project data, followed by every port, node and
// warning query, then CVT_Shutdown (or none: the release then owns the
// cleanup) and the release. The old data and the port record end at an
// inaccessible page, bytes past the input's end read as zero (so the node
// block is truncated anywhere), and every output text goes into a buffer of
// exactly the room the host is told a converted text needs.
#include "convert/OldNodeBlock.h"
#include "driver/CMOD_SIOM.h"
#include "fuzz_driver.h"
#include "fuzz_input.h"
#include "host/osUT.h"
#include "support/guarded_buffer.h"

namespace {

using test_support::GuardedBuffer;

// The old data up to the end of the node block, and the base's port record.
constexpr std::size_t kOldDataSize = 66 + CMOD_SIOM::kOldNodeBlockSize;
constexpr std::size_t kPortRecordSize = 14;
// The host's buffers, NUL included: old values pass on unchecked, so the
// converted texts can be longer than the sizes the size hooks report.
constexpr std::size_t kPortTextUnits = ED_CVT_PORT_TEXT_UNITS;
constexpr std::size_t kNodeTextUnits = ED_CVT_NODE_TEXT_UNITS;
constexpr std::size_t kPortNameUnits = ED_CVT_PORT_NAME_UNITS;
constexpr std::size_t kWarningTextUnits = 128;
using old_node_block::kOldFormatModel;

GuardedBuffer& page() {
  static GuardedBuffer buffer;
  return buffer;
}

void portQueries(CMOD_SIOM& driver, uint16_t connectType) {
  static GuardedBuffer namePage;
  static GuardedBuffer wordPage;
  u16char* name = namePage.place<u16char>(kPortNameUnits);
  auto* word = wordPage.place<uint16_t>(1);
  u16char* text = page().place<u16char>(kPortTextUnits);
  if (driver.CVT_GetPortSetting(connectType, name, word, text)) {
    FUZZ_CHECK(osUTustrlen(text) < kPortTextUnits);
  }
}

void nodeText(CMOD_SIOM& driver, uint8_t index, uint16_t mode) {
  u16char* text = page().place<u16char>(kNodeTextUnits);
  driver.CVT_GetNodeSetting(index, ED_CONNECT_SERIAL, mode, text);
}

// Every node of the block and one past it in the node-numbered form, where
// each index has a text of its own; the other form, whose text is that of
// the machine number for any index, and the fuzzed mode at the first and the
// fuzzed index.
void nodeQueries(CMOD_SIOM& driver, uint8_t extraIndex, uint16_t convertMode) {
  const uint16_t nodes = driver.CVT_GetNumOfNodes(0);
  FUZZ_CHECK(nodes <= CMOD_SIOM::kMaxNodes);
  for (uint16_t index = 0; index <= nodes; ++index) {
    nodeText(driver, static_cast<uint8_t>(index), 1);
  }
  for (const uint16_t mode : {uint16_t{0}, convertMode}) {
    nodeText(driver, 0, mode);
    nodeText(driver, extraIndex, mode);
  }
  nodeText(driver, extraIndex, 1);
}

void warningQueries(CMOD_SIOM& driver) {
  const uint16_t count = driver.CVT_GetNumOfWarnings();
  for (uint16_t index = 0; index <= count && index < 8; ++index) {
    u16char* text = page().place<u16char>(kWarningTextUnits);
    driver.CVT_GetWarningMessages(index, text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static GuardedBuffer oldDataPage(kOldDataSize);
  static GuardedBuffer portPage;
  fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const uint16_t sourceModel = (flags & 1) != 0 ? input.u16() : kOldFormatModel;
  const bool shutDown = (flags & 2) == 0;
  const uint16_t connectType = (flags & 4) != 0 ? input.byte() : ED_CONNECT_SERIAL;
  const uint8_t extraIndex = input.byte();
  const uint16_t convertMode = input.u16() % 20;

  auto* portData = portPage.place<uint8_t>(kPortRecordSize);
  input.bytes(portData, kPortRecordSize);
  auto* oldData = oldDataPage.place<uint8_t>(kOldDataSize);
  input.bytes(oldData, kOldDataSize);
  uint16_t data1 = 0;
  uint16_t data2 = 0;

  auto* driver = new CMOD_SIOM(fuzz::initializedDriver());
  driver->CVT_Initialize(sourceModel, &data1, &data2, portData, oldData);
  portQueries(*driver, connectType);
  portQueries(*driver, connectType);  // warnings accumulate per call
  nodeQueries(*driver, extraIndex, convertMode);
  warningQueries(*driver);
  if (shutDown) FUZZ_CHECK(driver->CVT_Shutdown());
  driver->Terminate();
  delete driver;
  return 0;
}
