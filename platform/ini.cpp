/*
 * Offers the C configuration calls on top of the INI store, in two styles. The direct calls name a
 * file each time: reads go through look_up, and writes become an IniEdit for edit_ini. The
 * Conf_Dir calls work on a handle, which holds a document in memory and a list of edits that reach
 * the file when it is saved. Names differ in how they treat letter case, locking and return
 * values, so calls that look alike are not interchangeable.
 */
#include <ostra/platform/ini.h>

#include "platform/ini_store.h"
#include "support/c_api.h"
#include "support/text.h"

using namespace ostra;
using namespace ostra::platform;

namespace {

// look_up reports a missing key as ENXIO and the Conf calls pass its negative code on, so the
// public constant has to be that same number.
static_assert(CONF_NOT_FOUND == -ENXIO); // NOLINT(misc-redundant-expression)

// Governs how the Conf field and section calls compare section names, per thread; the Profile
// calls ignore case regardless. Keys are compared without case either way.
thread_local SectionMatch field_call_match = SectionMatch::exact;

/// A value, with the document that it points into.
struct Found {
    // Shares ownership of the text, so `value` stays readable even if the store lets go of this
    // document.
    SharedDocument document;
    std::string_view value;
};

// A null section is looked up as the empty name, which is that of the lines before the first
// header. Without a path or key the result is EINVAL, and a missing key or section gives ENXIO.
Result<Found> look_up(const char *path, const char *section, const char *key, SectionMatch match,
                      Locking locking) {
    if (!path || !key)
        return Status::failure(EINVAL);
    auto document = load_ini(path, locking);
    if (!document)
        return document.status();
    const auto value = (*document)->find(or_empty(section), key, match);
    if (!value)
        return Status::failure(ENXIO);
    // Moving the shared pointer leaves the document where it is, so the view in `value` still
    // holds.
    return Found{std::move(*document), *value};
}

// Every failure of the lookup, an unreadable file included, ends in the fallback. A negative
// result of copy_text becomes 0, so callers cannot tell such a failure from an empty value.
int get_string(const char *section, const char *key, const char *fallback, char *buffer, int size,
               const char *path, Locking locking) {
    const auto found = look_up(path, section, key, SectionMatch::any_case, locking);
    return std::max(0, copy_text(buffer, size, found ? found->value : or_empty(fallback)));
}

// A key that exists with text that is no number goes to leading_int; it does not bring in the
// fallback.
int get_integer(const char *section, const char *key, int fallback, const char *path, Locking locking) {
    const auto found = look_up(path, section, key, SectionMatch::any_case, locking);
    return found ? leading_int(found->value) : fallback;
}

int get_field(const char *path, const char *section, const char *key, char *buffer, int size,
              Locking locking) {
    const auto found = look_up(path, section, key, field_call_match, locking);
    if (!found)
        return found.status().code();
    // A null buffer turns the call into a test of whether the key exists.
    return !buffer || copy_text(buffer, size, found->value) >= 0 ? 0 : -EINVAL;
}

// Unlike a read, a write needs a section that is not null; an empty name still reaches the lines
// before the first header. A null value is refused and does not mean removal, which has calls of
// its own.
Status set_value(const char *path, const char *section, const char *key, const char *value,
                 SectionMatch match) {
    if (!section || !key || !value)
        return Status::failure(EINVAL);
    return edit_ini(path, {section, key, value, match});
}

// Returns how many names were visited, counting the one at which the visitor stopped: a non-zero
// answer at the second of five gives 2. A null visitor just counts.
int visit_all(const std::vector<std::string_view> &names, CONF_VISITOR visit, void *cookie) {
    int visited = 0;
    for (const std::string_view name : names) {
        ++visited;
        // The view has no terminator of its own, so the visitor gets a temporary copy; its pointer
        // is good only during that call.
        if (visit && visit(std::string{name}.c_str(), cookie) != 0)
            break;
    }
    return visited;
}

/// What a CONF_DIR handle really is.
class LoadedFile : public CONF_DIR {
public:
    LoadedFile(std::string path, SharedDocument document) : CONF_DIR{}, path_{std::move(path)} {
        show(std::move(document));
    }

