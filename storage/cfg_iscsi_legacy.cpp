#include <ostra/storage/iscsi_legacy.h>

#include "built_in.h"
#include "core/ini_file.h"
#include "core/record.h"
#include "storage/legacy.h"
#include "storage/names.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(ISCSI_TARGET_INFO, name) == 8 && offsetof(ISCSI_TARGET_INFO, authentication) == 44 &&
              offsetof(ISCSI_TARGET_INFO, password) == 304 &&
              offsetof(ISCSI_TARGET_INFO, init_password) == 580 &&
              offsetof(ISCSI_TARGET_INFO, serial) == 600 && offsetof(ISCSI_TARGET_INFO, lun_count) == 664 &&
              offsetof(ISCSI_TARGET_INFO, luns) == 676 && offsetof(ISCSI_TARGET_INFO, io_modes) == 1700 &&
              sizeof(ISCSI_TARGET_INFO) == 2724);
static_assert(offsetof(ISCSI_LUN_INFO, path) == 4 && offsetof(ISCSI_LUN_INFO, capacity) == 260 &&
              sizeof(ISCSI_LUN_INFO) == 272);

namespace {

constexpr char legacy_conf[] = "/etc/config/iscsi.conf";
constexpr size_t max_list_length = 63;

constexpr Switch service{"iSCSISetting", "Enable", Default::off, OnWhen::is_true, legacy_conf};
constexpr Number target_count{"iSCSISetting", "iSCSITargetNumber", 0, legacy_conf};
constexpr Number max_targets{"iSCSISetting", "maxIscsiTargetNumber", ISCSI_LEGACY_MAX, legacy_conf};
constexpr Number max_luns{"iSCSISetting", "maxIscsiLUNs", ISCSI_LEGACY_MAX, legacy_conf};
constexpr Number port{"iSCSISetting", "iSCSIPort", 3260, legacy_conf};
constexpr Switch isns{"iSNS", "biSNSEnable", Default::off, OnWhen::is_true, legacy_conf};
constexpr Text isns_server{"iSNS", "iSNSServer", "", legacy_conf};
constexpr Text model_name = Key{"iSCSI", "Model Name"}.as_text("NAS");

// Of a target's section "iSCSITargetInfo<n>".
constexpr Number target_id{"", "targetID", 0, legacy_conf};
constexpr Text target_name{"", "iSCSITargetName", "", legacy_conf};
constexpr Text lun_list{"", "iSCSITargetLUNIndex", "", legacy_conf};
constexpr Text io_mode_list{"", "iSCSITargetLUNIOMode", "", legacy_conf};
constexpr Number create_status{"", "statusCreate", 0, legacy_conf};
constexpr Text unit_serial{"", "UnitSerialNum", "", legacy_conf};

constexpr Secret password{"", "password", legacy_conf};
constexpr Secret init_password{"", "initPassword", legacy_conf};
constexpr Key uni_string = keys::uni_string.through(Via::profile);
constexpr Text company_info =
    keys::company_info.through(Via::profile).as_text(built_in::iscsi_naming_authority);

constexpr Field<ISCSI_TARGET_INFO> target_fields[] = {
    {&ISCSI_TARGET_INFO::tid, target_id},
    {&ISCSI_TARGET_INFO::enable, Number{"", "Enable", 1, legacy_conf}},
    Field<ISCSI_TARGET_INFO>::text<&ISCSI_TARGET_INFO::name>(target_name),
    {&ISCSI_TARGET_INFO::authentication, Number{"", "authenthication", -1, legacy_conf}},
    Field<ISCSI_TARGET_INFO>::text<&ISCSI_TARGET_INFO::user>(Text{"", "userName", "", legacy_conf}),
    Field<ISCSI_TARGET_INFO>::secret<&ISCSI_TARGET_INFO::password>(password),
    Field<ISCSI_TARGET_INFO>::text<&ISCSI_TARGET_INFO::init_user>(Text{"", "initName", "", legacy_conf}),
    Field<ISCSI_TARGET_INFO>::secret<&ISCSI_TARGET_INFO::init_password>(init_password),
    {&ISCSI_TARGET_INFO::lun_count, Number{"", "LUNCount", 0, legacy_conf}},
    {&ISCSI_TARGET_INFO::header_digest, Number{"", "headerDigest", 0, legacy_conf}},
    {&ISCSI_TARGET_INFO::data_digest, Number{"", "dataDigest", 0, legacy_conf}},
};
constexpr Fields<ISCSI_TARGET_INFO> target_record{target_fields};

constexpr Field<ISCSI_LUN_INFO> lun_fields[] = {
    Field<ISCSI_LUN_INFO>::text<&ISCSI_LUN_INFO::path>(Text{"", "devPathFile", "", legacy_conf}),
    {&ISCSI_LUN_INFO::file_count, Number{"", "fileCount", 1, legacy_conf}},
    {&ISCSI_LUN_INFO::capacity, Number{"", "capacity", 0, legacy_conf}},
    {&ISCSI_LUN_INFO::sparse, Switch{"", "sparse", Default::on, OnWhen::is_true, legacy_conf}},
    {&ISCSI_LUN_INFO::threshold, Number{"", "threshold", 100, legacy_conf}},
};
constexpr Fields<ISCSI_LUN_INFO> lun_record{lun_fields};

bool is_target_number(int tid) { return tid >= 1 && tid <= ISCSI_LEGACY_MAX; }
std::string target_section_of(int tid) { return fmt::format("iSCSITargetInfo{}", tid); }
std::string lun_section_of(int lun) { return fmt::format("iSCSILUN{}", lun); }

int within_limit(int value) { return value >= 1 && value <= ISCSI_LEGACY_MAX ? value : ISCSI_LEGACY_MAX; }

/// Numbers at the start of a text and after each ",", at most 256.
int parse_list(std::string_view text, int (&numbers)[ISCSI_LEGACY_MAX]) {
    int count = 0;
    for (const std::string_view part : split(text, ','))
        if (count < ISCSI_LEGACY_MAX)
            numbers[count++] = static_cast<int>(leading_integer(part));
    return count;
}

/// The first `count` numbers (at least one) joined by ","; nothing when that would pass 63 characters.
std::optional<std::string> list_text(const int (&numbers)[ISCSI_LEGACY_MAX], int count) {
    std::string text;
    for (int i = 0; i < std::clamp(count, 1, ISCSI_LEGACY_MAX); ++i)
        text += (i ? "," : "") + std::to_string(numbers[i]);
    return text.size() <= max_list_length ? std::optional{text} : std::nullopt;
}

bool read_target(int tid, ISCSI_TARGET_INFO &target) {
    const IniFile loaded{legacy_conf};
    const Place place{target_section_of(tid)};
    if (target_name.in(place.section).get(loaded).empty())
        return false;
    target = target_record.read(loaded, place);
    if (!loaded.find(place.section, "targetID"))
        target.tid = tid;
    ToLowerString(target.name);
    copy_text(target.serial, unit_serial.in(place.section).get(loaded));
    parse_list(lun_list.in(place.section).get(loaded), target.luns);
    parse_list(io_mode_list.in(place.section).get(loaded), target.io_modes);
    return true;
}

std::string iqn_of(std::string_view name) {
    char iqn[512] = "";
    return Get_IQN_From_Target_Name(std::string{name}.c_str(), iqn, sizeof iqn);
}

/// The number of the target of an IQN, compared ignoring case.
std::optional<int> target_of(const char *iqn) {
    for (int tid = 1; tid <= Get_MAX_iSCSI_Target_Num(); ++tid) {
        ISCSI_TARGET_INFO target{};
        if (read_target(tid, target) && str_case_compare(iqn_of(target.name).c_str(), iqn) == 0)
            return tid;
    }
    return std::nullopt;
}

bool has_comma(std::string_view text) { return contains(text, ","); }

} // namespace

