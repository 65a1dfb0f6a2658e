#include <ostra/sharing/webdav.h>

#include "sharing/apache_conf.h"
#include "sharing/smb_conf.h"
#include "sharing/webdav_file.h"
#include "support/c_api.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cstddef>
#include <fmt/core.h>

// Writing the WebDAV file: its head, and the blocks of the shares.

using namespace ostra;
using namespace ostra::dav;

static_assert(sizeof(WEBDAV_SECTION) == 360 && offsetof(WEBDAV_SECTION, groups) == 328 &&
              sizeof(WEBDAV_NAME_NODE) == 272);

namespace {

constexpr char head[] =
    "\nLoadModule authz_unixgroup_module modules/mod_authz_unixgroup.so\n"
    "LoadModule authnz_external_module modules/mod_authnz_external.so\n"
    "AddExternalAuth pwauth /usr/local/apache/bin/pwauth\n\n"
    "SetExternalAuthMethod pwauth pipe\n"
    "DavLockDB \"/tmp/DavLock\"\n\n"
    "BrowserMatch \"Microsoft Data Access Internet Publishing Provider\" redirect-carefully\n"
    "BrowserMatch \"MS FrontPage\" redirect-carefully\n"
    "BrowserMatch \"^WebDrive\" redirect-carefully\n"
    "BrowserMatch \"^WebDAVFS/1.[0123]\" redirect-carefully\n"
    "BrowserMatch \"^gnome-vfs/1.0\" redirect-carefully\n"
    "BrowserMatch \"^XML Spy\" redirect-carefully\n"
    "BrowserMatch \"^Dreamweaver-WebDAV-SCM1\" redirect-carefully\n\n";

/// The record's names and path can each stand inside the quotes of the file.
bool is_writable(const WEBDAV_SECTION &section) {
    const auto fits = [](const auto &field) {
        const auto text = record_text(field);
        return text && apache::is_plain_argument(*text);
    };
    const auto all_names_fit = [&](const WEBDAV_NAME_NODE *node) {
        for (; node; node = node->next)
            if (!fits(node->name))
                return false;
        return true;
    };
    return fits(section.name) && fits(section.path) && all_names_fit(section.users) &&
           all_names_fit(section.groups);
}

/// The lines of a share's old block, which a writer drops: recognised exactly, as the writer wrote them.
class OldBlock {
public:
    OldBlock(std::string_view name, std::string folder)
        : url_{fmt::format("/{}", name)}, folder_{std::move(folder)} {}

    bool drops(std::string_view line) {
        const std::string_view text = trim_left(line, blanks);
        if (in_section_) {
            in_section_ = !text.starts_with("</Directory>") && !text.starts_with("</Location>");
            return true;
        }
        if (text.starts_with("Alias") && quoted_field(text, 2) == url_)
            return true;
        in_section_ =
            (text.starts_with("<Directory") && !folder_.empty() && quoted_field(text, 2) == folder_) ||
            (text.starts_with("<Location") && quoted_field(text, 2) == url_);
        return in_section_;
    }

private:
    std::string url_;
    std::string folder_;
    bool in_section_ = false;
};

std::string quoted_list(const std::vector<std::string> &names) {
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const std::string &name : names)
        quoted.push_back(fmt::format("\"{}\"", name));
    return join(quoted, " ");
}

std::string block_head(const WEBDAV_SECTION &section, bool browse) {
    const std::string_view name = field_text(section.name), path = field_text(section.path);
    return fmt::format("Alias \"/{0}\" \"{1}\"\n<Directory \"{1}\">\n\tOptions FollowSymLinks{2}\n"
                       "\tAllowOverride All\n\tOrder allow,deny\n\tAllow from all\n</Directory>\n"
                       "<Location \"/{0}\">\n\tDirectorySlash Off\n\tIndexOptions Charset=UTF-8\n\tDav On\n"
                       "\tAuthType Basic\n\tAuthName \"DAV-{0}\"\n\tAuthBasicProvider external\n"
                       "\tAuthExternal pwauth\n",
                       name, path, browse ? " Indexes" : "");
}