    const IniDocument &document() const { return *document_; }

    // Applies an edit to the copy in memory. IniDocument::edited does not test the edit, so that
    // comes first. Only an edit that applied is recorded for save: removing something that is not
    // there gives ENXIO and leaves the list alone, while setting a value that is already there is
    // recorded.
    Status change(IniEdit edit) {
        if (!edit.is_sound())
            return Status::failure(EINVAL);
        auto edited = IniDocument::edited(document_, edit);
        if (!edited)
            return Status::failure(ENXIO);
        edits_.push_back(std::move(edit));
        show(std::move(edited));
        return {};
    }

    // Hands the recorded edits to edit_ini, not the text held in memory, so that text never
    // replaces the file wholesale. ENXIO counts as saved. After another error the edits stay, and
    // a later save can try them again; after success they are cleared so that they are not applied
    // twice.
    Status save() {
        if (const Status saved = edit_ini(path_, edits_); !saved && saved.error() != ENXIO)
            return saved;
        edits_.clear();
        return {};
    }

private:
    // Brings the public section list in line with the document. The names are copied to gain
    // terminators, and pointers are taken once names_ is complete, since a string that moves may
    // take its characters along. Pointers that a caller read from section_names before a change
    // are invalid after it.
    void show(SharedDocument document) {
        document_ = std::move(document);
        const auto sections = document_->sections();
        names_.assign(sections.begin(), sections.end());
        name_pointers_.clear();
        for (const std::string &name : names_)
            name_pointers_.push_back(name.c_str());
        section_count = static_cast<int>(names_.size());
        section_names = name_pointers_.data();
    }

    std::string path_;
    SharedDocument document_;
    // In the order they were applied, which matters when two of them touch the same key.
    std::vector<IniEdit> edits_;
    std::vector<std::string> names_;
    std::vector<const char *> name_pointers_;
};

// The cast holds only for handles from Conf_Dir_Load, which makes them as LoadedFile objects.
LoadedFile *loaded(CONF_DIR *dir) { return static_cast<LoadedFile *>(dir); }
const IniDocument &document_of(const CONF_DIR *dir) {
    return static_cast<const LoadedFile *>(dir)->document();
}

// The view points into the handle's document and must be used before the next change to that
// handle.
std::optional<std::string_view> find_in(const CONF_DIR *dir, const char *section, const char *key) {
    return dir && key ? document_of(dir).find(or_empty(section), key) : std::nullopt;
}

} // namespace

int GetPrivateProfileString(const char *section, const char *key, const char *fallback, char *buffer,
                            int size, const char *path) {
    return get_string(section, key, fallback, buffer, size, path, Locking::wait_for_writer);
}

int Get_Private_Profile_String(const char *section, const char *key, const char *fallback, char *buffer,
                               int size, const char *path) {
    return GetPrivateProfileString(section, key, fallback, buffer, size, path);
}

// Skips the wait for a writer, so it may read a file that is being edited in place.
int GetPrivateProfileStringNoLock(const char *section, const char *key, const char *fallback, char *buffer,
                                  int size, const char *path) {
    return get_string(section, key, fallback, buffer, size, path, Locking::none);
}

int GetProfileString(const char *section, const char *key, const char *fallback, char *buffer, int size) {
    return GetPrivateProfileString(section, key, fallback, buffer, size, OSTRA_MAIN_CONFIG);
}

int Get_Profile_String(const char *section, const char *key, const char *fallback, char *buffer, int size) {
    return GetProfileString(section, key, fallback, buffer, size);
}

int Get_Private_Profile_Integer(const char *section, const char *key, int fallback, const char *path) {
    return get_integer(section, key, fallback, path, Locking::wait_for_writer);
}

