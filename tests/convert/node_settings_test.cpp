// The old node block carried over: node count, slave addresses and packed
// request sizes read from the stored layout, the node settings texts made from
// them, and ownership of the driver's copy of the block.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "convert/live_blocks.h"
#include "convert/old_project.h"
#include "driver/CMOD_SIOM.h"
#include "support/test_support.h"

using namespace convert_test;
using test_support::narrow;

namespace {

// The host's buffer for a converted node text: the longest (WtCoil 1008 takes
// four digits) and its NUL fill it.
constexpr std::size_t kNodeTextUnits = ED_CVT_NODE_TEXT_UNITS;

// Gives each test a fresh driver: the test fills `old` and `port`, calls initialize(), then reads
// the node texts back through nodeText() or sizesOf(). Both hand over buffers prefilled with '#',
// so units the driver left alone can be told from those it wrote.
class NodeSettings : public ::testing::Test {
 protected:
  // Serialises `port` anew on each call, so a change to it takes effect at the next initialize().
  // With 226 the source has no node block, although the old data is still passed.
  bool initialize(uint16_t sourceModel = kOldFormatModel) {
    portBytes = port.bytes();
    return driver.CVT_Initialize(sourceModel, &data1, &data2, portBytes.data(), old.bytes.data());
  }
  // The node text, or "(none)" when the driver refuses and writes nothing.
  std::string nodeText(uint8_t index, uint16_t convertMode = 1) {
    // One unit more than the longest text and its NUL need, so a write just past the end replaces
    // the last '#'.
    std::vector<u16char> text(kNodeTextUnits + 1, u'#');
    if (!driver.CVT_GetNodeSetting(index, ED_CONNECT_SERIAL, convertMode, text.data())) {
      EXPECT_EQ(text[0], u'#');
      return "(none)";
    }
    EXPECT_EQ(text[kNodeTextUnits], u'#') << "written past the longest text";
    return narrow(text.data());
  }
  NodeSizes sizesOf(uint8_t index, uint16_t convertMode = 1) {
    std::vector<u16char> text(kNodeTextUnits, u'#');
    EXPECT_TRUE(driver.CVT_GetNodeSetting(index, ED_CONNECT_SERIAL, convertMode, text.data()));
    return nodeSizes(text.data());
  }
  // Blocks held since the test began, so that one test's leak stays its own.
  std::size_t heldBlocks() const { return liveOldNodeBlocks() - blocksAtStart; }
  // Also runs after tests that have shut the driver down themselves, so it relies on a repeated
  // shutdown being harmless.
  void TearDown() override { driver.CVT_Shutdown(); }