int ostra::iscsi::listed_lun_count(int tid, const ISCSI_TARGET_INFO &target) {
    const std::string list = lun_list.in(target_section_of(tid)).get();
    int listed[ISCSI_LEGACY_MAX] = {};
    const int count = list.empty() ? 0 : parse_list(list, listed);
    return std::min(std::clamp(target.lun_count, 0, ISCSI_LEGACY_MAX), count);
}

int Is_iSCSI_Enabled() { return service.get() ? 1 : 0; }
int CfgEnable_iSCSI_Service(int on) { return service.store(service.word(on != 0)); }
int Is_iSNS_Enabled() { return isns.get() ? 1 : 0; }
int Get_iSNS_Server(char *server, int size) { return copy_text(server, size, isns_server.get()); }
int Get_iSCSI_Target_Num() { return target_count.get(); }
int Get_MAX_iSCSI_Target_Num() { return within_limit(max_targets.get()); }
int Get_MAX_iSCSI_LUN_Num() { return within_limit(max_luns.get()); }
int Get_iSCSI_Port() { return port.get(); }
int Set_iSCSI_Port(int value) { return port.store(std::to_string(value)); }

int CfgSet_iSNS_Info(int on, const char *server) {
    if (server && has_line_break(server))
        return -1;
    IniFile loaded = IniFile::for_writing(legacy_conf);
    isns.set(loaded, on != 0);
    isns_server.set(loaded, or_empty(server).data());
    return loaded.save() ? 0 : -1;
}

