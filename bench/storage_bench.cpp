#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <fmt/core.h>
#include <ostra/storage.h>
#include <sys/inotify.h>
#include <unistd.h>

using bench::require;
using benchmark::State;

namespace {

constexpr char store_folder[] = "/etc/config";
constexpr char store_name[] = "iscsi_trgt.conf";
constexpr int targets = 8;
constexpr int initiators = 64;

std::string serial_of(int lun) { return fmt::format("SN{:04d}", lun); }

/// Adds one file-based LUN of 1 GiB, thin; its index.
int add_lun(const std::string &name) {
    std::string volume = "/share/Vol1";
    char meta[512] = "";
    return CFG_Add_LUN_Info(name.c_str(), volume.data(), "1", 1, 80, nullptr, meta, sizeof meta,
                            ISCSI_LUN_FILE, nullptr, 512);
}

/// A store of eight targets and 64 initiators with `luns` LUNs, eight to a target.
void build_store(int luns) {
    rig::erase("/etc/config/iscsi_trgt.conf");
    rig::erase("/share/Vol1");
    rig::put_folder("/share/Vol1");
    for (int target = 0; target < targets; ++target) {
        std::string name = fmt::format("t{}", target);
        require(CFG_Add_Target_Info(name.data(), name.c_str(), 0, 0, nullptr, 0) == target,
                "CFG_Add_Target_Info");
    }
    for (int initiator = 1; initiator <= initiators; ++initiator)
        require(CFG_Add_Initiator_Info(fmt::format("iqn.host{}", initiator).c_str(), nullptr) == initiator,
                "CFG_Add_Initiator_Info");
    for (int lun = 0; lun < luns; ++lun) {
        require(add_lun(fmt::format("lun{}", lun)) == lun, "CFG_Add_LUN_Info");
        require(CFG_Add_Target_LUN_Info_By_Index(lun % targets, lun) >= 0,
                "CFG_Add_Target_LUN_Info_By_Index");
        require(CFG_Set_LUN_Serial_Num_By_Index(lun, serial_of(lun).c_str()) == lun,
                "CFG_Set_LUN_Serial_Num");
    }
}

bench::Work adding_and_removing(int luns) {
    return [luns](State &state) {
        build_store(luns);
        for (auto _ : state) {
            const int index = add_lun("extra");
            require(index == luns, "CFG_Add_LUN_Info");
            require(CFG_Remove_LUN_Info_By_Index(index) == 0, "CFG_Remove_LUN_Info_By_Index");
        }
    };
}

bench::Work refreshing_and_looking_up(int luns) {
    return [luns](State &state) {
        build_store(luns);
        const std::string last = serial_of(luns - 1);
        for (auto _ : state) {
            require(CFG_Refresh_LUN_Info() >= 0, "CFG_Refresh_LUN_Info");
            CFG_LUN_INFO lun{};
            require(CFG_Get_LUN_Info_By_Serial_Num(last.c_str(), &lun) == luns - 1,
                    "CFG_Get_LUN_Info_By_Serial_Num");
        }
    };
}

/// How often the store's file is replaced while `work` runs.
int rewrites_of(const std::function<void()> &work) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    require(watch >= 0 && inotify_add_watch(watch, store_folder, IN_MOVED_TO) >= 0, "inotify");
    work();
    int count = 0;
    alignas(inotify_event) char events[65536];
    for (ssize_t size; (size = read(watch, events, sizeof events)) > 0;)
        for (char *at = events; at < events + size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(at);
            count += event->len && std::string_view{event->name} == store_name;
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    return count;
}

} // namespace

void bench::add_storage_comparisons() {
    rig::set("iSCSI", "Uni String", "1a2b3c");
    const struct {
        std::string many, few;
        Work many_work, few_work;
    } rows[] = {
        {"`CFG_Add_LUN_Info` and `CFG_Remove_LUN_Info_By_Index`, 64 LUNs x 64 initiators", "8 LUNs",
         adding_and_removing(64), adding_and_removing(8)},
        {"`CFG_Refresh_LUN_Info` and a serial lookup of the last LUN, 64 LUNs x 64 initiators", "8 LUNs",
         refreshing_and_looking_up(64), refreshing_and_looking_up(8)},
    };
    for (const auto &[many, few, many_work, few_work] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, 10);
    }
    build_store(64);
    int index = -1;
    report("`CFG_Add_LUN_Info`, 64 LUNs x 64 initiators", "store rewrites",
           rewrites_of([&] { index = add_lun("extra"); }), 1);
    report("`CFG_Remove_LUN_Info_By_Index`, 64 LUNs x 64 initiators", "store rewrites", rewrites_of([&] {
               require(CFG_Remove_LUN_Info_By_Index(index) == 0, "CFG_Remove_LUN_Info_By_Index");
           }),
           1);
}
