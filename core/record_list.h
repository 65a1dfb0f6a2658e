#pragma once

#include "core/render_record_list.h"
#include "support/c_api.h"
#include "support/lock_file.h"
#include "support/result.h"
#include "support/zstring.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <utility>

// Reading and writing list files of fixed-size records, whose layout core/render_record_list.h gives.

namespace ostra {

/// The header of a list file. ENOENT when it is missing, ENODATA when it is shorter than a header.
Result<RecordListHeader> read_record_list_header(ZString path);

/// The content of a list file; empty when it is missing or unreadable, which reads as an empty list.
std::string read_record_list(ZString path);

/// Replaces a list file with the text of `render_record_list`. On failure the old file stays.
Status write_record_list(const RecordListLayout &layout, const std::vector<const void *> &records);

/// Keeps other writers of the list file out while it is read, changed and written back.
LockFile lock_record_list(ZString path);

/// The layout of a C record that keeps its link in a member `next`.
template <typename Record>
constexpr RecordListLayout layout_of(const char *path) {
    static_assert(std::is_trivially_copyable_v<Record>);
    static_assert(offsetof(Record, next) + record_list_link_size <= sizeof(Record));
    return {path, sizeof(Record), offsetof(Record, next)};
}

// Lists as the C interface hands them out: chains of malloc'ed records linked through `next`, freed by
// free_chain of support/c_api.h.

/// The chain of a file's whole records; NULL for none. When memory runs out, the records read so far.
template <typename Record>
Record *read_chain(const RecordListLayout &layout) {
    const std::string content = read_record_list(layout.path);
    Record *head = nullptr;
    Record **tail = &head;
    for (const std::string_view bytes : records_in(content, sizeof(Record))) {
        auto *record = static_cast<Record *>(malloc(sizeof(Record)));
        if (!record)
            break;
        memcpy(static_cast<void *>(record), bytes.data(), sizeof(Record));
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

template <typename Record>
Status write_chain(const RecordListLayout &layout, const Record *list) {
    return write_record_list(layout, records_of(list));
}

/// The header's count; 0 when the file is missing or shorter than a header.
inline int count_records(const RecordListLayout &layout) {
    const Result<RecordListHeader> header = read_record_list_header(layout.path);
    return header ? static_cast<int>(std::min<uint32_t>(header->count, INT_MAX)) : 0;
}

} // namespace ostra
