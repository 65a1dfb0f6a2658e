#include <ostra/storage/iscsi_legacy_service.h>

#include "core/setting.h"
#include "storage/legacy.h"
#include "storage/render_ietd.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fmt/core.h>
#include <memory>
#include <ostra/platform/cluster.h>
#include <ostra/storage/iscsi_legacy.h>
#include <utility>
#include <vector>

using namespace ostra;
using namespace ostra::iscsi;

static_assert(offsetof(ISCSI_RT_VOLUME, path) == 8 && offsetof(ISCSI_RT_VOLUME, next) == 264 &&
              sizeof(ISCSI_RT_VOLUME) == 272);
static_assert(offsetof(ISCSI_RT_SESSION, initiator) == 12 && offsetof(ISCSI_RT_SESSION, address) == 268 &&
              offsetof(ISCSI_RT_SESSION, login) == 288 && offsetof(ISCSI_RT_SESSION, next) == 296 &&
              sizeof(ISCSI_RT_SESSION) == 304);
static_assert(offsetof(ISCSI_RT_INFO, volumes) == 8 && sizeof(ISCSI_RT_INFO) == 24);

namespace {

constexpr char ietd_conf[] = "/etc/ietd.conf";
constexpr char ietadm[] = "/sbin/ietadm";
constexpr char init_script[] = "/etc/init.d/iscsitrgt.sh";
constexpr char sessions_file[] = "/proc/net/iet/session";
constexpr char volumes_file[] = "/proc/net/iet/volume";

constexpr char default_target_parameters[] =
    "InitialR2T=No,ImmediateData=Yes,MaxRecvDataSegmentLength=262144";
constexpr Text target_parameters = Key{"iSCSI", "target_parm"}.as_text(default_target_parameters);

constexpr size_t line_size = 512;
constexpr size_t parameters_size = 1024;
constexpr int mutual = 2;

std::string iqn_of(const ISCSI_TARGET_INFO &target) {
    char iqn[512] = "";
    return Get_IQN_From_Target_Name(target.name, iqn, sizeof iqn);
}

std::optional<ISCSI_TARGET_INFO> target_info(int tid) {
    auto target = std::make_unique<ISCSI_TARGET_INFO>();
    if (Get_iSCSI_Target_Info(tid, target.get()) != 0)
        return std::nullopt;
    return *target;
}

std::optional<ISCSI_LUN_INFO> lun_info(int lun) {
    ISCSI_LUN_INFO info{};
    if (Get_iSCSI_LUN_Info(lun, &info) != 0)
        return std::nullopt;
    return info;
}

std::string isns_server_line_value() {
    char server[256] = "";
    if (!Is_iSNS_Enabled())
        return "";
    Get_iSNS_Server(server, sizeof server);
    return server;
}

/// Runs the target daemon's tool; its result is not examined.
void ietadm_run(std::initializer_list<Argument> arguments) { (void)Command{ietadm}.add(arguments).run(); }

/// Sets one target up in the running daemon.
void set_up_target(int tid, const ISCSI_TARGET_INFO &target) {
    const std::string id = fmt::format("--tid={}", tid);
    ietadm_run({"--op", "new", id, "--params", "Name=" + iqn_of(target)});
    std::string parameters = target_parameters.get();
    parameters.resize(std::min(parameters.size(), parameters_size - 1));
    ietadm_run({"--op", "update", id, "--params", parameters});
    const int luns = listed_lun_count(tid, target);
    for (int position = 0; position < luns; ++position) {
        const int lun = target.luns[position];
        const auto info = lun_info(lun);
        if (!info)
            continue;
        if (Get_iSCSI_LUN_Size(info->path) >= info->capacity)
            ietadm_run({"--op", "new", id, fmt::format("--lun={}", position), "--params",
                        fmt::format("Path={},Type=fileio,IOMode={},ScsiSN=DUDEZEZI-{}",
                                    field_text(info->path), iet_io_mode(target.io_modes[position]), lun)});
        else
            ietadm_run({"--op", "delete", id});
    }
    if (target.authentication != 0) {
        ietadm_run({"--op", "new", id, "--user",
                    fmt::format("--params=IncomingUser={},Password={}", field_text(target.user),
                                field_text(target.password))});
        if (target.authentication == mutual)
            ietadm_run({"--op", "new", id, "--user",
                        fmt::format("--params=OutgoingUser={},Password={}", field_text(target.init_user),
                                    field_text(target.init_password))});
    }
    ietadm_run({"--op", "update", id,
                fmt::format("--params=HeaderDigest={},DataDigest={}", iet_digest(target.header_digest == 1),
                            iet_digest(target.data_digest == 1))});
}

/// The lines of a file of the running daemon, leading blanks skipped; none when it cannot be read.
std::vector<std::string> daemon_lines(const char *path) {
    std::vector<std::string> lines;
    const auto text = read_file(path);
    if (!text)
        return lines;
    for (const std::string_view line : split_lines(*text))
        lines.emplace_back(trim_left(line.substr(0, line_size - 1)));
    return lines;
}

/// Walks one daemon file's "tid:" blocks; `entry` is given each line of the matching target's block and
/// returns false to end the file. True when the target was found.
template <typename Entry>
bool walk_target_block(const char *path, const char *iqn, ISCSI_RT_INFO &head, Entry entry) {
    bool matched = false;
    for (const std::string &line : daemon_lines(path)) {
        if (line.starts_with("tid:")) {
            if (matched)
                break;
            unsigned tid = 0;
            char name[256] = "";
            if (std::sscanf(line.c_str(), "tid:%u name:%255s", &tid, name) != 2)
                break;
            if (equals_ignoring_case(name, iqn)) {
                matched = true;
                head.tid = tid;
            }
        } else if (matched && !entry(line)) {
            break;
        }
    }
    return matched;
}

template <typename Node>
Node *new_node() {
    return static_cast<Node *>(std::calloc(1, sizeof(Node)));
}

template <typename Node>
void free_nodes(Node *node) {
    while (node)
        std::free(std::exchange(node, node->next));
}

} // namespace

