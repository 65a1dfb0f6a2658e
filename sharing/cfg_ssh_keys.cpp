#include <ostra/sharing/ssh_keys.h>

#include "core/ini_file.h"
#include "core/record.h"
#include "core/setting.h"
#include "support/account.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/lock_file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "support/text.h"

#include <cerrno>
#include <ctime>
#include <fmt/core.h>
#include <ostra/platform/ini.h>
#include <ostra/platform/volumes.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(SSHD_USER_KEY) == 8244);

namespace {

constexpr char lock_path[] = "/var/lock/sshd_user_key_config.lock";
constexpr char record_name[] = ".authorized_keys.conf";
constexpr char key_file_name[] = "authorized_keys";
constexpr char administrators[] = "administrators";
constexpr int key_limit = 100;
/// A key of a record: in the section of the record's id, in the user's file of records, which is only ever
/// reached through a private copy (see RecordCopy).
constexpr Key record_key(ZString name) { return Key{"", name, ""}; }
constexpr Key record_enable = record_key("enable");
constexpr Key record_title = record_key("title");

using RecordField = Field<SSHD_USER_KEY>;
// The record's keys in the order in which they are written. Its id is the name of its section; the "id" key
// repeats it.
constexpr RecordField record_fields[] = {
    RecordField::text<&SSHD_USER_KEY::id>(record_key("id").as_text()),
    RecordField::text<&SSHD_USER_KEY::user>(record_key("user").as_text()),
    RecordField::text<&SSHD_USER_KEY::title>(record_title.as_text()),
    RecordField::text<&SSHD_USER_KEY::key>(record_key("key").as_text()),
    RecordField::text<&SSHD_USER_KEY::fingerprint>(record_key("fingerprint").as_text()),
    {&SSHD_USER_KEY::enable, record_enable.as_number(1)},
    {&SSHD_USER_KEY::create_time, record_key("create_time").as_number(1)},
};
constexpr Fields key_record{record_fields};

constexpr std::pair<int, const char *> result_names[] = {
    {SSH_RESULT_OK, "SSH_RESULT_OK"},
    {SSH_RESULT_FAIL, "SSH_RESULT_FAIL"},
    {SSH_RESULT_USER_DIR_NOT_EXISTS, "SSH_RESULT_USER_DIR_NOT_EXISTS"},
    {SSH_RESULT_KEY_EXISTED, "SSH_RESULT_KEY_EXISTED"},
    {SSH_RESULT_GET_FINGERPRINT_FAILED, "SSH_RESULT_GET_FINGERPRINT_FAILED"},
    {SSH_RESULT_INVALID_PUB_KEY, "SSH_RESULT_INVALID_PUB_KEY"},
    {SSH_RESULT_KEY_OVER_LIMIT, "SSH_RESULT_KEY_OVER_LIMIT"},
    {SSH_RESULT_KEY_WRITE_FAILED, "SSH_RESULT_KEY_WRITE_FAILED"},
    {SSH_RESULT_KEY_NOT_EXISTS, "SSH_RESULT_KEY_NOT_EXISTS"},
};

char result_text[40];

std::string home_of(std::string_view user) {
    return user == "admin" ? "/root/" : fmt::format("/share/homes/{}", user);
}

std::optional<Owner> owner_of(const char *user) {
    const auto account = find_user(user);
    const auto group = account ? find_group(administrators) : std::nullopt;
    if (!account || !group)
        return std::nullopt;
    return Owner{account->id, group->id};
}

/// The user's key folder, made and given to the user. The user may have put links in place of its entries:
/// none is ever followed.
struct KeyFolder {
    std::string path;
    Fd folder;

