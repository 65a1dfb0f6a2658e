#include "sharing/share_list.h"

#include "support/c_api.h"

#include <memory>
#include <ostra/platform/shares.h>

using namespace ostra;

namespace {

struct ShareChain {
    void operator()(SMB_SHARE_INFO *first) const { SMB_Free_Share_Info(first); }
};

std::vector<std::string> names_of(const SMB_USER_INFO *first) {
    size_t count = 0;
    for (const SMB_USER_INFO *node = first; node; node = node->next)
        ++count;
    std::vector<std::string> names;
    names.reserve(count);
    for (const SMB_USER_INFO *node = first; node; node = node->next)
        names.emplace_back(field_text(node->name));
    return names;
}

} // namespace

std::vector<ListedShare> ostra::list_shares() {
    const std::unique_ptr<SMB_SHARE_INFO, ShareChain> first{SMB_Get_Share_Info()};
    std::vector<ListedShare> shares;
    for (const SMB_SHARE_INFO *node = first.get(); node; node = node->next)
        shares.push_back({.name = std::string{field_text(node->name)},
                          .path = std::string{field_text(node->path)},
                          .invalid = names_of(node->invalid_users),
                          .read_only = names_of(node->read_users),
                          .read_write = names_of(node->write_users),
                          .valid = names_of(node->valid_users),
                          .admin_only = node->admin_only == 1,
                          .no_splice = field_text(node->no_splice) == "yes"});
    return shares;
}
