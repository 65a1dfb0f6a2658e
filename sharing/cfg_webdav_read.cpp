#include <ostra/sharing/webdav.h>

#include "core/file_edit.h"
#include "sharing/apache_conf.h"
#include "sharing/webdav_file.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <fmt/core.h>
#include <ostra/platform/default_shares.h>

// Reading the shares' blocks of the WebDAV file, and removing them, as the web server finds them.

using namespace ostra;
using namespace ostra::dav;

namespace {

bool is_default_web_share(std::string_view name) {
    char web_share[DEFAULT_SHARE_NAME_SIZE] = {};
    Get_Default_Share_Name("defWeb", "Zweb", web_share);
    return equals_ignoring_case(name, web_share);
}

/// Finds a share's three parts in the file, as the server would: letter case does not matter, and the
/// Alias may name the share's folder.
class BlockScan {
public:
    BlockScan(std::string_view name, std::string folder)
        : name_{name}, folder_{std::move(folder)}, directory_found_{is_default_web_share(name)} {}

    enum class Part { none, alias, directory, location };

    /// Which part the line belongs to, once every earlier line was seen.
    Part see(std::string_view line) {
        const std::string_view text = trim_left(line, blanks);
        if (in_ == Part::directory) {
            directory_found_ = starts_with_ignoring_case(text, "</Directory");
            in_ = directory_found_ ? Part::none : Part::directory;
            return Part::directory;
        }
        if (in_ == Part::location) {
            location_found_ = starts_with_ignoring_case(text, "</Location");
            in_ = location_found_ ? Part::none : Part::location;
            return Part::location;
        }
        if (text.starts_with('#'))
            return Part::none;
        if (starts_with_ignoring_case(text, "Alias") && quoted_field(text, 2).starts_with('/') &&
            equals_ignoring_case(quoted_field(text, 2).substr(1, 64), name_)) {
            alias_name_ = quoted_field(text, 2).substr(1, 64);
            if (const std::string_view target = quoted_field(text, 4); !equals_ignoring_case(target, folder_))
                folder_ = target;
            alias_found_ = true;
            return Part::alias;
        }
        if (starts_with_ignoring_case(text, "<Directory") && !folder_.empty() &&
            equals_ignoring_case(quoted_field(text, 2), folder_))
            in_ = Part::directory;
        else if (starts_with_ignoring_case(text, "<Location") &&
                 equals_ignoring_case(trim_left(quoted_field(text, 2), "/"), name_))
            in_ = Part::location;
        return in_;
    }

    bool complete() const { return alias_found_ && directory_found_ && location_found_; }
    const std::string &alias_name() const { return alias_name_; }
    const std::string &folder() const { return folder_; }

private:
    std::string name_;
    std::string folder_;
    std::string alias_name_;
    bool alias_found_ = false;
    bool directory_found_;
    bool location_found_ = false;
    Part in_ = Part::none;
};

/// The names after a require keyword and the blank that follows it.
std::vector<std::string> names_after(std::string_view text, std::string_view keyword) {
    return parse_names(text.size() > keyword.size() ? text.substr(keyword.size() + 1) : "");
}

void replace_names(WEBDAV_NAME_NODE *&list, const std::vector<std::string> &names) {
    free_chain(list);
    list = nullptr;
    for (const std::string &name : names)
        append_name(&list, name);
}

class LocationReader {
public:
    LocationReader(WEBDAV_SECTION &section, Generation generation)
        : section_{section}, generation_{generation} {}