    /// Makes the record file when it is missing, and tells whether it is a plain file.
    bool records_are_plain() const {
        const Fd opened{openat(folder.get(), record_name,
                               O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600)};
        struct stat info {};
        return opened && fstat(opened.get(), &info) == 0 && S_ISREG(info.st_mode);
    }
};

/// The record file as the ini calls reach it: a private copy. They open files by path, and the user could
/// put a link in place of the file between a test and a write; the folder itself is only ever read and
/// written through its descriptor.
class RecordCopy {
public:
    explicit RecordCopy(const KeyFolder &keys) : keys_{keys}, copy_{"/tmp/.ssh_recordsXXXXXX"} {
        const auto text = read_file_at(keys.folder.get(), record_name);
        loaded_ = copy_ && text && write_all(copy_.fd(), *text);
    }

    explicit operator bool() const { return loaded_; }
    const std::string &path() const { return copy_.path(); }

    /// Puts the changed copy in place of whatever the user's folder holds under the file's name.
    bool install() const {
        const auto text = read_file(copy_.path());
        return loaded_ && text && replace_file_at(keys_.folder.get(), record_name, *text, {.mode = 0600});
    }

private:
    const KeyFolder &keys_;
    TemporaryFile copy_;
    bool loaded_ = false;
};

std::optional<KeyFolder> prepare_key_folder(const char *user) {
    if (!user || !is_plain_name(user))
        return std::nullopt;
    const std::string home = home_of(user);
    if (!is_folder(home) && NAS_Create_User_Home_By_Name(user) != 0)
        return std::nullopt;
    const Fd home_folder = open_fd(home, O_RDONLY | O_DIRECTORY);
    if (!home_folder || (mkdirat(home_folder.get(), ".ssh", 0700) != 0 && errno != EEXIST))
        return std::nullopt;
    KeyFolder keys{fmt::format("{}/{}", home, ".ssh"),
                   Fd{openat(home_folder.get(), ".ssh", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)}};
    if (!keys.folder || !keys.records_are_plain())
        return std::nullopt;
    if (const auto owner = owner_of(user))
        if (fchown(keys.folder.get(), owner->user, owner->group) != 0)
            return std::nullopt;
    if (fchmod(keys.folder.get(), 0700) != 0)
        return std::nullopt;
    return keys;
}

SSHD_USER_KEY record_of(const IniFile &records, const std::string &section) {
    SSHD_USER_KEY key = key_record.read(records, Place{.section = section});
    copy_text(key.id, section);
    return key;
}

std::vector<SSHD_USER_KEY> records_in(const IniFile &records) {
    std::vector<SSHD_USER_KEY> keys;
    for (const std::string &section : records.sections())
        keys.push_back(record_of(records, section));
    return keys;
}

std::string trimmed(std::string_view text) { return std::string{trim(text)}; }

/// The key file that sshd reads, rebuilt from the enabled records.
bool rebuild_key_file(const KeyFolder &keys, const char *user) {
    std::string lines;
    const RecordCopy copy{keys};
    for (const SSHD_USER_KEY &key : records_in(copy ? IniFile{copy.path()} : IniFile{""}))
        if (key.enable)
            lines.append(field_text(key.key)).append("\n");
    Permissions permissions{.mode = 0600};
    if (const auto owner = owner_of(user))
        permissions.owner = *owner;
    return static_cast<bool>(replace_file_at(keys.folder.get(), key_file_name, lines, permissions));
}

int find_record(const char *user, char *text, SSHD_USER_KEY *out, bool by_key) {
    if (!text || !out)
        return -1;
    SSHD_USER_KEY *keys = nullptr;
    int count = 0;
    if (List_Sshd_Keys(user, &keys, &count) != 0)
        return -1;
    const std::string wanted{trim_blank(text)};
    int result = -1;
    for (int i = 0; i < count && result != 0; ++i)
        if (trimmed(by_key ? field_text(keys[i].key) : field_text(keys[i].id)) == wanted) {
            *out = keys[i];
            result = 0;
        }
    std::free(keys);
    return result;
}

/// Runs `work` on the user's key folder under the writers' lock; -ENOENT when the folder cannot be had
/// safely.
template <typename Work>
int with_key_folder(const char *user, Work work) {
    const LockFile lock{lock_path, LockMode::exclusive, 0644};
    const auto keys = prepare_key_folder(user);
    return keys ? work(*keys) : -ENOENT;
}

/// Has `edit` change a private copy of the record file, which then takes the file's place, and rebuilds the
/// key file. The caller holds the writers' lock.
template <typename Edit>
int edit_records(const KeyFolder &keys, const char *user, Edit edit) {
    const RecordCopy copy{keys};
    if (!copy || !edit(copy.path()) || !copy.install())
        return SSH_RESULT_FAIL;
    return rebuild_key_file(keys, user) ? SSH_RESULT_OK : -E2BIG;
}

/// Changes one field of a record that exists; `write` gets the copy's path and the record's section.
template <typename Write>
int change_record(const char *user, const char *id, Write write) {
    if (!id)
        return SSH_RESULT_FAIL;
    return with_key_folder(user, [&](const KeyFolder &keys) {
        std::string wanted{id};
        SSHD_USER_KEY found;
        if (Get_Sshd_User_Key(user, wanted.data(), &found) != 0)
            return -ENOEXEC;
        // The record found may be named without the blanks around the caller's text: its own section is
        // changed, never a new one of the caller's spelling.
        const std::string section{field_text(found.id)};
        return edit_records(keys, user,
                            [&](const std::string &records) { return write(records, section) == 1; });
    });
}

/// Records a new key and rebuilds the key file; the results of Add_Sshd_User_Key.
int add_record(const KeyFolder &keys, const char *user, const char *title, const char *key, int enable) {
    const RecordCopy copy{keys};
    IniFile records = copy ? IniFile{copy.path()} : IniFile{""};
    if (!records)
        return SSH_RESULT_FAIL;
    std::string key_text{key};
    char fingerprint[2050];
    if (const int computed = Sshd_Get_Fingerprint(key_text.data(), fingerprint, sizeof fingerprint);
        computed < 0)
        return computed;
    // The fingerprinting cut the key's trailing white space in place.
    key_text.resize(strlen(key_text.c_str()));
    const std::vector<SSHD_USER_KEY> known = records_in(records);
    if (std::ssize(known) >= Get_Sshd_User_Key_Limit())
        return -ENXIO;
    const std::string wanted = trimmed(key_text);
    // A record is named by its key's fingerprint, which the key's comment does not change: the same key
    // under another comment is registered already, and its record is not written over.
    for (const SSHD_USER_KEY &other : known)
        if (trimmed(field_text(other.key)) == wanted || field_text(other.id) == fingerprint)
            return -ESRCH;

    // The record's texts are stored as every reader gets them back, cut to their fields; but a key cut short
    // would reach the key file broken, so one that does not fit is not stored at all.
    SSHD_USER_KEY added{};
    copy_text(added.id, fingerprint);
    copy_text(added.user, user);
    copy_text(added.title, title);
    const bool fits = copy_whole_text(added.key, wanted);
    copy_text(added.fingerprint, fingerprint);
    added.enable = enable;
    added.create_time = static_cast<int>(time(nullptr));
    const bool written = fits && key_record.write(records, added, Place{.section = fingerprint}) &&
                         records.save() && copy.install();
    if (!rebuild_key_file(keys, user))
        return -E2BIG;
    return written ? SSH_RESULT_OK : SSH_RESULT_FAIL;
}

} // namespace

