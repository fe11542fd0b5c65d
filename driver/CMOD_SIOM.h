// The MODBUS SIO Master driver class. Its members are defined where their
// subsystem lives: identity and lifecycle in driver/, addressing and the
// device map in modbus/, settings texts in settings/, old project conversion
// in convert/. Self-contained: a host program includes it with the repository
// root on its include path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/CEdDriver.h"
#include "host/EdTypes.h"
#include "host/platform.h"

// Per-node request limits carried over from an old project's node block.
struct TOldNodeLimits {
  uint8_t slvAddr;
  uint8_t rdCoilBlocks;
  uint8_t wtCoilBlocks;
  uint8_t rdDIBlocks;
  uint8_t rdIR;
  uint8_t rdHR;
  uint8_t wtHR;
};

class ED_EXPORT CMOD_SIOM : public CEdDriver {
 public:
  static constexpr uint16_t kMaxNodes = 31;
  // Size of an old project's node block, a stored format.
  static constexpr std::size_t kOldNodeBlockSize = 198;

  CMOD_SIOM();
  // The copy takes its own copy of a held old node block, so that no two
  // objects ever own one block.
  CMOD_SIOM(const CMOD_SIOM& other);
  CMOD_SIOM& operator=(const CMOD_SIOM& other);

  // Identity.
  uint32_t ED_IsConnectType(uint16_t connectType, uint16_t* answer) override;
  uint32_t ED_DeviceItemSize(uint16_t* size) override;
  uint32_t ED_GetPlcCode(uint32_t* plcCode) override;
  uint32_t ED_GetRuntimeVersion(uint32_t* version) override;
  uint32_t ED_GetVenderName(u16char* name) override;
  uint32_t ED_GetAttestationKey(char* key) override;

  // Port and node settings texts.
  uint32_t ED_MaxPortConfigSize(uint16_t connectType, uint16_t* size) override;
  uint32_t ED_GetDefaultPortSetting(uint16_t connectType, u16char* text) override;
  uint32_t ED_ValidatePortConfig(uint16_t connectType, const u16char* text) override;
  uint32_t ED_MaxPlcConfigSize(uint16_t connectType, uint16_t model, uint16_t* size) override;
  uint32_t ED_GetDefaultPlcSetting(uint16_t connectType, uint16_t model, u16char* text) override;
  uint32_t ED_ValidatePlcConfig(uint16_t connectType, uint16_t model, const u16char* text) override;

