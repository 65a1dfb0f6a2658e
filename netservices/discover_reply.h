#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <ostra/netservices/discover.h>
#include <span>

// The reading of the units' answers to a discovery query.

namespace ostra {

inline constexpr uint8_t discover_broadcast_reply = 1;
inline constexpr uint8_t discover_detail_reply = 5;

/// True for a datagram of at least the 16-byte header with "Se" after the MAC and `kind` at byte 10.
bool is_discover_reply(std::span<const unsigned char> datagram, uint8_t kind);

/// Fills a cleared record from a reply that `is_discover_reply` takes, sent by the unit at `sender`: its
/// address, its MAC, a link speed of 3, then the items after the header up to the first that runs past
/// the end.
void fill_discover_record(DISCOVER_INFO &record, std::span<const unsigned char> reply, const in_addr &sender);

} // namespace ostra
