#include <ostra/apps/playlist.h>

#include "apps/render_playlist.h"
#include "apps/xml.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(SMART_PLAYLIST_RULE) == 420 && offsetof(SMART_PLAYLIST_RULE, op) == 272 &&
              offsetof(SMART_PLAYLIST_RULE, arg) == 404);
static_assert(offsetof(SMART_PLAYLIST, rules) == 128 && offsetof(SMART_PLAYLIST, operation) == 4328 &&
              sizeof(SMART_PLAYLIST) == 4336);

namespace {

constexpr char playlist_file[] = "/etc/mt-daapd.playlist";
constexpr char debug_file[] = "/debug";
/// Held from the read of the playlists to their replacement, so that no other editor's change is lost.
constexpr char playlist_lock[] = "/var/lock/mt-daapd.playlist.lck";
/// Folder names that the administration interface cannot show or the grammar cannot hold.
constexpr std::string_view unwanted_in_folders = "&\"<>+\r\n";

using Playlists = std::vector<SMART_PLAYLIST>;

/// The rest of an open stream.
std::string read_stream(FILE *stream) {
    std::string text;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, stream)) > 0;)
        text.append(block, got);
    return text;
}

void print(const std::string &text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

/// The stored playlists; nothing when the file cannot be read.
std::optional<Playlists> stored_playlists() {
    const auto text = read_file(playlist_file);
    return text ? std::optional{parse_playlists(*text)} : std::nullopt;
}

/// Replaces the file by exactly these playlists; false, and the file unchanged, when one cannot be written.
bool store(std::span<const SMART_PLAYLIST> playlists) {
    const RenderedPlaylists rendered = render_playlists(playlists);
    return rendered.complete && replace_file(playlist_file, rendered.text);
}

std::string rules_xml(const SMART_PLAYLIST &playlist, int indent) {
    std::string xml;
    const int count = std::clamp(playlist.count, 0, SMART_PLAYLIST_RULES);
    for (int index = 0; index < count; ++index) {
        const SMART_PLAYLIST_RULE &rule = playlist.rules[index];
        xml += fmt::format("{:{}}<Rule>\n", "", indent);
        xml += xml_element("RuleType", field_text(rule.field), indent + 2);
        xml += xml_element("RuleOperation", std::to_string(rule.op), indent + 2);
        xml += xml_element("RuleValue", field_text(rule.value), indent + 2);
        xml += xml_element("RuleArg", field_text(rule.arg), indent + 2);
        xml += fmt::format("{:{}}</Rule>\n", "", indent);
    }
    return xml;
}

std::string criteria_xml(const SMART_PLAYLIST &playlist, int indent, bool named) {
    std::string xml = named ? xml_element("CriteriaName", field_text(playlist.name), indent) : "";
    xml += xml_element("CriteriaOperation", std::to_string(playlist.operation), indent);
    xml += xml_element("RuleCnt", std::to_string(playlist.count), indent);
    return xml + rules_xml(playlist, indent);
}

std::vector<std::string_view> names_of(char **names, int n) {
    std::vector<std::string_view> list;
    for (int index = 0; index < n; ++index)
        if (names[index])
            list.emplace_back(names[index]);
    return list;
}

bool named(const SMART_PLAYLIST &playlist, std::string_view name) {
    return field_text(playlist.name) == name;
}

} // namespace

int GetCriteriaName(const char *line, char *name, int size) {
    if (!line || !name || line[0] != '"')
        return -1;
    const std::string_view rest{line + 1};
    copy_text(name, size, rest.substr(0, rest.find_first_of("\"\n")));
    return 0;
}

int GetTypeOPSet(const char *line, char *field, int field_size, int *op, char *value, int value_size,
                 char *arg) {
    if (!line || !field || !op || !value || !arg)
        return -1;
    SMART_PLAYLIST_RULE rule{};
    std::string_view text{line};
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    parse_rule(text, rule);
    copy_text(field, field_size, field_text(rule.field));
    *op = rule.op;
    copy_text(value, value_size, field_text(rule.value));
    copy_text(arg, sizeof rule.arg, field_text(rule.arg));
    return 0;
}

