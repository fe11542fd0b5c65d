// The editor host's driver base class: our stand-in for the host library's
// CEdDriver. The virtual operations are declared in the host's slot order with
// the host's own names; a driver module derives from it and overrides the
// ED_* hooks, the CVT_* conversion operations and a few display operations.
// What each base operation does is written down in host/README.md.
#pragma once

#include <cstdint>
#include <vector>

#include "host/EdTypes.h"
#include "host/platform.h"

// The class sits between a host that passes untyped, sized buffers and a driver that works on
// typed TdaAT_Item records. Public address operations check pointers and sizes, align the records
// through itemAt, call the matching ED_* hook and copy the answer back. An old project conversion
// starts with CVT_Initialize, which fills oldPort_ and empties warnings_; the protected CVT_Get*
// readers and CVT_AddWarning then serve the driver, and CVT_Shutdown resets the port values. Old
// address texts become items by way of CVT_OldStringToNewString and the same parse hook that new
// texts use.
class CDeviceTypeInfo;

// The old project's port values that the base reads in CVT_Initialize and
// hands to the driver through the CVT_Get* readers.
struct TOldPortValues {
  // In units of 100 bit/s, so the stored bytes C0 00 00 00 read as 192, which is 19200 bit/s.
  uint32_t baudrate100 = 0;
  // Two little-endian bytes at offset 4, read as signed: FF FF becomes -1, not 65535.
  int16_t retry = 0;
  // From here on each field is one byte, at offsets 6 to 13 of the record. portData carries no
  // size, so the caller must supply at least 14 readable bytes.
  uint8_t flowControl = 0;
  uint8_t timeout = 0;
  uint8_t txWait = 0;
  uint8_t stopBit = 0;
  uint8_t parity = 0;
  uint8_t dataLength = 0;
  uint8_t sioType = 0;
  uint8_t machineNo = 0;
};

// Callers reach the virtual operations by slot, so adding, removing or moving one shifts those
// after it and breaks binaries built against the old layout. This is also why the destructor
// stands between other operations and must stay there.
class ED_EXPORT CEdDriver {
 public:
  CEdDriver();
  CEdDriver(const CEdDriver& other);
  CEdDriver& operator=(const CEdDriver& other);

