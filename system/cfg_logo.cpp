#include <ostra/system/logo.h>

#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fmt/core.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char picture_store[] = "/etc/config/logo";
constexpr char web_root[] = "/home/httpd";
constexpr std::string_view preview_folder = "/v3_menu/images/";
constexpr char section[] = "LOGO";
constexpr char upload_key[] = "Upload LOGO Image Path";
constexpr char counter_key[] = "PIC Counter";
constexpr char index_key[] = "Show PIC Index";
constexpr char default_key[] = "Default LOGO Image Path";
constexpr char limit_key[] = "LOGO Image Size Limitation";
constexpr int lowest_counter = 10;
constexpr int last_picture = 6;
/// The room that callers have always left beside a name: the preview folder and a NUL, and for the store
/// some bytes more than its folder takes.
constexpr long preview_room = 17;
constexpr long store_room = 26;

constexpr Switch logo_support{"System", "ChangeLogo Support", Default::on, OnWhen::not_false};

std::optional<std::string> picture_key(int index) {
    if (index == 0)
        return upload_key;
    if (index >= 1 && index <= last_picture)
        return fmt::format("PIC{} LOGO Image Path", index);
    return std::nullopt;
}

std::optional<std::string> logo_setting(ZString key) {
    char value[PATH_MAX] = {};
    if (Conf_Get_Field(main_config, section, key.c_str(), value, sizeof value) != 0)
        return std::nullopt;
    return value;
}

std::string picture_path(int index) {
    const auto key = picture_key(index);
    return key ? logo_setting(*key).value_or("") : "";
}

int write_logo_setting(ZString key, ZString value) {
    return Conf_Set_Field(main_config, section, key.c_str(), value.c_str());
}

std::string in_store(std::string_view name) { return fmt::format("{}/{}", picture_store, name); }
std::string stored_picture(int64_t number) { return fmt::format("pic{}_logo_img.gif", number); }
std::string preview_of(std::string_view name) { return fmt::format("{}{}", preview_folder, name); }

// The exit status that "cp -f" and "rm -f" would give.
int copy_status(ZString source, ZString target) { return copy_file(source, target) ? 0 : 1; }
int remove_status(ZString path) { return remove_file(path) ? 0 : 1; }

int first_failure(int first, int second) { return first != 0 ? first : second; }

} // namespace

int Is_Logo_Support() { return logo_support.get(); }
int LOGO_Start() { return init_script("logo.sh").exit_status(); }

int LOGO_Get_PIC(char *buffer, int size, int index) {
    if (const auto key = picture_key(index); key && buffer)
        Conf_Get_Field(main_config, section, key->c_str(), buffer, size);
    return 1;
}

int LOGO_Set_PIC(const char *path, int index) {
    const auto key = picture_key(index);
    return !key || write_logo_setting(*key, path) == 0;
}

int LOGO_Get_Preview_PIC(char *buffer, int size, int index) {
    const std::string path = picture_path(index);
    const std::string_view name = base_name(path);
    if (!buffer || static_cast<long>(name.size()) + preview_room > size)
        return 0;
    copy_text(buffer, size, preview_of(name));
    return 1;
}

int logo_get_full_path(char *buffer, int size, const char *name) {
    if (!buffer || !name || static_cast<long>(strlen(name)) + store_room > size)
        return 0;
    copy_text(buffer, size, in_store(name));
    return 1;
}

int LOGO_Check_Session_Exist() {
    return Conf_Get_Field(main_config, section, "UPLOAD LOGO Image Path", nullptr, 0) == 0;
}

int LOGO_Get_Counter() {
    return std::max(leading_int(logo_setting(counter_key).value_or("")), lowest_counter);
}

int LOGO_Set_Counter(int counter) { return write_logo_setting(counter_key, std::to_string(counter)); }
int LOGO_Get_Index() { return leading_int(logo_setting(index_key).value_or("")); }
int LOGO_Set_Index(const char *index) { return write_logo_setting(index_key, index); }
int LOGO_Set_Default(const char *path) { return write_logo_setting(default_key, path); }
int LOGO_Set_Upload(const char *path) { return write_logo_setting(upload_key, path); }
int LOGO_Set_Limit(const char *limit) { return write_logo_setting(limit_key, limit); }

int LOGO_Replace_PIC() {
    sync();
    const std::string upload = picture_path(0);
    if (looks_like_option(upload))
        return -1;
    const std::string name = stored_picture(int64_t{LOGO_Get_Counter()} + 1);
    const int stored = copy_status(upload, in_store(name));
    return first_failure(stored, copy_status(upload, web_root + preview_of(name)));
}

int LOGO_Remove(int index) {
    // No picture has that index, so there is nothing to remove; rm reports that as 1.
    if (!picture_key(index))
        return 1;
    sync();
    const std::string path = picture_path(index);
    if (looks_like_option(path))
        return -1;
    const int removed = remove_status(path);
    return first_failure(removed, remove_status(web_root + preview_of(base_name(path))));
}

int LOGO_Init() {
    bool written = write_logo_setting(upload_key, in_store("upload_logo_img.gif")) == 0;
    for (int index = 1; index <= last_picture; ++index)
        written = write_logo_setting(*picture_key(index), in_store(stored_picture(index))) == 0 && written;
    for (const auto &[key, value] : {std::pair{default_key, in_store("default_logo_img.gif")},
                                     {counter_key, std::to_string(lowest_counter)},
                                     {index_key, "0"},
                                     {limit_key, "20480"}})
        written = write_logo_setting(key, value) == 0 && written;
    return written;
}

int mount_flash() {
    char device[80] = {};
    Conf_Get_Field(main_config, "System", "System Device", device, sizeof device);
    return Command{"/bin/mount", std::string{device} + "2", picture_store}.run().exit_status();
}

int umount_flash() { return Command{"/bin/umount", picture_store}.run().exit_status(); }
