#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <fmt/core.h>
#include <glib.h>
#include <ostra/core.h>
#include <ostra/platform.h>
#include <sys/stat.h>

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

void durable_write(State &state) {
    constexpr char path[] = "/etc/config/write.conf";
    rig::put(path, sample_file());
    int value = 0;
    for (auto _ : state)
        require(WritePrivateProfileString(section, key, std::to_string(++value).c_str(), path),
                "writing a key");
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
    measure(write, durable_write);
    compare(unchanged, stat, 2);
    compare(unchanged, load, 1.0 / 50);
    compare(first, load, 1.0 / 3);
    compare(engine, load, 1.0 / 4);
    compare(write, save, 1.0 / 3);
}
