/*
 * Parses INI text into blocks, one per header plus one for the lines before the first, and
 * entries, one per key line, all kept as offsets into the text. Lookups go from section name to
 * section number to entry through two hash tables. An edit leaves its document untouched and
 * yields another: a replaced value shares the tables and records just the lines that changed and
 * how far the rest moved, while an added or removed line means a new text and a full parse. Entry
 * numbers follow the order in the file and survive value changes, which is what makes the sharing
 * possible.
 */
#include "platform/ini_document.h"

#include "support/text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fmt/core.h>

namespace ostra::platform {
namespace {

// A line that begins with one of these reads as a header or a comment, so no key may.
constexpr std::string_view not_a_key = "[;#";

// Eight characters at a time, with the bit that tells letter case apart set in each.
size_t folded_hash(std::string_view text, size_t seed = 0) {
    // Setting bit 0x20 turns 'A' (0x41) into 'a' (0x61). It also merges some characters that are
    // not letters, which costs only an extra comparison, as a hit is confirmed against the text.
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
    // Packs the last zero to seven characters into one word, which is mixed in even when it is
    // empty.
    for (const char c : text)
        word = word << 8 | static_cast<unsigned char>(c);
    mix(word);
    return hash;
}

std::string_view header_name(std::string_view header) {
    header.remove_prefix(1);
    // Cuts at the last bracket: "[eth0] ; up" gives "eth0". Without a closing bracket the rest of
    // the line is the name.
    return header.substr(0, header.rfind(']'));
}

struct Pair {
    std::string_view key, value;
};

/// The key and the value in a line's trimmed content; nothing for a line without "=".
[[gnu::always_inline]] inline std::optional<Pair> pair_in(std::string_view content) {
    const size_t equals = content.find('=');
    if (equals == content.npos)
        return std::nullopt;
    // The split is at the first "=", so "a = b = c" has the key "a" and the value "b = c". The
    // outer ends are trimmed already.
    return Pair{trim_right(content.substr(0, equals)), trim_left(content.substr(equals + 1))};
}

// A last line without a line break gets "\n" when it is rewritten.
std::string_view line_end_of(std::string_view line) { return line.ends_with("\r\n") ? "\r\n" : "\n"; }

} // namespace

// Accepts an edit only if its line would read back as the same key: blanks around the key would be
// trimmed off, "=" would move the split, and a line break in the value would start another line.
// Without a key the edit concerns a whole section, and only the name counts.
bool IniEdit::is_sound() const {
    if (has_line_break(section) || contains(section, "]"))
        return false;
    if (!key)
        return true;
    return !key->empty() && trim(*key) == *key && !contains_any(*key, "=\r\n") &&
           !contains_any(key->substr(0, 1), not_a_key) && !(value && has_line_break(*value));
}

// The size is a power of two so that a mask can replace the modulo, and more than twice the count,
// so free slots remain and every probe ends. Three items take 8 slots, four take 16.
void IniDocument::Index::reserve(size_t count) { slots_.assign(std::bit_ceil(2 * count + 1), 0); }

// Walks from the slot of the hash to the first free one. Slots hold the id plus one, which leaves
// 0 to mean free and lets id 0 be stored.
template <typename IsHit>
std::optional<IniDocument::Id> IniDocument::Index::find(size_t hash, IsHit is_hit) const {
    for (; const Id slot = slots_[hash & (slots_.size() - 1)]; ++hash)
        if (is_hit(slot - 1))
            return slot - 1;
    return std::nullopt;
}

// Does not look for duplicates, so callers try find first; reserve must have made room beforehand.
void IniDocument::Index::add(size_t hash, Id id) {
    while (slots_[hash & (slots_.size() - 1)])
        ++hash;
    slots_[hash & (slots_.size() - 1)] = id + 1;
}

IniDocument::IniDocument(std::string text) : text_{std::move(text)} {
    auto entries = std::make_shared<std::vector<Entry>>(parse());
    auto sections = std::make_shared<Index>();
    auto keys = std::make_shared<Index>();
    // The members are set before index runs, because it calls find_section, which reads
    // section_index_ while that table is still being filled.
    entries_ = entries;
    section_index_ = sections;
    key_index_ = keys;
    index(*entries, *sections, *keys);
}

std::vector<IniDocument::Entry> IniDocument::parse() {
    constexpr size_t usual_line_length = 24;
    std::vector<Entry> entries;
    entries.reserve(text_.size() / usual_line_length);
    // Block 0 has an empty name and takes the keys before the first header.
    blocks_.push_back({});
    for (std::string_view rest = text_; !rest.empty();) {
        const size_t begin = text_.size() - rest.size();
        const std::string_view content = trim(take_line(rest));
        const size_t end = text_.size() - rest.size();
        if (content.empty() || content.front() == ';' || content.front() == '#')
            continue;

        if (content.front() == '[') {
            // keys_end starts at the end of the header line and moves on with each key. In "[a]\nx
            // = 1\n" the block begins at 0 and its keys_end goes from 4 to 10.
            blocks_.push_back({piece(header_name(content)), 0, begin, end});
        } else if (const auto pair = pair_in(content)) {
            // Holds the block's number for now; index replaces it with the section's.
            entries.push_back({static_cast<Id>(blocks_.size() - 1),
                               piece(pair->key),
                               piece(pair->value),
                               {begin, end - begin}});
            blocks_.back().keys_end = end;
        }
    }
    return entries;
}

// Builds the document that follows a change of values only. `moves` must be in file order, and
// each shift is the total up to that line, not the line's own.
IniDocument::IniDocument(std::string text, const IniDocument &model, const std::vector<Moved> &moves)
    : text_{std::move(text)}, blocks_{model.blocks_}, entries_{model.entries_},
      section_index_{model.section_index_}, key_index_{model.key_index_}, repeated_keys_{
                                                                              model.repeated_keys_} {
    // The lines changed before and the ones changed now, in order. Between two replaced lines everything
    // moved by the same amount, and what lies before the first stays where it was.
    changed_.reserve(model.changed_.size() + moves.size());
    auto earlier = model.changed_.begin();
    auto move = moves.begin();
    ptrdiff_t shift = 0; // from the model's text to this one, up to the entry at hand
    while (earlier != model.changed_.end() || move != moves.end()) {
        const bool moved =
            move != moves.end() && (earlier == model.changed_.end() || move->entry <= earlier->id);
        const Id id = moved ? move->entry : earlier->id;
        // In the offsets of the model's text, with the model's earlier changes already counted in.
        Entry entry = model.entry(id);
        if (moved) {
            const size_t at = entry.line.at + shift;
            // With "x = 1\ny = 2\n" and x set to 100, the old line ends at 6 and the shift is 2,
            // so the new line runs from 0 for 8 characters and y moves from 6 to 8.
            entry.line = {at, move->old_end + move->shift - at};
            // The line was written with " = " by with_values_replaced, so there is a pair to find.
            const auto pair = pair_in(trim(first_line(view(entry.line))));
            entry.key = piece(pair->key);
            entry.value = piece(pair->value);
            shift = move++->shift;
        } else {
            entry.key.at += shift;
            entry.value.at += shift;
            entry.line.at += shift;
        }
        // A line changed before and again now keeps one record, the new one.
        if (earlier != model.changed_.end() && earlier->id == id)
            ++earlier;
        // Counted from the shared entries, hence the sum of the model's shift and the one added
        // now.
        changed_.push_back({id, entry, model.shift_after(id) + shift});
    }
    // Lookups then stay quick however many lines a long run of writes changes.
    constexpr size_t most_changed = 16;
    if (changed_.size() > most_changed) {
        // Folds the changes into a fresh list, since other documents may share the old one.
        // entry() still needs changed_ during the pass, so that is cleared last. The hash tables
        // stay valid because no id changes.
        auto entries = std::make_shared<std::vector<Entry>>();
        entries->reserve(entry_count());
        for (Id id = 0; id < entry_count(); ++id)
            entries->push_back(entry(id));
        entries_ = std::move(entries);
        changed_.clear();
    }

    move = moves.begin();
    shift = 0;
    // Goes forward only, which works because the blocks are visited in file order. A line that
    // ends exactly at the offset counts, so a keys_end takes in the change of its own last line.
    const auto shift_at = [&](size_t offset) {
        for (; move != moves.end() && move->old_end <= offset; ++move)
            shift = move->shift;
        return shift;
    };
    for (Block &block : blocks_) {
        block.begin += shift_at(block.begin);
        // The name lies in the header line, so the shift just found for the line's beginning holds
        // for it too.
        block.name.at += shift;
        block.keys_end += shift_at(block.keys_end);
    }
}

// The record just before the result is the last one at or before `id`, which is what both callers
// want.
std::vector<IniDocument::Changed>::const_iterator IniDocument::changed_after(Id id) const {
    return std::upper_bound(changed_.begin(), changed_.end(), id,
                            [](Id wanted, const Changed &changed) { return wanted < changed.id; });
}

ptrdiff_t IniDocument::shift_after(Id id) const {
    const auto later = changed_after(id);
    return later == changed_.begin() ? 0 : std::prev(later)->shift_after;
}

// Returns a copy, as the shared entry keeps its original offsets. A changed line has its own
// record; any other takes the shift of the nearest change before it.
IniDocument::Entry IniDocument::entry(Id id) const {
    Entry entry = (*entries_)[id];
    const auto later = changed_after(id);
    if (later == changed_.begin())
        return entry;
    const Changed &before = *std::prev(later);
    if (before.id == id)
        return before.entry;
    entry.key.at += before.shift_after;
    entry.value.at += before.shift_after;
    entry.line.at += before.shift_after;
    return entry;
}

void IniDocument::index(std::vector<Entry> &entries, Index &sections, Index &keys) {
    sections.reserve(blocks_.size());
    for (Id id = 0; id < blocks_.size(); ++id) {
        Block &block = blocks_[id];
        // A repeated header gets the number of its first block, so its keys join that section.
        // Names that differ in case are separate sections.
        block.section = find_section(view(block.name), SectionMatch::exact).value_or(id);
        if (block.section == id)
            sections.add(folded_hash(view(block.name)), id);
    }

    keys.reserve(entries.size());
    for (Id id = 0; id < entries.size(); ++id) {
        Entry &entry = entries[id];
        // Must come before the hash, which is seeded with the section's number so that equal keys
        // of different sections spread out.
        entry.section = blocks_[entry.section].section;
        const std::string_view key = view(entry.key);
        const size_t hash = folded_hash(key, entry.section);
        const auto repeats = [&](Id other) {
            return entries[other].section == entry.section &&
                   equals_ignoring_case(view(entries[other].key), key);
        };
        // Only the first line of a repeated key is indexed, so lookups return its value.
        if (keys.find(hash, repeats))
            repeated_keys_ = true;
        else
            keys.add(hash, id);
    }
}

std::optional<IniDocument::Id> IniDocument::find_section(std::string_view name, SectionMatch match) const {
    const size_t hash = folded_hash(name);
    const auto exact = section_index_->find(hash, [&](Id id) { return view(blocks_[id].name) == name; });
    // An exact match wins even when any case will do; "[LAN]" and "[lan]" can thus both be reached
    // by their own spelling.
    if (exact || match == SectionMatch::exact)
        return exact;
    return section_index_->find(hash,
                                [&](Id id) { return equals_ignoring_case(view(blocks_[id].name), name); });
}

std::optional<IniDocument::Id> IniDocument::find_entry(Id section, std::string_view key) const {
    return key_index_->find(folded_hash(key, section), [&](Id other) {
        // The index is shared between documents, so the key must be read through entry(), which
        // has this document's offsets.
        const Entry entry = this->entry(other);
        return entry.section == section && equals_ignoring_case(view(entry.key), key);
    });
}

// The view returned lives as long as this document.
std::optional<std::string_view> IniDocument::find(std::string_view section, std::string_view key,
                                                  SectionMatch match) const {
    const auto id = find_section(section, match);
    const auto entry_id = id ? find_entry(*id, key) : std::nullopt;
    return entry_id ? std::optional{view(entry(*entry_id).value)} : std::nullopt;
}

bool IniDocument::has_section(std::string_view section, SectionMatch match) const {
    return find_section(section, match).has_value();
}

// Leaves out block 0 and repeated headers: "[a]", "[b]", "[a]" give a and b.
std::vector<std::string_view> IniDocument::sections() const {
    std::vector<std::string_view> names;
    for (Id id = 1; id < blocks_.size(); ++id)
        if (blocks_[id].section == id)
            names.push_back(view(blocks_[id].name));
    return names;
}

std::vector<std::string_view> IniDocument::keys(std::string_view section) const {
    const auto id = find_section(section, SectionMatch::any_case);
    std::vector<std::string_view> names;
    for (Id entry_id = 0; id && entry_id < entry_count(); ++entry_id) {
        const Entry entry = this->entry(entry_id);
        // Keeps the first line of each key, the one that the index knows. An unknown section ends
        // the loop before it starts.
        if (entry.section == *id && find_entry(*id, view(entry.key)) == entry_id)
            names.push_back(view(entry.key));
    }
    return names;
}

// Returns null when there is nothing to remove, and the same document when the value is already
// there. Soundness is the caller's to check.
IniDocument::Shared IniDocument::edited(const Shared &document, const IniEdit &edit) {
    const IniDocument &self = *document;
    const auto section = self.find_section(edit.section, edit.match);
    std::optional<std::string> text;
    if (!edit.key) {
        if (section)
            text = self.without_section(*section);
    } else if (section && self.find_entry(*section, *edit.key)) {
        if (edit.value)
            return self.with_values_replaced(document, *section, *edit.key, *edit.value);
        text = self.without_lines(*section, *edit.key);
    } else if (edit.value) {
        text = self.with_key_added(section, edit);
    }
    return text ? std::make_shared<const IniDocument>(std::move(*text)) : nullptr;
}

// Repeats of the key change too: other readers of the same file, such as Samba, believe the last one.
IniDocument::Shared IniDocument::with_values_replaced(const Shared &self, Id section, std::string_view key,
                                                      const std::string &value) const {
    std::vector<Moved> moves;
    std::string result;
    size_t copied = 0;
    const auto replace = [&](Id id, const Entry &entry) {
        // Parsed values are trimmed, so the new one is compared trimmed as well. A line that
        // already agrees keeps its spacing.
        if (view(entry.value) == trim(value))
            return;
        if (moves.empty())
            result.reserve(text_.size() + value.size());
        // Copies everything up to the end of the key, so indentation and the key's spelling stay.
        result.append(text_, copied, entry.key.at + entry.key.size - copied);
        result.append(" = ").append(value).append(line_end_of(view(entry.line)));
        copied = entry.line.at + entry.line.size;
        // For "x=1\n" and 25, the result "x = 25\n" has 7 characters against an old end of 4, a
        // shift of 3.
        moves.push_back({id, copied, std::ssize(result) - static_cast<ptrdiff_t>(copied)});
    };
    // A key on one line only is found through the index: a whole rewrite of a file that changes few of its
    // values then costs no pass over all the others.
    if (!repeated_keys_) {
        if (const auto id = find_entry(section, key))
            replace(*id, entry(*id));
    } else {
        // Rising ids keep the moves in file order and `copied` from going back.
        for (Id id = 0; id < entry_count(); ++id) {
            const Entry entry = this->entry(id);
            if (entry.section == section && equals_ignoring_case(view(entry.key), key))
                replace(id, entry);
        }
    }
    if (moves.empty())
        return self;
    result.append(text_, copied);
    return Shared{new IniDocument{std::move(result), *this, moves}};
}

// Removes every line of the key, in repeated blocks too; if one stayed, its value would come into
// view.
std::string IniDocument::without_lines(Id section, std::string_view key) const {
    std::string result;
    result.reserve(text_.size());
    size_t copied = 0;
    for (Id id = 0; id < entry_count(); ++id) {
        const Entry entry = this->entry(id);
        if (entry.section != section || !equals_ignoring_case(view(entry.key), key))
            continue;
        result.append(text_, copied, entry.line.at - copied);
        copied = entry.line.at + entry.line.size;
    }
    return result.append(text_, copied);
}

std::string IniDocument::with_key_added(std::optional<Id> section, const IniEdit &edit) const {
    // The new line follows the section's last key, ahead of blank lines and comments that come
    // after it. A new section goes to the end of the text.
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
        // Blank lines after the last key go too: in "[a]\nx = 1\n\n[b]\n" copying resumes at 11,
        // the start of "[b]". If only line breaks are left, the search finds nothing and min gives
        // the end of the text.
        copied = std::min(text_.find_first_not_of('\n', block.keys_end), text_.size());
    }
    return result.append(text_, copied);
}

} // namespace ostra::platform
