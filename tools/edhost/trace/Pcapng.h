// The pcapng format's numbers that the trace's writer and reader share
// (draft-ietf-opsawg-pcapng): block types, option codes, the direction flags.
#pragma once

#include <cstdint>

namespace edhost::trace {

constexpr uint32_t kSectionHeader = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescription = 1;
constexpr uint32_t kEnhancedPacket = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr uint16_t kEndOfOptions = 0;
constexpr uint16_t kComment = 1;          // opt_comment, in any block
constexpr uint16_t kUserApplication = 4;  // shb_userappl
constexpr uint16_t kInterfaceName = 2;    // if_name
constexpr uint16_t kTimeResolution = 9;   // if_tsresol
constexpr uint16_t kPacketFlags = 2;      // epb_flags
// epb_flags, bits 0 and 1: the direction.
constexpr uint32_t kInbound = 1;
constexpr uint32_t kOutbound = 2;

}  // namespace edhost::trace