int CfgGet_iSNS_Info(int *on, char *server, int size) {
    store(on, Is_iSNS_Enabled());
    copy_text(server, size, isns_server.get());
    return 0;
}

int Get_iSCSI_Target_Info(int tid, ISCSI_TARGET_INFO *target) {
    if (!target)
        return -1;
    ISCSI_TARGET_INFO read{};
    if (!read_target(tid, read))
        return -1;
    *target = read;
    return 0;
}

int Set_iSCSI_Target_Info(int tid, ISCSI_TARGET_INFO *target) {
    if (!target)
        return -1;
    if (!is_target_number(tid))
        return -ENOENT;
    const auto luns = list_text(target->luns, target->lun_count);
    const auto modes = list_text(target->io_modes, target->lun_count);
    // The daemon's file and command line take these as ","-separated items.
    const std::string_view texts[] = {field_text(target->name), field_text(target->user),
                                      field_text(target->init_user), field_text(target->password),
                                      field_text(target->init_password)};
    if (!luns || !modes || std::ranges::any_of(texts, has_comma))
        return -1;
    target->tid = tid;
    const std::string section = target_section_of(tid);
    IniFile loaded = IniFile::for_writing(legacy_conf);
    if (!target_record.write(loaded, *target, Place{section}))
        return -1;
    lun_list.in(section).set(loaded, *luns);
    io_mode_list.in(section).set(loaded, *modes);
    return loaded.save() ? 0 : -1;
}

int Get_iSCSI_LUN_Info(int lun, ISCSI_LUN_INFO *info) {
    if (!info)
        return -1;
    const ISCSI_LUN_INFO read = lun_record.read(IniFile{legacy_conf}, Place{lun_section_of(lun)});
    if (!*read.path)
        return -1;
    *info = read;
    return 0;
}

int Set_iSCSI_LUN_Info(int lun, ISCSI_LUN_INFO *info) {
    if (!info || has_comma(field_text(info->path)))
        return -1;
    return lun_record.store(*info, Place{lun_section_of(lun)}) ? 0 : -1;
}

int CfgSetTargetCreateStatus(int tid, int status) {
    return is_target_number(tid) ? create_status.in(target_section_of(tid)).store(std::to_string(status))
                                 : -1;
}

int CfgGetTargetCreateStatus(int tid) {
    return is_target_number(tid) ? create_status.in(target_section_of(tid)).get() : -1;
}

int CfgSetTargetUnitSerialNum(int tid, const char *serial) {
    if (!is_target_number(tid) || !serial || has_line_break(serial))
        return -1;
    return unit_serial.in(target_section_of(tid)).store(serial);
}

int CfgGetTargetInfoByName(const char *iqn, ISCSI_TARGET_INFO *target, ISCSI_LUN_INFO **luns) {
    if (luns)
        *luns = nullptr;
    if (!iqn || !target)
        return -1;
    const auto tid = target_of(iqn);
    if (!tid || Get_iSCSI_Target_Info(*tid, target) != 0)
        return -ENOENT;
    const int count = std::clamp(target->lun_count, 0, ISCSI_LEGACY_MAX);
    if (count > 0 && luns) {
        auto *list =
            static_cast<ISCSI_LUN_INFO *>(calloc(static_cast<size_t>(count), sizeof(ISCSI_LUN_INFO)));
        if (!list)
            return -ENOENT;
        for (int i = 0; i < count; ++i)
            (void)Get_iSCSI_LUN_Info(target->luns[i], &list[i]);
        *luns = list;
    }
    return 0;
}

int CfgSetTargetInfoByName(const char *iqn, ISCSI_TARGET_INFO *target) {
    const auto tid = iqn ? target_of(iqn) : std::nullopt;
    return tid ? Set_iSCSI_Target_Info(*tid, target) : -1;
}

