#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

    using Shared = std::shared_ptr<const IniDocument>;
    /// The document after `edit`: `document` itself when the edit changes nothing, and null when a removal
    /// finds nothing to remove. New values for keys that are there keep the index instead of parsing anew,
    /// which is most of what a write of one key would cost.
    static Shared edited(const Shared &document, const IniEdit &edit);

private:
    using Id = uint32_t;

    /// A stretch of the text. Offsets rather than pointers let a changed copy keep what lies before a change.
    struct Piece {
        size_t at;
        size_t size;
    };
    /// A header and the lines under it. Block 0 is the nameless one before the first header.
    struct Block {
        Piece name;
        Id section;      ///< the first block of this name
        size_t begin;    ///< of the header line
        size_t keys_end; ///< behind the header or the last key line
    };
    struct Entry {
        Id section;
        Piece key;
        Piece value;
        Piece line; ///< with its line end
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

    /// A line whose value was replaced: what followed its old end moved by `shift`.
    struct Moved {
        Id entry;
        size_t old_end;
        ptrdiff_t shift;
    };
    /// An entry whose line changed since the shared entries were read: where its pieces are now, and how
    /// far the entries after it, up to the next change, have moved since.
    struct Changed {
        Id id;
        Entry entry;
        ptrdiff_t shift_after;
    };
    /// `model` with values replaced, as `text` has them.
    IniDocument(std::string text, const IniDocument &model, const std::vector<Moved> &moves);

    std::string_view view(Piece piece) const { return {text_.data() + piece.at, piece.size}; }
    Piece piece(std::string_view view) const {
        return {static_cast<size_t>(view.data() - text_.data()), view.size()};
    }
    Id entry_count() const { return static_cast<Id>(entries_->size()); }
    Entry entry(Id id) const;
    /// The first line changed after `id`.
    std::vector<Changed>::const_iterator changed_after(Id id) const;
    /// How far the entries after `id` (the changed one itself excepted) moved since the shared ones were
    /// read.
    ptrdiff_t shift_after(Id id) const;
    std::vector<Entry> parse();
    void index(std::vector<Entry> &entries, Index &sections, Index &keys);
    std::optional<Id> find_section(std::string_view name, SectionMatch match) const;
    std::optional<Id> find_entry(Id section, std::string_view key) const;
    Shared with_values_replaced(const Shared &self, Id section, std::string_view key,
                                const std::string &value) const;
    std::string without_lines(Id section, std::string_view key) const;
    std::string with_key_added(std::optional<Id> section, const IniEdit &edit) const;
    std::string without_section(Id section) const;

    const std::string text_;
    std::vector<Block> blocks_;
    // A document made by replacing values shares the entries and both indexes of the one it was made from,
    // since the lines, their keys and their order stay; only the changed lines are its own. A write of one
    // key then copies nothing but the text.
    std::shared_ptr<const std::vector<Entry>> entries_;
    std::vector<Changed> changed_; ///< in the order of their ids
    std::shared_ptr<const Index> section_index_;
    std::shared_ptr<const Index> key_index_;
    bool repeated_keys_ = false; ///< some section has a key on more than one line
};

} // namespace ostra::platform
