#include <ostra/platform/shares.h>

#include "platform/file_hold.h"
#include "platform/ini_store.h"
#include "platform/share_file.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/text.h"

#include <algorithm>

using namespace ostra;
using namespace ostra::platform;

static_assert(sizeof(NAS_SHARE_INFO) == 1216 && sizeof(NAS_SHARE_NAME) == 72 && sizeof(SMB_USER_INFO) == 272);
static_assert(offsetof(SMB_SHARE_INFO, name) == 0 && sizeof SMB_SHARE_INFO::name == 65 &&
              sizeof SMB_SHARE_INFO::path == 257 && sizeof SMB_USER_INFO::name == 264);

namespace {

using Accounts = std::vector<std::string>;
using Edits = std::vector<IniEdit>;

constexpr char invalid_users[] = "invalid users";
constexpr char read_list[] = "read list";
constexpr char write_list[] = "write list";
constexpr char valid_users[] = "valid users";
constexpr char admin_only[] = "admin only";

Accounts accounts_in(const IniDocument &smb_conf, std::string_view share, std::string_view list) {
    return parse_accounts(smb_conf.find(share, list).value_or(""));
}

// A share's list is one block of nodes, so that a long share list is a few thousand allocations, not
// a hundred thousand; the chain's first node is the block.
bool make_chain(const Accounts &accounts, SMB_USER_INFO **first) {
    if (accounts.empty())
        return true;
    SMB_USER_INFO *const nodes = allocate<SMB_USER_INFO>(accounts.size());
    if (!nodes)
        return false;
    for (size_t i = 0; i < accounts.size(); ++i) {
        copy_text(nodes[i].name, accounts[i]);
        nodes[i].next = i + 1 < accounts.size() ? &nodes[i + 1] : nullptr;
    }
    *first = nodes;
    return true;
}

bool fill(SMB_SHARE_INFO &share, const IniDocument &smb_conf, std::string_view name) {
    copy_text(share.name, name);
    copy_text(share.path, smb_conf.find(name, "path").value_or(""));
    copy_text(share.no_splice, smb_conf.find(name, "no splice").value_or("no"));
    share.admin_only = boolean_of(smb_conf.find(name, admin_only).value_or(""), 0);
    return make_chain(accounts_in(smb_conf, name, invalid_users), &share.invalid_users) &&
           make_chain(accounts_in(smb_conf, name, read_list), &share.read_users) &&
           make_chain(accounts_in(smb_conf, name, write_list), &share.write_users) &&
           make_chain(accounts_in(smb_conf, name, valid_users), &share.valid_users);
}

// A cut name or path would lead to another share's folder.
bool fits_record(const IniDocument &smb_conf, std::string_view name) {
    return name.size() < sizeof SMB_SHARE_INFO::name &&
           smb_conf.find(name, "path").value_or("").size() < sizeof SMB_SHARE_INFO::path;
}

bool is_share_name(std::string_view name) {
    return is_plain_name(name) && name.size() < sizeof SMB_SHARE_INFO::name && trim(name) == name &&
           !contains_any(name, "[]\r\n") && !equals_ignoring_case(name, "global");
}

bool is_account_name(std::string_view name) {
    return !name.empty() && name != "@" && !contains_any(name, "\"\r\n");
}

// To Samba a backslash at the end of a line joins the next line to it.
bool is_plain_value(std::string_view value) {
    return !has_line_break(value) && !trim_right(value).ends_with('\\');
}

Accounts accounts_of(const SMB_USER_INFO *node, int count) {
    Accounts accounts;
    for (; node && count > 0; node = node->next, --count)
        accounts.emplace_back(field_text(node->name));
    return accounts;
}

/// Makes the edits that `plan` draws up from the SMB configuration as it is under the locks.
template <typename Plan>
int change_shares(Plan plan) {
    const FileHold shares{share_lock_name, LockMode::exclusive};
    const FileHold file{OSTRA_SMB_CONFIG, LockMode::exclusive};
    if (!shares || !file)
        return -ENOLCK;
    const auto smb_conf = load_ini(OSTRA_SMB_CONFIG);
    if (!smb_conf && smb_conf.error() != ENOENT)
        return smb_conf.status().code();

    const IniDocument empty{""};
    const Result<Edits> edits = plan(smb_conf ? **smb_conf : empty);
    if (!edits)
        return edits.status().code();
    return edits->empty() ? 0 : edit_ini(OSTRA_SMB_CONFIG, *edits).code();
}

// An empty "valid users" admits everybody, so the list always holds at least the superuser.
std::string format_valid_users(Accounts accounts) {
    if (accounts.empty())
        accounts.emplace_back("root");
    return format_accounts(accounts);
}

Edits new_share(const NAS_SHARE_INFO &share, const Accounts &readers, const Accounts &writers) {
    const auto yes_no = [](bool on) { return on ? "yes" : "no"; };
    const std::string name{field_text(share.name)};
    Accounts admitted = readers;
    admitted.insert(admitted.end(), writers.begin(), writers.end());
    return {{name, "comment", std::string{field_text(share.comment)}},
            {name, "path", std::string{field_text(share.path)}},
            {name, "browsable", yes_no(!share.hidden)},
            {name, "oplocks", yes_no(share.oplocks)},
            {name, invalid_users, ""},
            {name, read_list, format_accounts(readers)},
            {name, write_list, format_accounts(writers)},
            {name, valid_users, format_valid_users(admitted)}};
}

// Every account may enter the folder; who does is for the share's lists to say.
Status make_share_folder(const std::string &path) {
    if (is_folder(path))
        return {};
    const Status made = make_folders(path);
    return made ? Status::of(chmod(path.c_str(), 0777)) : made;
}

/// Adds the edit, if any is needed, that leaves a list without the accounts for which `drop` holds
/// and with `added` at its end.
template <typename Drop>
void plan_list(Edits &edits, const IniDocument &smb_conf, std::string_view share, const char *list, Drop drop,
               const char *added = nullptr) {
    const Accounts before = accounts_in(smb_conf, share, list);
    Accounts after = before;
    std::erase_if(after, drop);
    if (added)
        after.emplace_back(added);
    if (after != before)
        edits.push_back({std::string{share}, list,
                         list == valid_users ? format_valid_users(after) : format_accounts(after)});
}

int remove_domain_accounts(bool keep_own_domain) {
    return change_shares([&](const IniDocument &smb_conf) -> Result<Edits> {
        const std::string_view own_domain = smb_conf.find("global", "workgroup").value_or("");
        const std::string_view separator = smb_conf.find("global", "winbind separator").value_or("\\");
        const auto is_foreign = [&](std::string_view account) {
            const auto name = cut(trim_left(account, "@"), separator.empty() ? "\\" : separator);
            return name && !(keep_own_domain && equals_ignoring_case(name->before, own_domain));
        };
        Edits edits;
        for (const std::string_view share : share_names(smb_conf))
            for (const char *list : {invalid_users, read_list, write_list, valid_users})
                plan_list(edits, smb_conf, share, list, is_foreign);
        return edits;
    });
}

} // namespace