    void see(std::string_view line) {
        const std::string_view text = trim_left(line, blanks);
        if (starts_with_ignoring_case(text, "</Location")) {
            finish();
            return;
        }
        if (generation_ == Generation::newer)
            see_newer(text);
        else
            see_older(text);
    }

private:
    void see_older(std::string_view text) {
        if (starts_with_ignoring_case(text, "<LimitExcept"))
            ++limits_;
        if (limits_ == 0)
            return;
        if (contains_ignoring_case(text, "GET HEAD PROPFIND OPTIONS"))
            section_.access = 1;
        if (contains_ignoring_case(text, "Deny from all"))
            ++denies_;
        if (const auto names = require_names(text, "require user", 0))
            replace_names(section_.users, *names);
        else if (const auto groups = require_names(text, "require unix-group", 1))
            replace_names(section_.groups, *groups);
    }

    void see_newer(std::string_view text) {
        if (text.starts_with('<') && starts_with_ignoring_case(text.substr(1), "Limit"))
            ++limits_;
        const char right = limits_ == 0 ? 'w' : 'r';
        if (const auto names = require_names(text, "require user", 0))
            for (const std::string &name : *names)
                append_name(&section_.users, fmt::format("{}{}", right, name));
        else if (const auto groups = require_names(text, "require unix-group", 1))
            for (const std::string &group : *groups)
                append_name(&section_.groups, fmt::format("{}@{}", right, group));
    }

    std::optional<std::vector<std::string>> require_names(std::string_view text, std::string_view keyword,
                                                          int mode) {
        if (!starts_with_ignoring_case(text, keyword))
            return std::nullopt;
        auto names = names_after(text, keyword);
        section_.require_mode = mode;
        section_.count = static_cast<int>(names.size());
        return names;
    }

    void finish() {
        if (generation_ == Generation::newer) {
            section_.access = 2;
            return;
        }
        if (limits_ == 1)
            section_.access = 2;
        if (denies_ <= 2)
            section_.access = 2 - denies_;
    }

    WEBDAV_SECTION &section_;
    Generation generation_;
    int limits_ = 0;
    int denies_ = 0;
};

int read_section(WEBDAV_SECTION *section, const char *name, Generation generation) {
    if (!section || !name || !*name)
        return -1;
    const FileLock lock{dav_conf, FileLock::read};
    const auto text = read_file(dav_conf);
    if (!text)
        return text.status().code();
    section->browse = section->access = section->require_mode = 0;
    BlockScan scan{name, share_folder(name)};
    LocationReader location{*section, generation};
    for (const std::string_view line : split_lines(*text)) {
        switch (scan.see(line)) {
        case BlockScan::Part::alias:
            copy_text(section->name, scan.alias_name());
            copy_text(section->path, scan.folder());
            break;
        case BlockScan::Part::directory:
            if (starts_with_ignoring_case(trim_left(line, blanks), "Options"))
                section->browse = contains(line, "Indexes");
            break;
        case BlockScan::Part::location:
            location.see(line);
            break;
        case BlockScan::Part::none:
            break;
        }
        if (scan.complete())
            break;
    }
    return scan.complete() ? 0 : -1;
}

} // namespace

namespace ostra::dav {

std::vector<std::string> parse_names(std::string_view text) {
    std::vector<std::string> names;
    const bool quoted = contains(text, "\"");
    for (const std::string_view piece : quoted ? split(text, '"') : split_words(text, " \t\n")) {
        if (const std::string_view name = trim_left(piece, blanks); !name.empty())
            names.push_back(replace_all(name.substr(0, 513), "\\\\", "\\"));
    }
    return names;
}

} // namespace ostra::dav

int Read_Webdav_Section_By_Name(WEBDAV_SECTION *section, const char *name) {
    return read_section(section, name, Generation::older);
}

int Read_Webdav_Section_By_Name_new(WEBDAV_SECTION *section, const char *name) {
    return read_section(section, name, Generation::newer);
}

int Remove_Webdav_Section(const char *name) {
    if (!name || !*name)
        return 0;
    BlockScan scan{name, share_folder(name)};
    return apache::rewrite(dav_conf, [&](std::string_view line) -> std::optional<std::string> {
        if (scan.complete() || scan.see(line) == BlockScan::Part::none)
            return std::string{line};
        return std::nullopt;
    });
}
