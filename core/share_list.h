#pragma once

#include <ostra/platform/shares.h>
#include <string>
#include <vector>

// The platform's SMB share list, converted from its records once for the generators that read it.

namespace ostra {

struct ListedShare {
    std::string name;
    std::string path;
    std::vector<std::string> invalid, read_only, read_write, valid;
    bool admin_only = false; ///< only the administrator may see and change the content
    bool no_splice = false;  ///< AFP splice is off for the share
};

/// The shares as the platform lists them; empty when there are none or they cannot be read. The records
/// are released before it returns, so that a long list is not held in both forms.
std::vector<ListedShare> list_shares();

/// The names of an account list of a share record, in its order.
std::vector<std::string> account_names(const SMB_USER_INFO *first);

} // namespace ostra
