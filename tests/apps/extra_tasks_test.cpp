#include <ostra/apps.h>

#include "tests/rig/test.h"

#include <cstdlib>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";
constexpr char tasks_file[] = "/etc/extra_task.conf";

rig::Lines listed(EXTRA_TASK_INFO *list, int count) {
    rig::Lines lines;
    for (int index = 0; index < count; ++index)
        lines.push_back(std::string{list[index].name} + "=" + list[index].Task_Info);
    return lines;
}

} // namespace

TEST(ExtraTasks, PackagesStandForTheTasksOfTheirName) {
    rig::put(tasks_file,
             "[Indexer]\nTask_Info = indexing\n[Cloud]\nTask_Info = syncing\n[Off]\nTask_Info = x\n"
             "[Backup]\nTask_Info = copying\n[Bare]\n");
    EXTRA_TASK_INFO *list = nullptr;
    int count = Get_All_Task_Info(&list);
    EXPECT_EQ(listed(list, count),
              (rig::Lines{"Indexer=indexing", "Cloud=syncing", "Off=x", "Backup=copying", "Bare="}));

    rig::put(registry, "[Indexer]\nEnable = TRUE\nTask = package indexing\n"
                       "[Cloud]\nEnable = TRUE\n"
                       "[Off]\nEnable = FALSE\nTask = never shown\n"
                       "[Lonely]\nEnable = false\nTask = its own\n");
    count = Get_All_Task_Info(&list); // the earlier block is grown
    EXPECT_EQ(listed(list, count), (rig::Lines{"Indexer=package indexing", "Cloud=", "Lonely=its own",
                                               "Cloud=syncing", "Backup=copying", "Bare="}));
    std::free(list);

    EXPECT_EQ(Get_All_Task_Info(nullptr), -1);
}

TEST(ExtraTasks, OneTaskAndLongTexts) {
    const std::string name(600, 'n'), info(700, 'i');
    rig::put(tasks_file, "[" + name + "]\nTask_Info = " + info + "\n[Quiet]\n");
    EXTRA_TASK_INFO *list = nullptr;
    ASSERT_EQ(Get_All_Task_Info(&list), 2);
    EXPECT_EQ(std::string{list[0].name}, name.substr(0, 511));
    EXPECT_EQ(std::string{list[0].Task_Info}, info.substr(0, 511));

    EXPECT_EQ(Get_Task_Info("Quiet", &list), 0);
    EXPECT_EQ(listed(list, 1), rig::Lines{"Quiet="});
    EXPECT_EQ(Get_Task_Info("Missing", &list), 0);
    EXPECT_EQ(listed(list, 1), rig::Lines{"Missing="});
    EXPECT_EQ(Get_Task_Info(nullptr, &list), -1);
    EXPECT_EQ(Get_Task_Info("Quiet", nullptr), -1);
    std::free(list);
}