int get_user_ssh_dir(const char *user, char *out, int size) {
    const auto keys = prepare_key_folder(user);
    return keys && copy_whole_text(out, size, keys->path);
}

void chown_user_admins(const char *path, const char *user, const char *group) {
    if (!path || !user || !group)
        return;
    const auto account = find_user(user);
    const auto members = account ? find_group(group) : std::nullopt;
    if (!account || !members)
        return;
    // There is no result to report: a path that cannot be given away keeps its owner.
    [[maybe_unused]] const int ignored =
        fchownat(AT_FDCWD, path, account->id, members->id, AT_SYMLINK_NOFOLLOW);
}

char *trim_blank(char *text) {
    if (!text)
        return nullptr;
    const std::string_view kept = trim(text);
    char *const start = text + (kept.data() - text);
    start[kept.size()] = '\0';
    return start;
}

const char *ssh_result_string(int code) {
    result_text[0] = '\0';
    for (const auto &[value, name] : result_names)
        if (value == code)
            copy_text(result_text, name);
    return result_text;
}

int Sshd_Get_Fingerprint(char *key, char *out, int len) {
    if (!key)
        return -1;
    const std::string_view text = trim_right(key);
    key[text.size()] = '\0';
    const std::string_view public_key = trim_left(text);
    if (public_key.starts_with("ssh-dss") || has_line_break(public_key) || public_key.empty())
        return -EIO;

    TemporaryFile input{"/tmp/.ssh_keyXXXXXX"};
    if (!input || !write_all(input.fd(), fmt::format("{}\n", public_key)) ||
        lseek(input.fd(), 0, SEEK_SET) != 0)
        return -EIO;
    const Outcome listed =
        Command{"ssh-keygen", "-E", "MD5", "-lf", "/proc/self/fd/0"}.input_from(input.fd()).capture();
    const std::vector<std::string_view> words = split_words(first_line(listed.output), " ");
    if (!listed.started() || words.size() < 2 || !is_all_digits(words[0]) || !words[1].starts_with("MD5:") ||
        words[1].size() == 4)
        return -EIO;
    if (out && len > 0)
        copy_text(out, len, words[1].substr(4));
    return 0;
}

