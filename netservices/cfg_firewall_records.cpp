#include <ostra/netservices/firewall.h>

#include "core/ipv4_routes.h"
#include "netservices/firewall_lists.h"
#include "netservices/fw_commands.h"
#include "support/c_api.h"

#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>

using namespace ostra;
using namespace ostra::fw;

namespace {

constexpr int trial_index = -1;
constexpr int unnamed_missing_mapping = -41;

template <size_t size>
bool same_text(const char (&a)[size], const char (&b)[size]) {
    return field_text(a) == field_text(b);
}

int differ(bool equal) { return equal ? 0 : 1; }

/// A list read from its file, freed when it goes.
template <typename Record>
struct List {
    explicit List(const RecordListLayout &layout) : head{read_chain<Record>(layout)} {}
    ~List() { free_chain(head); }
    List(const List &) = delete;
    List &operator=(const List &) = delete;

    /// The first record for which `match` holds, and its position from 1.
    template <typename Match>
    std::pair<Record *, int> find(Match match) const {
        int position = 1;
        for (Record *record = head; record; record = record->next, ++position)
            if (match(*record))
                return {record, position};
        return {nullptr, 0};
    }
    bool append(const Record &record) {
        auto *copy = static_cast<Record *>(malloc(sizeof(Record)));
        if (!copy)
            return false;
        memcpy(static_cast<void *>(copy), &record, sizeof(Record));
        copy->next = nullptr;
        Record **tail = &head;
        while (*tail)
            tail = &(*tail)->next;
        *tail = copy;
        return true;
    }
    void unlink(Record *record) {
        for (Record **link = &head; *link; link = &(*link)->next)
            if (*link == record) {
                *link = record->next;
                free(record);
                return;
            }
    }
    int size() const {
        int count = 0;
        for (const Record *record = head; record; record = record->next)
            ++count;
        return count;
    }

    Record *head;
};

/// Copies a record over a stored one, keeping its place in the list.
template <typename Record>
void overwrite(Record &stored, const Record &record) {
    Record *const next = stored.next;
    memcpy(static_cast<void *>(&stored), &record, sizeof(Record));
    stored.next = next;
}

/// What an add, delete or rename of a kind answers in each case.
struct Codes {
    int refused;
    int trial_fails;
    int missing;
    int rename_trial_fails;
};

/// Adds a record that `refuse` (a code for the stored list, or 0) lets in and that `trial` can apply.
template <typename Record, typename Refuse, typename Trial>
int add_record(const RecordListLayout &layout, const Record *rec, const Codes &codes, Refuse refuse,
               Trial trial) {
    if (!rec)
        return codes.refused;
    const LockFile lock = lock_record_list(layout.path);
    List<Record> list{layout};
    if (const int code = refuse(list))
        return code;
    if (!list.append(*rec))
        return -ENOMEM;
    if (!trial())
        return codes.trial_fails;
    if (!write_chain(layout, list.head))
        return -EIO;
    refresh(nullptr);
    return 0;
}

/// Deletes the first record equal to `rec`; `after` is given its position once the list is stored.
template <typename Record, typename Equal, typename After>
int delete_record(const RecordListLayout &layout, const Record *rec, int missing, Equal equal, After after) {
    if (!rec)
        return missing;
    const LockFile lock = lock_record_list(layout.path);
    List<Record> list{layout};
    const auto [found, position] = list.find([&](const Record &stored) { return equal(&stored, rec) == 0; });
    if (!found)
        return missing;
    list.unlink(found);
    if (!write_chain(layout, list.head))
        return -EIO;
    after(position);
    return 0;
}

/// Replaces the first record equal to `old_rec` by `new_rec`, unless `refuse` has a code for another one.
template <typename Record, typename Equal, typename Refuse, typename Trial>
int rename_record(const RecordListLayout &layout, const Record *new_rec, const Record *old_rec,
                  const Codes &codes, Equal equal, Refuse refuse, Trial trial) {
    if (!new_rec || !old_rec)
        return codes.missing;
    if (equal(new_rec, old_rec) == 0)
        return 0;
    const LockFile lock = lock_record_list(layout.path);
    List<Record> list{layout};
    const auto [found, position] =
        list.find([&](const Record &stored) { return equal(&stored, old_rec) == 0; });
    if (!found)
        return codes.missing;
    for (const Record *other = list.head; other; other = other->next)
        if (other != found)
            if (const int code = refuse(*other))
                return code;
    overwrite(*found, *new_rec);
    if (!trial())
        return codes.rename_trial_fails;
    if (!write_chain(layout, list.head))
        return -EIO;
    refresh(nullptr);
    return 0;
}

/// The code of the first stored record equal to `rec`.
template <typename Record, typename Equal>
auto refuse_equal(const Record *rec, Equal equal, int code) {
    return [=](const auto &stored) {
        for (const Record *record = stored.head; record; record = record->next)
            if (equal(record, rec) == 0)
                return code;
        return 0;
    };
}
template <typename Record, typename Equal>
auto refuse_other_equal(const Record *rec, Equal equal, int code) {
    return [=](const Record &other) { return equal(&other, rec) == 0 ? code : 0; };
}

bool is_nat() { return FW_Is_NAT_Enable() == 0; }

/// Whether an address of a rule can be used: "any", exempt, a literal address, or a name that resolves.
bool address_usable(unsigned kind, unsigned literal, const char (&text)[256]) {
    if (kind == 3 || literal == 1)
        return true;
    const auto name = record_text(text);
    if (!name)
        return false;
    const std::string copy{*name};
    if (FW_Check_Addr(copy.c_str()) != 2)
        return true;
    char address[64];
    return FW_Resolve_Addr(copy.c_str(), address, sizeof address) == 0;
}

int special_refusal(const FW_SPECIAL_APPLICATION &stored, const FW_SPECIAL_APPLICATION *rec) {
    const int code = fw_comp_special_application(rec, &stored);
    return code == 1 ? 0 : code == 0 ? -EROFS : code;
}

int mapping_refusal(const FW_MAPPING &stored, const FW_MAPPING *rec, bool identical_too) {
    if (identical_too && fw_comp_mapping(&stored, rec) == 0)
        return -ELOOP;
    if (same_text(stored.outside, rec->outside))
        return -ENOMSG;
    if (same_text(stored.inside, rec->inside))
        return -EIDRM;
    return 0;
}

std::string dotted(uint32_t address) {
    char text[INET_ADDRSTRLEN] = "";
    in_addr in{address};
    inet_ntop(AF_INET, &in, text, sizeof text);
    return text;
}

} // namespace

