#include <ostra/netservices.h>

#include "core/render_record_list.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstring>

namespace {

constexpr char vserver_file[] = "/etc/config/fw_vserver.conf";
constexpr char trigger_file[] = "/etc/config/fw_special_application.conf";
constexpr char default_trigger_file[] = "/etc/fw_special_application.conf.default";

std::string header(uint32_t version, uint32_t size, uint32_t count) {
    const uint32_t words[4] = {version, size, count, 0};
    return {reinterpret_cast<const char *>(words), sizeof words};
}

template <typename Record>
std::string bytes_of(const Record &record) {
    return {reinterpret_cast<const char *>(&record), sizeof record};
}

FW_VSERVER forward(const char *host, unsigned port) {
    FW_VSERVER record;
    memset(&record, 0xA5, sizeof record); // unused bytes are stored as the caller left them
    strcpy(record.host, host);
    record.protocol = 1;
    record.external_port = port;
    record.internal_port = port + 1;
    record.masquerade = 0;
    record.log = 1;
    record.next = reinterpret_cast<FW_VSERVER *>(0x1234); // the stored slot means nothing
    return record;
}

FW_SPECIAL_APPLICATION trigger(const char *name, unsigned enable) {
    FW_SPECIAL_APPLICATION record{};
    strcpy(record.name, name);
    strcpy(record.host, "0.0.0.0");
    record.range[0] = {1, 6000, 6010};
    record.enable = enable;
    return record;
}

template <typename Record>
std::vector<std::string> hosts_of(const Record *list) {
    std::vector<std::string> hosts;
    for (; list; list = list->next)
        hosts.emplace_back(list->host);
    return hosts;
}

} // namespace

TEST(RecordList, ReadersTakeEveryWholeRecordWhateverTheHeaderSays) {
    EXPECT_EQ(FW_Get_Vserver(), nullptr);
    EXPECT_EQ(fw_count_vserver(), 0);

    rig::put(vserver_file, header(2, 999, 5) + bytes_of(forward("10.0.0.1", 80)) +
                               bytes_of(forward("10.0.0.2", 81)) + bytes_of(forward("10.0.0.3", 82)) +
                               std::string(100, 'x'));
    FW_VSERVER *list = FW_Get_Vserver();
    EXPECT_EQ(hosts_of(list), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->next->internal_port, 82u);
    EXPECT_EQ(list->next->next->next, nullptr);
    EXPECT_EQ(fw_count_vserver(), 5);
    FW_Free_Vserver(list);

    for (const std::string &content : {header(2, 288, 0), header(2, 288, 1) + std::string(100, '\0'),
                                       std::string(10, '\0'), std::string{}}) {
        rig::put(vserver_file, content);
        EXPECT_EQ(FW_Get_Vserver(), nullptr) << content.size();
    }
    EXPECT_EQ(fw_count_vserver(), 0);
    FW_Free_Vserver(nullptr);
}

TEST(RecordList, WritersStoreWholeRecordsWithTheLinkSlotZeroed) {
    FW_VSERVER second = forward("10.0.0.2", 443);
    FW_VSERVER first = forward("10.0.0.1", 80);
    first.next = &second;
    second.next = nullptr;
    {
        const rig::Replacements replaced{vserver_file};
        EXPECT_EQ(fw_write_vserver(&first), 0);
        EXPECT_EQ(replaced.count(), 1);
    }
    FW_VSERVER stored_first = first, stored_second = second;
    stored_first.next = stored_second.next = nullptr;
    EXPECT_EQ(rig::content(vserver_file),
              header(2, 288, 2) + bytes_of(stored_first) + bytes_of(stored_second));
    EXPECT_EQ(fw_count_vserver(), 2);

    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    EXPECT_EQ(fw_write_vserver(nullptr), -1);
    rig::on_renameat([] { return false; });
    EXPECT_EQ(fw_count_vserver(), 2);

    EXPECT_EQ(fw_write_vserver(nullptr), 0);
    EXPECT_EQ(rig::content(vserver_file), header(2, 288, 0));
    EXPECT_EQ(fw_write_mapping(nullptr), 0);
    EXPECT_EQ(rig::content("/etc/config/fw_mapping.conf"), header(2, 528, 0));
}

TEST(RecordList, EachKindHasItsOwnFileAndSize) {
    FW_RULE rule{};
    strcpy(rule.source, "10.0.0.0/8");
    FW_ROUTING_TABLE route{};
    strcpy(route.device, "eth1");
    route.metric = -1;
    EXPECT_EQ(fw_write_rule(&rule), 0);
    EXPECT_EQ(fw_write_routing_table(&route), 0);
    EXPECT_EQ(rig::content("/etc/config/fw_rule.conf").size(), 16u + 568);
    EXPECT_EQ(rig::content("/etc/config/fw_routing_table.conf").size(), 16u + 120);
    FW_RULE *rules = FW_Get_Rule();
    FW_ROUTING_TABLE *routes = FW_Get_Routing_Table();
    ASSERT_TRUE(rules && routes);
    EXPECT_STREQ(rules->source, "10.0.0.0/8");
    EXPECT_EQ(routes->metric, -1);
    EXPECT_EQ(fw_count_rule(), 1);
    EXPECT_EQ(fw_count_routing_table(), 1);
    EXPECT_EQ(fw_count_filter(), 0);
    FW_Free_Rule(rules);
    FW_Free_Routing_Table(routes);

    const FW_SPECIAL_APPLICATION defaults = trigger("Game", 0);
    rig::put(default_trigger_file, header(2, 344, 1) + bytes_of(defaults));
    FW_SPECIAL_APPLICATION *list = FW_Get_Special_Application(1);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "Game");
    FW_Free_Special_Application(list);
    EXPECT_EQ(FW_Get_Special_Application(0), nullptr);
    EXPECT_EQ(FW_Get_Special_Application(2), nullptr);
}

