#include <ostra/sharing/smb_protocol.h>

#include "sharing/smb_conf.h"
#include "support/c_api.h"

#include <cstring>
#include <ostra/sharing/smb_features.h>
#include <span>

using namespace ostra;

static_assert(sizeof(SAMBA_PROTOCOL) == 24 && offsetof(SAMBA_PROTOCOL, smb3) == 20);
static_assert(sizeof(HW_ACCELERATOR) == 24);

const SAMBA_PROTOCOL samba_protocols[] = {
    {"NT1", SAMBA_PROTOCOL_NT1, 0, 0, 0},         {"SMB2_02", SAMBA_PROTOCOL_SMB2_02, 1, 0, 0},
    {"SMB2_10", SAMBA_PROTOCOL_SMB2_10, 1, 1, 0}, {"SMB3_00", SAMBA_PROTOCOL_SMB3_00, 1, 1, 1},
    {nullptr, SAMBA_PROTOCOL_UNKNOWN, 0, 0, 0},
};

const HW_ACCELERATOR hw_accelerators[] = {
    {0, "aes", "cat /proc/cpuinfo"},
    {1, "aes-aesni", "cat /proc/crypto"},
    {2, "aesni_ccm", "strings /usr/lib/libcrypto.so"},
    {3, "EVP_aes_128_ccm", "strings /usr/local/samba/lib/private/libsmb2_signing.so"},
    {4, nullptr, nullptr},
};

const HW_ACCELERATOR hw_acc_samba_lib[] = {
    {0, "aes", "cat /proc/cpuinfo"},
    {3, "HAVE_AESNI_INTEL", "/usr/local/samba/sbin/smbd -b"},
    {4, nullptr, nullptr},
};

namespace {

constexpr Text samba_version{"Samba", "Version", "Version 4"};
constexpr Text max_protocol{"global", "max protocol", "", smb_conf};
constexpr Text min_protocol{"global", "min protocol", "LANMAN1", smb_conf};
constexpr Text stored_min_protocol{"Samba", "Min Protocol"};
constexpr Switch smb2_allowed{"Samba", "SMB2", Default::off, OnWhen::is_true};
constexpr Switch large_mtu_allowed{"Samba", "Large MTU", Default::off, OnWhen::is_true};
constexpr Switch smb3_allowed{"Samba", "SMB3", Default::off, OnWhen::is_true};

constexpr char build_options[] = "/usr/local/samba/sbin/smbd -b";

/// Known names of the rows, without the end row.
constexpr std::span<const SAMBA_PROTOCOL> named_protocols{samba_protocols, SAMBA_PROTOCOL_UNKNOWN};

/// Versions are compared as texts, as the administration pages have always done.
bool is_before_4(const std::string &version) { return strncmp(version.c_str(), "Version 4", 9) < 0; }
bool is_3_6_or_later(const std::string &version) { return strncmp(version.c_str(), "Version 3.6", 11) >= 0; }

std::optional<std::string> version() {
    std::string text = samba_version.get();
    return text.empty() ? std::nullopt : std::optional<std::string>{std::move(text)};
}

int level_named(std::string_view name) {
    for (const SAMBA_PROTOCOL &row : named_protocols)
        if (equals_ignoring_case(name, row.name))
            return row.level;
    return SAMBA_PROTOCOL_UNKNOWN;
}

bool is_named_level(int level) { return level >= SAMBA_PROTOCOL_NT1 && level < SAMBA_PROTOCOL_UNKNOWN; }

/// True when every probe of a table finds its keyword; the table's end row is not a probe.
template <size_t rows>
bool all_found(const HW_ACCELERATOR (&table)[rows]) {
    for (const HW_ACCELERATOR &probe : std::span{table}.first(rows - 1))
        if (!is_keyword_inside_command_output(probe.keyword, probe.command))
            return false;
    return true;
}

} // namespace

int get_samba_version(char *buf, int size) {
    const auto text = version();
    return text && copy_text(buf, size, *text) >= 0;
}

int get_samba_implicit_max_protocol(char *buf, int size) {
    const auto text = version();
    return text && copy_text(buf, size, is_before_4(*text) ? "NT1" : "SMB3_00") >= 0;
}

int get_samba_smb2_explicit_meaning(char *name, int size) {
    // The name is read within its buffer only, and replaced only by a level that fits whole.
    if (!name || size <= 0)
        return 0;
    const size_t length = strnlen(name, static_cast<size_t>(size));
    const auto text = version();
    if (length == static_cast<size_t>(size) ||
        !equals_ignoring_case(std::string_view{name, length}, "SMB2") || !text)
        return 0;
    return copy_whole_text(name, size, is_before_4(*text) ? "SMB2_02" : "SMB2_10") ? 1 : 0;
}

