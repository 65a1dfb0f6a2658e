/*
 * Builds a datagram from fuzzed pieces, has the library turn it into a record and compares that
 * with a second, simpler reader. next_item makes the items; read_model walks them through apply
 * and settles the ports and the firmware text once the last one is in. Items act in the order
 * sent, and some count only if they match the interface MAC or name that an earlier one set. If
 * the datagram ends on a whole item, the comparison is repeated with a cut-off item added.
 */
#include "fuzz/fuzz.h"
#include "netservices/discover_reply.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <optional>

// Whatever a unit sends, a datagram becomes a record only when it is a reply of the kind asked for, and
// the record then holds exactly what the reply's whole items carry, as a model of the items read them:
// every text ends within its field, every number is the one sent. An item whose length runs past the end
// ends the reading and changes nothing, and no byte outside the datagram is read.

namespace {

using Bytes = std::string;

// The sender's MAC is in bytes 0 to 5, the mark "Se" in 6 and 7 and the kind in byte 10; the items
// start at byte 16.
constexpr size_t header_size = 16;
constexpr unsigned char known_mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr char known_name[] = "eth0";

/// The record as the model reads it, in texts of any length cut to their fields when set.
struct Model {
    std::string name, address, access_type, model, display_model, firmware, build, serial, cloud_name,
        second_name, mac, interface_name, interface_text[2];
    int web_port = 0, access_port = 0;
    uint32_t flags = 0, link_speed = 3;
    std::array<unsigned char, 6> interface_mac{};
    std::array<unsigned char, 4> address_bytes{};
    std::string build_text;
    // Set but empty differs from unset: an item with an empty text still replaces the firmware
    // with nothing.
    std::optional<std::string> full_version;
    bool read_to_end = false; ///< the last item ends where the datagram does
};

/// A text as a field of `size` bytes keeps it: up to its NUL, at most one byte short of the field.
std::string fit(std::string_view text, size_t size) {
    // With a field of 16 bytes, a text of 20 characters is kept as its first 15. A text without a
    // NUL gives npos, so size - 1 decides.
    return std::string{text.substr(0, std::min(text.find('\0'), size - 1))};
}

// One whole item: type, length, data. Offsets count from the type byte, so the data starts at 2,
// and a read that would pass the item's end gives no value, even if the datagram goes on.
struct ModelItem {
    std::string_view bytes; // from the type byte on