int Verify_Sshd_User_Key(const char *, const char *key) {
    if (!key)
        return -1;
    std::string copy{key};
    char fingerprint[2050];
    return Sshd_Get_Fingerprint(copy.data(), fingerprint, sizeof fingerprint);
}

int List_Sshd_Keys(const char *user, SSHD_USER_KEY **keys, int *count) {
    if (!keys || !count)
        return SSH_RESULT_FAIL;
    const auto folder = prepare_key_folder(user);
    if (!folder)
        return -ENOENT;
    const RecordCopy copy{*folder};
    const IniFile records = copy ? IniFile{copy.path()} : IniFile{""};
    if (!records)
        return -ENOENT;
    const int handed = hand_over(records_in(records), keys);
    *count = handed < 0 ? 0 : handed;
    return handed < 0 ? SSH_RESULT_FAIL : SSH_RESULT_OK;
}

int Get_Sshd_User_Key(const char *user, char *id, SSHD_USER_KEY *out) {
    return find_record(user, id, out, false);
}

int Get_Sshd_User_Key_By_Key(const char *user, char *key, SSHD_USER_KEY *out) {
    return find_record(user, key, out, true);
}

int Apply_Sshd_Key_File(const char *user) {
    // Without the writers' lock a rebuild from records read before a removal could bring the key back.
    return with_key_folder(user, [&](const KeyFolder &keys) {
        return rebuild_key_file(keys, user) ? SSH_RESULT_OK : SSH_RESULT_FAIL;
    });
}

int Add_Sshd_User_Key(const char *user, const char *title, const char *key, int enable) {
    if (!title || !key)
        return SSH_RESULT_FAIL;
    return with_key_folder(user,
                           [&](const KeyFolder &keys) { return add_record(keys, user, title, key, enable); });
}

int Remove_Sshd_User_Key(const char *user, const char *id) {
    if (!id)
        return SSH_RESULT_FAIL;
    return with_key_folder(user, [&](const KeyFolder &keys) {
        return edit_records(keys, user, [&](const std::string &records) {
            return Conf_Remove_Section(records.c_str(), id) == 0;
        });
    });
}

int Enable_Sshd_User_Key(const char *user, const char *id, int enable) {
    return change_record(user, id, [&](const std::string &records, const std::string &section) {
        return record_enable.in(section).in_file(records).store(std::to_string(enable));
    });
}

int Update_Sshd_User_Key_title(const char *user, const char *id, const char *title) {
    if (!title)
        return SSH_RESULT_FAIL;
    return change_record(user, id, [&](const std::string &records, const std::string &section) {
        return record_title.in(section).in_file(records).store(title);
    });
}

int Get_Sshd_User_Key_Limit() { return key_limit; }
