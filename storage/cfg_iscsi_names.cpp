#include <ostra/storage/iscsi_names.h>

#include "built_in.h"
#include "storage/log.h"
#include "storage/names.h"
#include "storage/store.h"
#include "storage/store_keys.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <fmt/core.h>
#include <ostra/network/interfaces.h>
#include <ostra/system/identity.h>

using namespace ostra;
using namespace ostra::iscsi;

namespace {

constexpr Key company_info = keys::company_info;
constexpr Key uni_string = keys::uni_string;

constexpr size_t max_name_length = 223;
constexpr int model_buffer = 256;
constexpr int first_lan = 2;
constexpr size_t suffix_digits = 6;
constexpr size_t naa_digits = 32;
constexpr char uuidgen[] = "/sbin/uuidgen";

constexpr std::pair<std::string_view, std::string_view> model_replacements[] = {{"+", "plus"}, {" ", ""}};

bool is_name_character(char c) { return is_letter_or_digit(c) || c == '-' || c == '.' || c == ':'; }
bool is_hex_digit(char c) { return is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'f'); }

int refuse(const char *message) {
    iscsi_lib_log(log_error, "%s", message);
    return -EINVAL;
}

/// The check that a name passes or the message of its failure.
const char *whitespace_fault(std::string_view name) {
    return contains(name, " ") ? "iscsi name contains whitespace and it's not correct\n" : nullptr;
}
const char *structure_fault(std::string_view name) {
    return std::ranges::all_of(name, is_name_character) ? nullptr
                                                        : "iscsi name structure format is not correct\n";
}
const char *form_fault(std::string_view name) {
    if (name.starts_with("iqn.")) {
        const std::string_view date = name.substr(4, 8);
        const bool dated = date.size() == 8 && std::ranges::all_of(date.substr(0, 4), is_digit) &&
                           date[4] == '-' && std::ranges::all_of(date.substr(5, 2), is_digit) &&
                           date[7] == '.';
        return dated ? nullptr : "date-code format is not correct\n";
    }
    if (name.starts_with("eui.")) {
        const std::string_view id = name.substr(4);
        if (!std::ranges::all_of(id, is_hex_digit))
            return "eui-64 id is not ASCII-encoded hexadecimal digits\n";
        return id.size() == 16 ? nullptr : "eui-64 id is not 16 bytes len\n";
    }
    return "type designator string is not correct\n";
}

/// The LUN's index for a name, within the caller's hold; -1 when there is none.
int lun_by_name(const char *name) { return name ? index_of(Kind::lun, name).value_or(-1) : -1; }

int set_naa(int lun, const char *serial) {
    if (lun < 0)
        return lun;
    if (!serial)
        return -1;
    const StoreHold hold{StoreHold::write};
    const std::string section = lun_section(lun);
    const int mode = naa_mode(find(keys::lun_naa_naming.in(section)).value_or(""));
    (void)set(keys::lun_naa.in(section), naa_of(serial, mode).text);
    return lun;
}

int set_serial(int lun, const char *serial) {
    if (lun < 0)
        return lun;
    if (!serial)
        return -1;
    const StoreHold hold{StoreHold::write};
    (void)set(keys::lun_serial.in(lun_section(lun)), serial);
    return set_naa(lun, serial);
}

int copy_lun_value(int lun, const Key &key, char *buffer, int size) {
    if (lun < 0)
        return 0;
    const int length = copy_text(buffer, size, find(key.in(lun_section(lun))).value_or(""));
    return length > 0 ? length : -1;
}

} // namespace

