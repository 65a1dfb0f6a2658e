#include "fuzz/fuzz.h"

#include <ostra/platform.h>

// After any series of writes, removals and section removals, every section, key and value that the reading
// calls find in the file, through the document that the writes kept of it, is what they find in a copy of
// the file's bytes, which they read afresh.

namespace {

constexpr char kept[] = "/etc/config/fuzz.conf";
constexpr char copy[] = "/etc/config/copy.conf";

// The sections and keys of the lines that the file ends with; "k" and "K" repeat a key in [B].
constexpr const char *line_sections[] = {"A", "B", "a", "", "C", "D"};
constexpr const char *line_keys[] = {"A", "B", "k", "key", "x y", "z"};

int collect(const char *name, void *found) {
    static_cast<rig::Lines *>(found)->emplace_back(name);
    return 0;
}

rig::Lines everything_in(const char *path) {
    rig::Lines sections, seen;
    (void)Conf_Enum_Section(path, collect, &sections);
    CONF_DIR *dir = Conf_Dir_Load(path);
    for (const std::string &section : sections) {
        rig::Lines keys;
        (void)Conf_Dir_Enum_Key(dir, section.c_str(), collect, &keys);
        seen.push_back("[" + section + "]");
        for (const std::string &key : keys) {
            char value[4096] = "";
            (void)GetPrivateProfileString(section.c_str(), key.c_str(), "?", value, sizeof value, path);
            seen.push_back(key + "=" + value);
        }
    }
    Conf_Dir_Free(dir);
    return seen;
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    // More lines than a kept document changes before it is indexed anew, after the fuzzed text.
    std::string text = input.ConsumeBytesAsString(input.ConsumeIntegralInRange(0, 64));
    for (const char *section : line_sections) {
        text.append("\n[").append(section).append("]\n");
        for (const char *key : line_keys)
            text.append(key).append(" = 1\n");
    }
    rig::put(kept, text + "[B]\nK = 2\n");
    // Two bytes a change, so that an input makes a long run of them: mostly a value of some length for one of
    // those lines, at times a fuzzed name or value, a removal of the key or of its section.
    while (input.remaining_bytes() > 0) {
        const auto line = input.ConsumeIntegral<uint8_t>(), change = input.ConsumeIntegral<uint8_t>();
        constexpr size_t lines = std::size(line_sections) * std::size(line_keys);
        const bool listed = line < 252;
        const std::string section = listed ? line_sections[line % lines % std::size(line_sections)]
                                           : next_text(input),
                          key =
                              listed ? line_keys[line % lines / std::size(line_sections)] : next_text(input);
        const std::string value = change < 240 ? std::string(change % 41, 'v') : next_text(input);
        if (change < 254)
            (void)WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), kept);
        else if (change == 254)
            (void)Conf_Remove_Field(kept, section.c_str(), key.c_str());
        else
            (void)Conf_Remove_Section(kept, section.c_str());
        rig::put(copy, rig::content(kept));
        CHECK(everything_in(kept) == everything_in(copy));
    }
}