int GetCriteriaSet(FILE *stream, SMART_PLAYLIST *sets) {
    if (!stream || !sets)
        return -1;
    const Playlists playlists = parse_playlists(read_stream(stream));
    std::copy(playlists.begin(), playlists.end(), sets);
    return static_cast<int>(playlists.size());
}

int GetCriteriaNames(FILE *stream, SMART_PLAYLIST *sets) {
    if (!stream || !sets)
        return -1;
    int count = 0;
    bool expecting = true;
    const std::string text = read_stream(stream);
    for (const std::string_view line : split_lines(text)) {
        if (line.starts_with('}')) {
            expecting = true;
        } else if (line.starts_with('"') && expecting && count < SMART_PLAYLISTS) {
            const size_t close = line.find('"', 1);
            copy_text(sets[count++].name,
                      line.substr(1, close == std::string_view::npos ? close : close - 1));
            expecting = false;
        }
    }
    return count;
}

int GetRuleByName(FILE *stream, SMART_PLAYLIST *set, const char *name) {
    if (!stream || !set || !name)
        return -1;
    for (const SMART_PLAYLIST &playlist : parse_playlists(read_stream(stream)))
        if (named(playlist, name)) {
            *set = playlist;
            return 0;
        }
    return -1;
}

int GenerateRuleXML(const char *name) {
    if (!name)
        return -1;
    const auto playlists = stored_playlists();
    if (!playlists)
        return -1;
    const auto found = std::find_if(playlists->begin(), playlists->end(),
                                    [&](const SMART_PLAYLIST &playlist) { return named(playlist, name); });
    if (found == playlists->end())
        return -1;
    print("<Criteria>\n" + criteria_xml(*found, 2, false) + "</Criteria>\n");
    return 0;
}

int GenerateCritNameXML() {
    const Fd file{::open(playlist_file, O_RDWR | O_CLOEXEC)};
    const auto text = file ? read_file(playlist_file) : Result<std::string>{Status::failure(ENOENT)};
    if (!text)
        return -1;
    const Playlists playlists = parse_playlists(*text);
    std::string xml = "<Criteria>\n" + xml_element("CriteriaCount", std::to_string(playlists.size()));
    for (const SMART_PLAYLIST &playlist : playlists)
        xml += xml_element("CriteriaName", field_text(playlist.name));
    print(xml + "</Criteria>\n");
    return 0;
}

int GeneratePlaylistXML() {
    const auto playlists = stored_playlists();
    if (!playlists)
        return -1;
    if (playlists->empty())
        return 0;
    std::string xml = "<Playlists>\n" + xml_element("CriteriaCount", std::to_string(playlists->size()));
    for (const SMART_PLAYLIST &playlist : *playlists)
        xml += "  <Criteria>\n" + criteria_xml(playlist, 4, true) + "  </Criteria>\n";
    print(xml + "</Playlists>\n");
    return 0;
}

int GeneratePlaylistFp(FILE *stream, const SMART_PLAYLIST *sets, int count) {
    if (!stream || (!sets && count > 0))
        return -1;
    if (count <= 0)
        return count == 0 ? -1 : 0;
    const RenderedPlaylists rendered = render_playlists({sets, static_cast<size_t>(count)});
    const bool written =
        std::fwrite(rendered.text.data(), 1, rendered.text.size(), stream) == rendered.text.size();
    return rendered.complete && written ? 0 : -1;
}

int GeneratePlaylist(const SMART_PLAYLIST *sets, int count) {
    if (!sets && count > 0)
        return -1;
    const std::span<const SMART_PLAYLIST> playlists{sets, static_cast<size_t>(std::max(count, 0))};
    const LockFile lock{playlist_lock};
    if (!lock || !store(playlists))
        return -1;
    return count == 0 ? -1 : 0; // no playlists leave an empty file
}

int __AddCrit(SMART_PLAYLIST *sets, int *count, const SMART_PLAYLIST *set) {
    if (!sets || !count || !set || *count < 0 || *count >= SMART_PLAYLISTS)
        return -1;
    sets[(*count)++] = *set;
    return 0;
}

int __ModifyCritContent(SMART_PLAYLIST *sets, const char *name, int count, const SMART_PLAYLIST *set) {
    if (!sets || !name || !set)
        return -1;
    for (int index = 0; index < std::min(count, SMART_PLAYLISTS); ++index)
        if (named(sets[index], name)) {
            sets[index] = *set;
            return index;
        }
    return -1;
}

