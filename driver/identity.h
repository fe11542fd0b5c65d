// Who the driver is: the values it registers with the host and reports from
// its identity hooks. Internal to the module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/EdTypes.h"

// The attestation key is a build setting (MOD_SIOM_ATTESTATION_KEY, checked at
// configure time to be eight printable ASCII characters).
#ifndef MOD_SIOM_ATTESTATION_KEY
#error "MOD_SIOM_ATTESTATION_KEY must be defined by the build"
#endif

namespace identity {

inline constexpr const u16char* kName = u"MODBUS SIO Master";
inline constexpr const u16char* kModuleName = u"MOD_SIOM";
inline constexpr const u16char* kMakerName = u"Tolvane Industries";
inline constexpr const u16char* kVenderName = u"Brantwick Corporation";
inline constexpr uint32_t kPlcCode = 0x30000;
inline constexpr uint32_t kRuntimeVersion = 0x01000300;
inline constexpr int kStringMode = 1;
inline constexpr int kDeviceItemSize = sizeof(TdaAT_Item);
inline constexpr int kSystemDeviceInfo = 3;
// What ED_IsConnectType answers for the serial connect type.
inline constexpr uint16_t kSerialConnectAnswer = 16;

inline constexpr char kAttestationKey8[] = MOD_SIOM_ATTESTATION_KEY;
inline constexpr u16char kAttestationKey16[] = u"" MOD_SIOM_ATTESTATION_KEY;
// The host's key buffer: the key, its NUL and zero bytes up to 17.
inline constexpr std::size_t kAttestationKeyBufferSize = 17;
static_assert(sizeof kAttestationKey8 == 9, "the attestation key has eight characters");
static_assert(sizeof kAttestationKey16 == 9 * sizeof(u16char));

}  // namespace identity
