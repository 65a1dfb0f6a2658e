#include "fuzz/fuzz.h"
#include "storage/store.h"

#include <memory>
#include <ostra/core/ini_text.h>
#include <vector>

// Whatever the store's file holds, a series of reads and changes, inside nested holds or each on its own,
// leaves the file with the bytes that the engine's own single writes leave, and reads what the engine reads
// of those: within a hold as soon as a change is made, on the disk once the outermost hold ends or flushes.
// Inside an outermost hold that only reads, every change is refused and nothing is written.

namespace {

constexpr char engine_file[] = "/etc/config/fuzz_engine.conf";
using ostra::iscsi::store_path;

/// Names that the changes meet again and again, among fuzzed ones.
constexpr const char *names[] = {"target0Info", "LUN1Info", "a", "A", " a", "name", "key", "x y"};

bool same_files() { return rig::content(store_path) == rig::content(engine_file); }

void step(FuzzedDataProvider &input, bool read_only) {
    if (read_only) {
        const std::string before = rig::content(store_path);
        const std::string section = next_name(input, names), name = next_name(input, names),
                          value = next_text(input);
        const ostra::Key key = ostra::iscsi::store_key(section, name);
        CHECK(!ostra::iscsi::set(key, value) && !ostra::iscsi::remove(key) &&
              !ostra::iscsi::remove_section(section) && !ostra::iscsi::delete_store() &&
              !ostra::iscsi::create_store());
        const auto engine = ostra::read_ini_value(engine_file, section, name);
        CHECK(ostra::iscsi::find(key) ==
              (engine && !engine->empty() ? std::optional<std::string>{*engine} : std::nullopt));
        CHECK(ostra::iscsi::flush_store());
        CHECK(rig::content(store_path) == before);
        return;
    }
    const std::string section = next_name(input, names), name = next_name(input, names),
                      value = next_text(input);
    const ostra::Key key = ostra::iscsi::store_key(section, name);
    switch (input.ConsumeIntegralInRange(0, 6)) {
    case 0: {
        const bool written = ostra::iscsi::set(key, value);
        const bool engine =
            !name.empty() && ini_puts(section.c_str(), name.c_str(), value.c_str(), engine_file) == 1;
        CHECK(written == engine);
        break;
    }
    case 1: {
        const bool removed = ostra::iscsi::remove(key);
        const bool engine =
            !name.empty() && ini_puts(section.c_str(), name.c_str(), nullptr, engine_file) == 1;
        CHECK(removed == engine);
        break;
    }
    case 2:
        CHECK(ostra::iscsi::remove_section(section) ==
              (ini_puts(section.c_str(), nullptr, nullptr, engine_file) == 1));
        break;
    case 3:
        CHECK(ostra::iscsi::delete_store());
        rig::erase(engine_file);
        break;
    case 4:
        CHECK(ostra::iscsi::create_store());
        if (!rig::present(engine_file))
            rig::put(engine_file, "");
        break;
    case 5:
        CHECK(ostra::iscsi::flush_store());
        CHECK(same_files());
        break;
    default: {
        const auto engine = ostra::read_ini_value(engine_file, section, name);
        CHECK(ostra::iscsi::find(key) ==
              (engine && !engine->empty() ? std::optional<std::string>{*engine} : std::nullopt));
        break;
    }
    }
    CHECK(ostra::iscsi::store_exists() == rig::present(engine_file));
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    const std::string text = input.ConsumeRandomLengthString(1024);
    rig::erase(store_path);
    rig::erase(engine_file);
    if (input.ConsumeBool()) {
        rig::put(store_path, text);
        rig::put(engine_file, text);
    }
    std::vector<std::unique_ptr<ostra::iscsi::StoreHold>> holds;
    bool read_only = false;
    while (input.remaining_bytes() > 0) {
        if (input.ConsumeIntegralInRange(0, 7) == 0) {
            if (!holds.empty() && input.ConsumeBool()) {
                holds.pop_back();
                if (holds.empty())
                    CHECK(same_files());
            } else if (holds.size() < 3) {
                const bool reads = input.ConsumeIntegralInRange(0, 3) == 0;
                if (holds.empty())
                    read_only = reads;
                holds.push_back(std::make_unique<ostra::iscsi::StoreHold>(
                    reads ? ostra::iscsi::StoreHold::read : ostra::iscsi::StoreHold::write));
                CHECK(*holds.back());
            }
            continue;
        }
        step(input, !holds.empty() && read_only);
        if (holds.empty())
            CHECK(same_files());
    }
    holds.clear();
    CHECK(same_files());
}