int CfgDeleteTargetByName(const char *iqn) {
    if (!iqn)
        return -1;
    const auto tid = target_of(iqn);
    if (!tid)
        return 0;
    ISCSI_TARGET_INFO target{};
    (void)Get_iSCSI_Target_Info(*tid, &target);
    // Only the LUNs it lists are the target's: a count beyond them would name LUN 0 of another target.
    const int luns = listed_lun_count(*tid, target);
    const std::string section = target_section_of(*tid);
    {
        ISCSI_TARGET_INFO empty{};
        empty.tid = *tid;
        IniFile loaded = IniFile::for_writing(legacy_conf);
        (void)target_record.write(loaded, empty, Place{section});
        lun_list.in(section).set(loaded, "");
        io_mode_list.in(section).set(loaded, "");
        unit_serial.in(section).set(loaded, "");
        create_status.in(section).set(loaded, 0);
        (void)loaded.save();
    }
    for (int i = 0; i < luns; ++i) {
        ISCSI_LUN_INFO lun{};
        if (Get_iSCSI_LUN_Info(target.luns[i], &lun) == 0)
            (void)RemoveLunImageFiles(&lun);
        ISCSI_LUN_INFO empty = lun;
        std::memset(empty.path, 0, sizeof empty.path);
        empty.capacity = 0;
        (void)Set_iSCSI_LUN_Info(target.luns[i], &empty);
    }
    return 0;
}

int CfgAddTargetInfo(ISCSI_TARGET_INFO *target, ISCSI_LUN_INFO *lun) {
    if (!target || !lun)
        return -1;
    for (int i = 0; i < Get_MAX_iSCSI_LUN_Num(); ++i) {
        ISCSI_LUN_INFO existing{};
        if (Get_iSCSI_LUN_Info(i, &existing) == 0 && Get_iSCSI_LUN_Size(existing.path) > 0)
            continue;
        for (int tid = 1; tid <= Get_MAX_iSCSI_Target_Num(); ++tid) {
            ISCSI_TARGET_INFO other{};
            if (read_target(tid, other)) {
                if (other.luns[0] == i && other.lun_count > 0)
                    break;
                continue;
            }
            target->luns[0] = i;
            target->io_modes[0] = 1;
            if (Set_iSCSI_Target_Info(tid, target) != 0 || Set_iSCSI_LUN_Info(i, lun) != 0)
                return -1;
            return tid;
        }
    }
    return -1;
}

char *Get_IQN_From_Target_Name(const char *name, char *iqn, int size) {
    char authority[128] = "", model[128] = "", unit[32] = "";
    Get_iSCSI_Company_Info(authority, sizeof authority);
    Get_iSCSI_Model_Name(model, sizeof model);
    Get_Uni_String(unit, sizeof unit);
    copy_text(iqn, size, fmt::format("iqn.{}:{}:iscsi.{}.{}", authority, model, or_empty(name), unit));
    return iqn;
}

char *Get_iSCSI_Company_Info(char *buffer, int size) {
    copy_text(buffer, size, to_lower(company_info.get()));
    return buffer;
}

char *Get_iSCSI_Model_Name(char *buffer, int size) {
    copy_text(buffer, size, to_lower(model_name.get()));
    return buffer;
}

char *Get_Uni_String(char *buffer, int size) {
    std::string unit = uni_string.as_text("").get();
    if (unit.empty()) {
        unit = mac_suffix();
        (void)uni_string.write(unit);
    }
    copy_text(buffer, size, to_lower(unit));
    return buffer;
}

char *ToLowerString(char *text) {
    for (char *c = text; c && *c; ++c)
        *c = to_lower(*c);
    return text;
}

int str_case_compare(const char *a, const char *b) {
    const std::string_view left = or_empty(a), right = or_empty(b);
    for (size_t i = 0;; ++i) {
        const char x = i < left.size() ? to_lower(left[i]) : '\0';
        const char y = i < right.size() ? to_lower(right[i]) : '\0';
        if (x != y || x == '\0')
            return static_cast<unsigned char>(x) - static_cast<unsigned char>(y);
    }
}

int GetFileSizeByName(const char *path) {
    struct stat status {};
    return path && lstat(path, &status) == 0 ? static_cast<int>(status.st_size >> 20) : 0;
}

int Get_iSCSI_LUN_Size(const char *image) {
    const auto parts = cut(or_empty(image), ":");
    if (!parts)
        return GetFileSizeByName(image);
    int total = 0;
    for (int i = 0; i < leading_integer(parts->after); ++i)
        total += GetFileSizeByName(fmt::format("{}.{:03d}", parts->before, i).c_str());
    return total;
}

int RemoveLunImageFiles(ISCSI_LUN_INFO *info) {
    if (!info)
        return EINVAL;
    char *colon = std::strchr(info->path, ':');
    int error = 0;
    const auto remove_file = [&](const std::string &file) {
        if (unlink(file.c_str()) != 0)
            error = errno;
    };
    if (!colon) {
        remove_file(info->path);
        return error;
    }
    *colon = '\0';
    for (int i = info->file_count - 1; i >= 0; --i)
        remove_file(fmt::format("{}.{:03d}", info->path, i));
    return error;
}
