#include "core/share_list.h"

#include "core/platform_list.h"
#include "support/c_api.h"

using namespace ostra;

AccountNames ostra::account_names(const SMB_USER_INFO *first) {
    AccountNames names;
    for (const SMB_USER_INFO *node = first; node; node = node->next)
        names.push_back(field_text(node->name));
    return names;
}

std::vector<ListedShare> ostra::list_shares() {
    const ShareChain chain{SMB_Get_Share_Info()};
    std::vector<ListedShare> shares;
    for (const SMB_SHARE_INFO &node : chain)
        shares.push_back({.name = std::string{field_text(node.name)},
                          .path = std::string{field_text(node.path)},
                          .invalid = account_names(node.invalid_users),
                          .read_only = account_names(node.read_users),
                          .read_write = account_names(node.write_users),
                          .valid = account_names(node.valid_users),
                          .admin_only = node.admin_only == 1,
                          .no_splice = field_text(node.no_splice) == "yes"});
    return shares;
}