namespace ostra::iscsi {

std::string naming_authority() {
    return to_lower(company_info.as_text(built_in::iscsi_naming_authority).get());
}

ModelWord model_word() {
    char model[model_buffer] = "";
    ModelWord result{"nas", ModelWord::fallback};
    if (Get_Display_Model_Name(model, sizeof model) >= 0) {
        result = {to_lower(model), ModelWord::unchanged};
        for (const auto &[from, to] : model_replacements)
            if (contains(result.word, from)) {
                result.word = replace_all(result.word, from, to);
                result.source = ModelWord::changed;
            }
    }
    iscsi_lib_log(log_info, "%s: model_name = %s.\n", "Handle_Model_Name", result.word.c_str());
    return result;
}

std::string generated_iqn_prefix() {
    return fmt::format("iqn.{}:{}:iscsi.", naming_authority(), model_word().word);
}

std::string target_iqn_prefix() {
    std::string prefix = find(keys::iqn_prefix).value_or("");
    if (prefix.empty() || contains_any(prefix, "+ ")) {
        prefix = generated_iqn_prefix();
        (void)set(keys::iqn_prefix, prefix);
    }
    std::string kept;
    for (const char c : prefix)
        if (c == '(' || c == ')')
            kept += ':';
        else if (is_name_character(c))
            kept += c;
    return kept;
}

std::string unit_suffix() {
    const StoreHold hold{StoreHold::write};
    std::string suffix = uni_string.as_text().get();
    if (suffix.empty()) {
        suffix = mac_suffix();
        (void)uni_string.write(suffix);
    }
    return to_lower("." + suffix);
}

std::string mac_suffix() {
    NIC_INFO info{};
    // Whatever the record holds is taken, as it always was.
    (void)NIC_Get_Info(&info, first_lan);
    const std::string mac = replace_all(field_text(info.hwaddr), ":", "");
    return mac.size() > suffix_digits ? mac.substr(mac.size() - suffix_digits) : mac;
}

std::string build_target_iqn(std::string &name) {
    name = to_lower(name);
    return target_iqn_prefix() + name + unit_suffix();
}

std::optional<std::string> new_unit_serial() {
    const Outcome outcome = Command{uuidgen}.capture_first_line();
    if (!outcome.started() || outcome.exit_status() == 127) {
        iscsi_lib_log(log_error, "can't execute \"uuidgen\"!\n");
        return std::nullopt;
    }
    std::string line = outcome.output.substr(0, outcome.output.find('\n') + 1);
    if (line.empty()) {
        iscsi_lib_log(log_error, "can't read the unit serial number!\n");
        return std::nullopt;
    }
    if (line.back() == '\n' || line.back() == '\r') {
        line.pop_back();
        iscsi_lib_log(log_info, "escape the last '\\n' or '\\r' char.\n");
    }
    return line;
}

Naa naa_of(std::string_view serial, int mode) {
    const std::vector<std::string_view> groups = split(serial, '-');
    const auto group = [&](size_t number) { return number < groups.size() ? groups[number] : ""; };
    const std::string_view last = group(4);
    std::string text;
    if (mode == NAA_NAMING_3_8_1)
        text = fmt::format("6001405{}{}{}{}{}", group(0), group(1), group(2), group(3), last.substr(0, 5));
    else
        text = fmt::format("6{}{}d{}d{}d{}d{}", mode == NAA_NAMING_ZAVO ? "0a3f9c" : "001405", group(0),
                           group(1), group(2), group(3), last.substr(0, 1));
    const int length = static_cast<int>(text.size());
    text.resize(std::min(text.size(), naa_digits));
    return {text, length};
}

int naa_mode(std::string_view naming) {
    if (naming == "zavo")
        return NAA_NAMING_ZAVO;
    return naming == "3.8.1" ? NAA_NAMING_3_8_1 : NAA_NAMING_USUAL;
}

} // namespace ostra::iscsi

char *get_target_iqn_prefix(int size, char *buffer) {
    if (buffer)
        copy_text(buffer, size, target_iqn_prefix());
    return buffer;
}

int iscsi_check_iscsi_iqn_format() {
    const ModelWord model = model_word();
    if (model.source == ModelWord::fallback)
        return -1;
    const std::string prefix = target_iqn_prefix();
    const std::string expected = fmt::format("iqn.{}:{}:iscsi.", naming_authority(), model.word);
    if (!contains(prefix, expected))
        (void)set(keys::iqn_prefix, expected);
    return 0;
}

int iscsi_check_iscsi_name_format(const char *name) {
    if (!name)
        return -EINVAL;
    const std::string_view text = name;
    if (text.size() > max_name_length)
        return refuse("iscsi name len > 223 chars and it's not correct\n");
    for (const auto check : {whitespace_fault, structure_fault, form_fault})
        if (const char *fault = check(text))
            return refuse(fault);
    return 0;
}

int iscsi_check_iscsi_name_struct(const char *name) {
    if (!name)
        return -EINVAL;
    const char *fault = structure_fault(name);
    return fault ? refuse(fault) : 0;
}

int iscsi_check_iscsi_name_contain_whitespace(const char *name) {
    if (!name)
        return -EINVAL;
    const char *fault = whitespace_fault(name);
    return fault ? refuse(fault) : 0;
}

int Serial_To_NAA(const char *serial, char *buffer, int size, int mode) {
    if (!serial || !buffer)
        return -1;
    const Naa naa = naa_of(serial, mode);
    copy_text(buffer, size, naa.text);
    return naa.length;
}

int CFG_Set_LUN_NAA_By_Index(int lun_index, const char *serial) { return set_naa(lun_index, serial); }

int CFG_Set_LUN_NAA_By_Name(const char *lun_name, const char *serial) {
    const StoreHold hold{StoreHold::write};
    return set_naa(lun_by_name(lun_name), serial);
}

int CFG_Get_LUN_NAA(int lun_index, char *buffer, int size) {
    return copy_lun_value(lun_index, keys::lun_naa, buffer, size);
}

int CFG_Set_LUN_Serial_Num_By_Index(int lun_index, const char *serial) {
    return set_serial(lun_index, serial);
}

int CFG_Set_LUN_Serial_Num_By_Name(const char *lun_name, const char *serial) {
    const StoreHold hold{StoreHold::write};
    return set_serial(lun_by_name(lun_name), serial);
}

int CFG_Get_LUN_Serial_Num(int lun_index, char *buffer, int size) {
    return copy_lun_value(lun_index, keys::lun_serial, buffer, size);
}
