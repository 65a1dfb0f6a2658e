#include <ostra/apps/package_order.h>

#include "apps/packages.h"
#include "core/keys/main_conf.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <ostra/platform/language.h>
#include <ostra/system/identity.h>
#include <unordered_map>
#include <unordered_set>

using namespace ostra;

namespace {

using Names = std::vector<std::string>;
constexpr Text platform_name = Key{"", "Platform", "/etc/platform.conf", Via::profile_unlocked}.as_text();
constexpr Text fw_version = keys::system_version.as_text("--");
constexpr Key fw_number_key{"System", "Number", "/etc/default_config/Ostra.conf", Via::profile_unlocked};
constexpr Text fw_number = fw_number_key.as_text();
constexpr Text fw_date = Key{"System", "Build Number"}.as_text("--");

constexpr int dependency_slots = sizeof(ZPKG_INFO::dependencies) / sizeof(ZPKG_INFO::dependencies[0]);

/// The names of a record's dependencies. The count is capped at the record's slots, and a name without its
/// end is left out.
Names dependencies_of(const ZPKG_INFO &info) {
    Names names;
    const int count = std::clamp(info.dependency_count, 0, dependency_slots);
    for (int slot = 0; slot < count; ++slot)
        if (const auto name = record_text(info.dependencies[slot]))
            names.emplace_back(*name);
    return names;
}

/// Hands the caller a block of name slots. Returns the count, or -1 when memory runs out.
int hand_over_slots(const Names &names, char **array) {
    *array = nullptr;
    if (names.empty())
        return 0;
    auto *block = static_cast<char *>(std::calloc(names.size(), ZPKG_NAME_SLOT));
    if (!block)
        return -1;
    for (size_t index = 0; index < names.size(); ++index)
        copy_text(block + index * ZPKG_NAME_SLOT, ZPKG_NAME_SLOT, names[index]);
    *array = block;
    return static_cast<int>(names.size());
}

/// All installed packages, read once: what each needs and what uses each.
class PackageGraph {
public:
    static std::optional<PackageGraph> load() {
        ZPKG_INFO *records = nullptr;
        const int count = Get_All_ZPKG_Info(&records);
        if (count < 0)
            return std::nullopt;
        PackageGraph graph;
        for (int index = 0; index < count; ++index) {
            const std::string name{field_text(records[index].name)};
            Names needs = dependencies_of(records[index]);
            for (const std::string &needed : std::unordered_set<std::string>{needs.begin(), needs.end()})
                graph.users_[needed].push_back(name);
            graph.needs_.emplace(name, std::move(needs));
        }
        std::free(records);
        return graph;
    }

    /// Nothing for a package whose record cannot be read.
    const Names *needs(const std::string &name) const {
        const auto found = needs_.find(name);
        return found == needs_.end() ? nullptr : &found->second;
    }
    const Names &users(const std::string &name) const {
        static const Names none;
        const auto found = users_.find(name);
        return found == users_.end() ? none : found->second;
    }

private:
    std::unordered_map<std::string, Names> needs_;
    /// In the platform's order of the packages.
    std::unordered_map<std::string, Names> users_;
};

/// The walk behind the orders: each package comes after its neighbours, the packages that it needs (or that
/// use it). A neighbour that is on the way or whose walk is done is not walked again; that ends cycles, and
/// keeps the walk linear.
class OrderWalk {
public:
    OrderWalk(const PackageGraph &graph, bool needs) : graph_{graph}, needs_{needs} {}

    /// False when a package on the way cannot be read; the names of this walk are then taken back.
    bool walk_from(const std::string &name) {
        const size_t before = order_.size();
        visited_.clear();
        if (walk(name))
            return true;
        for (size_t index = before; index < order_.size(); ++index)
            done_.erase(order_[index]);
        order_.resize(before);
        return false;
    }
    const Names &order() const { return order_; }

private:
    bool walk(const std::string &name) {
        const Names *neighbours = needs_ ? graph_.needs(name) : &graph_.users(name);
        if (!neighbours)
            return false;
        for (const std::string &neighbour : *neighbours) {
            if (visited_.contains(neighbour) || done_.contains(neighbour))
                continue;
            visited_.insert(name);
            if (!walk(neighbour))
                return false;
        }
        if (done_.insert(name).second)
            order_.push_back(name);
        return true;
    }

