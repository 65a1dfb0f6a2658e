#pragma once

#include "core/ini_engine.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fmt/core.h>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

// A record that maps to keys has one table of its fields: the member, the setting with its key and default,
// and so how the member is stored. The same table reads the record from one loaded file and writes it back
// in one replacement of the file, under the file's lock, so that neither a reader nor a crash ever sees half
// a record.
//
//     constexpr Field<FTP_TAG> tag_fields[] = {
//         {&FTP_TAG::Port, Key{"FTP", "Port"}.as_number(21)},
//         {&FTP_TAG::Enable, Key{"FTP", "Enable"}.as_switch(Default::off, OnWhen::is_true)},
//         Field<FTP_TAG>::text<&FTP_TAG::User>(Key{"FTP", "User"}.as_text()),
//     };
//     constexpr Fields tag_record{tag_fields};
//
//     FTP_TAG tag = tag_record.read(IniFile{main_config});
//     if (!tag_record.store(tag)) ...

namespace ostra {

/// Where the keys of one record stand when the table's own section and names are not the whole story:
/// another section (a device's, a share's), a text before each key's name ("Action 3 ") and one after it
/// ("Name" 2).
struct Place {
    std::string section;
    std::string prefix;
    std::string suffix;
};

template <typename Record>
class Field {
public:
    using Setting = std::variant<Number, Switch, Text, Secret>;

    /// An int member, read and written as a number or as a switch (1 or 0 in the record).
    constexpr Field(int Record::*member, Number setting) : setting_{setting}, number_{member} {}
    constexpr Field(int Record::*member, Switch setting) : setting_{setting}, number_{member} {}
    /// The same for an unsigned member, as records of the platform have them; it holds the number's bits.
    constexpr Field(unsigned Record::*member, Number setting) : setting_{setting}, unsigned_{member} {}
    constexpr Field(unsigned Record::*member, Switch setting) : setting_{setting}, unsigned_{member} {}

    /// A text member: a char array of the record, which must hold its NUL to be written.
    template <auto member>
    static constexpr Field text(Text setting) {
        return Field{setting, &text_of<member>, &const_text_of<member>};
    }
    template <auto member>
    static constexpr Field secret(Secret setting) {
        return Field{setting, &text_of<member>, &const_text_of<member>};
    }
    /// A whole-number member of any other width, stored as its text in base 10 or 16. An unsigned member
    /// reads as strtoull does, a signed one as leading_integer.
    template <auto member>
    static constexpr Field whole(Text setting, int base = 10) {
        Field field{setting, nullptr, nullptr};
        field.whole_ = {&whole_from<member>, &whole_text<member>, base};
        return field;
    }

    /// The same field, written only when `written` holds for the record that is written; it is still read.
    constexpr Field written_when(bool (*written)(const Record &)) const {
        Field copy = *this;
        copy.written_ = written;
        return copy;
    }
    bool writes(const Record &record) const { return !written_ || written_(record); }

    constexpr const Setting &setting() const { return setting_; }
    ZString name() const {
        return std::visit([](const auto &setting) { return setting.name; }, setting_);
    }
    /// Sets the member from a text as it is stored, as a read of the key would.
    void parse_into(Record &record, std::string_view stored) const {
        std::visit([&](const auto &setting) { assign(record, setting.parse(std::string{stored})); },
                   setting_);
    }
    /// True for a text or secret member.
    constexpr bool is_text() const { return text_ != nullptr; }

    /// Copies as much of `text` as fits, and a NUL, into a text member; the bytes after the NUL are left as
    /// they were.
    void assign_text(Record &record, std::string_view text) const {
        const std::span<char> field = text_(record);
        copy_text(field.data(), static_cast<long>(field.size()), text);
    }
    /// The text of a text member: up to its NUL, or the whole member when it is filled to the brim.
    std::string_view text_in(const Record &record) const {
        const std::span<const char> field = const_text_(record);
        return {field.data(), strnlen(field.data(), field.size())};
    }
    /// The key of this field at a place.
    template <typename Use>
    auto at(const Place &place, Use use) const {
        return std::visit(
            [&](auto setting) {
                const std::string name = place.prefix + setting.name.c_str() + place.suffix;
                auto placed = setting.named(name);
                if (!place.section.empty())
                    placed = placed.in(place.section);
                return use(placed);
            },
            setting_);
    }

    void read(const IniFile &loaded, Record &record, const Place &place) const {
        at(place, [&](const auto &setting) { assign(record, setting.get(loaded)); });
    }
    /// The default of the field.
    void reset(Record &record) const {
        std::visit([&](const auto &setting) { assign(record, setting.parse(std::nullopt)); }, setting_);
    }
    /// False when the member cannot be stored as it is: a text without its NUL, or one with a line break. A
    /// field that is not written is no hindrance.
    bool can_store(const Record &record) const {
        if (number_ || unsigned_ || whole_.read || !writes(record))
            return true;
        const std::span<const char> field = const_text_(record);
        const auto text = record_text(field.data(), field.size());
        return text && text->find_first_of("\r\n") == std::string_view::npos;
    }
    void write(IniFile &loaded, const Record &record, const Place &place) const {
        if (writes(record))
            at(place, [&](const auto &setting) { put(loaded, setting, record); });
    }

private:
    constexpr Field(Setting setting, std::span<char> (*in)(Record &),
                    std::span<const char> (*in_const)(const Record &))
        : setting_{setting}, text_{in}, const_text_{in_const} {}

