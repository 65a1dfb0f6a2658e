/* Written in C for its numbered array elements. An entry's code is its number. */

#include <ostra/platform/log.h>

#define NOTICE(number, name, message) [number] = {APPLICATION, number, CATEGORY, name, message}
#define TERM(number, name) NOTICE(number, name, "")

#define APPLICATION "A007"
#define CATEGORY "Power"
const NOTICE_ENTRY A007_list[] = {
    NOTICE(15, "Action enabled", "[{0}] Enabled the action {1}: {2} at {3}:{4}."),
    NOTICE(16, "Action disabled", "[{0}] Disabled a scheduled action."),
    TERM(17, "Shut down"),
    TERM(18, "Restart"),
    TERM(19, "Start up"),
    TERM(20, "Sleep"),
    TERM(21, "Weekdays"),
    TERM(22, "Weekends"),
    TERM(23, "Daily"),
    TERM(24, "Every Monday"),
    TERM(25, "Every Tuesday"),
    TERM(26, "Every Wednesday"),
    TERM(27, "Every Thursday"),
    TERM(28, "Every Friday"),
    TERM(29, "Every Saturday"),
    TERM(30, "Every Sunday"),
    TERM(31, "Power Schedule"),
    TERM(36, "One Time"),
    NOTICE(37, "One-time action enabled", "[{0}] Enabled the action {1}: {2} at {3}:{4} on {5}."),
};
#undef APPLICATION
#undef CATEGORY

#define APPLICATION "A010"
#define CATEGORY "System"
const NOTICE_ENTRY A010_list[] = {
    NOTICE(2, "Settings reset", "[{0}] Reset the settings to those of the factory."),
    TERM(13, "Factory Reset"),
};
#undef APPLICATION
#undef CATEGORY

#define APPLICATION "A015"
#define CATEGORY "Users"
const NOTICE_ENTRY A015_list[] = {
    TERM(1, "Home Folders"),
    NOTICE(2, "Home folders disabled", "[{0}] Disabled the home folders."),
    NOTICE(14, "Home folders not enabled", "[{0}] Failed to enable the home folders."),
    NOTICE(15, "Home folders not disabled", "[{0}] Failed to disable the home folders."),
    NOTICE(16, "SMB not restarted", "[{0}] Failed to restart the SMB service."),
};
#undef APPLICATION
#undef CATEGORY

#define APPLICATION "A018"
#define CATEGORY "Shared Folders"
const NOTICE_ENTRY A018_list[] = {
    NOTICE(65, "NFS access enabled", "[{0}] Enabled NFS access to {1}."),
    NOTICE(66, "NFS access not enabled", "[{0}] Failed to enable NFS access to {1}."),
    NOTICE(67, "NFS access disabled", "[{0}] Disabled NFS access to {1}."),
    NOTICE(68, "NFS access not disabled", "[{0}] Failed to disable NFS access to {1}."),
    NOTICE(69, "NFS options set", "[{0}] Set the NFS options {1} for {2}."),
    NOTICE(70, "NFS options not set", "[{0}] Failed to set the NFS options for {1}."),
    NOTICE(71, "NFS host set", "[{0}] Gave {1} the access {2} to {3}."),
    NOTICE(72, "NFS host set without squashing", "[{0}] Gave {1} access to {2} without squashing users."),
};
#undef APPLICATION
#undef CATEGORY

#define APPLICATION "A020"
#define CATEGORY "Domain Security"
const NOTICE_ENTRY A020_list[] = {
    TERM(1, "LDAP"),
    NOTICE(6, "LDAP disabled", "[{0}] Disabled the LDAP client."),
    NOTICE(7, "LDAP enabled", "[{0}] Enabled the LDAP client."),
    NOTICE(14, "Account expired", "[{0}] The account {1} has expired."),
    NOTICE(15, "SMB LDAP authentication enabled", "[{0}] Enabled LDAP authentication for SMB."),
    NOTICE(16, "Password change required", "[{0}] The password of {1} must be changed."),
    NOTICE(17, "Authentication failed", "[{0}] Failed to authenticate {1}."),
    NOTICE(21, "SMB LDAP authentication disabled", "[{0}] Disabled LDAP authentication for SMB."),
};
#undef APPLICATION
#undef CATEGORY

#define APPLICATION "A022"
#define CATEGORY "File Services"
const NOTICE_ENTRY A022_list[] = {
    NOTICE(75, "Kernel SMB server enabled", "[{0}] Enabled the kernel SMB server."),
    NOTICE(76, "Kernel SMB server disabled", "[{0}] Disabled the kernel SMB server."),
};
