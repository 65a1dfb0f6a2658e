#pragma once

#include "core/record_list.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

// The firewall kinds' lists as the C interface hands them out: chains of malloc'ed records linked through
// their `next` member, which is the record's link slot in the file.

namespace ostra::fw {

template <typename Record>
constexpr RecordListLayout layout_of(const char *path) {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(offsetof(Record, next) + record_list_link_size == sizeof(Record));
    return {path, sizeof(Record), offsetof(Record, next)};
}

template <typename Record>
void free_list(Record *list) {
    while (list)
        free(std::exchange(list, list->next));
}

/// The chain of a file's whole records; NULL for none. When memory runs out, the records read so far.
template <typename Record>
Record *read_list(const RecordListLayout &layout) {
    const std::string content = read_record_list(layout.path);
    Record *head = nullptr;
    Record **tail = &head;
    for (const std::string_view bytes : records_in(content, sizeof(Record))) {
        auto *record = static_cast<Record *>(malloc(sizeof(Record)));
        if (!record)
            break;
        memcpy(record, bytes.data(), sizeof(Record));
        record->next = nullptr;
        *tail = record;
        tail = &record->next;
    }
    return head;
}

template <typename Record>
std::vector<const void *> records_of(const Record *list) {
    std::vector<const void *> records;
    for (; list; list = list->next)
        records.push_back(list);
    return records;
}

/// 0, or -1 with the old file kept.
template <typename Record>
int write_list(const RecordListLayout &layout, const Record *list) {
    return write_record_list(layout, records_of(list)) ? 0 : -1;
}

/// The header's count; 0 when the file is missing or shorter than a header.
inline int count_list(const RecordListLayout &layout) {
    const Result<RecordListHeader> header = read_record_list_header(layout.path);
    return header ? static_cast<int>(std::min<uint32_t>(header->count, INT32_MAX)) : 0;
}

} // namespace ostra::fw
