#pragma once

#include "core/ini_file.h"

#include <cerrno>

// A key is declared once: in a catalogue of core/keys/ when several areas read its file, else at the top of
// its one area's file. Each site builds its setting from the key, with the default and rule that it reads
// the key with:
//
//     constexpr Key ssh_enable{"LOGIN", "SSH Enable"};                    // core/keys/main_conf.h
//     constexpr Switch ssh_enabled = keys::ssh_enable.as_switch(Default::off, OnWhen::not_false);
//     constexpr Number ssh_port = Key{"LOGIN", "SSH Port"}.as_number(22); // a key that one site reads
//     constexpr Text share_path = Key{"", "path", smb_conf}.as_text();    // share_path.in(name).get()
//
// A key is read and written through one family of accessors (`Via`), the one that its site names.
// `get` reads the file as it is now, or a loaded IniFile. Values are read whole, and a missing or unreadable
// file reads as the default. `set` returns false when nothing was written; it refuses NULL and line breaks.
// A key only borrows its texts.

namespace ostra {

inline constexpr char main_config[] = OSTRA_MAIN_CONFIG;

/// The usual result of a setter.
constexpr int zero_or_eio(bool written) { return written ? 0 : -EIO; }

/// The family of accessors through which a key is read and written.
enum class Via {
    profile,          ///< the platform's profile calls; sections match in any letter case
    profile_unlocked, ///< the same, read without the platform's lock; written as `profile`
    field,            ///< the platform's field calls (`Conf_*`); sections match exactly
    field_unlocked,   ///< the same, read without the platform's lock; written as `field`
    engine,           ///< the library's own `Ini_Conf` engine, with its lock and trace
};

struct Text;
struct Number;
struct Switch;
struct Secret;
enum class Default;
enum class OnWhen;
struct Words;

/// Where a setting is kept, and how it is reached.
struct Key {
    ZString section;
    ZString name;
    ZString file = main_config;
    Via via = Via::profile;

    /// Nothing when the key is missing.
    std::optional<std::string> find() const;
    std::optional<std::string> find(const IniFile &loaded) const { return loaded.find(section, name); }
    bool exists() const { return find().has_value(); }
    bool write(ZString value) const { return succeeded(store(value)); }
    /// True when the key is gone afterwards, also when it was not there.
    bool remove() const;

    /// The family's own result of writing: non-zero from the profile calls, 0 or a negative errno value from
    /// the field calls, 1 or -1 from the engine.
    int store(ZString value) const;
    /// The family's own result of copying the value or, when it is missing, `fallback` into a buffer: the
    /// length from the profile calls, 0 or CONF_NOT_FOUND from the field calls (which leave the buffer alone
    /// on failure), the length or -1 from the engine.
    int copy_to(char *buffer, int size, ZString fallback = "") const;

    /// The same key in another section, under another name, in another file, or through other accessors.
    constexpr Key in(ZString other) const { return with(&Key::section, other); }
    constexpr Key named(ZString other) const { return with(&Key::name, other); }
    constexpr Key in_file(ZString other) const { return with(&Key::file, other); }
    constexpr Key through(Via other) const {
        Key copy = *this;
        copy.via = other;
        return copy;
    }

    // The setting that a site reads the key as.
    constexpr Text as_text(ZString fallback = "") const;
    constexpr Number as_number(int fallback = 0) const;
    constexpr Switch as_switch(Default default_state, OnWhen on_when) const;
    constexpr Switch as_switch(Default default_state, OnWhen on_when, Words stored_as) const;
    constexpr Secret as_secret() const;

private:
    bool succeeded(int result) const;
    constexpr Key with(ZString Key::*field, ZString text) const {
        Key copy = *this;
        copy.*field = text;
        return copy;
    }
};

/// What all kinds of setting share. `Kind` says how a stored text, or its absence, becomes a `Value`.
template <typename Kind, typename Value>
struct Setting : Key {
    constexpr Setting(ZString in_section, ZString key, ZString in_file) : Key{in_section, key, in_file} {}
    constexpr explicit Setting(const Key &key) : Key{key} {}

    constexpr const Key &key() const { return *this; }

    Value get() const { return kind().parse(find()); }
    Value get(const IniFile &loaded) const { return kind().parse(find(loaded)); }

