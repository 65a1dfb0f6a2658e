#include "core/record_list.h"

#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"

#include <fmt/format.h>
#include <unistd.h>

namespace ostra {

Result<RecordListHeader> read_record_list_header(ZString path) {
    const Fd file = open_fd(path, O_RDONLY);
    if (!file)
        return Status::from_errno();
    RecordListHeader header;
    size_t got = 0;
    while (got < sizeof header) {
        const ssize_t n = read(file.get(), reinterpret_cast<char *>(&header) + got, sizeof header - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Status::from_errno();
        if (n == 0)
            return Status::failure(ENODATA);
        got += static_cast<size_t>(n);
    }
    return header;
}

std::string read_record_list(ZString path) {
    Result<std::string> content = read_file(path);
    return content ? std::move(*content) : std::string{};
}

Status write_record_list(const RecordListLayout &layout, const std::vector<const void *> &records) {
    const std::optional<std::string> text = render_record_list(layout, records);
    return text ? replace_file(layout.path, *text) : Status::failure(EINVAL);
}

LockFile lock_record_list(ZString path) {
    return LockFile{fmt::format("/var/lock/{}.lck", base_name(path.view())), LockMode::exclusive, 0600};
}

} // namespace ostra