int fw_comp_dmz(const FW_VDMZ *a, const FW_VDMZ *b) {
    return differ(a && b && same_text(a->host, b->host) && a->log == b->log);
}

int fw_comp_vserver(const FW_VSERVER *a, const FW_VSERVER *b) {
    return differ(a && b && same_text(a->host, b->host) && a->protocol == b->protocol &&
                  a->external_port == b->external_port && a->internal_port == b->internal_port &&
                  a->masquerade == b->masquerade && a->log == b->log);
}

int fw_comp_rule(const FW_RULE *a, const FW_RULE *b) {
    return differ(a && b && same_text(a->source, b->source) && same_text(a->destination, b->destination) &&
                  a->source_kind == b->source_kind && a->destination_kind == b->destination_kind &&
                  a->protocol == b->protocol && a->source_port == b->source_port &&
                  a->destination_port == b->destination_port && a->action == b->action && a->log == b->log);
}

int fw_comp_filter(const FW_FILTER *a, const FW_FILTER *b) {
    return differ(a && b && same_text(a->destination, b->destination) && a->log == b->log);
}

int fw_comp_routing_table(const FW_ROUTING_TABLE *a, const FW_ROUTING_TABLE *b) {
    return differ(a && b && same_text(a->network, b->network) && same_text(a->netmask, b->netmask) &&
                  same_text(a->gateway, b->gateway) && same_text(a->device, b->device) &&
                  a->metric == b->metric);
}

int fw_comp_mapping(const FW_MAPPING *a, const FW_MAPPING *b) {
    return differ(a && b && same_text(a->outside, b->outside) && same_text(a->inside, b->inside) &&
                  a->log == b->log);
}

int fw_comp_string_filter(const FW_STRING_FILTER *a, const FW_STRING_FILTER *b) {
    return differ(a && b && same_text(a->string, b->string) && a->log == b->log);
}

int fw_comp_fw_port(const FW_PORT_RANGE *a, const FW_PORT_RANGE *b) {
    if (!a || !b)
        return 1;
    if (a->first == 0 && a->last == 0 && b->first == 0 && b->last == 0)
        return 0;
    return differ(a->protocol == b->protocol && a->first == b->first && a->last == b->last);
}