    /// The same setting in another section, under another key, or in another file.
    constexpr Kind in(ZString other) const { return with(&Key::section, other); }
    constexpr Kind named(ZString other) const { return with(&Key::name, other); }
    constexpr Kind in_file(ZString other) const { return with(&Key::file, other); }
    constexpr Kind through(Via other) const {
        Kind copy = kind();
        copy.via = other;
        return copy;
    }

private:
    constexpr const Kind &kind() const { return static_cast<const Kind &>(*this); }
    constexpr Kind with(ZString Key::*field, ZString text) const {
        Kind copy = kind();
        copy.*field = text;
        return copy;
    }
};

struct Text : Setting<Text, std::string> {
    constexpr Text(ZString in_section, ZString key, ZString default_text = "", ZString in_file = main_config)
        : Setting{in_section, key, in_file}, fallback{default_text} {}
    constexpr Text(const Key &key, ZString default_text) : Setting{key}, fallback{default_text} {}

    std::string parse(std::optional<std::string> stored) const {
        return stored ? std::move(*stored) : std::string{fallback.view()};
    }
    /// Fills a caller's buffer, with the default when the key is missing, and returns the family's own
    /// result (see Key::copy_to).
    int copy_to(char *buffer, int size) const { return Key::copy_to(buffer, size, fallback); }
    bool set(ZString value) const { return write(value); }
    void set(IniFile &loaded, ZString value) const { loaded.set(section, name, value); }

    ZString fallback;
};

/// Read as atoi does, so an empty value is 0.
struct Number : Setting<Number, int> {
    constexpr Number(ZString in_section, ZString key, int default_number = 0, ZString in_file = main_config)
        : Setting{in_section, key, in_file}, fallback{default_number} {}
    constexpr Number(const Key &key, int default_number) : Setting{key}, fallback{default_number} {}

    int parse(const std::optional<std::string> &stored) const;
    bool set(int value) const { return write(std::to_string(value)); }
    void set(IniFile &loaded, int value) const { loaded.set(section, name, value); }

    int fallback;
};

/// The state of a switch whose key is missing.
enum class Default { off, on };

/// Which stored texts mean "on"; in any letter case unless it says "exactly".
enum class OnWhen {
    not_false,    ///< all but "FALSE"
    is_true,      ///< "TRUE"
    exactly_true, ///< "TRUE" in capitals
    is_yes,       ///< "yes"
    not_no,       ///< all but "no"
    affirmative,  ///< "yes", "true", "on" or "1"
    boolean,      ///< the same, while what is not "no", "false", "off" or "0" either means the default
    non_zero,     ///< a number other than 0
};

/// The texts that a switch is stored as.
struct Words {
    const char *on;
    const char *off;
};
inline constexpr Words true_false{"TRUE", "FALSE"};
inline constexpr Words yes_no{"yes", "no"};
inline constexpr Words one_zero{"1", "0"};

struct Switch : Setting<Switch, bool> {
    constexpr Switch(ZString in_section, ZString key, Default default_state, OnWhen on_when,
                     ZString in_file = main_config, Words stored_as = true_false)
        : Setting{in_section, key, in_file}, fallback{default_state == Default::on}, rule{on_when},
          words{stored_as} {}
    constexpr Switch(const Key &key, Default default_state, OnWhen on_when, Words stored_as)
        : Setting{key}, fallback{default_state == Default::on}, rule{on_when}, words{stored_as} {}

    bool parse(const std::optional<std::string> &stored) const;
    bool set(bool on) const { return write(word(on)); }
    void set(IniFile &loaded, bool on) const { loaded.set(section, name, word(on)); }
    constexpr const char *word(bool on) const { return on ? words.on : words.off; }

    bool fallback;
    OnWhen rule;
    Words words;
};

/// A password. It is stored encoded, unless it is empty; one that an older release left in clear is still
/// read.
struct Secret : Setting<Secret, std::string> {
    constexpr Secret(ZString in_section, ZString key, ZString in_file = main_config)
        : Setting{in_section, key, in_file} {}
    constexpr explicit Secret(const Key &key) : Setting{key} {}

    std::string parse(const std::optional<std::string> &stored) const;
    bool set(ZString clear) const;
    void set(IniFile &loaded, ZString clear) const;
};

constexpr Text Key::as_text(ZString fallback) const { return Text{*this, fallback}; }
constexpr Number Key::as_number(int fallback) const { return Number{*this, fallback}; }
constexpr Switch Key::as_switch(Default default_state, OnWhen on_when) const {
    return Switch{*this, default_state, on_when, true_false};
}
constexpr Switch Key::as_switch(Default default_state, OnWhen on_when, Words stored_as) const {
    return Switch{*this, default_state, on_when, stored_as};
}
constexpr Secret Key::as_secret() const { return Secret{*this}; }

} // namespace ostra