TEST(RecordList, TheHeaderGoesToAStream) {
    char buffer[32] = {};
    FILE *stream = fmemopen(buffer, sizeof buffer, "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fw_write_header(stream, 344, 3), 0);
    fclose(stream);
    EXPECT_EQ(std::string(buffer, 16), header(2, 344, 3));
    EXPECT_EQ(fw_write_header(nullptr, 344, 3), -1);
    FILE *full = fmemopen(buffer, 8, "w");
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(fw_write_header(full, 344, 3), -1);
    fclose(full);
}

TEST(RecordList, AnOldTriggerFileIsMergedWithTheDefaultsOnce) {
    EXPECT_EQ(fw_update_conf(), 0);
    EXPECT_FALSE(rig::present(trigger_file));

    const FW_SPECIAL_APPLICATION first_default = trigger("Game", 0), second_default = trigger("Chat", 1);
    rig::put(default_trigger_file, header(2, 344, 2) + bytes_of(first_default) + bytes_of(second_default));
    rig::put(trigger_file, header(1, 344, 2) + bytes_of(trigger("Mine", 0)) + bytes_of(trigger("Yours", 7)));
    EXPECT_EQ(fw_update_conf(), 0);

    FW_SPECIAL_APPLICATION *list = FW_Get_Special_Application(0);
    std::vector<std::pair<std::string, unsigned>> seen;
    for (const FW_SPECIAL_APPLICATION *record = list; record; record = record->next)
        seen.emplace_back(record->name, record->enable);
    FW_Free_Special_Application(list);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, unsigned>>{
                        {"Game", 0}, {"Chat", 1}, {"Mine", 1}, {"Yours", 1}}));
    EXPECT_EQ(rig::content(trigger_file).substr(0, 16), header(2, 344, 4));
    EXPECT_EQ(fw_count_special_application(), 4);
    {
        const rig::Replacements replaced{trigger_file};
        EXPECT_EQ(fw_update_special_application(), 0);
        EXPECT_EQ(replaced.count(), 0);
    }

    rig::erase(default_trigger_file);
    rig::put(trigger_file, header(1, 344, 1) + bytes_of(trigger("Alone", 0)));
    rig::on_renameat([] {
        errno = EIO;
        return true;
    });
    EXPECT_EQ(fw_update_special_application(), -1);
    EXPECT_EQ(rig::content(trigger_file).substr(0, 4), header(1, 344, 1).substr(0, 4));
    rig::on_renameat([] { return false; });
    EXPECT_EQ(fw_update_special_application(), 0);
    EXPECT_EQ(rig::content(trigger_file).size(), 16u + 344);
    EXPECT_EQ(rig::content(trigger_file).substr(0, 16), header(2, 344, 1));

    rig::put(trigger_file, std::string(10, '\1'));
    EXPECT_EQ(fw_update_special_application(), 0);
    EXPECT_FALSE(rig::present(trigger_file));
}

TEST(RecordList, TheVserverUpgradeChangesNothing) {
    const std::string content = header(1, 7, 3) + std::string(30, 'z');
    rig::put(vserver_file, content);
    EXPECT_EQ(fw_update_vserver(), 0);
    EXPECT_EQ(rig::content(vserver_file), content);
    rig::erase(vserver_file);
    EXPECT_EQ(fw_update_vserver(), 0);
}

TEST(RecordList, ALinkSlotInsideTheRecordIsZeroedToo) {
    // The backup job list keeps its link 168 bytes before the record's end.
    const std::string record(2880, 'r');
    const ostra::RecordListLayout layout{"/etc/config/backup_schedule.conf", 2880, 2712};
    const std::optional<std::string> content =
        ostra::render_record_list(layout, {record.data(), record.data()});
    ASSERT_TRUE(content);
    ASSERT_EQ(content->size(), 16u + 2 * 2880);
    EXPECT_EQ(content->substr(0, 16), header(2, 2880, 2));
    std::string stored = record;
    stored.replace(2712, 8, 8, '\0');
    EXPECT_EQ(content->substr(16, 2880), stored);
    EXPECT_EQ(ostra::records_in(*content, 2880).size(), 2u);
    EXPECT_EQ(ostra::records_in(*content, 0).size(), 0u);
    EXPECT_EQ(ostra::records_in("short", 1).size(), 0u);
    EXPECT_FALSE(ostra::render_record_list({layout.path, 2880, 2880}, {}));
    EXPECT_FALSE(ostra::render_record_list({layout.path, 4, 0}, {}));
}
