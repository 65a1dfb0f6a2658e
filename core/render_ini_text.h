#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How the library's own ini engine reads and changes the text of a file.

namespace ostra {

/// What the engine reads of a key in the text of an ini file.
std::optional<std::string_view> find_ini_text_value(std::string_view text, std::string_view section,
                                                    std::string_view key);
/// The text that the engine's write would leave: with the key set, or removed when `value` is null, or the
/// section removed when `key` is null. A missing file (`exists` false) stays missing unless a key is set.
/// Nothing when the engine would refuse the change.
std::optional<std::string> change_ini_text(std::string_view text, bool exists, std::string_view section,
                                           const char *key, const char *value);
/// False for a change that the engine refuses, since its text would be read back as something else.
bool is_sound_ini_change(std::string_view section, const char *key, const char *value);

/// An ini file's text held in memory for many reads and changes, each as cheap as the section it touches:
/// `find` gives what `find_ini_text_value` gives, and after any series of changes `text` is what the same
/// series of `change_ini_text` calls would have left, byte for byte.
class IniModel {
public:
    /// The text of a file, or of a missing one (`exists` false, `text` empty).
    IniModel(std::string text, bool exists);
    IniModel(const IniModel &) = delete;
    IniModel &operator=(const IniModel &) = delete;

    std::optional<std::string_view> find(std::string_view section, std::string_view key) const;
    /// As `change_ini_text`: sets the key, or removes it when `value` is null, or removes the section when
    /// `key` is null. False, with nothing changed, when the engine would refuse the change.
    bool change(std::string_view section, const char *key, const char *value);
    /// Throws the whole file away: it is missing afterwards.
    void clear();
    /// Makes a missing file an empty one.
    void create() {
        if (!exists_)
            ++revision_;
        exists_ = true;
    }
    /// Counts the changes that altered the text; a write that leaves it as it was is not counted.
    unsigned long revision() const { return revision_; }

    bool exists() const { return exists_; }
    /// The file's text as it is now.
    std::string text() const;

private:
    struct Section {
        std::string_view header; ///< empty for the lines before the first header
        std::vector<std::string_view> lines;
        bool removed = false;
    };

    static constexpr size_t none = static_cast<size_t>(-1);

    void parse(std::string_view text);
    void add_section(std::string_view header);
    /// The position of the first section of that name; 0 (the lines before the first header) for "".
    size_t section_of(std::string_view section) const;
    size_t next_after(size_t position) const;
    bool is_empty() const;
    std::string_view keep(std::string line);

    std::string original_;
    bool exists_;
    bool rewritten_ = false;
    unsigned long revision_ = 0;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::vector<size_t>> by_name_; ///< lower-case name to positions
    std::deque<std::string> added_lines_;
    // What the last rewrite left out of the usual layout.
    size_t without_blank_before_ = none;
    bool leading_blank_ = false;
};

} // namespace ostra
