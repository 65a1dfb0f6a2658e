#include <ostra/storage.h>

#include "tests/rig/test.h"

#include <fmt/core.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Each thread keeps its own view of the store for the length of its hold; the lock keeps the views apart.
TEST(StoreHold, ThreadsAddingAtOnceLoseNoRecord) {
    rig::set("iSCSI", "Uni String", "1a2b3c");
    std::string target = "t0";
    ASSERT_EQ(CFG_Add_Target_Info(target.data(), "Zero", 0, 0, nullptr, 0), 0);
    constexpr int threads = 4, each = 12;
    std::vector<std::thread> adders;
    std::vector<std::vector<int>> indexes(threads);
    for (int t = 0; t < threads; ++t)
        adders.emplace_back([t, &indexes] {
            for (int n = 0; n < each; ++n) {
                const std::string iqn = fmt::format("iqn.host{}-{}", t, n);
                indexes[t].push_back(CFG_Add_Initiator_Info(iqn.c_str(), nullptr));
                char read[64] = "";
                // A reader in the middle sees only whole records.
                EXPECT_NE(CFG_Get_Initiator_Iqn_By_Index(indexes[t].back(), read, sizeof read), nullptr);
            }
        });
    for (std::thread &adder : adders)
        adder.join();

    std::set<int> seen;
    for (int t = 0; t < threads; ++t)
        for (int n = 0; n < each; ++n) {
            const int index = indexes[t][n];
            EXPECT_GT(index, 0);
            EXPECT_TRUE(seen.insert(index).second) << "index " << index << " handed out twice";
            EXPECT_EQ(CFG_Get_Initiator_Index(fmt::format("iqn.host{}-{}", t, n).c_str()), index);
        }
}