    std::optional<uint32_t> word(size_t at) const {
        if (at + 4 > bytes.size())
            return std::nullopt;
        uint32_t value = 0;
        // Little-endian: starting at the highest byte, 03 01 00 00 gives 259.
        for (size_t i = 4; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    }
    std::optional<unsigned char> byte(size_t at) const {
        if (at >= bytes.size())
            return std::nullopt;
        return static_cast<unsigned char>(bytes[at]);
    }
    std::optional<std::string_view> span(size_t at, size_t count) const {
        if (at + count > bytes.size())
            return std::nullopt;
        return bytes.substr(at, count);
    }
    std::string_view text(size_t at) const {
        if (at >= bytes.size())
            return {};
        const std::string_view rest = bytes.substr(at);
        return rest.substr(0, rest.find('\0'));
    }
};

bool same(std::string_view bytes, std::span<const unsigned char> array) {
    return bytes.size() == array.size() && std::memcmp(bytes.data(), array.data(), array.size()) == 0;
}

// A mantissa of 0 or 1 makes the exponent itself the speed. Otherwise the mantissa is multiplied
// by 10 at least once: 25 with exponent 2 gives 2500, and with exponent 0 it gives 250.
void put_speed(Model &model, unsigned char exponent, uint32_t mantissa) {
    if (mantissa <= 1) {
        model.link_speed = exponent;
        return;
    }
    uint64_t speed = mantissa;
    for (int i = 0; i < std::max<int>(exponent, 1); ++i) {
        speed *= 10;
        if (speed > UINT32_MAX) {
            speed = UINT32_MAX;
            break;
        }
    }
    model.link_speed = static_cast<uint32_t>(speed);
}

// The sub-type fills bytes 2 to 5 and most values start at byte 7, so a number there needs an item
// of at least 11 bytes. In a shorter one it is ignored.
void apply_extended(const ModelItem &item, Model &model) {
    const auto sub_type = item.word(2);
    if (!sub_type)
        return;
    const uint32_t type = *sub_type;
    if (type == 259 && item.word(7).value_or(0) != 0)
        model.access_type = "https";
    else if (type == 263 && item.word(7))
        model.access_port = static_cast<int>(*item.word(7));
    else if (type == 552)
        model.cloud_name = fit(item.text(7), 64);
    else if (type == 622)
        model.build_text = item.text(7).substr(0, 16);
    else if (type == 629)
        model.second_name = fit(item.text(7), 64);
    else if (type == 634 && item.word(7)) {
        // Puts the letter before the firmware read so far: "4.3.6" becomes "h4.3.6". If the
        // version item comes later, the letter stands alone until apply joins the two. Bit 16 wins
        // over bit 18.
        if (*item.word(7) & 1U << 16)
            model.firmware = fit("h" + model.firmware, 16);
        else if (*item.word(7) & 1U << 18)
            model.firmware = fit("c" + model.firmware, 16);
    } else if (type == 1024)
        model.full_version = std::string{item.text(7).substr(0, 64)};
    else if (type == 613 && item.word(7)) {
        // Bit 1 decides first. Otherwise a value of 32 gives 160, and 160, which has bit 7 too,
        // gives 288; with neither bit 1 nor bit 5 the flags stay as they were.
        if (*item.word(7) & 2)
            model.flags = 2;
        else if (*item.word(7) & 32)
            model.flags = *item.word(7) & 128 ? 288 : 160;
    } else if (type >= 402 && type <= 409) {
        // Counts only if the MAC is the one that an earlier interface item set; before that the
        // model's MAC is all zeros.
        if (item.span(24, 6) && item.byte(30) && same(*item.span(24, 6), model.interface_mac))
            model.link_speed = *item.byte(30);
    } else if (type >= 861 && type <= 892) {
        // An interface item is taken only if it carries the sender's own address, so a unit with
        // several interfaces is described by the one it answered from.
        if (!item.span(42, 4) || !same(*item.span(42, 4), model.address_bytes))
            return;
        if (const auto mac = item.span(24, 6))
            std::memcpy(model.interface_mac.data(), mac->data(), 6);
        model.interface_name = fit(item.text(7), 32);
        if (item.byte(30) && item.word(113))
            put_speed(model, *item.byte(30), *item.word(113));
        // Replaces the flags, with bit 29 added if the word at 109 is there and nonzero, and bit
        // 28 if the text at 77 starts with "pci".
        if (const auto flags = item.word(55))
            model.flags = *flags | (item.word(109).value_or(0) != 0 ? 1U << 29 : 0) |
                          (item.text(77).starts_with("pci") ? 1U << 28 : 0);
    } else if (type >= 893 && type <= 924) {
        const auto slot = item.byte(24);
        if (slot && *slot < 2 && item.text(7) == model.interface_name)
            model.interface_text[*slot] = fit(item.text(25), 64);
    }
}

void apply(const ModelItem &item, Model &model) {
    switch (static_cast<unsigned char>(item.bytes[0])) {
    case 1:
        model.name = fit(item.text(2), 33);
        break;
    case 2:
        if (const auto version = item.byte(2)) {
            // The high half of the byte is the major number and the low half the minor: 0x43 with
            // the text "0998" gives "4.3.0998".
            const std::string text =
                fmt::format("{}.{}.{}", *version >> 4, *version & 15, item.text(4).substr(0, 6));
            const bool lettered = !model.firmware.empty() && model.firmware[0] > '9';
            model.firmware = fit(lettered ? model.firmware.substr(0, 1) + text : text, 16);
        }
        break;
    case 40:
        model.model = fit(item.text(2), 16);
        break;
    case 45:
        model.build = fit(item.text(2), 16);
        break;
    case 53:
        if (const auto port = item.word(2)) {
            // Resets both ports and the type, so items that change the access port or type last
            // only if they come after this one.
            model.web_port = model.access_port = static_cast<int>(*port);
            model.access_type = "http";
        }
        break;
    case 73:
        model.display_model = fit(item.text(2), 16);
        break;
    case 76:
        model.serial = fit(item.text(2), 16);
        break;
    case 202:
        apply_extended(item, model);
        break;
    default:
        break;
    }
}

Model read_model(std::string_view datagram, const std::array<unsigned char, 4> &sender) {
    Model model;
    model.address = fmt::format("{}.{}.{}.{}", sender[0], sender[1], sender[2], sender[3]);
    model.address_bytes = sender;
    const auto *mac = reinterpret_cast<const unsigned char *>(datagram.data());
    model.mac = fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", mac[0], mac[1], mac[2], mac[3],
                            mac[4], mac[5]);
    size_t at = header_size;
    while (at + 2 <= datagram.size()) {
        // The length byte counts the data alone, so an item of length 0 still moves the reading on
        // by 2 and the loop ends.
        const size_t length = 2 + static_cast<unsigned char>(datagram[at + 1]);
        if (at + length > datagram.size())
            break;
        apply(ModelItem{datagram.substr(at, length)}, model);
        at += length;
    }
    model.read_to_end = at == datagram.size();
    // With web port 8080 and access port 443, https keeps 443 while http falls back to 8080. A
    // missing access port takes the web port, and equal ports mean http.
    if (model.access_port == 0 || (model.access_port != model.web_port && model.access_type == "http")) {
        model.access_port = model.web_port;
        model.access_type = "http";
    } else if (model.access_port == model.web_port) {
        model.access_type = "http";
    }
    if (model.full_version) {
        // Cut at the first space: "5.1.0.2348 build" leaves "5.1.0.2348". The build text is then
        // ignored.
        model.firmware = fit(model.full_version->substr(0, model.full_version->find(' ')), 16);
    } else if (!model.build_text.empty()) {
        const std::string version = model.firmware + "." + model.build_text;
        // Joined only if it fits with its NUL: "4.3.6" and "0998" give "4.3.6.0998", while a
        // longer result leaves the firmware as it was, not cut.
        if (version.size() < 16)
            model.firmware = version;
    }
    return model;
}

/// The field's text, which must end within the field.
template <size_t size>
std::string_view ended(const char (&field)[size]) {
    // Checked first, since turning the field into a view reads up to a NUL and would run past a
    // field without one.
    CHECK(std::memchr(field, '\0', size) != nullptr);
    return field;
}

void check_record(const DISCOVER_INFO &record, const Model &model) {
    CHECK(ended(record.name) == model.name);
    CHECK(ended(record.address) == model.address);
    CHECK(record.web_port == model.web_port);
    CHECK(ended(record.access_type) == model.access_type);
    CHECK(record.access_port == model.access_port);
    CHECK(ended(record.model) == model.model);
    CHECK(ended(record.display_model) == model.display_model);
    CHECK(ended(record.firmware) == model.firmware);
    CHECK(ended(record.build) == model.build);
    CHECK(ended(record.serial) == model.serial);
    CHECK(ended(record.cloud_name) == model.cloud_name);
    CHECK(ended(record.cloud_domain).empty());
    CHECK(ended(record.mac) == model.mac);
    CHECK(ended(record.second_name) == model.second_name);
    CHECK(std::ranges::equal(record.interface_mac, model.interface_mac));
    CHECK(std::ranges::equal(record.address_bytes, model.address_bytes));
    CHECK(record.flags == model.flags);
    CHECK(record.link_speed == model.link_speed);
    CHECK(ended(record.interface_name) == model.interface_name);
    CHECK(ended(record.interface_text[0]) == model.interface_text[0]);
    CHECK(ended(record.interface_text[1]) == model.interface_text[1]);
}

// Both ends of each range that apply_extended tests are here, along with its single values.
constexpr uint32_t sub_types[] = {259, 263, 552, 622, 629, 634, 1024, 613, 402, 409, 861, 892, 893, 924};
constexpr unsigned char item_types[] = {1, 2, 40, 45, 53, 73, 76, 202, 202, 202};

void put_bytes(Bytes &item, size_t at, std::string_view bytes) {
    if (at + bytes.size() <= item.size())
        item.replace(at, bytes.size(), bytes);
}

/// An item as units send them, now and then with the values that tie it to the sender and to other items.
Bytes next_item(FuzzedDataProvider &input, std::string_view sender) {
    const unsigned char type =
        input.ConsumeBool() ? input.PickValueInArray(item_types) : input.ConsumeIntegral<unsigned char>();
    const auto length = input.ConsumeIntegralInRange<size_t>(0, 255);
    Bytes item(2 + length, '\0');
    item[0] = static_cast<char>(type);
    item[1] = static_cast<char>(length);
    const std::string data = input.ConsumeBytesAsString(length);
    item.replace(2, data.size(), data);
    if (type != 202)
        return item;
    const uint32_t sub_type = input.ConsumeBool() ? input.PickValueInArray(sub_types)
                                                  : input.ConsumeIntegralInRange<uint32_t>(400, 930);
    const char word[4] = {static_cast<char>(sub_type), static_cast<char>(sub_type >> 8),
                          static_cast<char>(sub_type >> 16), static_cast<char>(sub_type >> 24)};
    put_bytes(item, 2, {word, 4});
    if (input.ConsumeBool())
        put_bytes(item, 42, sender);
    if (input.ConsumeBool())
        put_bytes(item, 24, {reinterpret_cast<const char *>(known_mac), 6});
    if (input.ConsumeBool())
        put_bytes(item, 7, {known_name, sizeof known_name});
    return item;
}

} // namespace