int fw_comp_special_application(const FW_SPECIAL_APPLICATION *a, const FW_SPECIAL_APPLICATION *b) {
    if (!a || !b)
        return 1;
    const bool ranges[3] = {fw_comp_fw_port(&a->range[0], &b->range[0]) == 0,
                            fw_comp_fw_port(&a->range[1], &b->range[1]) == 0,
                            fw_comp_fw_port(&a->range[2], &b->range[2]) == 0};
    const bool same_name = same_text(a->name, b->name);
    if (same_name && ranges[0] && ranges[1] && ranges[2] && a->enable == b->enable && a->log == b->log)
        return 0;
    if (same_name)
        return -ERANGE;
    if (!ranges[0] || !ranges[1])
        return 1;
    return ranges[2] ? -EDEADLK : 1;
}

int fw_rule_valid(const FW_RULE *rec) {
    if (!rec)
        return -ENOEXEC;
    return address_usable(rec->source_kind, rec->source_literal, rec->source) &&
                   address_usable(rec->destination_kind, rec->destination_literal, rec->destination)
               ? 0
               : -ENOEXEC;
}

int fw_filter_valid(const FW_FILTER *rec) {
    if (!rec)
        return -ENOEXEC;
    const auto name = record_text(rec->destination);
    char address[64];
    return name && FW_Resolve_Addr(std::string{*name}.c_str(), address, sizeof address) == 0 ? 0 : -ENOEXEC;
}

int fw_count_valid_rule() {
    const List<FW_RULE> list{rule_list};
    int count = 0;
    for (const FW_RULE *rule = list.head; rule; rule = rule->next)
        count += rule->valid == 1;
    return count;
}

int FW_Modify_Vdmz(const FW_VDMZ *rec) {
    if (!rec)
        return -EIO;
    const LockFile lock = lock_record_list(vdmz_list.path);
    {
        const List<FW_VDMZ> stored{vdmz_list};
        if (stored.head && fw_comp_dmz(stored.head, rec) == 0)
            return 0;
    }
    FW_VDMZ only = *rec;
    only.next = nullptr;
    if (!write_chain(vdmz_list, &only))
        return -EIO;
    refresh(nullptr);
    return 0;
}

int FW_Add_Vserver(const FW_VSERVER *rec) {
    return add_record(vserver_list, rec, {-1, -ENXIO, -ENOENT, -ENOMEM},
                      refuse_equal(rec, fw_comp_vserver, -1),
                      [&] { return fw_run_vserver(rec, 1, 0, trial_index) == 0; });
}

int FW_Del_Vserver(const FW_VSERVER *rec) {
    return delete_record(vserver_list, rec, -ENOENT, fw_comp_vserver, [](int position) {
        (void)fw_remove_vserver(position);
        refresh(nullptr);
    });
}

int FW_Ren_Vserver(const FW_VSERVER *new_rec, const FW_VSERVER *old_rec) {
    return rename_record(vserver_list, new_rec, old_rec, {-1, -ENXIO, -ENOENT, -ENOMEM}, fw_comp_vserver,
                         refuse_other_equal(new_rec, fw_comp_vserver, -1),
                         [&] { return fw_run_vserver(new_rec, 1, 0, trial_index) == 0; });
}

int FW_Add_Rule(FW_RULE *rec) {
    if (!rec)
        return -ESRCH;
    const LockFile lock = lock_record_list(rule_list.path);
    List<FW_RULE> list{rule_list};
    if (list.head) {
        // With rules stored the new one is checked; the first is stored as it came.
        rec->valid = 1;
        for (const FW_RULE *stored = list.head; stored; stored = stored->next)
            if (fw_comp_rule(stored, rec) == 0)
                return -ESRCH;
        for (FW_RULE *stored = list.head; stored; stored = stored->next)
            stored->valid = fw_rule_valid(stored) == 0 ? 1 : 0;
        if (fw_rule_valid(rec) != 0)
            return -ENOEXEC;
    }
    if (!list.append(*rec))
        return -ENOMEM;
    if (run_rule(rec, 1, 0, trial_index, is_nat()) != 0)
        return -EIO;
    if (!write_chain(rule_list, list.head))
        return -EIO;
    refresh(nullptr);
    return 0;
}

