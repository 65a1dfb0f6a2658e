#include <ostra/netservices/firewall.h>

#include "netservices/firewall_lists.h"
#include "support/file.h"

using namespace ostra;
using namespace ostra::fw;

FW_VDMZ *FW_Get_Vdmz() { return read_chain<FW_VDMZ>(vdmz_list); }
FW_VSERVER *FW_Get_Vserver() { return read_chain<FW_VSERVER>(vserver_list); }
FW_RULE *FW_Get_Rule() { return read_chain<FW_RULE>(rule_list); }
FW_FILTER *FW_Get_Filter() { return read_chain<FW_FILTER>(filter_list); }
FW_ROUTING_TABLE *FW_Get_Routing_Table() { return read_chain<FW_ROUTING_TABLE>(routing_table_list); }
FW_MAPPING *FW_Get_Mapping() { return read_chain<FW_MAPPING>(mapping_list); }
FW_STRING_FILTER *FW_Get_String_Filter() { return read_chain<FW_STRING_FILTER>(string_filter_list); }

FW_SPECIAL_APPLICATION *FW_Get_Special_Application(int which) {
    switch (which) {
    case 0:
        return read_chain<FW_SPECIAL_APPLICATION>(special_application_list);
    case 1:
        return read_chain<FW_SPECIAL_APPLICATION>(default_special_application_list);
    default:
        return nullptr;
    }
}

void FW_Free_Vdmz(FW_VDMZ *list) { free_chain(list); }
void FW_Free_Vserver(FW_VSERVER *list) { free_chain(list); }
void FW_Free_Rule(FW_RULE *list) { free_chain(list); }
void FW_Free_Filter(FW_FILTER *list) { free_chain(list); }
void FW_Free_Routing_Table(FW_ROUTING_TABLE *list) { free_chain(list); }
void FW_Free_Special_Application(FW_SPECIAL_APPLICATION *list) { free_chain(list); }
void FW_Free_Mapping(FW_MAPPING *list) { free_chain(list); }
void FW_Free_String_Filter(FW_STRING_FILTER *list) { free_chain(list); }

int fw_write_vserver(const FW_VSERVER *list) { return write_list(vserver_list, list); }
int fw_write_rule(const FW_RULE *list) { return write_list(rule_list, list); }
int fw_write_filter(const FW_FILTER *list) { return write_list(filter_list, list); }
int fw_write_routing_table(const FW_ROUTING_TABLE *list) { return write_list(routing_table_list, list); }
int fw_write_special_application(const FW_SPECIAL_APPLICATION *list) {
    return write_list(special_application_list, list);
}
int fw_write_mapping(const FW_MAPPING *list) { return write_list(mapping_list, list); }
int fw_write_string_filter(const FW_STRING_FILTER *list) { return write_list(string_filter_list, list); }

int fw_count_vserver() { return count_records(vserver_list); }
int fw_count_rule() { return count_records(rule_list); }
int fw_count_filter() { return count_records(filter_list); }
int fw_count_routing_table() { return count_records(routing_table_list); }
int fw_count_special_application() { return count_records(special_application_list); }
int fw_count_mapping() { return count_records(mapping_list); }

int fw_write_header(FILE *stream, size_t size, int count) {
    if (!stream || size > UINT32_MAX || count < 0)
        return -1;
    const std::string header = record_list_header(static_cast<uint32_t>(size), static_cast<uint32_t>(count));
    return fwrite(header.data(), 1, header.size(), stream) == header.size() ? 0 : -1;
}

int fw_update_special_application() {
    const LockFile lock = lock_record_list(special_application_list.path);
    const Result<RecordListHeader> header = read_record_list_header(special_application_list.path);
    if (!header && header.error() == ENODATA)
        return remove_file(special_application_list.path) ? 0 : -1;
    if (!header || header->version != 1)
        return 0;
    FW_SPECIAL_APPLICATION *old = read_chain<FW_SPECIAL_APPLICATION>(special_application_list);
    for (FW_SPECIAL_APPLICATION *record = old; record; record = record->next)
        record->enable = 1;
    FW_SPECIAL_APPLICATION *combined = read_chain<FW_SPECIAL_APPLICATION>(default_special_application_list);
    FW_SPECIAL_APPLICATION **tail = &combined;
    while (*tail)
        tail = &(*tail)->next;
    *tail = old;
    const int written = write_list(special_application_list, combined);
    free_chain(combined);
    return written;
}

int fw_update_conf() { return fw_update_special_application(); }

int fw_update_vserver() {
    // Nothing changes in the current form; the records are only read, with the size that the file names.
    const Result<RecordListHeader> header = read_record_list_header(vserver_list.path);
    if (header)
        (void)records_in(read_record_list(vserver_list.path), header->record_size);
    return 0;
}
