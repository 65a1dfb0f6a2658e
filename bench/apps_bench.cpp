#include <ostra/apps.h>

#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdlib>
#include <fmt/core.h>

namespace {

using bench::require;
using bench::Work;

/// Diamonds in a chain: the first of each four needs the next two, which need the fourth, which needs the
/// first of the next four.
std::string registry_of(int packages) {
    std::string text;
    for (int n = 0; n < packages; ++n) {
        std::string needs;
        const int corner = n % 4;
        if (corner == 0)
            needs = fmt::format("p{},p{}", n + 1, n + 2);
        else if (corner < 3)
            needs = fmt::format("p{}", n - corner + 3);
        else if (n + 1 < packages)
            needs = fmt::format("p{}", n + 1);
        text += fmt::format("[p{}]\nEnable = TRUE\nDependency = {}\n", n, needs);
    }
    return text;
}

Work ordering(int packages) {
    return [packages](benchmark::State &state) {
        rig::put("/etc/config/zpkg.conf", registry_of(packages));
        bench::let_files_settle();
        for (auto _ : state)
            for (const int direction : {0, 1}) {
                char *names = nullptr;
                require(Get_Zpkg_Exec_Order_List(direction, &names) == packages, "Get_Zpkg_Exec_Order_List");
                std::free(names);
            }
    };
}

/// The transcoding queue as one page of all its entries, each with a path that holds a colon.
Work queue_listing(int entries) {
    return [entries](benchmark::State &state) {
        std::string lines;
        for (int n = 0; n < entries; ++n)
            lines +=
                fmt::format("{}:/share/Video/a:{}.mp4:waiting:4:5:6:0x10001:8:9:ten:11:{}\n", n, n, entries);
        rig::put("/tmp/queue.txt", lines);
        rig::stand_in("/usr/local/medialibrary/bin/mytranscodecmd", {.script = "cat /tmp/queue.txt"});
        for (auto _ : state) {
            TRANSCODE_QUEUE_ENTRY *list = nullptr;
            int total = 0;
            const int count = MediaLib_Transcode_Queue_List_by_Paging(7, &list, 1, entries, &total, 0);
            require(count == entries && total == entries, "MediaLib_Transcode_Queue_List_by_Paging");
            require(MediaLib_Free_Transcode_Queue_List(count, &list) == 0,
                    "MediaLib_Free_Transcode_Queue_List");
        }
    };
}

} // namespace

void bench::add_apps_comparisons() {
    const std::string many = "`Get_Zpkg_Exec_Order_List`, both directions, 200 packages in chained diamonds";
    const std::string few = "`Get_Zpkg_Exec_Order_List`, both directions, 24";
    measure(many, ordering(200));
    measure(few, ordering(24));
    compare(many, few, 10);

    const std::string queue = "`MediaLib_Transcode_Queue_List_by_Paging`, 50,000 queue lines";
    const std::string short_queue = "`MediaLib_Transcode_Queue_List_by_Paging`, 6,250";
    measure(queue, queue_listing(50000));
    measure(short_queue, queue_listing(6250));
    compare(queue, short_queue, 10);
}
