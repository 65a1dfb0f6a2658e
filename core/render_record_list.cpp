#include "core/render_record_list.h"

#include <cstring>

namespace ostra {

std::string record_list_header(uint32_t record_size, uint32_t count) {
    const RecordListHeader header{record_list_version, record_size, count, 0};
    return {reinterpret_cast<const char *>(&header), sizeof header};
}

std::vector<std::string_view> records_in(std::string_view content, size_t record_size) {
    std::vector<std::string_view> records;
    if (record_size == 0 || content.size() < record_list_header_size)
        return records;
    content.remove_prefix(record_list_header_size);
    records.reserve(content.size() / record_size);
    for (; content.size() >= record_size; content.remove_prefix(record_size))
        records.push_back(content.substr(0, record_size));
    return records;
}

std::optional<std::string> render_record_list(const RecordListLayout &layout,
                                              const std::vector<const void *> &records) {
    if (layout.record_size > UINT32_MAX || layout.link_offset > layout.record_size - record_list_link_size ||
        layout.record_size < record_list_link_size || records.size() > UINT32_MAX)
        return std::nullopt;
    std::string text =
        record_list_header(static_cast<uint32_t>(layout.record_size), static_cast<uint32_t>(records.size()));
    text.reserve(text.size() + records.size() * layout.record_size);
    for (const void *record : records) {
        const size_t start = text.size();
        text.append(static_cast<const char *>(record), layout.record_size);
        memset(text.data() + start + layout.link_offset, 0, record_list_link_size);
    }
    return text;
}

} // namespace ostra
