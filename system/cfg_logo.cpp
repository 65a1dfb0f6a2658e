#include <ostra/system/logo.h>

#include "core/ini_file.h"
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
// [LOGO], through the field calls, whose own results the setters give: 0 or a negative errno value.
constexpr Text upload_path = Key{"LOGO", "Upload LOGO Image Path", main_config, Via::field}.as_text();
constexpr Text default_path = upload_path.named("Default LOGO Image Path");
constexpr Number counter = upload_path.key().named("PIC Counter").as_number(0);
constexpr Number shown_index = upload_path.key().named("Show PIC Index").as_number(0);
constexpr Text size_limit = upload_path.named("LOGO Image Size Limitation");
constexpr Text system_device = Key{"System", "System Device", main_config, Via::field}.as_text();
constexpr int lowest_counter = 10;
constexpr int last_picture = 6;
/// The room that callers have always left beside a name: the preview folder and a NUL, and for the store
/// some bytes more than its folder takes.
constexpr long preview_room = 17;
constexpr long store_room = 26;

constexpr Switch logo_support{"System", "ChangeLogo Support", Default::on, OnWhen::not_false};

/// The key name of a picture; nothing for an index that no picture has.
std::optional<std::string> picture_key(int index) {
    if (index == 0)
        return upload_path.name.c_str();
    if (index >= 1 && index <= last_picture)
        return fmt::format("PIC{} LOGO Image Path", index);
    return std::nullopt;
}

std::string picture_path(int index) {
    const auto key = picture_key(index);
    return key ? upload_path.named(*key).get() : "";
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
    // A picture that is not set leaves the buffer as it was.
    if (const auto key = picture_key(index); key && buffer)
        if (const auto path = upload_path.named(*key).find())
            copy_text(buffer, size, *path);
    return 1;
}

int LOGO_Set_PIC(const char *path, int index) {
    const auto key = picture_key(index);
    return !key || upload_path.named(*key).store(path) == 0;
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
    // Key names match in any letter case: this is the upload's key.
    return upload_path.exists();
}

int LOGO_Get_Counter() { return std::max(counter.get(), lowest_counter); }

int LOGO_Set_Counter(int number) { return counter.store(std::to_string(number)); }
int LOGO_Get_Index() { return shown_index.get(); }
int LOGO_Set_Index(const char *index) { return shown_index.store(index); }
int LOGO_Set_Default(const char *path) { return default_path.store(path); }
int LOGO_Set_Upload(const char *path) { return upload_path.store(path); }
int LOGO_Set_Limit(const char *limit) { return size_limit.store(limit); }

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
    IniFile settings = IniFile::for_writing(main_config);
    upload_path.set(settings, in_store("upload_logo_img.gif"));
    for (int index = 1; index <= last_picture; ++index)
        upload_path.named(*picture_key(index)).set(settings, in_store(stored_picture(index)));
    default_path.set(settings, in_store("default_logo_img.gif"));
    counter.set(settings, lowest_counter);
    shown_index.set(settings, 0);
    size_limit.set(settings, "20480");
    return settings.save();
}

int mount_flash() {
    return Command{"/bin/mount", system_device.get() + "2", picture_store}.run().exit_status();
}

int umount_flash() { return Command{"/bin/umount", picture_store}.run().exit_status(); }