int FW_Del_Rule(const FW_RULE *rec) {
    const int result = delete_record(rule_list, rec, -EINTR, fw_comp_rule, [](int position) {
        (void)fw_remove_rule(position);
        refresh(nullptr);
    });
    if (result == -EINTR)
        refresh(nullptr);
    return result;
}

int FW_Ren_Rule(FW_RULE *new_rec, const FW_RULE *old_rec) {
    const int result = rename_record(
        rule_list, static_cast<const FW_RULE *>(new_rec), old_rec, {-ESRCH, -EIO, -EINTR, -EACCES},
        fw_comp_rule, refuse_other_equal(static_cast<const FW_RULE *>(new_rec), fw_comp_rule, -ESRCH),
        [&] { return run_rule(new_rec, 1, 0, trial_index, is_nat()) == 0; });
    if (result == -EINTR)
        refresh(nullptr);
    else if (result == 0 && new_rec && fw_comp_rule(new_rec, old_rec) != 0)
        new_rec->valid = fw_rule_valid(new_rec) == 0 ? 1 : 0;
    return result;
}

int FW_Move_Rule(const FW_RULE *rec, int direction) {
    if (fw_count_rule() < 2)
        return 0;
    const LockFile lock = lock_record_list(rule_list.path);
    List<FW_RULE> list{rule_list};
    const auto [found, position] =
        list.find([&](const FW_RULE &stored) { return fw_comp_rule(&stored, rec) == 0; });
    const int last = list.size();
    if (!found || (direction == 1 && position == 1) || (direction == 2 && position == last) ||
        (direction != 1 && direction != 2)) {
        refresh(nullptr);
        return 0;
    }
    if (direction == 1) {
        FW_RULE *before = list.head;
        while (before && before->next != found)
            before = before->next;
        if (!before)
            return -EIO; // the rule that was found is no longer in the list
        FW_RULE moved = *found;
        overwrite(*found, *before);
        overwrite(*before, moved);
    } else {
        FW_RULE **link = &list.head;
        while (*link && *link != found)
            link = &(*link)->next;
        FW_RULE *const following = found->next;
        *link = following;
        found->next = following->next;
        following->next = found;
    }
    if (!write_chain(rule_list, list.head))
        return -EIO;
    refresh(nullptr);
    return 0;
}

int FW_Add_Filter(const FW_FILTER *rec) {
    if (!rec)
        return -EBADF;
    const LockFile lock = lock_record_list(filter_list.path);
    List<FW_FILTER> list{filter_list};
    FW_FILTER added = *rec;
    const bool first = !list.head;
    if (refuse_equal(rec, fw_comp_filter, -EBADF)(list))
        return -EBADF;
    const bool usable = fw_filter_valid(rec) == 0;
    if (first && !usable)
        return -ECHILD;
    added.valid = usable ? 1 : 0;
    if (!list.append(added))
        return -ENOMEM;
    // The first filter is applied by the refresh alone.
    if (!first && run_filter(rec, 1, 0, trial_index, is_nat()) != 0)
        return -ECHILD;
    if (!write_chain(filter_list, list.head))
        return -EIO;
    refresh(nullptr);
    return 0;
}

int FW_Del_Filter(const FW_FILTER *rec) {
    return delete_record(filter_list, rec, -EAGAIN, fw_comp_filter, [](int position) {
        (void)fw_remove_filter(position);
        refresh(nullptr);
    });
}

int FW_Ren_Filter(const FW_FILTER *new_rec, const FW_FILTER *old_rec) {
    return rename_record(filter_list, new_rec, old_rec, {-EBADF, -ECHILD, -EAGAIN, -EFAULT}, fw_comp_filter,
                         refuse_other_equal(new_rec, fw_comp_filter, -EBADF),
                         [&] { return run_filter(new_rec, 1, 0, trial_index, is_nat()) == 0; });
}

int FW_Add_Routing_Table(FW_ROUTING_TABLE *rec) {
    if (!rec)
        return -EISDIR;
    rec->user_defined = 1;
    const LockFile lock = lock_record_list(routing_table_list.path);
    List<FW_ROUTING_TABLE> list{routing_table_list};
    if (refuse_equal(static_cast<const FW_ROUTING_TABLE *>(rec), fw_comp_routing_table, -EISDIR)(list))
        return -EISDIR;
    if (const int result = fw_run_routing_table(rec, 1); result != 0)
        return result;
    if (!list.append(*rec))
        return -ENOMEM;
    return write_chain(routing_table_list, list.head) ? 0 : -EIO;
}

