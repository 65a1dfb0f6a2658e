#include <ostra/apps.h>

#include "tests/rig/test.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

constexpr char registry[] = "/etc/config/zpkg.conf";

/// Registers packages, each with what it needs: {"A", "B,C"}.
void register_packages(const std::vector<std::pair<std::string, std::string>> &packages) {
    std::string text;
    for (const auto &[name, needs] : packages)
        text += "[" + name + "]\nDependency = " + needs + "\n";
    rig::put(registry, text);
}

/// What a call hands back, freed.
std::vector<std::string> taken(int count, char *names) {
    std::vector<std::string> list;
    for (int index = 0; index < count; ++index)
        list.emplace_back(names + index * ZPKG_NAME_SLOT);
    std::free(names);
    return list;
}

using Names = std::vector<std::string>;

/// The list that a call fills, or "failed".
Names list_of(const std::function<int(char **)> &call) {
    char *names = nullptr;
    const int count = call(&names);
    // A negative count becomes the single name "failed", which keeps failure apart from an empty
    // list.
    return count < 0 ? Names{"failed"} : taken(count, names);
}

Names order_of(int direction, const char *name) {
    char *names = nullptr;
    const int count = Get_Zpkg_Exec_Order_List_By_Name(direction, name, &names);
    return count < 0 ? Names{"failed"} : taken(count, names);
}

Names whole_order(int direction) {
    return list_of([&](char **list) { return Get_Zpkg_Exec_Order_List(direction, list); });
}

} // namespace

