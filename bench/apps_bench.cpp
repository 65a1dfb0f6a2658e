#include <ostra/apps.h>

#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdlib>
#include <fmt/core.h>

namespace {

using bench::measure;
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

} // namespace

void bench::add_apps_comparisons() {
    const std::string many = "`Get_Zpkg_Exec_Order_List`, both directions, 200 packages in chained diamonds";
    const std::string few = "`Get_Zpkg_Exec_Order_List`, both directions, 24";
    measure(many, ordering(200));
    measure(few, ordering(24));
    compare(many, few, 10);
}
