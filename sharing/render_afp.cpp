/*
 * Builds the text of an AFP server configuration in memory and returns it, with no file access of
 * its own. The text opens with the global section, whose optional LDAP, login, veto and splice
 * lines must precede the first volume header to belong to it. One section then follows for each
 * share that passes the filter, in input order. Helpers append to one shared string and may leave
 * it half written when they fail, so a refused name or path makes the whole result empty rather
 * than dropping a single share.
 */
#include "sharing/render_afp.h"

#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>

namespace ostra {

namespace {

template <typename... Arguments>
void put(std::string &out, fmt::format_string<Arguments...> format, Arguments &&...arguments) {
    fmt::format_to(std::back_inserter(out), format, std::forward<Arguments>(arguments)...);
}

// Takes the text as it stands, so that "%u" and braces need no escaping as they would in a format
// string.
void line(std::string &out, std::string_view text) { out.append(text).push_back('\n'); }

bool named(const ListedShare &share, std::string_view name) { return equals_ignoring_case(share.name, name); }

// A bracket in the name could end the section header early, and a line break in the name or path
// would start a new directive.
bool fits(const ListedShare &share) {
    return !contains_any(share.name, "[]\r\n") && !has_line_break(share.path);
}

// Widened before the multiplication, so that a capacity of 4194304 gives 4294967296 instead of
// overflowing 32 bits. A capacity of zero or less writes no limit.
void size_limit(std::string &out, const AfpInput &input) {
    if (input.tm_capacity > 0)
        put(out, "vol size limit = {}\n", static_cast<unsigned long long>(input.tm_capacity) * 1024);
    if (input.tm_splice == 0)
        line(out, "use splice = 0");
}

void home_body(std::string &out, const std::string &homes_path, const AfpInput &input) {
    line(out, "home name = %u");
    line(out, "path =");
    put(out, "basedir regex = {}\n", homes_path);
    // Storage type 2 puts the Time Machine limits on the home volume; type 1 puts them on TMBackup
    // instead.
    if (input.time_machine && input.tm_storage_type == 2)
        size_limit(out, input);
    for (const char *text : {"rolist = %u", "rwlist= %u", "valid users = %u", "invalid users = \"guest\""})
        line(out, text);
}

/// Appends the line `key = "a","b"`; false when a name would leave its quotes.
bool append_acl(std::string &out, std::string_view key, const AccountNames &names) {
    // "%U" turns into "%u" except under "invalid users": the names %U and bob give rolist =
    // "%u","bob". An empty list still writes its key, with nothing after the equals sign.
    const bool user_variable = key != "invalid users";
    out.append(key).append(" = ");
    bool first = true;
    for (const std::string_view name : names) {
        if (contains_any(name, "\"\r\n"))
            return false;
        out.append(first ? "\"" : ",\"").append(user_variable && name == "%U" ? "%u" : name).push_back('"');
        first = false;
    }
    out.push_back('\n');
    return true;
}

bool share_body(std::string &out, const ListedShare &share) {
    put(out, "path = {}\n", share.path);
    for (const auto &[key, names] : {std::pair{"invalid users", &share.invalid},
                                     {"rolist", &share.read_only},
                                     {"rwlist", &share.read_write},
                                     {"valid users", &share.valid}})
        if (!append_acl(out, key, *names))
            return false;
    return true;
}

// Decides whether a share gets a section. A share called "home" needs the path of another one
// called "homes", and volume() dereferences that path unchecked, so this test has to run first.
bool is_written(const AfpShare &given, const std::string *homes_path, const AfpInput &input) {
    const ListedShare &share = given.share;
    if (named(share, "printers") || given.msdfs_root)
        return false;
    if (named(share, "TMBackup"))
        return input.time_machine && input.tm_storage_type == 1;
    return !named(share, "home") || homes_path;
}

bool volume(std::string &out, const AfpShare &given, const std::string *homes_path, const AfpInput &input) {
    const ListedShare &share = given.share;
    put(out, "[{}]\n", share.name);
    if (named(share, "home"))
        home_body(out, *homes_path, input);
    else if (!share_body(out, share))
        return false;

    // Both the global switch and the share's own support are needed for ACLs; without them the
    // modes are wider, 0666 and 0777.
    const bool acls = input.acl && given.acl_supported;
    line(out, acls ? "file perm = 0770" : "file perm = 0666");
    line(out, acls ? "directory perm = 0770" : "directory perm = 0777");
    line(out, "follow symlinks = no");
    if (named(share, "TMBackup"))
        size_limit(out, input);
    if (share.no_splice)
        line(out, "use splice = 0");
    put(out, "acls = {}\n", acls ? "yes" : "no");

    // These volumes are read-only and skip the database, search and Time Machine lines altogether.
    if (named(share, "Zeesync") || given.image) {
        line(out, "read only = yes");
        line(out, "use splice = 0");
    } else {
        const auto [db, searchable] = render_afp_volume_db(given.db, input.scheme);
        out += db;
        if (searchable)
            line(out, "search db = yes");
        if (share.path.starts_with("/share/external/"))
            line(out, "use splice = 0");
        else if (input.time_machine)
            line(out, "time machine = yes");
    }
    line(out, "delete veto files = yes");
    return true;
}

/// Room for the whole file, so that a long one is not copied and moved to new memory as it grows: the fixed
/// lines and, for each share, its name, its path and its lists quoted (a name takes at most twice its share
/// of the packed names).
size_t room_for(const AfpInput &input) {
    size_t room = 1024 + input.veto.size();
    for (const AfpShare &given : input.shares) {
        const ListedShare &share = given.share;
        room +=
            512 + share.name.size() + share.path.size() + (given.db.mount ? given.db.mount->point.size() : 0);
        for (const AccountNames *names : {&share.invalid, &share.read_only, &share.read_write, &share.valid})
            room += 2 * names->packed_size();
    }
    // Only a reservation: a low estimate costs a reallocation, not correctness.
    return room;
}

// The match is exact in case, unlike named(). The pointer leads into the vector, so it holds only
// while the shares stay unchanged.
const std::string *homes_path_of(const std::vector<AfpShare> &shares) {
    const auto homes =
        std::ranges::find(shares, "homes", [](const AfpShare &given) { return given.share.name; });
    return homes == shares.end() ? nullptr : &homes->share.path;
}

} // namespace

std::string render_afp_global() {
    return "[Global]\nuam path = /usr/local/etc/netatalk/uams\nmax connections = 256\ntcprcvbuf = 262144\n"
           "tcpsndbuf = 262144\nserver quantum = 262144\nzeroconf = no\nguest account = guest\n";
}

// The flag is false when there is no password, and the text then stops after the method and the
// root DN. render_afp() ignores the flag and keeps those two lines.
std::pair<std::string, bool> render_afp_ldap(const AfpLdap &ldap) {
    std::string out = fmt::format("ldap auth method = simple\nldap auth dn = {}\n", ldap.root_dn);
    if (!ldap.password)
        return {out, false};
    put(out, "ldap auth pw = {}\nldap server = {}\nldap userbase = {}\nldap userscope = one\n",
        *ldap.password, ldap.host, ldap.user_base);
    put(out, "ldap groupbase = {}\n", ldap.group_base);
    out += "ldap groupscope = one\nldap uuid attr = apple-generateduid\nldap name attr = uid\n"
           "ldap group attr = cn\n";
    return {out, true};
}

// The flag tells whether the volume may have a search database. With scheme "dbd", a writable
// mount gives its dbpath and "cnid scheme = dbd"; a read-only one gives the dbpath, "read only =
// yes" and "cnid scheme = last", and clears the flag.
std::pair<std::string, bool> render_afp_volume_db(const AfpVolumeDb &db, std::string_view scheme) {
    std::string out;
    if (!db.judged)
        return {out, true};
    bool searchable = true;
    if (db.mount) {
        if (scheme == "dbd")
            put(out, "vol dbpath = {}\n", db.mount->point);
        if (db.mount->read_only) {
            out += "read only = yes\ncnid scheme = last\n";
            searchable = false;
        }
    }
    // "cdb" gets no line of its own, and a read-only mount has already written its scheme.
    if (searchable && scheme != "cdb")
        put(out, "cnid scheme = {}\n", scheme);
    return {out, searchable};
}

std::optional<std::string> render_afp_acl(std::string_view key, const AccountNames &names) {
    std::string out;
    if (!append_acl(out, key, names))
        return std::nullopt;
    return out;
}

std::optional<std::string> render_afp(const AfpInput &input) {
    // Checks every share, even those that is_written() would leave out, before building any text.
    if (!std::ranges::all_of(input.shares, [](const AfpShare &given) { return fits(given.share); }))
        return std::nullopt;
    std::string out;
    out.reserve(room_for(input));
    out += render_afp_global();
    if (input.ldap)
        out += render_afp_ldap(*input.ldap).first;
    put(out, "uam list = uams_passwd.so uams_gss.so uams_guest.so {}\n",
        input.dhx2 ? "uams_dhx2_pam.so" : "uams_dhx_pam.so");
    put(out, "veto files = {}\nveto message = yes\n", input.veto);
    put(out, "use splice = {}\nsplice size = {}\n", input.splice ? 1 : 0, input.splice_size);
    if (input.slash)
        put(out, "convert to smb slash = {}\n", input.slash);
    const std::string *homes_path = homes_path_of(input.shares);
    for (const AfpShare &given : input.shares)
        if (is_written(given, homes_path, input) && !volume(out, given, homes_path, input))
            return std::nullopt;
    return out;
}

} // namespace ostra
