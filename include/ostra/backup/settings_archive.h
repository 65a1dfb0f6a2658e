#pragma once

/*
 * The settings archive: a gzip tar of /etc/config and /etc/save_no.conf, enciphered by /sbin/PC1 with the
 * key of "Archive Key" in section "System Backup Restore" and saved as /etc/config/backupdata.bin, with a
 * link of that name in the web download folder. A restore unpacks an uploaded archive below /tmp/etc
 * (through a folder on the system disk when memory pages are larger than 4,096 bytes) and merges it.
 */

#include <ostra/decls.h>

OSTRA_BEGIN_DECLS

/** What Misc_Restore_Profile returns after a full settings archive was restored. */
enum { SETTINGS_RESTORED = 100 };
/** What the unpackers return when the archive could not be unpacked. */
enum { PROFILE_UNPACK_FAILED = 1000 };

/** Makes, links and enciphers the settings archive; 0, or -1 when a step failed (then no clear archive
 * stays). */
int Misc_Save_Profile(void);
/**
 * Restores an uploaded settings archive: 100 when a full archive was merged, the save number when it is
 * not a full one (nothing merged), -EIO when it cannot be unpacked, -ESRCH for another model, -EINTR for
 * another firmware version, a negative merge result as it is, or -5 minus the save number when the merge
 * failed a group. The services stay stopped after a merge; the caller restarts the unit.
 */
int Misc_Restore_Profile(const char *path);

/** Enciphers a file in place with /sbin/PC1 and then runs /sbin/PC2 on it; 1 when enciphered, else 0. */
int do_encode_profile(const char *path);
/**
 * Deciphers a file into "<path>.tgz" and unpacks that into /tmp; 1000 when unpacking failed, -1 when the
 * archive holds no /tmp/etc/save_no.conf, else the save number in it.
 */
int do_decode_profile(const char *path);
/** The same, unpacking through the system disk when `page_size` is above 4,096, and dropping the files
 * that describe this unit's disks and storage. */
int do_decode_profile_v2(const char *path, int page_size);

/** 1 when the unpacked configuration was made on this model, else 0. */
int is_sr_model(void);
/** 1 when the unpacked configuration was made with this firmware version, 0 when not or unreadable. */
int compare_firmware(void);

/**
 * "Model", "Version", "Build Number" and "Number" of section "System" of the unpacked main file, with the
 * defaults "", "1.0", "0000" and "0101". The model's reader returns 0, or -EINTR when the value is empty;
 * the other three return 0 or the field reader's negative result (the buffer then keeps the default).
 */
int get_tmp_model_name(char *buffer, int size);
int get_tmp_system_version(char *buffer, int size);
int get_tmp_build_number(char *buffer, int size);
int get_tmp_system_number(char *buffer, int size);

/** Copies the network, NAT and interface keys that the unpacked main file has into the live one; 0. */
int Restore_Network_Setting(void);
/** "DNS", "Wan DHCP", "BONDING01" and "BONDING02" of section "Network"; 0. */
int Restore_Network_NIC_Setting(void);
/** "Enable", "Virtual DMZ" and "ICMP Request" of section "NAT"; 0. */
int Restore_Network_NAT_Setting(void);
/** The address keys of one interface's section; 0, or -EINVAL for a NULL section. */
int Restore_Network_EthX_Setting(const char *section);

/** Prepares /mnt/update for a system update and returns that path (static text). */
const char *create_sr_working_directory(void);
/** Removes the update's working data; the status of the last step (0 on success). */
int clear_update_tmp_data(void);

/** Appends a formatted text to a log file, creating it when missing; 0, or -1. */
int dbg(const char *path, const char *format, ...) __attribute__((format(printf, 2, 3)));

OSTRA_END_DECLS
