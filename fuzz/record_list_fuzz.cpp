/*
 * Each input drives one of two checks on files made of a 16-byte header and fixed-size records.
 * One reads a server list, writes it back and compares the file with records cut straight from the
 * input bytes; the other runs the trigger upgrade and compares the file with one built here from
 * the defaults and the old records. Both compare records as byte strings with the link zeroed.
 */
#include "core/render_record_list.h"
#include "fuzz/fuzz.h"

#include <cstring>
#include <ostra/netservices/firewall.h>

// Whatever a list file holds, its readers give every whole record after the header as the file holds it,
// and writing what was read stores a current header and the same records, which read back the same. An
// older port-trigger file (version 1) upgrades to the default triggers followed by each old one switched
// on; a file of another version stays as it is, and one shorter than its header goes.

namespace {

constexpr char vserver_file[] = "/etc/config/fw_vserver.conf";
constexpr char trigger_file[] = "/etc/config/fw_special_application.conf";
constexpr char default_trigger_file[] = "/etc/fw_special_application.conf.default";

// The words are stored in the host's byte order, which puts the count at byte 8, where
// check_read_and_write picks it up.
std::string header(uint32_t version, uint32_t size, uint32_t count) {
    const uint32_t words[4] = {version, size, count, 0};
    return {reinterpret_cast<const char *>(words), sizeof words};
}

/// Records of fuzzed bytes, the rest of each record zero.
template <typename Record>
std::vector<std::string> next_records(FuzzedDataProvider &input, size_t most) {
    std::vector<std::string> records;
    for (size_t n = input.ConsumeIntegralInRange<size_t>(0, most); n > 0; --n) {
        std::string record = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<size_t>(0, 64));
        // A spent input yields fewer bytes or none, so this resize is what makes each record
        // exactly sizeof(Record) and keeps joined records aligned.
        record.resize(sizeof(Record), '\0');
        records.push_back(std::move(record));
    }
    return records;
}

template <typename Record>
std::string without_link(std::string record) {
    // In a list the link holds an address, in a file any bytes at all. Expected files are built
    // from zeroed links too, so a writer that stored an address would fail.
    std::memset(record.data() + offsetof(Record, next), 0, sizeof(void *));
    return record;
}

template <typename Record>
std::vector<std::string> stored(const Record *list) {
    std::vector<std::string> records;
    for (; list; list = list->next)
        records.push_back(without_link<Record>({reinterpret_cast<const char *>(list), sizeof(Record)}));
    return records;
}

std::string joined(const std::vector<std::string> &records) {
    std::string text;
    for (const std::string &record : records)
        text += record;
    return text;
}

void check_read_and_write(FuzzedDataProvider &input) {
    std::string file;
    if (input.ConsumeBool()) {
        const auto version = input.ConsumeIntegralInRange<uint32_t>(0, 3);
        const auto size =
            input.ConsumeBool() ? uint32_t{sizeof(FW_VSERVER)} : input.ConsumeIntegral<uint32_t>();
        file = header(version, size, input.ConsumeIntegral<uint32_t>());
        file += joined(next_records<FW_VSERVER>(input, 4));
    }
    // After a header these loose bytes can add whole records or a partial one; without a header
    // the file may be shorter than 16 bytes.
    file += input.ConsumeRandomLengthString(2 * sizeof(FW_VSERVER));
    rig::put(vserver_file, file);

    std::vector<std::string> whole;
    // Only the file's length decides what is expected, not the header's version, size or count.
    // With 100-byte records, a 250-byte file has records at 16 and 116, and its last 34 bytes are
    // dropped.
    for (size_t at = 16; file.size() >= 16 && at + sizeof(FW_VSERVER) <= file.size();
         at += sizeof(FW_VSERVER))
        whole.push_back(without_link<FW_VSERVER>(file.substr(at, sizeof(FW_VSERVER))));
    uint32_t count = 0;
    if (file.size() >= 16)
        std::memcpy(&count, file.data() + 8, sizeof count);
    // The count comes from the header, not from the records present: a header that says 7 over two
    // records gives 7, and a count above INT_MAX gives INT_MAX.
    CHECK(fw_count_vserver() ==
          (file.size() < 16 ? 0 : static_cast<int>(std::min<uint32_t>(count, INT_MAX))));

    FW_VSERVER *list = FW_Get_Vserver();
    CHECK(stored(list) == whole);
    CHECK(fw_write_vserver(list) == 0);
    FW_Free_Vserver(list);
    // An empty list, here a null pointer, must still write a bare header with a count of 0.
    CHECK(rig::content(vserver_file) ==
          header(2, sizeof(FW_VSERVER), static_cast<uint32_t>(whole.size())) + joined(whole));
    CHECK(fw_count_vserver() == static_cast<int>(whole.size()));
    list = FW_Get_Vserver();
    CHECK(stored(list) == whole);
    FW_Free_Vserver(list);
}

void check_upgrade(FuzzedDataProvider &input) {
    const std::vector<std::string> defaults = next_records<FW_SPECIAL_APPLICATION>(input, 3);
    // The header says 0 records even when defaults follow, so the upgrade has to find them by the
    // file's length.
    rig::put(default_trigger_file, header(2, sizeof(FW_SPECIAL_APPLICATION), 0) + joined(defaults));
    const uint32_t version = input.ConsumeBool() ? 1 : input.ConsumeIntegral<uint32_t>();
    const std::vector<std::string> old = next_records<FW_SPECIAL_APPLICATION>(input, 3);
    const std::string file =
        header(version, sizeof(FW_SPECIAL_APPLICATION), input.ConsumeIntegral<uint32_t>()) + joined(old) +
        input.ConsumeRandomLengthString(64);
    const bool shortened = input.ConsumeBool();
    const std::string stored_file =
        shortened ? file.substr(0, input.ConsumeIntegralInRange<size_t>(0, 15)) : file;
    rig::put(trigger_file, stored_file);

    CHECK(fw_update_special_application() == 0);
    if (shortened) {
        CHECK(!rig::present(trigger_file));
        return;
    }
    if (version != 1) {
        CHECK(rig::content(trigger_file) == stored_file);
        return;
    }
    std::vector<std::string> expected;
    expected.reserve(defaults.size() + old.size());
    for (const std::string &record : defaults)
        expected.push_back(without_link<FW_SPECIAL_APPLICATION>(record));
    // Whole records after the header, as a reader takes them.
    const std::string after = file.substr(16);
    for (size_t at = 0; at + sizeof(FW_SPECIAL_APPLICATION) <= after.size();
         at += sizeof(FW_SPECIAL_APPLICATION)) {
        FW_SPECIAL_APPLICATION record;
        std::memcpy(static_cast<void *>(&record), after.data() + at, sizeof record);
        // Set whatever the old value was; every other byte outside the link must survive the
        // upgrade.
        record.enable = 1;
        expected.push_back(
            without_link<FW_SPECIAL_APPLICATION>({reinterpret_cast<const char *>(&record), sizeof record}));
    }
    CHECK(rig::content(trigger_file) ==
          header(2, sizeof(FW_SPECIAL_APPLICATION), static_cast<uint32_t>(expected.size())) +
              joined(expected));
    // A current file is left alone from then on.
    CHECK(fw_update_special_application() == 0);
    // Running the upgrade twice must not put the defaults in front again.
    CHECK(rig::content(trigger_file) ==
          header(2, sizeof(FW_SPECIAL_APPLICATION), static_cast<uint32_t>(expected.size())) +
              joined(expected));
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    if (input.ConsumeBool())
        check_read_and_write(input);
    else
        check_upgrade(input);
}