    struct Whole {
        void (*read)(Record &, std::string_view, int) = nullptr;
        std::string (*text)(const Record &, int) = nullptr;
        int base = 10;
    };
    template <auto member>
    static void whole_from(Record &record, std::string_view stored, int base) {
        using T = std::remove_reference_t<decltype(record.*member)>;
        if constexpr (std::is_unsigned_v<T>)
            record.*member = static_cast<T>(std::strtoull(std::string{stored}.c_str(), nullptr, base));
        else
            record.*member = static_cast<T>(leading_integer(stored, base));
    }
    template <auto member>
    static std::string whole_text(const Record &record, int base) {
        return base == 16 ? fmt::format("{:x}", record.*member) : fmt::format("{}", record.*member);
    }

    template <auto member>
    static std::span<char> text_of(Record &record) {
        return record.*member;
    }
    template <auto member>
    static std::span<const char> const_text_of(const Record &record) {
        return record.*member;
    }

    void assign(Record &record, int value) const {
        if (unsigned_)
            record.*unsigned_ = static_cast<unsigned>(value);
        else
            record.*number_ = value;
    }
    void assign(Record &record, bool value) const { assign(record, value ? 1 : 0); }
    int number_in(const Record &record) const {
        return unsigned_ ? static_cast<int>(record.*unsigned_) : record.*number_;
    }
    void assign(Record &record, const std::string &value) const {
        if (whole_.read) {
            whole_.read(record, value, whole_.base);
            return;
        }
        const std::span<char> field = text_(record);
        std::memset(field.data(), 0, field.size());
        assign_text(record, value);
    }

    /// What is written of a text member: nothing of one without its NUL (see can_store).
    std::string_view stored_text(const Record &record) const {
        const std::span<const char> field = const_text_(record);
        return record_text(field.data(), field.size()).value_or("");
    }
    void put(IniFile &loaded, const Number &setting, const Record &record) const {
        setting.set(loaded, number_in(record));
    }
    void put(IniFile &loaded, const Switch &setting, const Record &record) const {
        setting.set(loaded, number_in(record) != 0);
    }
    void put(IniFile &loaded, const Text &setting, const Record &record) const {
        if (whole_.read)
            setting.set(loaded, whole_.text(record, whole_.base));
        else
            setting.set(loaded, std::string{stored_text(record)});
    }
    void put(IniFile &loaded, const Secret &setting, const Record &record) const {
        setting.set(loaded, std::string{stored_text(record)});
    }

    Setting setting_;
    int Record::*number_ = nullptr;
    unsigned Record::*unsigned_ = nullptr;
    Whole whole_;
    std::span<char> (*text_)(Record &) = nullptr;
    std::span<const char> (*const_text_)(const Record &) = nullptr;
    bool (*written_)(const Record &) = nullptr;
};

/// The table of a record's fields, all kept in one file.
template <typename Record>
class Fields {
public:
    template <size_t count>
    constexpr Fields(const Field<Record> (&fields)[count]) : fields_{fields} {}
    constexpr explicit Fields(std::span<const Field<Record>> fields) : fields_{fields} {}

    constexpr std::span<const Field<Record>> fields() const { return fields_; }
    ZString file() const {
        return std::visit([](const auto &setting) { return setting.file; }, fields_.front().setting());
    }

    /// A record of the defaults, as a missing file reads.
    Record defaults() const {
        Record record{};
        for (const Field<Record> &field : fields_)
            field.reset(record);
        return record;
    }
    /// Fills the record's fields from a loaded file; the record's other members are left alone.
    void read(const IniFile &loaded, Record &record, const Place &place = {}) const {
        for (const Field<Record> &field : fields_)
            field.read(loaded, record, place);
    }
    Record read(const IniFile &loaded, const Place &place = {}) const {
        Record record{};
        read(loaded, record, place);
        return record;
    }

    /// False when a field cannot be stored (see Field::can_store); nothing is written then.
    bool can_store(const Record &record) const {
        return std::ranges::all_of(fields_,
                                   [&](const Field<Record> &field) { return field.can_store(record); });
    }
    /// Sets every field in a loaded file, to be saved with the file's other changes; false, and nothing set,
    /// when a field cannot be stored.
    bool write(IniFile &loaded, const Record &record, const Place &place = {}) const {
        if (!can_store(record))
            return false;
        for (const Field<Record> &field : fields_)
            field.write(loaded, record, place);
        return true;
    }
    /// Writes the whole record in one replacement of its file; false when nothing was written.
    bool store(const Record &record, const Place &place = {}) const {
        if (!can_store(record))
            return false;
        const bool engine = std::visit([](const auto &setting) { return setting.via == Via::engine; },
                                       fields_.front().setting());
        // The engine's own writers take its lock as well as the platform's, so this does too.
        std::optional<IniLock> lock;
        if (engine && !lock.emplace(file(), IniLock::write))
            return false;
        IniFile loaded = IniFile::for_writing(file());
        return loaded && write(loaded, record, place) && loaded.save();
    }

private:
    std::span<const Field<Record>> fields_;
};

} // namespace ostra
