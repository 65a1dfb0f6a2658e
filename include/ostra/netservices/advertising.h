#pragma once

/*
 * The services that make the unit visible on the local network: the Bonjour (mDNS) advertiser with the set
 * of services it announces, the UPnP device daemon and the finder responder. Each runs from its init script,
 * which reads the settings kept here.
 */

#include <ostra/decls.h>
#include <stddef.h>

OSTRA_BEGIN_DECLS

/** One advertised service: whether it is announced, and under which name. */
typedef struct BONJOUR_SERVICE {
    int enable;
    char name[36];
} BONJOUR_SERVICE;

/** Section "Bonjour Service". */
typedef struct BONJOUR_SERVICE_SETTING {
    BONJOUR_SERVICE web;   /**< web management, announced by default */
    BONJOUR_SERVICE samba; /**< SMB, announced by default */
    BONJOUR_SERVICE afp;
    BONJOUR_SERVICE ssh;
    BONJOUR_SERVICE ftp;
    BONJOUR_SERVICE https;   /**< web service over TLS */
    BONJOUR_SERVICE upnp;    /**< the media server */
    BONJOUR_SERVICE zmobile; /**< the mobile apps' service, announced by default */
    BONJOUR_SERVICE csco;    /**< small-business management */
    int enable;              /**< advertising on */
} BONJOUR_SERVICE_SETTING;

/**
 * Fills the record: the switches from their keys, and names made from the server name (Web the name itself,
 * up to 35 characters; SAMBA the name; the others the name with "(AFP)", "(SSH)", "(FTP)", "(HTTPS)",
 * "(DLNA)", "(Apps)" and "(csco-sb)"; all but Web cut to 31 characters). Stored names are not read.
 * 0, or -1 for NULL.
 */
int Get_Bonjour_Service_Setting(BONJOUR_SERVICE_SETTING *setting);
/**
 * Stores the nine switches, the nine names (as "<service> Service Name") and the advertising switch in one
 * write. 0, or -EIO when nothing could be stored, also for NULL and for a name that lacks its NUL or holds a
 * line break.
 */
int Set_Bonjour_Service_Setting(const BONJOUR_SERVICE_SETTING *setting);
/** The same for the nine switches alone. */
int Set_Bonjour_Service_Setting_For_Quick(const BONJOUR_SERVICE_SETTING *setting);
/** Run /etc/init.d/bonjour.sh with "restart" or "reload"; 0. */
int Restart_Bonjour_Service(void);
int Reload_Bonjour_Service(void);
/** 1 when the unit has /usr/sbin/avahi-daemon, else 0. */
int Is_Avahi_Available(void);

/** 1 when [UPnP Service] "Enable" is anything but "FALSE" (the default is on), else 0. */
int Is_UPnP_Enabled(void);
/**
 * Stores the switch and then restarts (on) or stops (off) /etc/init.d/upnpd.sh: the script's raw wait
 * status, or -EIO when the switch could not be stored, and the script is then not run.
 */
int Enable_UPnP(int on);
/** The same for the finder responder: [Zfinder] "Enable" and /etc/init.d/bcclient.sh. */
int Is_Zfinder_Enabled(void);
int Enable_Zfinder(int on);

OSTRA_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(BONJOUR_SERVICE) == 40 && offsetof(BONJOUR_SERVICE, name) == 4);
static_assert(sizeof(BONJOUR_SERVICE_SETTING) == 364 && offsetof(BONJOUR_SERVICE_SETTING, csco) == 320 &&
              offsetof(BONJOUR_SERVICE_SETTING, enable) == 360);
#endif