std::string older_block(const WEBDAV_SECTION &section) {
    std::string block = block_head(section, section.browse == 1);
    block += section.browse == 1 ? "\t<LimitExcept GET OPTIONS>\n" : "\t<LimitExcept OPTIONS>\n";
    if (section.access == 0)
        block += "\t\tDeny from all\n";
    if (section.require_mode == 1) {
        std::vector<std::string> groups;
        for (const std::string &group : names_of(section.groups))
            groups.push_back(with_doubled_backslashes(group));
        if (!groups.empty())
            block += fmt::format("\t\trequire unix-group {}\n", quoted_list(groups));
    } else {
        block += fmt::format("\t\trequire user {}\n", quoted_list(names_of(section.users)));
    }
    block += "\t</LimitExcept>\n";
    if (section.access < 2)
        block += "\t<LimitExcept GET HEAD PROPFIND OPTIONS>\n\t\tDeny from all\n\t</LimitExcept>\n";
    return block + "</Location>\n";
}

/// The names of one right: "w" or "r" in either case, then "@" for a group.
std::vector<std::string> names_with_right(const WEBDAV_NAME_NODE *list, char right, bool groups) {
    std::vector<std::string> names;
    for (const std::string &name : names_of(list)) {
        const size_t skipped = groups ? 2 : 1;
        if (name.size() > skipped && to_lower(name[0]) == right)
            names.push_back(with_doubled_backslashes(name.substr(skipped)));
    }
    return names;
}

std::string newer_block(const WEBDAV_SECTION &section) {
    std::string block = block_head(section, false);
    const auto write_groups = names_with_right(section.groups, 'w', true);
    const auto read_groups = names_with_right(section.groups, 'r', true);
    const auto write_users = names_with_right(section.users, 'w', false);
    const auto read_users = names_with_right(section.users, 'r', false);
    if (!write_groups.empty())
        block += fmt::format("\trequire unix-group {}\n", quoted_list(write_groups));
    block +=
        section.users ? fmt::format("\trequire user {}\n", quoted_list(write_users)) : "\trequire user\n";
    if (!read_groups.empty() || !read_users.empty()) {
        block += "\t<Limit GET HEAD PROPFIND OPTIONS>\n";
        if (!read_groups.empty())
            block += fmt::format("\t\trequire unix-group {}\n", quoted_list(read_groups));
        if (!read_users.empty())
            block += fmt::format("\t\trequire user {}\n", quoted_list(read_users));
        block += "\t</Limit>\n";
    }
    return block + "</Location>\n";
}

int modify(WEBDAV_SECTION *section, Generation generation) {
    if (!section)
        return -EINVAL;
    const std::string_view name = field_text(section->name), path = field_text(section->path);
    const bool replaced = !name.empty() && !path.empty();
    if (replaced && !is_writable(*section))
        return -EINVAL;
    OldBlock old{name, share_folder(name)};
    const std::string block =
        replaced ? generation == Generation::older ? older_block(*section) : newer_block(*section) : "";
    return apache::rewrite(
        dav_conf,
        [&](std::string_view line) {
            return old.drops(line) ? std::nullopt : std::optional<std::string>{line};
        },
        [&] { return replaced ? std::optional<std::string>{trim_right(block, "\n")} : std::nullopt; });
}

} // namespace

namespace ostra::dav {

std::string_view quoted_field(std::string_view line, size_t number) {
    const auto fields = split(line, '"');
    return number <= fields.size() ? fields[number - 1] : std::string_view{};
}

std::string share_folder(std::string_view name) { return share_path.in(std::string{name}).get(); }

std::vector<std::string> names_of(const WEBDAV_NAME_NODE *list) {
    std::vector<std::string> names;
    for (; list; list = list->next)
        names.emplace_back(field_text(list->name));
    return names;
}

bool append_name(WEBDAV_NAME_NODE **list, std::string_view name) {
    while (*list)
        list = &(*list)->next;
    WEBDAV_NAME_NODE *node = allocate<WEBDAV_NAME_NODE>();
    if (!node || !copy_whole_text(node->name, name)) {
        std::free(node);
        return false;
    }
    *list = node;
    return true;
}

std::string with_doubled_backslashes(std::string_view name) { return replace_all(name, "\\", "\\\\"); }

} // namespace ostra::dav

int Dav_Create_Conf() { return replace_file(dav_conf, head).code(); }

int Modify_Webdav_Section(WEBDAV_SECTION *section) { return modify(section, Generation::older); }
int Modify_Webdav_Section_new(WEBDAV_SECTION *section) { return modify(section, Generation::newer); }

int Free_Section(WEBDAV_SECTION *section) {
    if (section) {
        free_chain(section->users);
        free_chain(section->groups);
        section->users = section->groups = nullptr;
    }
    return 0;
}
