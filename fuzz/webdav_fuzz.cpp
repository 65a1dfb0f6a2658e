#include "fuzz/fuzz.h"
#include "support/text.h"

#include <algorithm>
#include <cstring>
#include <ostra/sharing/webdav.h>
#include <tuple>
#include <vector>

// Whatever else the file holds, a share's block reads back as it was written, writing it again changes
// nothing, and neither writing nor removing it changes what another share's block says.

namespace {

constexpr char dav_conf[] = "/etc/config/apache/extra/apache-dav.conf";

using Names = std::vector<std::string>;

struct Record {
    std::string name, path;
    Names users, groups;
};

struct Read {
    int status;
    std::string name, path;
    int browse, access, require_mode, count;
    Names users, groups;
    bool operator==(const Read &) const = default;
};

Names names_of(const WEBDAV_NAME_NODE *node) {
    Names names;
    for (; node; node = node->next)
        names.emplace_back(node->name);
    return names;
}

void append(WEBDAV_NAME_NODE **list, const std::string &name) {
    while (*list)
        list = &(*list)->next;
    *list = static_cast<WEBDAV_NAME_NODE *>(std::calloc(1, sizeof(WEBDAV_NAME_NODE)));
    std::strncpy((*list)->name, name.c_str(), sizeof(*list)->name - 1);
}

Read read_back(const std::string &name) {
    WEBDAV_SECTION section{};
    Read read{};
    read.status = Read_Webdav_Section_By_Name_new(&section, name.c_str());
    read.name = section.name;
    read.path = section.path;
    std::tie(read.browse, read.access, read.require_mode, read.count) =
        std::tuple{section.browse, section.access, section.require_mode, section.count};
    read.users = names_of(section.users);
    read.groups = names_of(section.groups);
    Free_Section(&section);
    return read;
}

int write(const Record &record) {
    WEBDAV_SECTION section{};
    std::strncpy(section.name, record.name.c_str(), sizeof section.name - 1);
    std::strncpy(section.path, record.path.c_str(), sizeof section.path - 1);
    for (const std::string &user : record.users)
        append(&section.users, user);
    for (const std::string &group : record.groups)
        append(&section.groups, group);
    const int result = Modify_Webdav_Section_new(&section);
    Free_Section(&section);
    return result;
}

/// The names of one kind as they read back: those that give a right, the names written first.
Names read_names(const Names &written, bool groups) {
    Names found;
    for (const char right : {'w', 'r'})
        for (const std::string &name : written) {
            const size_t skipped = groups ? 2 : 1;
            if (name.size() <= skipped || ostra::to_lower(name[0]) != right)
                continue;
            const std::string_view bare = ostra::trim_left(std::string_view{name}.substr(skipped), " \t");
            if (!bare.empty())
                found.push_back(std::string{right} + (groups ? "@" : "") + std::string{bare});
        }
    return found;
}

/// A share of the SMB configuration, as every share with a WebDAV block is, with a folder of its own. Share
/// names hold no slash, and folders no blank or control character that the configuration would drop.
Record next_record(FuzzedDataProvider &input, const std::string &name, char number) {
    std::string folder = next_text(input);
    std::erase_if(folder, [](char c) { return c <= ' ' || c == 0x7f; });
    Record record{name, std::string{"/share/"} + number + folder, {}, {}};
    rig::set(name, "path", record.path, rig::smb_config);
    for (size_t i = input.ConsumeIntegralInRange(0, 4); i > 0; --i)
        record.users.push_back(next_text(input));
    for (size_t i = input.ConsumeIntegralInRange(0, 3); i > 0; --i)
        record.groups.push_back(next_text(input));
    return record;
}

/// Lines of the fuzzed text that name neither share nor its folder, around the other share's block.
std::string other_lines(std::string_view text, const std::vector<std::string> &names) {
    std::string kept;
    for (const std::string_view line : ostra::split_lines(text))
        if (std::ranges::none_of(
                names, [&](const std::string &name) { return ostra::contains_ignoring_case(line, name); }))
            kept.append(line).append("\n");
    return kept;
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const std::string name = next_text(input), other = next_text(input);
    const auto usable = [](const std::string &share) {
        return share.size() >= 2 && !ostra::contains_any(share, "[]=/\"\\\r\n");
    };
    if (!usable(name) || !usable(other) || ostra::contains_ignoring_case(name, other) ||
        ostra::contains_ignoring_case(other, name))
        return;
    rig::put(rig::smb_config, "");
    const Record record = next_record(input, name, '1'), other_record = next_record(input, other, '2');
    const std::vector<std::string> named{name, other, record.path, other_record.path};
    const std::string before = other_lines(input.ConsumeRandomLengthString(2048), named);
    const std::string after = other_lines(input.ConsumeRemainingBytesAsString(), named);

    rig::put(dav_conf, "");
    if (write(other_record) != 0)
        return;
    rig::put(dav_conf, before + rig::content(dav_conf) + "\n" + after);
    const Read other_before = read_back(other);

    const int result = write(record);
    CHECK(result == 0 || result == -EINVAL);
    CHECK(read_back(other) == other_before);
    if (result != 0)
        return;
    const Read read = read_back(name);
    CHECK(read.status == 0 && read.name == record.name && read.path == record.path);
    CHECK(read.users == read_names(record.users, false));
    CHECK(read.groups == read_names(record.groups, true));

    const std::string once = rig::content(dav_conf);
    CHECK(write(record) == 0);
    CHECK(rig::content(dav_conf) == once);

    CHECK(Remove_Webdav_Section(name.c_str()) == 0);
    CHECK(read_back(name).status == -1);
    CHECK(read_back(other) == other_before);
}
