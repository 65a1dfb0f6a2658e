#include <ostra/sharing/web_conf.h>

#include "core/file_edit.h"
#include "core/service.h"
#include "core/setting.h"
#include "sharing/apache_conf.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/text.h"

#include <algorithm>
#include <fmt/core.h>

using namespace ostra;

namespace {

constexpr char web_conf[] = "/etc/config/web.conf";
constexpr char apache[] = "/usr/local/apache/bin/apache";

struct IframeTarget {
    Text iframe_url; ///< the caller's whole list of addresses
    const char *referer_file;
};

constexpr Key iframe_url{"", "Iframe URL", web_conf};
constexpr IframeTarget user_server_target{iframe_url.in("ZWEB").as_text(),
                                          "/etc/config/apache/extra/apache-share-iframe.conf"};
constexpr IframeTarget admin_server_target{iframe_url.in("System").as_text(),
                                           "/etc/default_config/apache/extra/apache-share-iframe.conf"};

/// A line that begins with the whole of `directive` must not go on with a letter or digit: "User" is not
/// "UserDir".
bool starts_directive(std::string_view line, std::string_view directive, int length) {
    const size_t compared = length < 1 ? directive.size() : static_cast<size_t>(length);
    if (compared < directive.size())
        return line.substr(0, compared) == directive.substr(0, compared);
    return line.starts_with(directive) &&
           (line.size() == directive.size() || !is_letter_or_digit(line[directive.size()]));
}

std::string referer_lines(const std::vector<std::string_view> &referers) {
    std::string lines;
    for (const std::string_view referer : referers)
        lines += fmt::format("SetEnvIf Referer \"{}\" share-iframe\n", apache::quoted(referer));
    return lines;
}

std::vector<std::string_view> referers_of(const IFRAME_URL_NODE *list) {
    std::vector<std::string_view> referers;
    for (; list; list = list->next)
        referers.push_back(or_empty(list->url));
    return referers;
}

bool test_with_apache(const std::vector<std::string_view> &referers) {
    if (!std::ranges::all_of(referers, apache::fits_quotes))
        return false;
    const TemporaryFile test{"/tmp/apache-test.XXXXXX"};
    const std::string text = "ServerRoot \"/usr/local/apache\"\n"
                             "LoadModule setenvif_module modules/mod_setenvif.so\n" +
                             referer_lines(referers);
    return test && write_all(test.fd(), text) && Command{apache, "-f", test.path(), "-t"}.run().succeeded();
}

void reload(bool user_server) {
    if (user_server) {
        init_script(apache::user_server_script, "reload_apache");
        return;
    }
    init_script("thttpd.sh", "reload");
    init_script("stunnel.sh", "reload");
}

} // namespace

namespace ostra::apache {

bool is_plain_argument(std::string_view text) {
    return !has_line_break(text) && !contains(text, "\"") && !text.ends_with('\\');
}

bool fits_quotes(std::string_view text) { return !has_line_break(text) && !text.ends_with('\\'); }

std::string quoted(std::string_view text) { return replace_all(text, "\"", "\\\""); }

int include_feature(ZString file, bool included) {
    const std::string include = fmt::format("Include {}", file.view());
    return _apache_conf_statement_replace(main_conf, include.c_str(), included ? include.c_str() : nullptr);
}

int rewrite(ZString path, const LineEdit &edit, const Tail &tail) {
    return edit_file(path,
                     [&](std::string_view text) {
                         std::string edited;
                         while (!text.empty()) {
                             const bool ended = contains(text, "\n");
                             const std::string_view line = trim_right(take_line(text), "\r");
                             const auto kept = edit(line);
                             if (kept && *kept == line && !ended)
                                 edited.append(line);
                             else if (kept)
                                 edited.append(*kept).append("\n");
                         }
                         if (const auto appended = tail ? tail() : std::nullopt)
                             append_line(edited, *appended);
                         return edited;
                     })
        .code();
}

} // namespace ostra::apache

int set_apache_conf(const char *path, const char *directive, const char *value, int n) {
    if (!path || !directive || has_line_break(directive) || (value && !apache::is_plain_argument(value)))
        return -1;
    const std::string wanted = fmt::format("{} {}", directive, or_empty(value));
    bool found = false;
    return apache::rewrite(
        path,
        [&](std::string_view line) -> std::optional<std::string> {
            if (!starts_directive(line, directive, n))
                return std::string{line};
            found = true;
            return wanted;
        },
        [&] { return found ? std::nullopt : std::optional<std::string>{wanted}; });
}

int _apache_conf_statement_replace(const char *path, const char *statement, const char *line) {
    if (!path || !statement || !*statement || has_line_break(statement) ||
        (line && !apache::is_plain_argument(line)))
        return -1;
    bool found = false;
    return apache::rewrite(
        path,
        [&](std::string_view text) -> std::optional<std::string> {
            if (!contains(text, statement))
                return std::string{text};
            found = true;
            return line ? std::optional<std::string>{line} : std::nullopt;
        },
        [&] { return found || !line ? std::nullopt : std::optional<std::string>{line}; });
}

int Check_Web_Iframe(IFRAME_URL_NODE *list) { return test_with_apache(referers_of(list)) ? 0 : -1; }

void Release_Web_Iframe(IFRAME_URL_NODE *list) { free_chain(list); }

int Set_Web_Iframe(WEB_IFRAME_SETTING *setting, int user_server) {
    if (!setting || !setting->urls)
        return -1;
    const IframeTarget &target = user_server ? user_server_target : admin_server_target;
    const std::string urls{setting->urls};
    const std::vector<std::string_view> referers = split_words(urls, ",");
    if (referers.empty()) {
        target.iframe_url.set("");
        // There may be no referer file yet; one that cannot be removed still lists what the server allows.
        (void)remove_file(target.referer_file);
        reload(user_server);
        return 0;
    }
    if (!std::ranges::all_of(referers, apache::fits_quotes))
        return -1;
    if ((setting->action & WEB_IFRAME_TEST) && !test_with_apache(referers))
        return -1;
    if (!(setting->action & WEB_IFRAME_APPLY))
        return 0;
    if (setting->enable) {
        if (!exists(web_conf))
            // When the file cannot be made, the write below goes ahead all the same and says no more.
            (void)touch(web_conf);
        target.iframe_url.set(urls);
    }
    // A referer file that cannot be written is left as it was: the call has still applied the address list.
    (void)replace_file(target.referer_file, referer_lines(referers));
    reload(user_server);
    return 0;
}
