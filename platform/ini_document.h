#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostra::platform {

/// With `any_case`, a section of exactly the name still comes first.
enum class SectionMatch { exact, any_case };

/// One change to an ini file.
struct IniEdit {
    std::string section;
    std::optional<std::string> key;   ///< none: remove the section
    std::optional<std::string> value; ///< none: remove the key
    SectionMatch match = SectionMatch::any_case;

    /// False when a text would be read back as something else.
    bool is_sound() const;
};

/// The text of an ini file with an index of its keys. It never changes, so threads may share it.
/// Headers of exactly the same name form one section; of several lines with one key the first counts.
class IniDocument {
public:
    explicit IniDocument(std::string text);
    IniDocument(const IniDocument &) = delete;
    IniDocument &operator=(const IniDocument &) = delete;

    const std::string &text() const { return text_; }
    std::optional<std::string_view> find(std::string_view section, std::string_view key,
                                         SectionMatch match = SectionMatch::any_case) const;
    bool has_section(std::string_view section, SectionMatch match = SectionMatch::any_case) const;
    std::vector<std::string_view> sections() const;
    std::vector<std::string_view> keys(std::string_view section) const;

    /// The text after `edit`; nothing when a removal finds nothing to remove.
    std::optional<std::string> edited(const IniEdit &edit) const;

private:
    using Id = uint32_t;

    /// A header and the lines under it. Block 0 is the nameless one before the first header.
    struct Block {
        std::string_view name;
        Id section;      ///< the first block of this name
        size_t begin;    ///< of the header line
        size_t keys_end; ///< behind the header or the last key line
    };
    struct Entry {
        Id section;
        std::string_view key;
        std::string_view value;
        std::string_view line; ///< with its line end
    };

    /// Open addressing over ids; the caller says what a hit is.
    class Index {
    public:
        void reserve(size_t count);
        template <typename IsHit>
        std::optional<Id> find(size_t hash, IsHit is_hit) const;
        void add(size_t hash, Id id);

    private:
        std::vector<Id> slots_; ///< id + 1, or 0 when free
    };

    void parse();
    void index();
    std::optional<Id> find_section(std::string_view name, SectionMatch match) const;
    const Entry *find_entry(Id section, std::string_view key) const;
    std::string with_lines_replaced(Id section, std::string_view key,
                                    const std::optional<std::string> &value) const;
    std::string with_key_added(std::optional<Id> section, const IniEdit &edit) const;
    std::string without_section(Id section) const;

    const std::string text_;
    std::vector<Block> blocks_;
    std::vector<Entry> entries_;
    Index section_index_;
    Index key_index_;
};

} // namespace ostra::platform