int Get_Private_Profile_Integer_NoLock(const char *section, const char *key, int fallback, const char *path) {
    return get_integer(section, key, fallback, path, Locking::none);
}

int Get_Profile_Integer(const char *section, const char *key, int fallback) {
    return Get_Private_Profile_Integer(section, key, fallback, OSTRA_MAIN_CONFIG);
}

// The fallback serves twice: for a missing key here, and in boolean_of for the text that is there.
int Get_Private_Profile_Boolean(const char *section, const char *key, int fallback, const char *path) {
    const auto found = look_up(path, section, key, SectionMatch::any_case, Locking::wait_for_writer);
    return found ? boolean_of(found->value, fallback) : fallback;
}

int Get_Profile_Boolean(const char *section, const char *key, int fallback) {
    return Get_Private_Profile_Boolean(section, key, fallback, OSTRA_MAIN_CONFIG);
}

// Success is 1 and failure 0, the reverse in spirit of Conf_Set_Field, where 0 is success and
// errors are negative. The Set_ calls built on this one keep its convention.
int WritePrivateProfileString(const char *section, const char *key, const char *value, const char *path) {
    return set_value(path, section, key, value, SectionMatch::any_case) ? 1 : 0;
}

int Set_Private_Profile_String(const char *section, const char *key, const char *value, const char *path) {
    return WritePrivateProfileString(section, key, value, path);
}

int Set_Private_Profile_Integer(const char *section, const char *key, int value, const char *path) {
    // The temporary string lives until the whole call has returned, so its pointer stays good
    // throughout.
    return WritePrivateProfileString(section, key, std::to_string(value).c_str(), path);
}

int Set_Private_Profile_Longlong(const char *section, const char *key, long long value, const char *path) {
    return WritePrivateProfileString(section, key, std::to_string(value).c_str(), path);
}

int Set_Private_Profile_Boolean(const char *section, const char *key, int value, const char *path) {
    return WritePrivateProfileString(section, key, value ? "TRUE" : "FALSE", path);
}

int WriteProfileString(const char *section, const char *key, const char *value) {
    return WritePrivateProfileString(section, key, value, OSTRA_MAIN_CONFIG);
}

int Set_Profile_String(const char *section, const char *key, const char *value) {
    return WriteProfileString(section, key, value);
}

int Set_Profile_Integer(const char *section, const char *key, int value) {
    return Set_Private_Profile_Integer(section, key, value, OSTRA_MAIN_CONFIG);
}

int Set_Profile_Boolean(const char *section, const char *key, int value) {
    return Set_Private_Profile_Boolean(section, key, value, OSTRA_MAIN_CONFIG);
}

int WriteProfileStringNetLinks(const char *section, const char *key, const char *value) {
    return WritePrivateProfileString(section, key, value, OSTRA_NETLINKS_CONFIG);
}

int Conf_Get_Field(const char *path, const char *section, const char *key, char *buffer, int size) {
    return get_field(path, section, key, buffer, size, Locking::wait_for_writer);
}

int Conf_Get_Field_NoLock(const char *path, const char *section, const char *key, char *buffer, int size) {
    return get_field(path, section, key, buffer, size, Locking::none);
}

int Conf_Set_Field(const char *path, const char *section, const char *key, const char *value) {
    return set_value(path, section, key, value, field_call_match).code();
}

int Conf_Remove_Field(const char *path, const char *section, const char *key) {
    // An edit with a key but no value is a removal.
    return section && key ? edit_ini(path, {section, key, std::nullopt, field_call_match}).code() : -EINVAL;
}

int Conf_Remove_Section(const char *path, const char *section) {
    // Leaving the key out makes the edit remove the whole section.
    return section ? edit_ini(path, {.section = section, .match = field_call_match}).code() : -EINVAL;
}

// Returns the setting in force before, as 1 for exact and 0 for any case, so a caller can put it
// back afterwards. Other threads keep theirs.
int Conf_Case_Sensitive(int on) {
    return std::exchange(field_call_match, on ? SectionMatch::exact : SectionMatch::any_case) ==
           SectionMatch::exact;
}

