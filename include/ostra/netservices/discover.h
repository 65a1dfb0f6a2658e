#pragma once

/*
 * Finding the maker's other units on the local network: a UDP broadcast query to 255.255.255.255 at port
 * 8097 (8099 in the alternate mode) on every usable IPv4 interface, whose answers fill one record per unit,
 * and the same records from the units' mDNS advertisements of "_zdiscover._tcp". The calls block for the
 * whole search.
 */

#include <ostra/decls.h>
#include <stddef.h>
#include <stdint.h>

OSTRA_BEGIN_DECLS

/** What a unit tells of itself. */
typedef struct DISCOVER_INFO {
    char name[33];
    char address[64]; /**< its IPv4 address text */
    int web_port;
    char access_type[16]; /**< "http" or "https" */
    int access_port;
    char model[16];
    char display_model[16];
    char firmware[16]; /**< "5.1.0", a letter before it on some models */
    char build[16];
    char serial[16];
    char cloud_name[64];
    char cloud_domain[32];
    char mac[18]; /**< "00:11:22:aa:bb:cc" */
    char second_name[64];
    unsigned char interface_mac[6];
    unsigned char address_bytes[4]; /**< most significant octet first */
    uint32_t flags;
    uint32_t link_speed;
    char interface_name[32];
    char interface_text[2][64];
} DISCOVER_INFO;

/** Broadcasts for 5 seconds into an array of at least 255 records; the number of units found, or -1. */
int ZDiscover(DISCOVER_INFO *records);
/** The same into an array of at least 1,024 records, for `seconds`. */
int ZDiscover_timeout(DISCOVER_INFO *records, int seconds);
/**
 * The same with the caller's maximum; with `count` interface names above 0, only on those interfaces, whose
 * own sockets then take the answers. The number found, 0 when no query could be sent, or -1 (NULL, a
 * maximum below 1, no socket, no interface list).
 */
int ZDiscover_Ex(DISCOVER_INFO *records, int max, int seconds, const char *const *names, int count);
/**
 * Asks the unit of that MAC for its details, again every 5 seconds, until the unit at `address` answers:
 * 0; -1 for NULL, an all-zero MAC or address, no socket or interface, or after `seconds` above 0. With
 * `seconds` 0 or below it waits until the unit answers.
 */
int ZDiscover_detail(const char *mac, const char *address, DISCOVER_INFO *record, int seconds);
/** 1 chooses port 8099, anything else 8097, for every later query of the process; returns the port. */
int ZDiscover_Set_Type(int type);
/**
 * Fills up to 255 records from the mDNS browse (model and the other texts "--" unless the advertisement
 * gives them): their number, 0 when the browser cannot be run, or -1 when the unit has no
 * /usr/sbin/avahi-browse (also for NULL).
 */
int ZDiscover_bonjour(DISCOVER_INFO *records);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(offsetof(DISCOVER_INFO, web_port) == 100 && offsetof(DISCOVER_INFO, access_port) == 120 &&
              offsetof(DISCOVER_INFO, cloud_name) == 204 && offsetof(DISCOVER_INFO, mac) == 300 &&
              offsetof(DISCOVER_INFO, interface_mac) == 382 && offsetof(DISCOVER_INFO, flags) == 392 &&
              offsetof(DISCOVER_INFO, interface_text) == 432 && sizeof(DISCOVER_INFO) == 560);
#endif