    const PackageGraph &graph_;
    bool needs_;
    std::unordered_set<std::string> visited_;
    std::unordered_set<std::string> done_;
    Names order_;
};

int listed(const Names &names, char **array) { return hand_over_slots(names, array); }

/// The store query's language: the caller's, or the administrator's interface language.
std::string store_language(const char *lang) {
    if (lang && std::string_view{lang} != "auto")
        return std::string{std::string_view{lang}.substr(0, 31)};
    char language[32] = "";
    char code[32] = "";
    if (Get_ZOX_Lang("admin", language, sizeof language) == 0 && std::string_view{language} != "auto") {
        const int index = CGI_Get_ZLANG_Idx(1, language);
        if (index >= 0 && CGI_Get_ZLANG_Lower(index, code, sizeof code) == 0)
            return code;
    }
    return "eng";
}

/// A text as a value of the query, which it cannot end or add to.
std::string query_value(std::string_view text) { return percent_encode(text, "&=#%+ "); }

std::string model_name() {
    const Outcome printed = Command{"/sbin/user_cmd", "-i"}.capture_first_line();
    if (!printed.started())
        return "";
    // A buffer of 128 bytes less the line end, which a last line may lack.
    const std::string line = printed.first_line().substr(0, 126);
    const size_t colon = line.find(':');
    return colon == std::string::npos ? "" : line.substr(colon + 1, 63);
}

} // namespace

int Get_Zpkg_Dependent_List_By_Info(const ZPKG_INFO *info, char **names) {
    if (!info || !names)
        return -1;
    const int count = hand_over_slots(dependencies_of(*info), names);
    return count < 0 ? -ECHILD : count;
}

int Get_Zpkg_Dependent_List(const char *name, char **names) {
    if (!name || !names)
        return -1;
    const auto package = PackageInfo::of(name);
    return package ? Get_Zpkg_Dependent_List_By_Info(&package->record(), names) : -1;
}

int Get_Zpkg_Used_List(const char *name, char **names) {
    if (!name || !names)
        return -1;
    const auto graph = PackageGraph::load();
    return graph ? listed(graph->users(name), names) : -1;
}

int Get_Zpkg_Exec_Order_List_By_Name(int direction, const char *name, char **names) {
    if (!name || !names)
        return -1;
    const auto graph = PackageGraph::load();
    if (!graph)
        return -1;
    OrderWalk walk{*graph, direction != 0};
    if (!walk.walk_from(name)) {
        *names = nullptr;
        return -1;
    }
    return listed(walk.order(), names);
}

int Get_Zpkg_Exec_Order_List(int direction, char **names) {
    if (!names)
        return -1;
    *names = nullptr;
    const IniFile registry{keys::zpkg_conf};
    const auto graph = registry ? PackageGraph::load() : std::nullopt;
    if (!graph)
        return 0;
    OrderWalk walk{*graph, direction != 0};
    for (const std::string &package : registry.sections())
        (void)walk.walk_from(package); // a package that cannot be read adds nothing
    return listed(walk.order(), names);
}

int Get_ZPKG_Local_Info(char *query, int query_size, char *lang, int lang_size) {
    if (!query)
        return -1;
    std::string platform = platform_name.get().substr(0, 63);
    if (platform.empty()) {
        char name[64] = "";
        (void)Get_Platform_Name(name, sizeof name); // its fallback name stands on failure
        platform = name;
    }
    const std::string language = store_language(lang);
    if (lang && std::string_view{lang} == "auto")
        copy_text(lang, lang_size, language);
    const auto part = [](const Text &setting) { return setting.get().substr(0, 31); };
    const std::string text =
        fmt::format("model={}&platform={}&fw_version={}&fw_number={}&fw_date={}&lang={}&64bit={}",
                    query_value(model_name()), query_value(platform), query_value(part(fw_version)),
                    query_value(part(fw_number)), query_value(part(fw_date)), query_value(language),
                    exists("/etc/IS_64BITS") ? 1 : 0);
    copy_text(query, query_size, text);
    return 0;
}