int __RemoveCrit(SMART_PLAYLIST *sets, int *count, char **names, int n) {
    if (!sets || !count || !names || n < 0 || *count < 0)
        return -1;
    const std::vector<std::string_view> unwanted = names_of(names, n);
    SMART_PLAYLIST *const end =
        std::remove_if(sets, sets + std::min(*count, SMART_PLAYLISTS), [&](const SMART_PLAYLIST &playlist) {
            return std::find(unwanted.begin(), unwanted.end(), field_text(playlist.name)) != unwanted.end();
        });
    *count = static_cast<int>(end - sets);
    return 0;
}

int AddCrit(const SMART_PLAYLIST *set) {
    if (!set)
        return -1;
    const LockFile lock{playlist_lock};
    auto playlists = lock ? stored_playlists() : std::nullopt;
    if (!playlists || playlists->size() >= SMART_PLAYLISTS)
        return -1;
    playlists->push_back(*set);
    return store(*playlists) ? 0 : -1;
}

int ModifyCritContent(const char *name, const SMART_PLAYLIST *set) {
    if (!name || !set)
        return -1;
    const LockFile lock{playlist_lock};
    auto playlists = lock ? stored_playlists() : std::nullopt;
    if (!playlists)
        return -1;
    const int index = __ModifyCritContent(playlists->data(), name, static_cast<int>(playlists->size()), set);
    return index >= 0 && store(*playlists) ? index : -1;
}

int RemoveCrit(char **names, int n) {
    if (!names || n < 0)
        return -1;
    const LockFile lock{playlist_lock};
    auto playlists = lock ? stored_playlists() : std::nullopt;
    if (!playlists)
        return -1;
    int count = static_cast<int>(playlists->size());
    (void)__RemoveCrit(playlists->data(), &count, names, n);
    playlists->resize(static_cast<size_t>(count));
    return store(*playlists) ? 0 : -1;
}

int SmartGeneratePlaylist(const char *folder) {
    print("<GeneratedList>\n");
    const auto entries =
        folder ? list_folder(folder) : Result<std::vector<std::string>>{Status::failure(EINVAL)};
    if (!entries)
        return -1;
    std::vector<std::string> names = *entries;
    std::sort(names.begin(), names.end());
    Playlists playlists;
    std::string xml;
    for (const std::string &name : names) {
        if (playlists.size() == SMART_PLAYLISTS)
            break;
        const auto info = link_info(std::string{folder} + "/" + name);
        if (!info || !S_ISDIR(info->st_mode) || name.starts_with('.') ||
            contains_any(name, unwanted_in_folders))
            continue;
        SMART_PLAYLIST playlist{};
        if (!copy_whole_text(playlist.name, name) || !copy_whole_text(playlist.rules[0].value, name))
            continue;
        copy_text(playlist.rules[0].field, "Path");
        playlist.rules[0].op = 1;
        playlist.operation = 3;
        playlist.count = 1;
        playlists.push_back(playlist);
        xml += xml_element("Dir", name);
    }
    print(xml + fmt::format("<Count>{}</Count>\n</GeneratedList>\n", playlists.size()));
    return GeneratePlaylist(playlists.data(), static_cast<int>(playlists.size()));
}

int DebugCritSet(const SMART_PLAYLIST *sets, int count) {
    if (!sets || count < 0)
        return -1;
    std::string text;
    for (const SMART_PLAYLIST &playlist :
         std::span{sets, static_cast<size_t>(std::min(count, SMART_PLAYLISTS))}) {
        text += fmt::format("{}\n", field_text(playlist.name));
        for (int index = 0; index < std::clamp(playlist.count, 0, SMART_PLAYLIST_RULES); ++index) {
            const SMART_PLAYLIST_RULE &rule = playlist.rules[index];
            text += fmt::format("\t{}\n\t{}\n\t{}\n\t{}\n\t{}\n", playlist.operation, field_text(rule.field),
                                rule.op, field_text(rule.value), field_text(rule.arg));
        }
    }
    return append_file(debug_file, text) ? 0 : -1;
}
