#include <ostra/apps/extra_tasks.h>

#include "apps/packages.h"
#include "core/ini_file.h"
#include "core/setting.h"
#include "support/c_api.h"

#include <cstdlib>
#include <ostra/platform/ini.h>
#include <unordered_map>

using namespace ostra;

namespace {

constexpr char extra_task_conf[] = "/etc/extra_task.conf";
constexpr Text task_info = Key{"", "Task_Info", extra_task_conf, Via::field}.as_text();

static_assert(sizeof(EXTRA_TASK_INFO) == 1024);

struct Task {
    std::string_view name;
    std::string_view info;
};

/// The registered section names in file order.
std::vector<std::string> registered_tasks() {
    std::vector<std::string> names;
    (void)Conf_Enum_Section(
        extra_task_conf,
        [](const char *name, void *cookie) {
            static_cast<std::vector<std::string> *>(cookie)->emplace_back(name);
            return 0;
        },
        &names);
    return names;
}

/// Grows the caller's block to at least `count` entries and fills the first ones.
int hand_over_tasks(const std::vector<Task> &tasks, EXTRA_TASK_INFO **list) {
    if (tasks.empty())
        return 0;
    auto *grown = static_cast<EXTRA_TASK_INFO *>(std::realloc(*list, tasks.size() * sizeof(EXTRA_TASK_INFO)));
    if (!grown)
        return -1;
    *list = grown;
    for (size_t index = 0; index < tasks.size(); ++index) {
        grown[index] = {};
        (void)copy_text(grown[index].name, tasks[index].name);
        (void)copy_text(grown[index].Task_Info, tasks[index].info);
    }
    return static_cast<int>(tasks.size());
}

} // namespace

int Get_All_Task_Info(EXTRA_TASK_INFO **list) {
    if (!list)
        return -1;
    const std::vector<std::string> sections = registered_tasks();
    const AllPackages packages;

    std::vector<Task> tasks;
    // A package stands for the registered task of its name when it says what it does, or when it is off.
    std::unordered_map<std::string_view, bool> hides;
    for (const ZPKG_INFO &package : packages.records()) {
        const std::string_view name = field_text(package.name), task = field_text(package.task);
        const bool disabled = field_text(package.enable) == "FALSE";
        if (!disabled)
            tasks.push_back({name, task});
        hides[name] = hides[name] || disabled || !task.empty();
    }

    const IniFile registry{extra_task_conf};
    std::vector<std::string> infos;
    infos.reserve(sections.size()); // the tasks point into them
    for (const std::string &section : sections) {
        if (const auto found = hides.find(section); found != hides.end() && found->second)
            continue;
        infos.push_back(task_info.in(section).get(registry));
        tasks.push_back({section, infos.back()});
    }
    return hand_over_tasks(tasks, list);
}

int Get_Task_Info(const char *name, EXTRA_TASK_INFO **list) {
    if (!name || !list)
        return -1;
    const std::string info = task_info.in(name).get();
    return hand_over_tasks({{name, info}}, list) < 0 ? -1 : 0;
}
