#include "platform/ini_document.h"

#include "support/text.h"

#include <bit>
#include <cstring>
#include <fmt/core.h>

namespace ostra::platform {
namespace {

constexpr std::string_view not_a_key = "[;#";

// Eight characters at a time, with the bit that tells letter case apart set in each.
size_t folded_hash(std::string_view text, size_t seed = 0) {
    constexpr uint64_t case_bits = 0x2020202020202020;
    constexpr uint64_t golden_ratio = 0x9e3779b97f4a7c15;
    uint64_t hash = seed * golden_ratio;
    const auto mix = [&hash](uint64_t word) {
        hash = (hash ^ (word | case_bits)) * golden_ratio;
        hash ^= hash >> 32;
    };
    uint64_t word = 0;
    for (; text.size() >= sizeof word; text.remove_prefix(sizeof word)) {
        std::memcpy(&word, text.data(), sizeof word);
        mix(word);
    }
    word = 0;
    for (const char c : text)
        word = word << 8 | static_cast<unsigned char>(c);
    mix(word);
    return hash;
}

std::string_view header_name(std::string_view header) {
    header.remove_prefix(1);
    return header.substr(0, header.rfind(']'));
}

} // namespace

bool IniEdit::is_sound() const {
    if (has_line_break(section) || contains(section, "]"))
        return false;
    if (!key)
        return true;
    return !key->empty() && trim(*key) == *key && !contains_any(*key, "=\r\n") &&
           !contains_any(key->substr(0, 1), not_a_key) && !(value && has_line_break(*value));
}

void IniDocument::Index::reserve(size_t count) { slots_.assign(std::bit_ceil(2 * count + 1), 0); }

template <typename IsHit>
std::optional<IniDocument::Id> IniDocument::Index::find(size_t hash, IsHit is_hit) const {
    for (; const Id slot = slots_[hash & (slots_.size() - 1)]; ++hash)
        if (is_hit(slot - 1))
            return slot - 1;
    return std::nullopt;
}

void IniDocument::Index::add(size_t hash, Id id) {
    while (slots_[hash & (slots_.size() - 1)])
        ++hash;
    slots_[hash & (slots_.size() - 1)] = id + 1;
}

IniDocument::IniDocument(std::string text) : text_{std::move(text)} {
    parse();
    index();
}

void IniDocument::parse() {
    constexpr size_t usual_line_length = 24;
    entries_.reserve(text_.size() / usual_line_length);
    blocks_.push_back({});
    for (std::string_view rest = text_; !rest.empty();) {
        const size_t begin = text_.size() - rest.size();
        const std::string_view content = trim(take_line(rest));
        const size_t end = text_.size() - rest.size();
        if (content.empty() || content.front() == ';' || content.front() == '#')
            continue;

        if (content.front() == '[') {
            blocks_.push_back({header_name(content), 0, begin, end});
        } else if (const size_t equals = content.find('='); equals != content.npos) {
            entries_.push_back({static_cast<Id>(blocks_.size() - 1),
                                trim_right(content.substr(0, equals)),
                                trim_left(content.substr(equals + 1)),
                                {&text_[begin], end - begin}});
            blocks_.back().keys_end = end;
        }
    }
}

void IniDocument::index() {
    section_index_.reserve(blocks_.size());
    for (Id id = 0; id < blocks_.size(); ++id) {
        Block &block = blocks_[id];
        block.section = find_section(block.name, SectionMatch::exact).value_or(id);
        if (block.section == id)
            section_index_.add(folded_hash(block.name), id);
    }

    key_index_.reserve(entries_.size());
    for (Id id = 0; id < entries_.size(); ++id) {
        Entry &entry = entries_[id];
        entry.section = blocks_[entry.section].section;
        const size_t hash = folded_hash(entry.key, entry.section);
        const auto repeats = [&](Id other) {
            return entries_[other].section == entry.section &&
                   equals_ignoring_case(entries_[other].key, entry.key);
        };
        if (!key_index_.find(hash, repeats))
            key_index_.add(hash, id);
    }
}

std::optional<IniDocument::Id> IniDocument::find_section(std::string_view name, SectionMatch match) const {
    const size_t hash = folded_hash(name);
    const auto exact = section_index_.find(hash, [&](Id id) { return blocks_[id].name == name; });
    if (exact || match == SectionMatch::exact)
        return exact;
    return section_index_.find(hash, [&](Id id) { return equals_ignoring_case(blocks_[id].name, name); });
}

const IniDocument::Entry *IniDocument::find_entry(Id section, std::string_view key) const {
    const auto id = key_index_.find(folded_hash(key, section), [&](Id other) {
        return entries_[other].section == section && equals_ignoring_case(entries_[other].key, key);
    });
    return id ? &entries_[*id] : nullptr;
}

std::optional<std::string_view> IniDocument::find(std::string_view section, std::string_view key,
                                                  SectionMatch match) const {
    const auto id = find_section(section, match);
    const Entry *entry = id ? find_entry(*id, key) : nullptr;
    return entry ? std::optional{entry->value} : std::nullopt;
}

bool IniDocument::has_section(std::string_view section, SectionMatch match) const {
    return find_section(section, match).has_value();
}

std::vector<std::string_view> IniDocument::sections() const {
    std::vector<std::string_view> names;
    for (Id id = 1; id < blocks_.size(); ++id)
        if (blocks_[id].section == id)
            names.push_back(blocks_[id].name);
    return names;
}

std::vector<std::string_view> IniDocument::keys(std::string_view section) const {
    const auto id = find_section(section, SectionMatch::any_case);
    std::vector<std::string_view> names;
    for (const Entry &entry : entries_)
        if (entry.section == id && find_entry(*id, entry.key) == &entry)
            names.push_back(entry.key);
    return names;
}

std::optional<std::string> IniDocument::edited(const IniEdit &edit) const {
    const auto section = find_section(edit.section, edit.match);
    if (!edit.key)
        return section ? std::optional{without_section(*section)} : std::nullopt;
    if (section && find_entry(*section, *edit.key))
        return with_lines_replaced(*section, *edit.key, edit.value);
    return edit.value ? std::optional{with_key_added(section, edit)} : std::nullopt;
}

// Repeats of the key change too: other readers of the same file, such as Samba, believe the last one.
std::string IniDocument::with_lines_replaced(Id section, std::string_view key,
                                             const std::optional<std::string> &value) const {
    std::string result;
    result.reserve(text_.size() + (value ? value->size() : 0));
    const char *copied = text_.data();
    for (const Entry &entry : entries_) {
        if (entry.section != section || !equals_ignoring_case(entry.key, key) ||
            (value && entry.value == trim(*value)))
            continue;
        result.append(copied, value ? entry.key.end() : entry.line.begin());
        if (value)
            result.append(" = ").append(*value).append(entry.line.ends_with("\r\n") ? "\r\n" : "\n");
        copied = entry.line.end();
    }
    return result.append(copied, text_.data() + text_.size());
}

std::string IniDocument::with_key_added(std::optional<Id> section, const IniEdit &edit) const {
    const size_t at = section ? blocks_[*section].keys_end : text_.size();
    std::string result = text_.substr(0, at);
    if (!section)
        append_line(result, fmt::format("[{}]", edit.section));
    append_line(result, fmt::format("{} = {}", *edit.key, *edit.value));
    return result.append(text_, at);
}

// What follows a section's last key stays, since a comment there speaks of the next section.
std::string IniDocument::without_section(Id section) const {
    std::string result;
    size_t copied = 0;
    for (const Block &block : blocks_) {
        if (block.section != section)
            continue;
        result.append(text_, copied, block.begin - copied);
        copied = std::min(text_.find_first_not_of('\n', block.keys_end), text_.size());
    }
    return result.append(text_, copied);
}

} // namespace ostra::platform
