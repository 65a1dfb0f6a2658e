#include "bench/comparison.h"
#include "tests/rig/rig.h"
#include "tests/rig/unit.h"

#include <fcntl.h>
#include <fmt/core.h>
#include <glib.h>
#include <ostra/core.h>
#include <ostra/platform.h>
#include <sys/stat.h>
#include <unistd.h>

using bench::require;
using benchmark::State;

namespace {

constexpr char read_path[] = "/etc/config/read.conf";
constexpr char section[] = "Section 30";
constexpr char key[] = "Some Key 10";

std::string sample_file(int variant = 0) {
    std::string text = fmt::format("# {}\n", variant);
    for (int s = 0; s < 60; ++s) {
        text += fmt::format("[Section {}]\n", s);
        for (int k = 0; k < 20; ++k)
            text += fmt::format("Some Key {} = value {} of {}\n", k, k, s);
    }
    return text;
}

template <typename Use>
void with_key_file(const char *path, Use use) {
    GKeyFile *file = g_key_file_new();
    require(g_key_file_load_from_file(file, path, G_KEY_FILE_NONE, nullptr), "loading a GKeyFile");
    use(file);
    g_key_file_free(file);
}

void read_key(const char *path) {
    char value[257];
    require(GetPrivateProfileString(section, key, "", value, sizeof value, path) > 0, "reading a key");
}

void stat_once(State &state) {
    struct stat info;
    for (auto _ : state)
        require(stat(read_path, &info) == 0, "stat");
}

void peer_read(State &state) {
    for (auto _ : state)
        with_key_file(read_path,
                      [](GKeyFile *file) { g_free(g_key_file_get_string(file, section, key, nullptr)); });
}

void peer_write(State &state) {
    constexpr char path[] = "/etc/config/peer.conf";
    rig::put(path, sample_file());
    int value = 0;
    for (auto _ : state)
        with_key_file(path, [&](GKeyFile *file) {
            g_key_file_set_integer(file, section, key, ++value);
            require(g_key_file_save_to_file(file, path, nullptr), "saving a GKeyFile");
        });
}

void unchanged_read(State &state) {
    for (auto _ : state)
        read_key(read_path);
}

// Going round more files than the cache holds makes every read a first one.
void first_read(State &state) {
    rig::Lines paths;
    for (int variant = 0; variant < 40; ++variant)
        rig::put(paths.emplace_back(fmt::format("/etc/config/first{}.conf", variant)), sample_file(variant));
    size_t turn = 0;
    for (auto _ : state)
        read_key(paths[turn++ % paths.size()].c_str());
}

void engine_read(State &state) {
    char value[257];
    for (auto _ : state)
        require(Ini_Conf_Get_Field(read_path, section, key, value, sizeof value) > 0, "Ini_Conf_Get_Field");
}

bench::Work durable_write(const std::string &folder) {
    return [path = folder + "/write.conf"](State &state) {
        rig::put(path, sample_file());
        int value = 0;
        for (auto _ : state)
            require(WritePrivateProfileString(section, key, std::to_string(++value).c_str(), path.c_str()),
                    "writing a key");
    };
}

/// The least that a durable replacement takes: a new file written and synced, renamed, and its folder synced.
bench::Work floor_write(const std::string &folder) {
    return [folder](State &state) {
        const std::string path = folder + "/floor.conf", draft = folder + "/.floor.conf.new";
        const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const std::string texts[] = {sample_file(1), sample_file(2)};
        size_t turn = 0;
        for (auto _ : state) {
            const std::string &text = texts[turn++ % 2];
            const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            require(fd >= 0 && write(fd, text.data(), text.size()) == std::ssize(text) && fsync(fd) == 0 &&
                        rename(draft.c_str(), path.c_str()) == 0 && close(fd) == 0 && fsync(folder_fd) == 0,
                    "replacing a file");
        }
        close(folder_fd);
    };
}

} // namespace

void bench::add_ini_comparisons() {
    rig::put(read_path, sample_file());
    let_files_settle();
    const std::string stat = "one stat()", load = "GKeyFile load and look-up",
                      save = "GKeyFile load, set and save";
    const std::string unchanged = "`GetPrivateProfileString`, unchanged file",
                      first = "`GetPrivateProfileString`, first read";
    const std::string engine = "`Ini_Conf_Get_Field`", write = "`WritePrivateProfileString`";
    measure(stat, stat_once);
    measure(load, peer_read);
    measure(save, peer_write);
    measure(unchanged, unchanged_read);
    measure(first, first_read);
    measure(engine, engine_read);
    measure(write, durable_write("/etc/config"));
    compare(unchanged, stat, 2);
    compare(unchanged, load, 1.0 / 50);
    compare(first, load, 1.0 / 3);
    compare(engine, load, 1.0 / 20);
    compare(write, save, 1.0 / 8);

    // The same write on the disk that holds the build, against the least that any durable write costs there.
    if (!rig::present(rig::disk_folder))
        return;
    const std::string disk_write = "`WritePrivateProfileString` on disk",
                      disk_floor = "a file written, synced and renamed, its folder synced";
    measure(disk_write, durable_write(rig::disk_folder));
    measure(disk_floor, floor_write(rig::disk_folder));
    compare(disk_write, disk_floor, 1.15);
}