int Conf_Enum_Section(const char *path, CONF_VISITOR visit, void *cookie) {
    // The local pointer keeps the document, and with it the names, alive while the visitor runs,
    // even if the visitor changes the file.
    const auto document = load_ini(path);
    return document ? visit_all((*document)->sections(), visit, cookie) : document.status().code();
}

// Fields count from 1: number 2 of "a,bc,d" copies "bc" and returns 2. The result is the field's
// full length whatever the buffer holds, which lets a caller notice a cut.
int Get_String_Field(const char *text, int number, char separator, char *out, int size) {
    const auto fields = split(or_empty(text), separator);
    if (!text || number < 1 || number > std::ssize(fields))
        return -1;
    copy_text(out, size, fields[number - 1]);
    return static_cast<int>(fields[number - 1].size());
}

CONF_DIR *Conf_Dir_Load(const char *path) {
    auto document = load_ini(path);
    if (document)
        return new LoadedFile{path, std::move(*document)};
    errno = document.error();
    return nullptr;
}

// Deleting it as a LoadedFile runs the destructors of the members that CONF_DIR knows nothing of.
// Edits not yet saved are lost; a null handle is fine.
void Conf_Dir_Free(CONF_DIR *dir) { delete loaded(dir); }

int Conf_Dir_Get_Str(const CONF_DIR *dir, const char *section, const char *key, const char *fallback,
                     char *buffer, int size) {
    return std::max(0, copy_text(buffer, size, find_in(dir, section, key).value_or(or_empty(fallback))));
}

int Conf_Dir_Get_Int(const CONF_DIR *dir, const char *section, const char *key, int fallback, int *out) {
    const auto value = find_in(dir, section, key);
    // The fallback is stored too, so `out` is filled even when the result is CONF_NOT_FOUND.
    store(out, value ? leading_int(*value) : fallback);
    return value ? 0 : CONF_NOT_FOUND;
}

int Conf_Dir_Enum_Key(const CONF_DIR *dir, const char *section, CONF_VISITOR visit, void *cookie) {
    return dir ? visit_all(document_of(dir).keys(or_empty(section)), visit, cookie) : 0;
}

// Changes the handle alone; the file follows when Conf_Dir_Wirte_File is called.
int Conf_Dir_Set_Str(CONF_DIR *dir, const char *section, const char *key, const char *value) {
    return dir && section && key && value ? loaded(dir)->change({section, key, value}).code() : -EINVAL;
}

int Conf_Dir_Set_Int(CONF_DIR *dir, const char *section, const char *key, int value) {
    return Conf_Dir_Set_Str(dir, section, key, std::to_string(value).c_str());
}

int Conf_Dir_Remove(CONF_DIR *dir, const char *section, const char *key) {
    if (!dir || !section)
        return -EINVAL;
    // Without a key the whole section goes.
    return loaded(dir)->change(key ? IniEdit{section, key} : IniEdit{section}).code();
}

int Conf_Dir_Wirte_File(CONF_DIR *dir) { return dir ? loaded(dir)->save().code() : -EINVAL; }

int SHM_Get_Field(const char *section, const char *key, char *buffer, int size) {
    const auto found = look_up(OSTRA_MAIN_CONFIG, section, key, SectionMatch::any_case, Locking::none);
    // All failures share one code, whether the key is missing or the copy into the buffer fails.
    return found && copy_whole_text(buffer, size, found->value) ? 0 : CONF_NOT_FOUND;
}

// The cache notices the caller's write by itself. Storing the value now would let it run ahead of the file.
int SHM_Set_Field(const char *section, const char *key, const char *value) {
    // Only tests whether the field could be written; a null value is judged as an empty one.
    return section && key && IniEdit{section, key, std::string{or_empty(value)}}.is_sound() ? 0 : -EINVAL;
}
