// The base class's side of an old project conversion: the old port values, the warnings, old address texts to items.
#include "host/CEdDriver.h"

// STUB: replaced when this subsystem is built.
bool CEdDriver::CVT_Initialize(uint16_t, uint16_t*, uint16_t*, void*, void*) { return true; }
bool CEdDriver::CVT_Shutdown() { return true; }
bool CEdDriver::CVT_OldStringToNewItem(u16char*, uint16_t, uint8_t*, TdaAT_Item*, bool) { return false; }
uint16_t CEdDriver::CVT_GetNumOfWarnings() { return 0; }
uint16_t CEdDriver::CVT_GetWarningMessages(uint16_t, u16char*) { return 0; }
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
void CEdDriver::CVT_AddWarning(uint16_t number) { warnings_.push_back(number); }