// The output is searched line by line, as grep does, so a keyword never matches across a line break.
int is_keyword_inside_command_output(const char *keyword, const char *command) {
    if (!keyword || !command)
        return 0;
    std::vector<std::string> words;
    for (const std::string_view word : split_words(command, " "))
        words.emplace_back(word);
    if (words.empty())
        return 0;
    const Outcome ran = Command{std::move(words)}.capture();
    for (const std::string_view line : split_lines(ran.output))
        if (contains(line, keyword))
            return 1;
    return 0;
}

int is_samba_large_mtu_supported() {
    const auto text = version();
    if (text && !is_before_4(*text))
        return 1;
    return is_keyword_inside_command_output("ZAVONAS_LARGEMTU", build_options);
}

int Get_Samba_Supported_Max_Protocol() {
    const auto text = version();
    if (!text)
        return SAMBA_PROTOCOL_UNKNOWN;
    if (!is_before_4(*text))
        return SAMBA_PROTOCOL_SMB3_00;
    if (!is_3_6_or_later(*text))
        return SAMBA_PROTOCOL_NT1;
    return is_samba_large_mtu_supported() ? SAMBA_PROTOCOL_SMB2_10 : SAMBA_PROTOCOL_SMB2_02;
}

int Get_Samba_Current_Max_Protocol() {
    char implicit[16];
    if (!get_samba_implicit_max_protocol(implicit, sizeof implicit))
        return SAMBA_PROTOCOL_UNKNOWN;
    char name[16];
    copy_text(name, sizeof name, max_protocol.find().value_or(implicit));
    get_samba_smb2_explicit_meaning(name, sizeof name);
    return level_named(name);
}

int Get_Samba_Current_Min_Protocol() {
    const std::string name = min_protocol.get();
    for (const char *oldest : {"NT1", "LANMAN2", "LANMAN1", "CORE", "COREPLUS", "CORE+"})
        if (equals_ignoring_case(name, oldest))
            return SAMBA_PROTOCOL_NT1;
    return level_named(name);
}

int set_samba_max_protocol(int level) {
    if (!is_named_level(level))
        return -EINVAL;
    const SAMBA_PROTOCOL &row = samba_protocols[level];
    const bool written = max_protocol.set(row.name);
    IniFile main = IniFile::for_writing(main_config);
    smb2_allowed.set(main, row.smb2);
    large_mtu_allowed.set(main, row.large_mtu);
    smb3_allowed.set(main, row.smb3);
    return zero_or_eio(main && main.save() && written);
}

int Set_Samba_Max_Protocol(int level) {
    const int switches_encryption_off = is_samba_smb_encryption_forced_disabled(level);
    set_samba_max_protocol(level);
    return switches_encryption_off;
}

int is_samba_smb_encryption_forced_disabled(int level) {
    return Get_Samba_Current_Max_Protocol() == SAMBA_PROTOCOL_SMB3_00 &&
           static_cast<unsigned>(level) <= SAMBA_PROTOCOL_SMB2_10;
}

int Get_Protocol_SMB_2_Srv(int *on) {
    store(on, Get_Samba_Current_Max_Protocol() != SAMBA_PROTOCOL_NT1);
    return 0;
}

int Set_Protocol_SMB_2_Srv(int on) {
    return set_samba_max_protocol(on == 1 ? SAMBA_PROTOCOL_SMB2_10 : SAMBA_PROTOCOL_NT1);
}

int set_samba_min_protocol(int level) {
    if (!is_named_level(level))
        return -EINVAL;
    const char *name = level == SAMBA_PROTOCOL_NT1 ? "LANMAN1" : samba_protocols[level].name;
    const bool written = min_protocol.set(name);
    return zero_or_eio(stored_min_protocol.set(name) && written);
}

int Set_Samba_Min_Protocol(int level) { return set_samba_min_protocol(level); }

int Is_Samba_SMB_Encryption_With_Hardware_Acceleration() {
    return all_found(hw_acc_samba_lib) || all_found(hw_accelerators);
}

int Is_Samba_SMB_Encryption_Bad_Performance() {
    return !Is_Samba_SMB_Encryption_With_Hardware_Acceleration();
}

int Is_Samba_SMB_Encryption_Option_Available() {
    return Is_Ksmbd() != 1 && Get_Samba_Current_Max_Protocol() == SAMBA_PROTOCOL_SMB3_00;
}
