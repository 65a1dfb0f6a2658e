#pragma once

#include "core/ini_file.h"

#include <cerrno>

// A setting is declared once, as a constant with its section, key, default and, unless it is the main
// configuration, its file:
//
//     constexpr Switch ssh_enabled{"LOGIN", "SSH Enable", Default::off, OnWhen::not_false};
//     constexpr Number ssh_port{"LOGIN", "SSH Port", 22};
//     constexpr Text share_path{"", "path", "", smb_conf};      // share_path.in(name).get()
//
// `get` reads the file as it is now, or a loaded IniFile. Values are read whole, and a missing or unreadable
// file reads as the default. `set` returns false when nothing was written; it refuses NULL and line breaks.
// A setting only borrows its texts.

namespace ostra {

inline constexpr char main_config[] = OSTRA_MAIN_CONFIG;

/// The usual result of a setter.
constexpr int zero_or_eio(bool written) { return written ? 0 : -EIO; }

/// Where a setting is kept. Sections and keys match in any letter case.
struct Key {
    ZString section;
    ZString name;
    ZString file = main_config;

    /// Nothing when the key is missing.
    std::optional<std::string> find() const;
    std::optional<std::string> find(const IniFile &loaded) const { return loaded.find(section, name); }
    bool write(ZString value) const;
    /// True when the key is gone afterwards, also when it was not there.
    bool remove() const;
};

/// What all kinds of setting share. `Kind` says how a stored text, or its absence, becomes a `Value`.
template <typename Kind, typename Value>
struct Setting : Key {
    constexpr Setting(ZString in_section, ZString key, ZString in_file) : Key{in_section, key, in_file} {}

    Value get() const { return kind().parse(find()); }
    Value get(const IniFile &loaded) const { return kind().parse(find(loaded)); }

    /// The same setting in another section, under another key, or in another file.
    constexpr Kind in(ZString other) const { return with(&Key::section, other); }
    constexpr Kind named(ZString other) const { return with(&Key::name, other); }
    constexpr Kind in_file(ZString other) const { return with(&Key::file, other); }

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

    std::string parse(std::optional<std::string> stored) const {
        return stored ? std::move(*stored) : std::string{fallback.view()};
    }
    /// Fills a caller's buffer and returns the length left in it; 0 when there is no buffer.
    int copy_to(char *buffer, int size) const;
    bool set(ZString value) const { return write(value); }
    void set(IniFile &loaded, ZString value) const { loaded.set(section, name, value); }

    ZString fallback;
};

/// Read as atoi does, so an empty value is 0.
struct Number : Setting<Number, int> {
    constexpr Number(ZString in_section, ZString key, int default_number = 0, ZString in_file = main_config)
        : Setting{in_section, key, in_file}, fallback{default_number} {}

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

    std::string parse(const std::optional<std::string> &stored) const;
    bool set(ZString clear) const;
    void set(IniFile &loaded, ZString clear) const;
};

} // namespace ostra
