/*
 * Keeps numbered iSCSI records in one ini file through a per-thread model of its text. The
 * outermost StoreHold takes the lock and loads the model, reads and changes work on it, and the
 * end of the hold or a flush replaces the file when the model's revision has moved. A caller that
 * needs several steps to see one state, or to be written together, must open its own hold around
 * them. Bitmap stores its words through the same calls.
 */
#include "storage/store.h"

#include "built_in.h"

#include "core/file_edit.h"
#include "storage/log.h"
#include "storage/store_keys.h"
#include "support/file.h"
#include "support/replace_file.h"
#include "support/text.h"
#include "support/thread.h"

#include "support/c_api.h"
#include <algorithm>
#include <bit>
#include <cerrno>
#include <ctime>
#include <fmt/core.h>
#include <ostra/system/identity.h>
#include <unistd.h>

namespace ostra::iscsi {

namespace {

/// What the calling thread's holds share: the store as it is to be.
struct Held {
    int depth = 0;
    bool writable = false;
    bool readable = false; ///< false: the file could not be read, so nothing may be written
    bool failed = false;
    std::optional<IniModel> model;
    unsigned long written = 0; ///< the model's revision that the file has
};

Held &held() { return per_thread<Held>(); }

void load(Held &state) {
    auto text = read_file(store_path);
    // A missing file counts as an empty store, but any other read error blocks changes, as writing
    // the empty model back would wipe records that are still on the disk.
    state.readable = text || text.error() == ENOENT;
    const bool exists = text.has_value();
    state.model.emplace(std::move(text).value_or(""), exists);
    state.written = state.model->revision();
    state.failed = false;
}

// Compares revisions, so a hold that changed nothing leaves the file alone. A failure stays on
// record until the next load, and later calls return false even with nothing to write.
bool write_back(Held &state) {
    if (!state.model || state.model->revision() == state.written)
        return !state.failed;
    // Marked before the attempt, so a write that failed is tried again only after a further
    // change.
    state.written = state.model->revision();
    // The platform's accessors could reach the file as well, so their lock is taken as the engine's is.
    const FileLock platform_lock{store_path, FileLock::write};
    // A model that does not exist stands for a deleted store, so the file is unlinked, and one
    // that is already gone counts as done.
    const bool written =
        platform_lock && (state.model->exists() ? bool(replace_file(store_path, state.model->text()))
                                                : unlink(store_path) == 0 || errno == ENOENT);
    if (!written)
        state.failed = true;
    return !state.failed;
}

/// A write on its own is written back at once, so that its result tells.
bool done(StoreHold &hold) { return held().depth > 1 || hold.flush(); }

// A null value removes the key, and a null name with it the whole section. Under an outer hold,
// true means only that the model took the change; the file follows when that hold flushes or ends.
bool change(std::string_view section, const char *name, const char *value) {
    StoreHold hold{StoreHold::write};
    Held &state = held();
    if (!hold || !state.writable || !state.readable || !state.model->change(section, name, value))
        return false;
    return done(hold);
}

} // namespace

std::string target_section(int target) { return fmt::format("target{}Info", target); }
std::string lun_section(int lun) { return fmt::format("LUN{}Info", lun); }
std::string init_section(int initiator) { return fmt::format("init{}Info", initiator); }
std::string lun_target_section(int lun, int target) { return fmt::format("LUN{}Target{}Info", lun, target); }
std::string target_init_section(int target, int initiator) {
    return fmt::format("target{}Init{}Info", target, initiator);
}
std::string lun_init_section(int lun, int initiator) {
    return fmt::format("LUN{}Init{}Info", lun, initiator);
}

std::string all_initiators_iqn() {
    return fmt::format("iqn.{}:all:iscsi.default.ffffff", built_in::iscsi_naming_authority);
}

const char *reverse_section(Kind kind) {
    // Ordered as Kind, whose value is the subscript; a new kind needs an entry here and in the
    // prefixes of reverse_key_name.
    constexpr const char *sections[] = {keys::target_key_section, keys::lun_key_section,
                                        keys::initiator_key_section};
    return sections[static_cast<int>(kind)];
}

std::string reverse_key_name(Kind kind, std::string_view natural) {
    constexpr std::string_view prefixes[] = {"target_", "LUN_", "init_"};
    // The all-initiators IQN is its own key without a prefix, while a LUN named disk1 gets
    // LUN_disk1.
    if (kind == Kind::initiator && natural == all_initiators_iqn())
        return std::string{natural};
    return fmt::format("{}{}", prefixes[static_cast<int>(kind)], natural);
}

std::optional<int> index_of(Kind kind, std::string_view natural) {
    const std::string name = reverse_key_name(kind, natural);
    const auto index = find_number(store_key(reverse_section(kind), name));
    // An index outside 0 to 255 has no bit in a Bitmap and is taken as no record.
    if (!index || *index < 0 || *index >= Bitmap::bits)
        return std::nullopt;
    return static_cast<int>(*index);
}

StoreHold::StoreHold(Mode mode)
    : lock_{store_path, mode == write ? IniLock::write : IniLock::read}, held_{static_cast<bool>(lock_)} {
    if (!held_)
        return;
    Held &state = held();
    // Only the outermost hold loads the file and settles whether the thread may write; inner ones
    // share its model, whatever their mode.
    if (state.depth++ == 0) {
        state.writable = mode == write;
        load(state);
    }
}

// The body runs before lock_ is released, so the write still happens under the lock. Its result is
// lost here; call flush first when it matters.
StoreHold::~StoreHold() {
    if (!held_)
        return;
    Held &state = held();
    if (--state.depth == 0) {
        write_back(state);
        state.model.reset();
    }
}

bool StoreHold::flush() { return held_ && write_back(held()); }

bool flush_store() { return held().depth == 0 || write_back(held()); }

std::optional<std::string> find(const Key &key) {
    const StoreHold hold{StoreHold::read};
    if (!hold) {
        // As the engine does, a reader that cannot have the lock reads all the same.
        auto value = read_ini_value(store_path, key.section, key.name);
        return value && !value->empty() ? std::optional{std::move(*value)} : std::nullopt;
    }
    const auto value = held().model->find(key.section.view(), key.name.view());
    return value && !value->empty() ? std::optional<std::string>{*value} : std::nullopt;
}

std::optional<int64_t> find_number(const Key &key) {
    const auto text = find(key);
    return text ? std::optional{leading_integer(*text)} : std::nullopt;
}

int64_t get_number(const Key &key, int64_t fallback) { return find_number(key).value_or(fallback); }

bool get_bool(const Key &key) { return equals_ignoring_case(find(key).value_or(""), "TRUE"); }

bool set(const Key &key, std::string_view value) {
    return !key.name.view().empty() &&
           change(key.section.view(), key.name.c_str(), std::string{value}.c_str());
}

bool set_number(const Key &key, int64_t value) { return set(key, std::to_string(value)); }

bool set_bool(const Key &key, bool on) { return set(key, on ? "TRUE" : "FALSE"); }

bool remove(const Key &key) {
    return !key.name.view().empty() && change(key.section.view(), key.name.c_str(), nullptr);
}

bool remove_section(std::string_view section) { return change(section, nullptr, nullptr); }

bool store_exists() {
    const StoreHold hold{StoreHold::read};
    return hold ? held().model->exists() : exists(store_path);
}

bool delete_store() {
    StoreHold hold{StoreHold::write};
    Held &state = held();
    if (!hold || !state.writable)
        return false;
    state.model->clear();
    // Nothing of the old file is kept, so one that could not be read no longer stands in the way
    // of writing.
    state.readable = true;
    return done(hold);
}

bool create_store() {
    StoreHold hold{StoreHold::write};
    Held &state = held();
    if (!hold || !state.writable || !state.readable)
        return false;
    state.model->create();
    return done(hold);
}

void set_create_info(const std::string &section, Stamp stamp, bool with_version) {
    // One hold around both keys lets them reach the file in a single replacement.
    const StoreHold hold{StoreHold::write};
    if (stamp != Stamp::none)
        (void)set_number(store_key(section, stamp == Stamp::created ? "CREATE_TIME" : "LAST_MODIFY_TIME"),
                         static_cast<int32_t>(time(nullptr)));
    if (!with_version)
        return;
    char version[16] = "";
    char build[32] = "";
    const bool known =
        Get_System_Version(version, sizeof version) >= 0 && Get_Build_Number(build, sizeof build) >= 0;
    (void)set(store_key(section, "CREATE_ON_FW"), known ? fmt::format("{} {}", version, build) : "--");
}

char *copy_found(const std::optional<std::string> &text, char *buffer, int size) {
    if (!text || !buffer)
        return nullptr;
    copy_text(buffer, size, *text);
    return buffer;
}

int copy_indexes(const std::vector<int> &indexes, int max, int *array) {
    if (!array)
        return 0;
    const int count = std::min(static_cast<int>(indexes.size()), std::max(max, 0));
    std::copy_n(indexes.begin(), count, array);
    return count;
}

std::string Bitmap::key_name(int number) const { return fmt::format("{}{:02d}", tag_, number); }

std::optional<uint32_t> Bitmap::word(int number) const {
    const std::string name = key_name(number);
    const auto text = find(store_key(section_, name));
    if (!text)
        return std::nullopt;
    // The word was always read into 32 bytes.
    return static_cast<uint32_t>(std::strtoul(text->substr(0, 31).c_str(), nullptr, 16));
}

bool Bitmap::set_word(int number, uint32_t value) const {
    const std::string name = key_name(number);
    // The qualifier is needed because the member set hides the free function. A value of 0x21 is
    // stored as 00000021.
    return iscsi::set(store_key(section_, name), fmt::format("{:08x}", value));
}

uint32_t Bitmap::read_word(int number, const char *function) const {
    const auto value = word(number);
    if (!value)
        iscsi_lib_log(log_error, "%s: get_bitmap_by_tag() return %d\n", function, -1);
    return value.value_or(0);
}

bool Bitmap::test(int index) const {
    if (index < 0 || index >= bits)
        return false;
    // Index 37 is bit 5 of word 1, since 37 / 32 is 1 and 37 % 32 is 5.
    return read_word(index / 32, "is_idx_set_by_bmp_tag") >> index % 32 & 1;
}

bool Bitmap::set(int index) const {
    if (index < 0 || index >= bits)
        return false;
    // Held from the read to the write, so that no other writer changes the word's other bits in
    // between.
    const StoreHold hold{StoreHold::write};
    const uint32_t value = read_word(index / 32, "set_idx_by_bmp_tag");
    return set_word(index / 32, value | uint32_t{1} << index % 32);
}

bool Bitmap::reset(int index) const {
    if (index < 0 || index >= bits)
        return false;
    const StoreHold hold{StoreHold::write};
    const auto value = word(index / 32);
    // A missing word has no bit to clear and counts as success without a write.
    return !value || set_word(index / 32, *value & ~(uint32_t{1} << index % 32));
}

int Bitmap::count(int word_count) const {
    int total = 0;
    for (int number = 0; number < std::min(word_count, words); ++number)
        total += std::popcount(word(number).value_or(0));
    return total;
}

// The write hold covers both search and mark, so two callers cannot be given the same index. A
// missing word reads as 0 and so offers its first bit.
std::optional<int> Bitmap::acquire(int word_count) const {
    const StoreHold hold{StoreHold::write};
    for (int number = 0; number < std::min(word_count, words); ++number) {
        const uint32_t value = read_word(number, "acquire_idx_by_bmp_tag");
        // A full word must be passed over: countr_one would give 32, and shifting a 32-bit value
        // by 32 is undefined.
        if (value == ~uint32_t{0})
            continue;
        // The run of low ones ends at the lowest free bit: 0x0b in word 1 gives 2, so the index is
        // 34.
        const int bit = std::countr_one(value);
        if (set_word(number, value | uint32_t{1} << bit))
            return number * 32 + bit;
    }
    return std::nullopt;
}

std::vector<int> Bitmap::indexes() const {
    const StoreHold hold{StoreHold::read};
    std::vector<int> found;
    // Each round drops the lowest set bit, so 0x12 in word 1 yields 33 and then 36.
    for (int number = 0; number < words; ++number)
        for (uint32_t value = word(number).value_or(0); value; value &= value - 1)
            found.push_back(number * 32 + std::countr_zero(value));
    return found;
}

} // namespace ostra::iscsi
