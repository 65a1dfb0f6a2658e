#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// List files of fixed-size binary records: a 16-byte header of four words in the host's byte order
// {version, record size, count, 0}, then the records one after another. Each record carries the 8-byte slot
// where its in-memory form keeps the link to the next; the slot means nothing in a file and is stored as
// zero. Readers go by the kind's own record size and take every whole record, whatever the header says.

namespace ostra {

inline constexpr uint32_t record_list_version = 2;
inline constexpr size_t record_list_header_size = 16;
inline constexpr size_t record_list_link_size = 8;

struct RecordListHeader {
    uint32_t version;
    uint32_t record_size;
    uint32_t count;
    uint32_t reserved;
};
static_assert(sizeof(RecordListHeader) == record_list_header_size);

/// Where a kind keeps its records and how one is laid out.
struct RecordListLayout {
    const char *path;
    size_t record_size;
    size_t link_offset;
};

/// The 16 bytes of a current header.
std::string record_list_header(uint32_t record_size, uint32_t count);

/// The whole records of `record_size` bytes after the header of a file's content; a trailing piece is
/// dropped, and so is everything when the size is 0.
std::vector<std::string_view> records_in(std::string_view content, size_t record_size);

/// A list file's text: the current header and the records, `record_size` bytes each with the link slot
/// zeroed; nothing when the slot does not lie inside the record.
std::optional<std::string> render_record_list(const RecordListLayout &layout,
                                              const std::vector<const void *> &records);

} // namespace ostra