TEST(PackageOrder, DependenciesAndUsers) {
    // A has a blank after its comma and D has none; both forms must give clean names.
    register_packages({{"A", "B, C"}, {"B", "C"}, {"C", ""}, {"D", "C,A"}});
    char *names = nullptr;
    EXPECT_EQ(list_of([](char **list) { return Get_Zpkg_Dependent_List("A", list); }), (Names{"B", "C"}));
    // No dependencies gives 0 and a null list, while an unregistered package gives -1.
    EXPECT_EQ(Get_Zpkg_Dependent_List("C", &names), 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(Get_Zpkg_Dependent_List("X", &names), -1);
    EXPECT_EQ(Get_Zpkg_Dependent_List(nullptr, &names), -1);
    // Direct users are listed in registry order.
    EXPECT_EQ(list_of([](char **list) { return Get_Zpkg_Used_List("C", list); }), (Names{"A", "B", "D"}));
    EXPECT_EQ(Get_Zpkg_Used_List("D", &names), 0);

    const auto info = std::make_unique<ZPKG_INFO>();
    // The count is limited to the record's 10 slots, so 40 yields 10 names and a negative count
    // yields none.
    info->dependency_count = 40; // more than the record holds
    for (int slot = 0; slot < 10; ++slot)
        info->dependencies[slot][0] = static_cast<char>('a' + slot);
    EXPECT_EQ(list_of([&](char **list) { return Get_Zpkg_Dependent_List_By_Info(info.get(), list); }).size(),
              10U);
    info->dependency_count = -3;
    EXPECT_EQ(Get_Zpkg_Dependent_List_By_Info(info.get(), &names), 0);
    EXPECT_EQ(Get_Zpkg_Dependent_List_By_Info(nullptr, &names), -1);
}

TEST(PackageOrder, EachPackageComesAfterThoseItNeedsOrThatUseIt) {
    register_packages({{"A", "B"}, {"B", "C"}, {"C", ""}});
    EXPECT_EQ(order_of(1, "A"), (Names{"C", "B", "A"}));
    EXPECT_EQ(order_of(0, "C"), (Names{"A", "B", "C"}));
    EXPECT_EQ(whole_order(1), (Names{"C", "B", "A"}));
    EXPECT_EQ(whole_order(0), (Names{"A", "B", "C"}));

    // D is reached through both B and C but must appear once, ahead of both.
    register_packages({{"A", "B,C"}, {"B", "D"}, {"C", "D"}, {"D", ""}});
    EXPECT_EQ(order_of(1, "A"), (Names{"D", "B", "C", "A"}));
    EXPECT_EQ(order_of(0, "D"), (Names{"A", "B", "C", "D"}));

    // A cycle must not loop forever: starting from A, the way back to A is ignored, so B comes out
    // first. A package that needs itself is listed once.
    register_packages({{"A", "B"}, {"B", "A"}, {"S", "S"}});
    EXPECT_EQ(order_of(1, "A"), (Names{"B", "A"}));
    EXPECT_EQ(order_of(1, "S"), (Names{"S"}));
    EXPECT_EQ(whole_order(1), (Names{"B", "A", "S"}));

    // A package that needs one that is not installed cannot be ordered, and drops out of the whole order.
    register_packages({{"A", "B"}, {"B", "Gone"}, {"C", ""}});
    EXPECT_EQ(order_of(1, "A"), (Names{"failed"}));
    EXPECT_EQ(order_of(1, "Gone"), (Names{"failed"}));
    // Looking for users works even for a name that is not installed: B needs Gone and A needs B,
    // so both come before it.
    EXPECT_EQ(order_of(0, "Gone"), (Names{"A", "B", "Gone"}));
    EXPECT_EQ(whole_order(1), (Names{"C"}));

    rig::erase(registry);
    // A missing registry means no packages and is not a failure, whereas a null result pointer is.
    EXPECT_EQ(whole_order(1), Names{});
    EXPECT_EQ(Get_Zpkg_Exec_Order_List(1, nullptr), -1);
}

TEST(PackageOrder, TheStoreQueryDescribesTheUnit) {
    // The model is what follows the colon, up to the end of that line; "more" must not get into
    // the query.
    rig::stand_in("/sbin/user_cmd", {.output = "Model Name:XK-451\nmore\n"});
    rig::put("/etc/platform.conf", "Platform = Keel\n");
    rig::set("System", "Version", "5.1.0");
    rig::set("System", "Build Number", "20261201");
    rig::set("System", "Number", "2100", "/etc/default_config/Ostra.conf");
    char query[512];
    // The buffer is both input and output: "auto" asks for the unit's language, and the one chosen
    // is written back.
    char lang[8] = "auto";
    EXPECT_EQ(Get_ZPKG_Local_Info(query, sizeof query, lang, sizeof lang), 0);
    EXPECT_STREQ(query, "model=XK-451&platform=Keel&fw_version=5.1.0&fw_number=2100&fw_date=20261201&lang=eng"
                        "&64bit=0");
    EXPECT_STREQ(lang, "eng");
    rig::stand_in("/sbin/user_cmd", {.output = "Model Name:XK-452"}); // a last line without its line end
    EXPECT_EQ(Get_ZPKG_Local_Info(query, sizeof query, nullptr, 0), 0);
    EXPECT_HAS(query, "model=XK-452&");

    // The administrator's own language, and the caller's, which cannot add a field.
    rig::put("/root/.config/zox.conf", "[ZOX]\nLanguage = GER\n");
    // The file is empty, so its mere presence switches 64bit to 1.
    rig::put("/etc/IS_64BITS", "");
    rig::erase("/sbin/user_cmd");
    EXPECT_EQ(Get_ZPKG_Local_Info(query, sizeof query, nullptr, 0), 0);
    EXPECT_STREQ(query,
                 "model=&platform=Keel&fw_version=5.1.0&fw_number=2100&fw_date=20261201&lang=ger&64bit=1");
    char own[] = "fre&64bit=0#";
    // A size of 30 leaves 29 characters and the terminator, so the query is cut inside
    // "fw_version" and the call still returns 0.
    EXPECT_EQ(Get_ZPKG_Local_Info(query, 30, own, sizeof own), 0);
    EXPECT_STREQ(query, "model=&platform=Keel&fw_versi");
    EXPECT_EQ(Get_ZPKG_Local_Info(query, sizeof query, own, sizeof own), 0);
    // "&", "=" and "#" are percent-encoded, so the text stays inside the lang value and the real
    // 64bit field follows it.
    EXPECT_HAS(query, "&lang=fre%2664bit%3D0%23&64bit=1");
    EXPECT_EQ(Get_ZPKG_Local_Info(nullptr, 1, nullptr, 0), -1);
}