  // ---- Driver hooks. The base answers ED_RESULT_NOT_SUPPORTED (or false). ----
  virtual uint32_t ED_IsConnectType(uint16_t connectType, uint16_t* answer);
  virtual uint32_t ED_MaxPortConfigSize(uint16_t connectType, uint16_t* size);
  virtual uint32_t ED_GetDefaultPortSetting(uint16_t connectType, u16char* text);
  virtual uint32_t ED_ValidatePortConfig(uint16_t connectType, const u16char* text);
  virtual uint32_t ED_MaxPlcConfigSize(uint16_t connectType, uint16_t model, uint16_t* size);
  virtual uint32_t ED_GetDefaultPlcSetting(uint16_t connectType, uint16_t model, u16char* text);
  virtual uint32_t ED_ValidatePlcConfig(uint16_t connectType, uint16_t model, const u16char* text);
  virtual uint32_t ED_DeviceItemSize(uint16_t* size);
  // Runs for StringToDeviceItem, for GetDefaultAddress with bitMode false, and for
  // CVT_OldStringToNewItem with convertFlag as bitMode. The item may be the host's own record or a
  // temporary copy, so an override must not keep the pointer.
  virtual uint32_t ED_StringToDeviceItem(uint16_t model, bool bitMode, const u16char* text,
                                         TdaAT_Item* item);
  // The buffer behind text has 16 units when DeviceItemToString calls, and no size is passed. It
  // starts as an empty string, so an override that succeeds without writing yields empty text.
  virtual uint32_t ED_DeviceItemToString(uint16_t model, bool bitMode, TdaAT_Item* item,
                                         u16char* text);
  // item and offsetItem may be one and the same record, so an override that writes a field of
  // offsetItem too early changes the input it still has to read.
  virtual uint32_t ED_GetDeviceItemFromOffset(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                              int32_t offset, TdaAT_Item* offsetItem);
  // Must keep the same signature as ED_GetLastAddress: one helper, areaEnd, calls both through a
  // single member pointer type. The call stays virtual, so the driver's override runs.
  virtual uint32_t ED_GetFirstAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                      TdaAT_Item* firstItem);
  virtual uint32_t ED_GetLastAddress(uint16_t model, uint8_t accessUnit, TdaAT_Item* item,
                                     TdaAT_Item* lastItem);
  // IsSameDeviceType passes copies of both items and sets same to false beforehand; changes an
  // override makes to the items do not reach the host.
  virtual uint32_t ED_IsSameDevice(TdaAT_Item* item1, TdaAT_Item* item2, bool* same);
  // difference arrives holding the caller's previous value, so an override that leaves it alone
  // leaves the caller's number unchanged.
  virtual uint32_t ED_CompareDeviceItem(uint16_t model, uint8_t accessUnit, TdaAT_Item* item1,
                                        TdaAT_Item* item2, int64_t* difference);
  virtual uint32_t ED_GetDeviceAccessSize(TdaAT_Item* item, uint8_t* size);
  virtual uint32_t ED_GetPlcCode(uint32_t* plcCode);
  virtual uint32_t ED_GetRuntimeVersion(uint32_t* version);
  virtual uint32_t ED_GetDeviceItemHeader(uint16_t model, uint16_t deviceCode,
                                          TdaAT_Header* header);
  virtual bool ED_IsSystemDeviceItem(TdaAT_Item* item);
  virtual uint32_t ED_GetVenderName(u16char* name);
  virtual uint32_t ED_GetAttestationKey(char* key);
  // GetDefaultAddress gives text room for 16 units and then parses the result with
  // ED_StringToDeviceItem, so the text must be one that the driver's own parser accepts as a word
  // address.
  virtual uint32_t ED_GetDefaultAddressString(uint16_t model, uint8_t addressKind, u16char* text);

  // ---- Old project conversion. ----
  virtual bool CVT_Initialize(uint16_t sourceModel, uint16_t* data1, uint16_t* data2,
                              void* portData, void* oldData);
  // Puts the port values back to zero, so the driver must read what it needs from the CVT_Get*
  // readers before this call.
  virtual bool CVT_Shutdown();
  // When called from CVT_OldStringToNewItem, newText has room for 64 units. The caller lets
  // through old texts of up to 63 characters, so an override that makes the text longer than its
  // input could overrun the buffer.
  virtual bool CVT_OldStringToNewString(u16char* oldText, uint16_t convertMode, uint8_t* nodeIndex,
                                        u16char* newText, bool convertFlag);
  // Converts the text first, then parses it for currentModel_, both into locals. nodeIndex and
  // item are assigned after both steps succeed, so a false return leaves them as they were. Unlike
  // the void* operations, this one assigns through item directly, so item must be properly
  // aligned.
  virtual bool CVT_OldStringToNewItem(u16char* oldText, uint16_t convertMode, uint8_t* nodeIndex,
                                      TdaAT_Item* item, bool convertFlag);
  virtual bool CVT_GetPortSetting(uint16_t connectType, u16char* portName, uint16_t* portWord,
                                  u16char* text);
  virtual uint16_t CVT_GetNumOfNodes(uint16_t unused);
  virtual bool CVT_GetNodeSetting(uint8_t nodeIndex, uint16_t connectType, uint16_t convertMode,
                                  u16char* text);

  // ---- Lifecycle. ----
  virtual ~CEdDriver();
  virtual void Initialize();
  virtual void Terminate();
  virtual void CreateVersionString(u16char* text, uint32_t version);
  virtual const u16char* MakeSummary(const u16char* section, String16& summary);

 protected:
  virtual bool AddConnectType(const u16char* name, uint32_t connectType);
  virtual uint32_t SetSectionPropetyDivision(const u16char* section, const u16char* division);
  virtual uint8_t GetDefaultColumnCnt(uint16_t model, void* item, uint8_t accessUnit);
  virtual void SetSectionPropertyAllValue();
  virtual bool IsSectionEntory(const u16char* key, String16& section);
  virtual const u16char* MakeSectionPropertyValue(const u16char* section, String16& value,
                                                  const u16char* separator);
  virtual const u16char* MakeSectionPropertyValueHeader(const u16char* section, String16& value,
                                                        const u16char* separator);
  virtual const u16char* MakeSectionPropertyValueRec(const u16char* section, String16& value,
                                                     const u16char* separator);
  virtual const u16char* MakeSectionPropertyValueRecWithSummry(const u16char* section,
                                                               String16& value,
                                                               const u16char* separator,
                                                               const u16char* summary);
  virtual uint32_t FindSectionPropertyName(const u16char* section, std::vector<String16>& names);
  virtual bool IsSection(const u16char* key, String16& section, String16& name);
  virtual const u16char* GetPropertyToEntory(const u16char* key, String16& value);
  virtual bool IsPropertyState(const u16char* key);
  virtual uint32_t MakeModelType(uint16_t model, uint16_t type);
  virtual uint16_t Model(uint32_t modelType);
  virtual uint16_t Type(uint32_t modelType);
  virtual uint16_t SetCurrentModel(uint16_t model);
  virtual uint32_t GetDeviceRows(uint16_t model, void* item, uint8_t accessUnit,
                                 uint8_t columnCount);
  virtual uint16_t GetDeviceRowsStringWithBitMap(uint16_t model, void* item, String16& text,
                                                 uint8_t accessUnit, uint8_t columnCount,
                                                 uint32_t firstRow, uint32_t rowCount,
                                                 int64_t* bitMap);
  virtual uint8_t GetDeviceColumnsString(uint16_t model, void* item, String16& columns,
                                         uint8_t accessUnit, uint8_t columnCount);
  virtual CDeviceTypeInfo* NewDeviceTypeInfo();
  virtual CDeviceTypeInfo* AddDeviceType(const u16char* name, uint16_t deviceCode, uint16_t flags,
                                         uint8_t unit);
  virtual bool AddPropertyHelper(const u16char* key, const u16char* value, const u16char* third);
  // The variable arguments are not read: the stand-in registers the value text as given.
  virtual bool AddProperty(const u16char* key, const u16char* value, const u16char* third, ...);
  virtual bool AddProperty(const u16char* key, const u16char* value, const u16char* third);
  virtual bool AddGroupProperty(const u16char* key, const u16char* value);
  virtual uint16_t DeviceItemToType(void* item);
  virtual uint32_t DeviceItemToAddress(void* item);
  // The returned pointer belongs to text and lasts until that string is changed or destroyed. A
  // null item gives a null pointer and leaves text alone.
  virtual const u16char* DeviceItemAddressString(uint16_t model, void* item, uint8_t accessUnit,
                                                 String16& text);
  virtual void TypeToDeviceItem(uint16_t deviceCode, void* item);
  virtual void AdderssToDeviceItem(uint32_t address, void* item);
  virtual bool GetDeviceTitleString(uint16_t model, void* item, uint8_t accessUnit, String16& text);
  virtual void AddPortProperty(uint16_t connectType);
  virtual void AddNodeProperty(uint16_t connectType, uint8_t model);
  virtual void SetDefaultSetting(const u16char* key, const u16char* value, const u16char* third);

 public:
  // The cast to 16 bits loses nothing because CVT_AddWarning stops at 65535 entries; one more
  // would read as 0.
  virtual uint16_t CVT_GetNumOfWarnings();
  // index counts from 0. text must have room for 128 units, since no size is passed. The return
  // value is the length without the NUL, at most 127, or 0 for a null text or an index past the
  // end.
  virtual uint16_t CVT_GetWarningMessages(uint16_t index, u16char* text);
  virtual uint32_t EnumPropertyCount(const u16char* prefix, uint32_t* count, uint16_t* maxSize);
  virtual uint32_t EnumProperty(const u16char* prefix, uint32_t index, u16char* key, uint16_t size);
  virtual uint32_t GetDefaultProperty(const u16char* key, u16char* value, uint16_t size);
  // Takes two hooks: one names the default address as text, the other parses it into the item. The
  // item size is checked first, so a short buffer is refused before the driver is asked.
  virtual uint32_t GetDefaultAddress(uint16_t model, uint8_t addressKind, void* item,
                                     uint16_t itemSize);
  virtual uint32_t EnumConnectTypeCount(uint32_t* count, uint16_t* maxSize);
  virtual uint32_t EnumConnectType(uint32_t index, u16char* name, uint16_t size,
                                   uint32_t* connectType);
  // A null item is reported before a short buffer. text is passed on unchecked, so the parse hook
  // has to deal with null. If the record was unaligned, a failed parse discards the local copy.
  virtual uint32_t StringToDeviceItem(uint16_t model, const u16char* text, void* item,
                                      uint16_t itemSize, bool bitMode);
  // size counts 16-bit units with the NUL: a 9-character address needs 10, and with 9 the answer
  // is ED_RESULT_BUFFER_TOO_SMALL. From 16 up, the copy loop needs no bound because the formed
  // text cannot be longer than its own 16-unit buffer.
  virtual uint32_t DeviceItemToString(uint16_t model, void* item, u16char* text, uint16_t size,
                                      bool bitMode);
  virtual bool IsSystemDeviceItem(void* item);
  // itemSize describes offsetItem alone; item must hold a full TdaAT_Item without being checked.
  // An unaligned output is written back even when the hook fails.
  virtual uint32_t GetDeviceItemFromOffset(uint16_t model, void* item, int32_t offset,
                                           void* offsetItem, uint16_t itemSize, uint8_t accessUnit);
  // Neither record comes with a size, so both must hold a full TdaAT_Item; just null pointers are
  // refused.
  virtual uint32_t GetFirstAddress(uint16_t model, void* item, void* firstItem, uint8_t accessUnit);
  virtual uint32_t GetLastAddress(uint16_t model, void* item, void* lastItem, uint8_t accessUnit);
  // False can mean different devices, a null item or a failed hook; the caller cannot tell these
  // apart.
  virtual bool IsSameDeviceType(void* item1, void* item2);
  // difference is moved in and out with memcpy, so the host may pass an unaligned address. It is
  // written back whatever the hook's result, so check the result before using the number.
  virtual uint32_t CompareDeviceItem(uint16_t model, void* item1, void* item2, int64_t* difference,
                                     uint8_t accessUnit);
  virtual uint32_t GetDeviceItemArray(uint16_t model, void* item, uint32_t row, void* items,
                                      uint32_t itemsSize, uint16_t columnCount, uint8_t accessUnit);
  virtual uint32_t GetDeviceMapHeader(uint16_t model, void* item, u16char* headerText,
                                      uint16_t headerSize, u16char* columnsText,
                                      uint16_t columnsSize, uint32_t* rowCount, uint8_t accessUnit,
                                      uint8_t columnCount);
  virtual uint32_t GetDeviceBitMap(uint16_t model, void* item, uint32_t firstRow, uint32_t rowCount,
                                   int64_t* bitMap, u16char* text, uint16_t size,
                                   uint8_t accessUnit, uint8_t columnCount);
  virtual uint32_t DeviceMapToDeviceItem(uint16_t model, void* item, uint32_t row, uint32_t column,
                                         void* cellItem, uint16_t itemSize, uint8_t accessUnit,
                                         uint8_t columnCount);
  virtual uint32_t DeviceItemToDeviceMap(uint16_t model, void* item, uint32_t* row,
                                         uint32_t* column, uint8_t accessUnit, uint8_t columnCount);
  virtual uint32_t GetDeviceMapHeaderSize(uint16_t model, void* item, uint16_t* headerSize,
                                          uint16_t* columnsSize, uint8_t accessUnit,
                                          uint8_t columnCount);
  virtual uint32_t EnumDeviceTypeCount(uint16_t model, uint32_t* count, uint16_t* maxSize);
  virtual uint32_t EnumDeviceType(uint16_t model, uint32_t index, u16char* name, uint16_t size);
  virtual uint32_t EnumDeviceTypeDetail(uint16_t model, uint32_t index, int32_t* deviceCode,
                                        uint16_t reserved1, u16char* name, uint16_t nameSize,
                                        int32_t* unit, uint16_t reserved2, u16char* prefix,
                                        uint16_t prefixSize);
  virtual uint32_t GetProperty(const u16char* key, u16char* value, uint16_t size);
  virtual uint32_t SetProperty(const u16char* key, const u16char* value);
  virtual uint32_t GetPropertySize(const u16char* key, uint16_t* size);
  virtual uint32_t InQuiry(const u16char* key);

 protected:
  // Old project port values, valid between CVT_Initialize and CVT_Shutdown.
  uint32_t CVT_GetBaudrate100() const;
  // Before CVT_Initialize and after CVT_Shutdown the readers return 0, which looks the same as a
  // zero stored in the old project.
  int16_t CVT_GetRetry() const;
  uint8_t CVT_GetFlowControl() const;
  uint8_t CVT_GetTimeout() const;
  uint8_t CVT_GetTxWait() const;
  uint8_t CVT_GetStopBit() const;
  uint8_t CVT_GetParity() const;
  uint8_t CVT_GetDataLength() const;
  uint8_t CVT_GetSioType() const;
  uint8_t CVT_GetMachineNo() const;
  // Stores the number; its text is looked up when the host asks for the message. Repeated numbers
  // are kept as separate warnings, and a number missing from kWarningTexts gets the general
  // fallback text. Once the list is full, further warnings are dropped silently.
  void CVT_AddWarning(uint16_t number);

 private:
  struct TProperty {
    String16 key;
    String16 value;
    // Has no initial value, so code that creates a TProperty must set it before it is read.
    bool hasValue;
  };

  TProperty* findProperty(const u16char* key);
  static TProperty makeProperty(const u16char* key, const u16char* value);
  void reserveProperties(std::size_t count);
  void commitProperty(TProperty&& made);
  void storeProperty(const u16char* key, const u16char* value);
  void storeNodeText(const u16char* section, const u16char* nodeText);
  uint32_t defaultSetting(const u16char* key, String16& text);
  bool addTextProperty(const u16char* key, const u16char* value, const u16char* third);
  // The column count of a device map operation: 0 stands for the driver's default.
  template <typename Count>
  Count columnsOrDefault(uint16_t model, void* item, uint8_t accessUnit, Count columnCount);

  // Growing the vector can move its elements, so a TProperty pointer into it must not be kept
  // across an insertion.
  std::vector<TProperty> properties_;
  // Emptied by CVT_Initialize after its null check: a call with null portData returns false and
  // keeps the earlier warnings and port values.
  std::vector<uint16_t> warnings_;
  // Replaced as a whole by CVT_Initialize and CVT_Shutdown, so values of two conversions do not
  // mix.
  TOldPortValues oldPort_;
  // The model for which CVT_OldStringToNewItem parses addresses, as that operation takes no model
  // argument.
  uint16_t currentModel_ = 0;
};
