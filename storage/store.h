#pragma once

#include "core/ini_engine.h"
#include "core/setting.h"

#include <cstdint>
#include <optional>
#include <string>

// The iSCSI store: one ini file of numbered records, read and written only through the library's own engine
// and its lock. A thread's outermost hold reads the file once; reads and writes inside it work on that text,
// which the end of the hold (or a `flush`, before a program that reads the store runs) writes back in one
// replacement of the file, with the same bytes that single writes of the engine would leave. A read or write
// outside any hold takes a hold of its own.

namespace ostra::iscsi {

inline constexpr char store_path[] = "/etc/config/iscsi_trgt.conf";

/// A key of the store. Keys of records are declared with an empty section and placed with `in`.
constexpr Key store_key(ZString section, ZString name) { return Key{section, name, store_path, Via::engine}; }

// The names of the record sections.
std::string target_section(int target);
std::string lun_section(int lun);
std::string init_section(int initiator);
std::string lun_target_section(int lun, int target);
std::string target_init_section(int target, int initiator);
std::string lun_init_section(int lun, int initiator);

/// The IQN of the all-initiators record, index 0: the policy of initiators without a record of their own.
std::string all_initiators_iqn();

/// The kinds of record, each with a reverse-key section from its natural key to its index.
enum class Kind { target, lun, initiator };
/// The section and key that map a record's natural key (target IQN, LUN name, initiator IQN) to its index.
const char *reverse_section(Kind kind);
std::string reverse_key_name(Kind kind, std::string_view natural);
/// The index of the record of that natural key; nothing when there is none.
std::optional<int> index_of(Kind kind, std::string_view natural);

/// The store's lock for a scope; holds of one thread nest, and a write hold inside a read hold can only read.
class StoreHold {
public:
    enum Mode { read, write };

    explicit StoreHold(Mode mode);
    ~StoreHold();
    StoreHold(const StoreHold &) = delete;
    StoreHold &operator=(const StoreHold &) = delete;

    explicit operator bool() const { return held_; }
    /// Writes what changed so far; false when that or an earlier write failed.
    bool flush();

private:
    IniLock lock_;
    bool held_;
};

/// Writes what the thread's hold has changed so far, so that a program that reads the store sees it; false
/// when that failed. Without a hold there is nothing to write.
bool flush_store();

/// Nothing when the key is missing or empty.
std::optional<std::string> find(const Key &key);
/// The value read as atoi does; nothing when it is missing.
std::optional<int64_t> find_number(const Key &key);
int64_t get_number(const Key &key, int64_t fallback);
/// True only for "TRUE" in any letter case.
bool get_bool(const Key &key);

/// Each returns false when nothing could be written: without the write lock, for a text that the engine
/// refuses, or when the file cannot be read or replaced.
bool set(const Key &key, std::string_view value);
bool set_number(const Key &key, int64_t value);
bool set_bool(const Key &key, bool on);
bool remove(const Key &key);
bool remove_section(std::string_view section);

/// Whether the store's file is there (as the thread's hold sees it).
bool store_exists();
/// Throws the whole store away, to be written (or deleted) when the hold ends; false without the write lock.
bool delete_store();
/// Creates the file empty when it is missing; false when that cannot be done.
bool create_store();

/// Which time stamp a record gets.
enum class Stamp { none, created, modified };
/// Writes "CREATE_TIME" or "LAST_MODIFY_TIME" into a record's section and, with `with_version`,
/// "CREATE_ON_FW", the system version and build that made it.
void set_create_info(const std::string &section, Stamp stamp, bool with_version);

/// Copies a text into a caller's buffer for the C interface; the buffer, or NULL for a missing text.
char *copy_found(const std::optional<std::string> &text, char *buffer, int size);
/// Stores up to `max` of the indexes into a caller's array; how many were stored.
int copy_indexes(const std::vector<int> &indexes, int max, int *array);

/// An index bitmap: words "<tag>00" to "<tag>07" of one section, eight hexadecimal digits each.
class Bitmap {
public:
    static constexpr int words = 8;
    static constexpr int bits = words * 32;

    Bitmap(std::string section, const char *tag) : section_{std::move(section)}, tag_{tag} {}

    /// Nothing when the word is missing.
    std::optional<uint32_t> word(int number) const;
    bool set_word(int number, uint32_t value) const;

    bool test(int index) const;
    bool set(int index) const;
    /// Leaves a missing word alone.
    bool reset(int index) const;
    int count(int word_count = words) const;
    /// Takes the lowest free index, passing over a word that cannot be written.
    std::optional<int> acquire(int word_count = words) const;
    /// The set indexes, ascending.
    std::vector<int> indexes() const;

private:
    std::string key_name(int number) const;
    /// A word as the operations use it, logging a failed read.
    uint32_t read_word(int number, const char *function) const;

    std::string section_;
    const char *tag_;
};

} // namespace ostra::iscsi