int FW_Del_Routing_Table(const FW_ROUTING_TABLE *rec) {
    if (!rec)
        return -ENOTDIR;
    const LockFile lock = lock_record_list(routing_table_list.path);
    List<FW_ROUTING_TABLE> list{routing_table_list};
    const auto [found, position] =
        list.find([&](const FW_ROUTING_TABLE &stored) { return fw_comp_routing_table(&stored, rec) == 0; });
    if (!found)
        return -ENOTDIR;
    (void)fw_run_routing_table(rec, 0);
    list.unlink(found);
    return write_chain(routing_table_list, list.head) ? 0 : -EIO;
}

int FW_Ren_Routing_Table(const FW_ROUTING_TABLE *new_rec, const FW_ROUTING_TABLE *old_rec) {
    if (!new_rec || !old_rec)
        return -ENOTDIR;
    if (fw_comp_routing_table(new_rec, old_rec) == 0)
        return 0;
    const LockFile lock = lock_record_list(routing_table_list.path);
    List<FW_ROUTING_TABLE> list{routing_table_list};
    const auto [found, position] = list.find(
        [&](const FW_ROUTING_TABLE &stored) { return fw_comp_routing_table(&stored, old_rec) == 0; });
    if (!found)
        return -ENOTDIR;
    for (const FW_ROUTING_TABLE *other = list.head; other; other = other->next)
        if (other != found && fw_comp_routing_table(other, new_rec) == 0)
            return -EISDIR;
    if (fw_run_routing_table(new_rec, 1) != 0)
        return -ENFILE;
    const FW_ROUTING_TABLE old_route = *found;
    overwrite(*found, *new_rec);
    if (!write_chain(routing_table_list, list.head))
        return -EIO;
    (void)fw_run_routing_table(&old_route, 0);
    return 0;
}

int FW_Add_Special_Application(const FW_SPECIAL_APPLICATION *rec) {
    return add_record(
        special_application_list, rec, {-EROFS, -EPIPE, -EMLINK, -EDOM},
        [&](const List<FW_SPECIAL_APPLICATION> &stored) {
            for (const FW_SPECIAL_APPLICATION *record = stored.head; record; record = record->next)
                if (const int code = special_refusal(*record, rec))
                    return code;
            return 0;
        },
        [&] { return fw_run_special_application(rec, trial_index, nullptr) == 0; });
}

int FW_Del_Special_Application(const FW_SPECIAL_APPLICATION *rec) {
    return delete_record(special_application_list, rec, -EMLINK, fw_comp_special_application,
                         [](int) { refresh(nullptr); });
}

int FW_Ren_Special_Application(const FW_SPECIAL_APPLICATION *new_rec, const FW_SPECIAL_APPLICATION *old_rec) {
    return rename_record(
        special_application_list, new_rec, old_rec, {-EROFS, -EPIPE, -EMLINK, -EDOM},
        fw_comp_special_application,
        [&](const FW_SPECIAL_APPLICATION &other) { return special_refusal(other, new_rec); },
        [&] { return fw_run_special_application(new_rec, trial_index, nullptr) == 0; });
}

int FW_Add_Mapping(const FW_MAPPING *rec) {
    return add_record(
        mapping_list, rec, {-ELOOP, -ECHRNG, unnamed_missing_mapping, -EL2NSYNC},
        [&](const List<FW_MAPPING> &stored) {
            for (const FW_MAPPING *record = stored.head; record; record = record->next)
                if (const int code = mapping_refusal(*record, rec, true))
                    return code;
            return 0;
        },
        [&] { return fw_run_mapping(rec, 1, 0, trial_index) == 0; });
}

int FW_Del_Mapping(const FW_MAPPING *rec) {
    const int aliases = fw_count_mapping();
    return delete_record(mapping_list, rec, unnamed_missing_mapping, fw_comp_mapping, [aliases](int) {
        take_down_aliases(gather_network(), aliases);
        refresh(nullptr);
    });
}

int FW_Ren_Mapping(const FW_MAPPING *new_rec, const FW_MAPPING *old_rec) {
    return rename_record(
        mapping_list, new_rec, old_rec, {-ENOMSG, -ECHRNG, unnamed_missing_mapping, -EL2NSYNC},
        fw_comp_mapping, [&](const FW_MAPPING &other) { return mapping_refusal(other, new_rec, false); },
        [&] { return fw_run_mapping(new_rec, 1, 0, trial_index) == 0; });
}