extern "C" {

int Set_iSCSI_Param(int tid) {
    for (int number = 1; number <= Get_MAX_iSCSI_Target_Num(); ++number) {
        if (tid != 0 && number != tid)
            continue;
        const auto target = target_info(number);
        if (target && target->enable != 0)
            set_up_target(number, *target);
    }
    return 0;
}

int Generate_IET_Conf(void) {
    std::vector<IetTarget> targets;
    for (int number = 1; number <= Get_MAX_iSCSI_Target_Num(); ++number) {
        const auto target = target_info(number);
        if (!target)
            continue;
        IetTarget shown{iqn_of(*target), {}, target->header_digest == 1, target->data_digest == 1};
        const int luns = listed_lun_count(number, *target);
        for (int position = 0; position < luns; ++position) {
            const auto info = lun_info(target->luns[position]);
            if (info && Get_iSCSI_LUN_Size(info->path) == info->capacity)
                shown.luns.push_back(
                    {position, std::string{field_text(info->path)}, target->io_modes[position]});
        }
        targets.push_back(std::move(shown));
    }
    return replace_file(ietd_conf, render_ietd_conf(isns_server_line_value(), targets)).error();
}

int Set_iSNS(void) {
    (void)remove_file(ietd_conf);
    if (const std::string server = isns_server_line_value(); !server.empty())
        (void)replace_file(ietd_conf, render_ietd_conf(server, {}));
    return 0;
}

int Start_iSCSI(void) {
    Set_iSNS();
    if (HA_Is_Enabled())
        return HA_Start_Services_By_Pacemaker(HA_SERVICE_ISCSI);
    (void)Command{init_script, "start"}.run();
    Set_iSCSI_Param(0);
    return 0;
}

int Stop_iSCSI(void) {
    const int result = HA_Is_Enabled() ? HA_Stop_Services_By_Pacemaker(HA_SERVICE_ISCSI)
                                       : Command{init_script, "stop"}.run().exit_status();
    return result == 0 ? 1 : 0;
}

int Is_iSCSI_Started(void) { return Command{"/sbin/pidof", "iscsi_logd"}.run().succeeded() ? 1 : 0; }

ISCSI_RT_INFO *Get_iSCSI_RTInfo(const char *iqn) {
    if (!iqn)
        return nullptr;
    auto *head = new_node<ISCSI_RT_INFO>();
    if (!head)
        return nullptr;
    ISCSI_RT_SESSION **next_session = &head->sessions;
    ISCSI_RT_SESSION *last_session = nullptr;
    walk_target_block(sessions_file, iqn, *head, [&](const std::string &line) {
        if (line.starts_with("sid:")) {
            auto *session = new_node<ISCSI_RT_SESSION>();
            if (!session)
                return false;
            *next_session = session;
            next_session = &session->next;
            last_session = session;
            long long sid = 0;
            const bool parsed = std::sscanf(line.c_str(), "sid:%lld initiator:%255s login:%d", &sid,
                                            session->initiator, &session->login) == 3;
            session->sid = sid;
            return parsed;
        }
        if (line.starts_with("cid:") && last_session)
            return std::sscanf(line.c_str(), "cid:%u ip:%19s", &last_session->cid, last_session->address) ==
                   2;
        return true;
    });
    ISCSI_RT_VOLUME **next_volume = &head->volumes;
    const bool listed = walk_target_block(volumes_file, iqn, *head, [&](const std::string &line) {
        if (!line.starts_with("lun:"))
            return true;
        auto *volume = new_node<ISCSI_RT_VOLUME>();
        if (!volume)
            return false;
        *next_volume = volume;
        next_volume = &volume->next;
        int state = 0;
        return std::sscanf(line.c_str(), "lun:%d state:%d iotype:fileio iomode:%3s path:%255s", &volume->lun,
                           &state, volume->io_mode, volume->path) == 4;
    });
    if (!listed || head->tid == 0) {
        Free_iSCSI_RTInfo(head);
        return nullptr;
    }
    return head;
}

void Free_iSCSI_RTInfo(ISCSI_RT_INFO *info) {
    if (!info)
        return;
    free_nodes(info->volumes);
    free_nodes(info->sessions);
    std::free(info);
}

int target_transport_start_storage_lun_by_mapping_name(const char *) { return 0; }
int target_transport_stop_storage_lun_by_mapping_name(const char *) { return 0; }
int target_transport_start_storage_lun_by_lun_id(int) { return 0; }
int target_transport_stop_storage_lun_by_lun_id(int) { return 0; }

int Start_StorageLun_By_MappingName(const char *name) {
    return target_transport_start_storage_lun_by_mapping_name(name);
}
int Stop_StorageLun_By_MappingName(const char *name) {
    return target_transport_stop_storage_lun_by_mapping_name(name);
}
int Start_StorageLun_By_LunId(int lun) { return target_transport_start_storage_lun_by_lun_id(lun); }
int Stop_StorageLun_By_LunId(int lun) { return target_transport_stop_storage_lun_by_lun_id(lun); }

} // extern "C"