  // Members are initialised in declaration order, so this must stay above the driver: a block
  // allocated by the driver's constructor would then count as held.
  const std::size_t blocksAtStart = liveOldNodeBlocks();
  CMOD_SIOM driver;
  OldPort port;
  OldData old;
  std::array<uint8_t, 14> portBytes{};
  uint16_t data1 = 0;
  uint16_t data2 = 0;
};

TEST_F(NodeSettings, ThreeOldNodesBecomeThreeNodeTextsWithUnpackedSizes) {
  old.setNodeCount(3);
  old.setNode(0, 1, kPackedOneToSix);
  old.setNode(1, 17, kPackedMixed);
  // All bits set gives each field its maximum: 127 for the 7-bit fields, 63 for the 6-bit ones.
  // Coils and discrete inputs are stored as blocks of 16, hence 127 * 16 = 2032 and 63 * 16 =
  // 1008.
  old.setNode(2, 247, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(initialize());
  EXPECT_EQ(driver.CVT_GetNumOfNodes(0), 3);

  EXPECT_EQ(nodeText(0),
            "Model=08\r\nSlvAddr=001\r\nRdCoil=0080\r\nWtCoil=096\r\nRdDI=0064\r\nRdIR=001\r\n"
            "RdHR=002\r\nWtHR=003\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0");
  // 7, 50 and 125 blocks of 16 become 112, 800 and 2000; the register counts 125, 100 and 50 are
  // taken as stored.
  EXPECT_EQ(sizesOf(1), (NodeSizes{"017", "0112", "800", "2000", "125", "100", "050"}));
  EXPECT_EQ(sizesOf(2), (NodeSizes{"247", "2032", "1008", "2032", "127", "127", "063"}));
}

// One zero byte discards all five, not just the fields it touches. In the second case bytes 1 to 4
// still hold rdHR 2 and wtHR 3, yet every size becomes the default. The slave address is kept.
TEST_F(NodeSettings, PackedSizesWithAZeroByteGiveTheDefaultSizes) {
  const Packed cases[] = {
      {0x01, 0x01, 0x00, 0x01, 0x01},
      {0x00, 0xC1, 0x40, 0x28, 0x18},
      {0x01, 0xC1, 0x40, 0x28, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00},
  };
  old.setNodeCount(4);
  for (std::size_t i = 0; i < std::size(cases); ++i) old.setNode(i, 5, cases[i]);
  ASSERT_TRUE(initialize());
  for (uint8_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sizesOf(i), defaultSizes("005"));
  }
}

TEST_F(NodeSettings, AllThirtyOneNodesAreReadAndNoneBeyond) {
  old.setNodeCount(31);
  // Entry 30 starts at byte 66 + 12 + 6 * 30 = 258 and ends at 263, the last byte of the data, so
  // an entry 31 would lie wholly outside. The address i + 1 shows which entry was read.
  for (uint8_t i = 0; i < 31; ++i) old.setNode(i, static_cast<uint8_t>(i + 1), kPackedOneToSix);
  ASSERT_TRUE(initialize());
  EXPECT_EQ(driver.CVT_GetNumOfNodes(0), 31);
  EXPECT_EQ(sizesOf(30).slvAddr, "031");
  EXPECT_EQ(sizesOf(30).rdCoil, "0080");
  EXPECT_EQ(nodeText(31), "(none)");
  EXPECT_EQ(nodeText(255), "(none)");
}

// Each row holds a single fault: a bad count comes with a valid third address, and a bad address
// with a valid count.
struct FaultyBlockCase {
  const char* name;
  uint8_t nodeCount;
  uint8_t thirdSlaveAddress;
};

TEST_F(NodeSettings, FaultyNodeBlockFailsAndKeepsWhatTheStepsLeave) {
  const FaultyBlockCase cases[] = {
      {"node count 0", 0, 3},
      {"node count 32", 32, 3},
      {"third slave address 0", 3, 0},
      {"third slave address 248", 3, 248},
  };
  for (const FaultyBlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new driver for each case, because a bad count keeps the nodes of an earlier conversion and
    // would hide what this case leaves.
    CMOD_SIOM fresh;
    old = OldData{};
    old.setNodeCount(c.nodeCount);
    old.setNode(0, 1, kPackedOneToSix);
    old.setNode(1, 2, kPackedMixed);
    old.setNode(2, c.thirdSlaveAddress, kPackedMixed);
    portBytes = port.bytes();
    EXPECT_FALSE(
        fresh.CVT_Initialize(kOldFormatModel, &data1, &data2, portBytes.data(), old.bytes.data()));
    // The copied block is held even so, and released by the shutdown.
    EXPECT_EQ(heldBlocks(), 1u);
    if (c.nodeCount == 3) {
      // The nodes before the faulty one stay filled, the faulty one cleared.
      EXPECT_EQ(fresh.CVT_GetNumOfNodes(0), 3);
      u16char text[kNodeTextUnits];
      ASSERT_TRUE(fresh.CVT_GetNodeSetting(1, ED_CONNECT_SERIAL, 1, text));
      EXPECT_EQ(nodeSizes(text), (NodeSizes{"002", "0112", "800", "2000", "125", "100", "050"}));
      ASSERT_TRUE(fresh.CVT_GetNodeSetting(2, ED_CONNECT_SERIAL, 1, text));
      // The cleared node prints zeros, not the default sizes: those replace packed bytes that
      // contain a zero, and here the address was rejected.
      EXPECT_EQ(nodeSizes(text), (NodeSizes{"000", "0000", "000", "0000", "000", "000", "000"}));
    } else {
      // With no earlier nodes to keep, a bad count leaves 0, whereas a driver that was never
      // initialised reports 1.
      EXPECT_EQ(fresh.CVT_GetNumOfNodes(0), 0);
    }
    EXPECT_TRUE(fresh.CVT_Shutdown());
    EXPECT_EQ(heldBlocks(), 0u);
  }
}

TEST_F(NodeSettings, ABadNodeCountKeepsTheNodesOfTheConversionBefore) {
  old.setNodeCount(2);
  old.setNode(0, 9, kPackedOneToSix);
  old.setNode(1, 10, kPackedOneToSix);
  ASSERT_TRUE(initialize());
  // Only the count byte changes, so the nodes reported below can come only from the first
  // conversion.
  old.setNodeCount(32);
  EXPECT_FALSE(initialize());
  EXPECT_EQ(driver.CVT_GetNumOfNodes(0), 2);
  EXPECT_EQ(sizesOf(1).slvAddr, "010");
}

struct ConvertModeCase {
  uint16_t convertMode;
  bool fromNodeBlock;
};

TEST_F(NodeSettings, ConvertModeBitZeroChoosesTheNodeBlockOrTheOneNodeDefaults) {
  // The machine number 42 and the stored address 7 differ, so SlvAddr alone shows which source the
  // text was made from.
  port.machineNo = 42;
  old.setNodeCount(1);
  old.setNode(0, 7, kPackedMixed);
  ASSERT_TRUE(initialize());
  // 0, 8 and 14 have bit 0 clear, while 1, 9 and 15 have it set. The other bits up to 15 make no
  // difference to the sizes.
  const ConvertModeCase cases[] = {{0, false}, {8, false}, {14, false},
                                   {1, true},  {9, true},  {15, true}};
  for (const ConvertModeCase& c : cases) {
    SCOPED_TRACE(c.convertMode);
    const NodeSizes expected = c.fromNodeBlock
                                   ? NodeSizes{"007", "0112", "800", "2000", "125", "100", "050"}
                                   : defaultSizes("042");
    EXPECT_EQ(sizesOf(0, c.convertMode), expected);
  }
  // 16 has bit 0 clear and 0xFFFF has it set: modes above 15 are refused on either path.
  EXPECT_EQ(nodeText(0, 16), "(none)");
  EXPECT_EQ(nodeText(0, 0xFFFF), "(none)");
}

TEST_F(NodeSettings, OneNodeDefaultsTakeTheMachineNumberAsItIs) {
  // 0 would be a fault as a slave address in the node block, but the machine number is not range
  // checked and prints as 000.
  port.machineNo = 0;
  ASSERT_TRUE(initialize(226));
  EXPECT_EQ(nodeText(0, 0),
            "Model=08\r\nSlvAddr=000\r\nRdCoil=0992\r\nWtCoil=640\r\nRdDI=0992\r\nRdIR=062\r\n"
            "RdHR=062\r\nWtHR=040\r\nBitWtHR=1\r\nIECOdr=0\r\nDWOdr=0");
}

TEST_F(NodeSettings, RefusedArgumentsWriteNothing) {
  old.setNodeCount(1);
  old.setNode(0, 7, kPackedMixed);
  ASSERT_TRUE(initialize());
  // Tried with convert modes 1 and 0, since the connect type must be refused for the node block
  // and for the defaults alike.
  for (const uint16_t connectType : std::initializer_list<uint16_t>{0, 2, 5, 6}) {
    SCOPED_TRACE(connectType);
    u16char text[4] = {u'#'};
    EXPECT_FALSE(driver.CVT_GetNodeSetting(0, connectType, 1, text));
    EXPECT_FALSE(driver.CVT_GetNodeSetting(0, connectType, 0, text));
    EXPECT_EQ(text[0], u'#');
  }
  EXPECT_FALSE(driver.CVT_GetNodeSetting(0, ED_CONNECT_SERIAL, 1, nullptr));
}

TEST_F(NodeSettings, ASourceWithoutNodeBlockHasOneNodeAndNoRecordsToRead) {
  old.setNodeCount(3);
  old.setNode(0, 7, kPackedMixed);
  // The data passed does contain a valid-looking node block. These sources must ignore it: no copy
  // is held, mode 1 finds no record, and mode 0 builds the node from machine number 1.
  for (const uint16_t sourceModel : std::initializer_list<uint16_t>{0, 226, 228}) {
    SCOPED_TRACE(sourceModel);
    ASSERT_TRUE(initialize(sourceModel));
    EXPECT_EQ(driver.CVT_GetNumOfNodes(0), 1);
    EXPECT_EQ(heldBlocks(), 0u);
    EXPECT_EQ(nodeText(0, 1), "(none)");
    EXPECT_EQ(sizesOf(0, 0), defaultSizes("001"));
  }
  // Without driver data the old format cannot be read; other sources need none.
  portBytes = port.bytes();
  EXPECT_FALSE(driver.CVT_Initialize(kOldFormatModel, &data1, &data2, portBytes.data(), nullptr));
  EXPECT_TRUE(driver.CVT_Initialize(226, &data1, &data2, portBytes.data(), nullptr));
}

TEST_F(NodeSettings, InitializeNeedsThePortDataAndTheSecondWordPointer) {
  old.setNodeCount(1);
  old.setNode(0, 7, kPackedMixed);
  portBytes = port.bytes();
  EXPECT_FALSE(driver.CVT_Initialize(kOldFormatModel, &data1, &data2, nullptr, old.bytes.data()));
  EXPECT_FALSE(
      driver.CVT_Initialize(kOldFormatModel, &data1, nullptr, portBytes.data(), old.bytes.data()));
  // Both refusals come before the block is copied, so a failed call here leaves nothing to
  // release, unlike a faulty node block.
  EXPECT_EQ(heldBlocks(), 0u);
  // Nothing changed: the driver still reports the one node of no conversion.
  EXPECT_EQ(driver.CVT_GetNumOfNodes(0), 1);
  // The first word pointer is optional; the same call with only that one null succeeds.
  EXPECT_TRUE(
      driver.CVT_Initialize(kOldFormatModel, nullptr, &data2, portBytes.data(), old.bytes.data()));
}

// ---- Ownership of the copied block. ----

TEST_F(NodeSettings, ANewDriverHoldsNoBlockAndShutsDownWithoutOne) {
  EXPECT_EQ(driver.CVT_GetNumOfNodes(0), 1);
  EXPECT_TRUE(driver.CVT_Shutdown());
  EXPECT_EQ(heldBlocks(), 0u);
}

TEST_F(NodeSettings, TheBlockIsACopyHeldUntilShutdown) {
  old.setNodeCount(1);
  old.setNode(0, 7, kPackedMixed);
  ASSERT_TRUE(initialize());
  EXPECT_EQ(heldBlocks(), 1u);
  old = OldData{};  // the host's data may go away; the records stay
  EXPECT_EQ(sizesOf(0).slvAddr, "007");
  EXPECT_TRUE(driver.CVT_Shutdown());
  EXPECT_EQ(heldBlocks(), 0u);
  // A second shutdown finds no block and still reports success.
  EXPECT_TRUE(driver.CVT_Shutdown());
}

TEST_F(NodeSettings, ASecondInitializeWithoutShutdownReplacesTheBlock) {
  old.setNodeCount(1);
  old.setNode(0, 7, kPackedMixed);
  ASSERT_TRUE(initialize());
  ASSERT_TRUE(initialize());
  // The second copy takes the place of the first; a count of 2 would mean that the first had
  // leaked.
  EXPECT_EQ(heldBlocks(), 1u);
  driver.CVT_Shutdown();
  EXPECT_EQ(heldBlocks(), 0u);
}

// The later source brings no block of its own, so the shutdown must not depend on the current
// source model when it releases the earlier copy.
TEST_F(NodeSettings, ShutdownReleasesTheBlockAfterALaterConversionOfAnotherSource) {
  old.setNodeCount(1);
  old.setNode(0, 7, kPackedMixed);
  ASSERT_TRUE(initialize());
  ASSERT_TRUE(initialize(226));
  driver.CVT_Shutdown();
  EXPECT_EQ(heldBlocks(), 0u);
}

TEST_F(NodeSettings, DestroyingADriverMidConversionReleasesItsBlock) {
  old.setNodeCount(1);
  old.setNode(0, 7, kPackedMixed);
  portBytes = port.bytes();
  {
    CMOD_SIOM converting;
    ASSERT_TRUE(converting.CVT_Initialize(kOldFormatModel, &data1, &data2, portBytes.data(),
                                          old.bytes.data()));
    // Copying the driver duplicates the block, so two are alive and each object frees its own. A
    // copied pointer would leave the count at 1 and free the same block twice at the end of the
    // scope.
    CMOD_SIOM copy(converting);
    EXPECT_EQ(heldBlocks(), 2u);
  }
  EXPECT_EQ(heldBlocks(), 0u);
}

}  // namespace