int FW_Add_String_Filter(const FW_STRING_FILTER *rec) {
    return add_record(string_filter_list, rec, {-ELIBBAD, -ELIBSCN, -ELIBMAX, 0},
                      refuse_equal(rec, fw_comp_string_filter, -ELIBBAD),
                      [&] { return fw_run_string_filter(rec, 1, 0, trial_index, is_nat()) == 0; });
}

int FW_Del_String_Filter(const FW_STRING_FILTER *rec) {
    return delete_record(string_filter_list, rec, -ELIBMAX, fw_comp_string_filter,
                         [](int) { refresh(nullptr); });
}

int FW_Ren_String_Filter(const FW_STRING_FILTER *new_rec, const FW_STRING_FILTER *old_rec) {
    return rename_record(string_filter_list, new_rec, old_rec, {-ELIBBAD, 0, -ELIBMAX, 0},
                         fw_comp_string_filter, refuse_other_equal(new_rec, fw_comp_string_filter, -ELIBBAD),
                         [] { return true; });
}

int FW_Check_Special_Application(int protocol, int port, const char *host) {
    if (!host)
        return -EIO;
    const LockFile lock = lock_record_list(special_application_list.path);
    List<FW_SPECIAL_APPLICATION> list{special_application_list};
    const auto in_range = [&](const FW_SPECIAL_APPLICATION &record) {
        for (const FW_PORT_RANGE &range : record.range)
            if (port >= 0 && range.first <= static_cast<unsigned>(port) &&
                range.last >= static_cast<unsigned>(port) &&
                (range.protocol == static_cast<unsigned>(protocol) || range.protocol == 100))
                return true;
        return false;
    };
    FW_SPECIAL_APPLICATION *found = list.find(in_range).first;
    if (!found || field_text(found->host) == host)
        return 0;
    if (!copy_whole_text(found->host, host))
        return -EIO;
    return write_chain(special_application_list, list.head) ? -1 : -EIO;
}

void FW_Debug_SA(const FW_SPECIAL_APPLICATION *rec) {
    if (!rec)
        return;
    printf("name=%.*s<br>", static_cast<int>(field_text(rec->name).size()), rec->name);
    printf("ipaddr=%.*s<br>", static_cast<int>(field_text(rec->host).size()), rec->host);
    for (int r = 0; r < 3; ++r) {
        printf("range[%d].protocol=%d<br>", r, static_cast<int>(rec->range[r].protocol));
        printf("range[%d].start=%d<br>", r, static_cast<int>(rec->range[r].first));
        printf("range[%d].end=%d<br>", r, static_cast<int>(rec->range[r].last));
    }
    printf("enalbe=%d<br>", static_cast<int>(rec->enable));
}

int FW_Check_Addr(const char *text) {
    if (!text)
        return 2;
    const std::string_view address{text};
    if (address.find_first_not_of("0123456789./") != std::string_view::npos)
        return 2;
    return address.size() == 3 ? 1 : 3;
}

int FW_Resolve_Addr(const char *name, char *out, int size) {
    if (!name || !out || size < 1)
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return -1;
    const std::string address =
        dotted(reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return copy_whole_text(out, size, address) ? 0 : -1;
}

int is_user_define_table(const FW_ROUTING_TABLE *list, const FW_ROUTING_TABLE *rec) {
    for (; list; list = list->next)
        if (fw_comp_routing_table(list, rec) == 0)
            return 1;
    return 0;
}

FW_ROUTING_TABLE *FW_Get_Default_Routing_Table() {
    const List<FW_ROUTING_TABLE> stored{routing_table_list};
    FW_ROUTING_TABLE *head = nullptr;
    FW_ROUTING_TABLE **tail = &head;
    for (const Ipv4Route &route : ipv4_routes()) {
        if (!(route.flags & route_up))
            continue;
        auto *record = static_cast<FW_ROUTING_TABLE *>(calloc(1, sizeof(FW_ROUTING_TABLE)));
        if (!record)
            break;
        copy_text(record->device, route.device);
        copy_text(record->network, dotted(route.destination));
        copy_text(record->gateway, dotted(route.gateway));
        copy_text(record->netmask, dotted(route.mask));
        record->metric = route.metric;
        record->user_defined = static_cast<unsigned>(is_user_define_table(stored.head, record));
        *tail = record;
        tail = &record->next;
    }
    return head;
}