void fuzz(FuzzedDataProvider &input) {
    std::array<unsigned char, 4> sender{};
    for (unsigned char &octet : sender)
        octet = input.ConsumeIntegral<unsigned char>();
    const std::string_view sender_bytes{reinterpret_cast<const char *>(sender.data()), sender.size()};

    Bytes datagram;
    if (input.ConsumeBool()) {
        // 6 + 2 + 2 + 1 + 5 bytes make the 16 of the header, unless the input runs out first.
        datagram = input.ConsumeBytesAsString(6);
        datagram += input.ConsumeBool() ? "Se" : input.ConsumeBytesAsString(2);
        datagram += input.ConsumeBytesAsString(2);
        datagram += static_cast<char>(input.ConsumeBool() ? input.PickValueInArray({1, 5})
                                                          : input.ConsumeIntegral<unsigned char>());
        datagram += input.ConsumeBytesAsString(5);
        for (size_t n = input.ConsumeIntegralInRange<size_t>(0, 12); n > 0; --n)
            datagram += next_item(input, sender_bytes);
        if (input.ConsumeBool() && !datagram.empty())
            datagram.resize(input.ConsumeIntegralInRange<size_t>(0, datagram.size() - 1));
    }
    datagram += input.ConsumeRemainingBytesAsString();

    // The reader sees exactly the datagram's bytes, so that a read past them is caught.
    const auto copy = std::make_unique_for_overwrite<unsigned char[]>(datagram.size());
    std::memcpy(copy.get(), datagram.data(), datagram.size());
    const std::span<const unsigned char> bytes{copy.get(), datagram.size()};

    in_addr from{};
    std::memcpy(&from.s_addr, sender.data(), sender.size());
    for (const uint8_t kind : {ostra::discover_broadcast_reply, ostra::discover_detail_reply}) {
        const bool reply = datagram.size() >= header_size && datagram[6] == 'S' && datagram[7] == 'e' &&
                           static_cast<unsigned char>(datagram[10]) == kind;
        CHECK(ostra::is_discover_reply(bytes, kind) == reply);
    }
    if (datagram.size() < header_size)
        return;

    // Starts zeroed, although the model expects a link speed of 3 without any item: the library
    // has to fill that in itself.
    DISCOVER_INFO record{};
    ostra::fill_discover_record(record, bytes, from);
    const Model model = read_model(datagram, sender);
    check_record(record, model);
    // After an incomplete item, added bytes could complete it and change the record.
    if (!model.read_to_end)
        return;

    // An item cut off by the datagram's end is not read: the record is the same without it.
    const size_t length = 1 + datagram.size() % 255;
    const Bytes longer = datagram + static_cast<char>(0xca) + static_cast<char>(length) +
                         std::string(datagram.size() * 7 % length, 'x');
    const auto longer_copy = std::make_unique_for_overwrite<unsigned char[]>(longer.size());
    std::memcpy(longer_copy.get(), longer.data(), longer.size());
    DISCOVER_INFO again{};
    ostra::fill_discover_record(again, {longer_copy.get(), longer.size()}, from);
    check_record(again, model);
}
