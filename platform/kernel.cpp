#include <ostra/platform/kernel.h>

#include "platform/facts.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace ostra;
using namespace ostra::platform;

namespace {

constexpr long address_filter_call = 339;
constexpr size_t header_size = 8;
constexpr size_t entry_size = 12;

uint32_t word_at(const unsigned char *bytes, size_t offset) {
    uint32_t word = 0;
    memcpy(&word, bytes + offset, sizeof word);
    return word;
}

std::string dotted(uint32_t network_order) {
    char text[INET_ADDRSTRLEN] = "";
    const in_addr address{network_order};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "?";
}

} // namespace

// The journal shows the table as the kernel would read it: kind, count, and each entry as a, b and type.
int Kernel_Set_Address_Filter(const void *table, size_t size) {
    if (!table || size < header_size) {
        errno = EINVAL;
        return -1;
    }
    const auto *bytes = static_cast<const unsigned char *>(table);
    const uint32_t count = word_at(bytes, 4);
    if ((size - header_size) / entry_size < count) {
        errno = EINVAL;
        return -1;
    }
    std::vector<Argument> arguments{word_at(bytes, 0), count};
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = header_size + i * entry_size;
        arguments.emplace_back(fmt::format("{}/{}/{}", dotted(word_at(bytes, entry)),
                                           dotted(word_at(bytes, entry + 4)), word_at(bytes, entry + 8)));
    }
    (void)journal(__func__, arguments);
    return static_cast<int>(syscall(address_filter_call, table, size));
}