SMB_SHARE_INFO *SMB_Get_Share_Info() {
    const auto smb_conf = load_ini(OSTRA_SMB_CONFIG);
    if (!smb_conf)
        return nullptr;
    SMB_SHARE_INFO *first = nullptr;
    SMB_SHARE_INFO **link = &first;
    for (const std::string_view name : share_names(**smb_conf)) {
        if (!fits_record(**smb_conf, name))
            continue;
        if (!(*link = allocate<SMB_SHARE_INFO>()) || !fill(**link, **smb_conf, name)) {
            SMB_Free_Share_Info(first);
            return nullptr;
        }
        link = &(*link)->next;
    }
    return first;
}

void SMB_Free_Share_Info(SMB_SHARE_INFO *first) {
    for (const SMB_SHARE_INFO *share = first; share; share = share->next)
        for (SMB_USER_INFO *users :
             {share->invalid_users, share->read_users, share->write_users, share->valid_users})
            std::free(users);
    free_chain(first);
}

int Get_NAS_Share_List_Ex(NAS_SHARE_NAME **list) {
    store(list, nullptr);
    const auto smb_conf = load_ini(OSTRA_SMB_CONFIG);
    if (!smb_conf)
        return smb_conf.error() == ENOENT ? 0 : -1;
    return hand_over_names(share_names(**smb_conf), list);
}

int Get_NAS_Share_List_Ex_V2(NAS_SHARE_NAME **list, int, int) { return Get_NAS_Share_List_Ex(list); }

int Get_NAS_Share_List_V2(NAS_SHARE_NAME **list, int, int, int, int *count) {
    const int listed = Get_NAS_Share_List_Ex(list);
    store(count, std::max(listed, 0));
    return listed < 0 ? -1 : 0;
}

void Release_List(void *list) { std::free(list); }

int Create_NAS_Share(const NAS_SHARE_INFO *share) {
    if (!share)
        return -EINVAL;
    const std::string name{field_text(share->name)};
    const std::string path{field_text(share->path)};
    const Accounts readers = accounts_of(share->read_users, share->read_count);
    const Accounts writers = accounts_of(share->write_users, share->write_count);
    if (!is_share_name(name) || !path.starts_with('/') || path.size() >= sizeof SMB_SHARE_INFO::path ||
        !is_plain_value(path) || !is_plain_value(field_text(share->comment)) ||
        !std::all_of(readers.begin(), readers.end(), is_account_name) ||
        !std::all_of(writers.begin(), writers.end(), is_account_name))
        return -EINVAL;

    return change_shares([&](const IniDocument &smb_conf) -> Result<Edits> {
        if (smb_conf.has_section(name))
            return Status::failure(-NAS_SHARE_EXISTS);
        if (const Status made = make_share_folder(path); !made)
            return made;
        Edits edits = new_share(*share, readers, writers);
        if (share->admin_only)
            edits.push_back({name, admin_only, "yes"});
        return edits;
    });
}

int Remove_NAS_Share(const char *name) {
    if (or_empty(name).empty() || equals_ignoring_case(name, "global"))
        return -EINVAL;
    return change_shares([&](const IniDocument &) { return Edits{{name}}; });
}

int Add_NAS_User_For_Share(const char *share, int access, const char *account) {
    const char *target = access == 'I'   ? invalid_users
                         : access == 'R' ? read_list
                         : access == 'W' ? write_list
                                         : nullptr;
    if (!target || !is_share_name(or_empty(share)) || !is_account_name(or_empty(account)))
        return -EINVAL;

    return change_shares([&](const IniDocument &smb_conf) -> Result<Edits> {
        if (!smb_conf.has_section(share))
            return Status::failure(ENOENT);
        const auto is_account = [&](std::string_view other) { return other == account; };
        Edits edits;
        for (const char *list : {invalid_users, read_list, write_list})
            plan_list(edits, smb_conf, share, list, is_account, list == target ? account : nullptr);
        // A share without valid users is open to all, and a first one would shut the others out.
        if (target != invalid_users && !accounts_in(smb_conf, share, valid_users).empty())
            plan_list(edits, smb_conf, share, valid_users, is_account, account);
        return edits;
    });
}

int Remove_Domain_User_Share_Privilege() { return remove_domain_accounts(false); }
int Remove_Trusted_Domain_User_Share_Privilege() { return remove_domain_accounts(true); }