  // Device items and address text.
  uint32_t ED_StringToDeviceItem(uint16_t model, bool bitMode, const u16char* text,
                                 TdaAT_Item* item) override;
  uint32_t ED_DeviceItemToString(uint16_t model, bool bitMode, TdaAT_Item* item,
                                 u16char* text) override;
  uint32_t ED_GetDeviceItemFromOffset(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                      int32_t offset, TdaAT_Item* offsetItem) override;
  uint32_t ED_GetFirstAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                              TdaAT_Item* firstItem) override;
  uint32_t ED_GetLastAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                             TdaAT_Item* lastItem) override;
  uint32_t ED_IsSameDevice(TdaAT_Item* item1, TdaAT_Item* item2, bool* same) override;
  uint32_t ED_CompareDeviceItem(uint16_t model, uint8_t accessUnit, TdaAT_Item* item1,
                                TdaAT_Item* item2, int64_t* difference) override;
  uint32_t ED_GetDeviceAccessSize(TdaAT_Item* item, uint8_t* size) override;
  uint32_t ED_GetDeviceItemHeader(uint16_t model, uint16_t deviceCode,
                                  TdaAT_Header* header) override;
  bool ED_IsSystemDeviceItem(TdaAT_Item* item) override;
  uint32_t ED_GetDefaultAddressString(uint16_t model, uint8_t addressKind, u16char* text) override;

  // Old project conversion.
  bool CVT_Initialize(uint16_t sourceModel, uint16_t* data1, uint16_t* data2, void* portData,
                      void* oldData) override;
  bool CVT_Shutdown() override;
  bool CVT_OldStringToNewString(u16char* oldText, uint16_t convertMode, uint8_t* nodeIndex,
                                u16char* newText, bool convertFlag) override;
  bool CVT_GetPortSetting(uint16_t connectType, u16char* portName, uint16_t* portWord,
                          u16char* text) override;
  uint16_t CVT_GetNumOfNodes(uint16_t unused) override;
  bool CVT_GetNodeSetting(uint8_t nodeIndex, uint16_t connectType, uint16_t convertMode,
                          u16char* text) override;

  // Lifecycle. The destructor releases an old node block still held, so a
  // driver released in the middle of a conversion leaks nothing.
  ~CMOD_SIOM() override;
  void Initialize() override;
  void Terminate() override;

  // Display operations.
  const u16char* MakeSummary(const u16char* section, String16& summary) override;
  uint8_t GetDefaultColumnCnt(uint16_t model, void* item, uint8_t accessUnit) override;
  uint8_t GetDeviceColumnsString(uint16_t model, void* item, String16& columns, uint8_t accessUnit,
                                 uint8_t columnCount) override;
  const u16char* DeviceItemAddressString(uint16_t model, void* item, uint8_t accessUnit,
                                         String16& text) override;
  uint32_t GetDeviceMapHeader(uint16_t model, void* item, u16char* headerText, uint16_t headerSize,
                              u16char* columnsText, uint16_t columnsSize, uint32_t* rowCount,
                              uint8_t accessUnit, uint8_t columnCount) override;

 private:
  // Device table and items. The three lookups are inline, defined in
  // modbus/AddressInternal.h for the address hooks, which all call them.
  static inline uint8_t MODBUS_GetDeviceType(uint16_t deviceCode);
  static inline uint8_t GetDeviceType(uint16_t deviceCode);
  static inline TdaAT_Header MODBUS_ComposeHeader(uint16_t model, uint8_t deviceType,
                                                  uint8_t bitNo);
  uint32_t MODBUS_ED_GetDeviceItemHeader(uint16_t model, uint16_t deviceCode, TdaAT_Header* header);
  uint32_t MODBUS_ED_IsSameDevice(TdaAT_Item* item1, TdaAT_Item* item2, bool* same);
  bool MODBUS_ED_IsSystemDeviceItem(TdaAT_Item* item);

  // Address text.
  uint32_t MODBUS_ED_StringToDeviceItem(uint16_t model, bool bitMode, const u16char* text,
                                        TdaAT_Item* item);
  uint32_t MODBUS_ED_DeviceItemToString(uint16_t model, bool bitMode, TdaAT_Item* item,
                                        u16char* text);
  uint32_t MODBUS_ED_GetDefaultAddressString(uint16_t model, uint8_t addressKind, u16char* text);
  const u16char* MODBUS_DeviceItemAddressString(uint16_t model, void* item, uint8_t accessUnit,
                                                String16& text);

  // Address arithmetic.
  uint32_t MODBUS_ED_GetFirstAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                     TdaAT_Item* firstItem);
  uint32_t MODBUS_ED_GetLastAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                    TdaAT_Item* lastItem);
  uint32_t MODBUS_ED_GetDeviceItemFromOffset(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                             int32_t offset, TdaAT_Item* offsetItem);
  uint32_t MODBUS_ED_CompareDeviceItem(uint16_t model, uint8_t accessUnit, TdaAT_Item* item1,
                                       TdaAT_Item* item2, int64_t* difference);

  // Device map.
  uint32_t MODBUS_GetDeviceMapHeader(uint16_t model, void* item, u16char* headerText,
                                     uint16_t headerSize, u16char* columnsText,
                                     uint16_t columnsSize, uint32_t* rowCount, uint8_t accessUnit,
                                     uint8_t columnCount);
  uint8_t MODBUS_GetDeviceColumnsString(uint16_t model, void* item, String16& columns,
                                        uint8_t accessUnit, uint8_t columnCount);
  // Kept because the host's interface names it: nothing in the module calls it.
  uint8_t MODBUS_GetDefaultColumnCnt(uint16_t model, void* item, uint8_t accessUnit);

  // Settings texts.
  // Kept because the host's interface names it: the line reader splits with
  // settings_text::splitLine, the same rule, directly.
  static bool DecompositionSetting(const u16char* line, u16char* key, u16char* value);
  static bool MODBUS_ED_ValidatePlcConfig(const u16char* key, int32_t value);

  void releaseOldNodeBlock();
  bool addTextProperty(const u16char* key, const u16char* value, const u16char* third);

  bool isOldFormat;
  uint16_t nodeCount;
  TOldNodeLimits nodeLimits[kMaxNodes];
  uint8_t* oldNodeBlock;
};
