#include <ostra/system/time_zone.h>

#include "core/keys/main_conf.h"
#include "support/c_api.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/path.h"
#include "support/replace_file.h"
#include "support/text.h"
#include "system/zone_files.h"

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

// Compiling the configured zone file from a zone's source, as the daylight-saving settings say.

using namespace ostra;

namespace {

// The switch of daylight saving and that of the customised periods, as words that the choice compares
// exactly, unlike Is_Day_Light_Saving_Time_Enabled.
constexpr Text daylight_saving_word = keys::daylight_saving.as_text("TRUE");
constexpr Text customised_word{"System", "Enable Customized DST", "FALSE"};

/// Without daylight saving: every rule's SAVE field becomes 0.
constexpr char rules_without_saving[] =
    "/^Rule/ { print $1, $2, $3, $4, $5, $6, $7, $8, 0, $10 }; !/^Rule/ { print }";

/// What Modify_ZoneInfo_By_DST_Settings compiles with.
using Compilation = int (*)(const char *path);

Compilation chosen_compilation() {
    const std::string saving = daylight_saving_word.get(), customised = customised_word.get();
    if (saving == "TRUE" && customised == "FALSE")
        return Use_Default_DST;
    if (saving == "FALSE" && customised == "FALSE")
        return Not_Use_DST;
    if (saving == "TRUE" && customised == "TRUE")
        return period_count.get() != 0 ? Use_Customized_DST : Use_Default_DST;
    return nullptr;
}

/// Puts back the configured zone file that a failed compilation replaced or removed.
class ZoneFileBackup {
public:
    ZoneFileBackup() : saved_{read_file(configured_zone_file)} {}
    /// Only ever called on a failure, which the caller reports already; one that cannot be undone as well
    /// leaves nothing more to say.
    void restore() const {
        if (saved_)
            (void)replace_file(configured_zone_file, *saved_);
        else
            (void)remove_file(configured_zone_file);
    }

private:
    Result<std::string> saved_;
};

} // namespace

bool ostra::is_zone_path(const char *path) {
    // zic separates the fields of its source by any white space, form feeds and vertical tabs included.
    const std::string_view text = or_empty(path);
    return !text.empty() && !text.starts_with('/') && !climbs_up(text) &&
           !contains_any(text, " \t\f\v#\"\r\n");
}

bool ostra::install_compiled_zone(std::string_view path) {
    return static_cast<bool>(copy_file(compiled_zone(path), configured_zone_file));
}

int Modify_ZoneInfo_By_DST_Settings(const char *path) {
    const Compilation compile = chosen_compilation();
    if (!compile || !is_zone_path(path))
        return -1;
    const ZoneFileBackup backup;
    const int result = compile(path);
    if (result != 0) {
        backup.restore();
        return result;
    }
    // The callers copy the new zone file into place next; a live file that was not there is no fault.
    (void)remove_file(live_zone_file);
    return 0;
}

int Use_Default_DST(const char *path) {
    if (!is_zone_path(path))
        return -1;
    const bool compiled = Command{zic, std::string{zone_sources} + path}.run().succeeded();
    const bool installed = install_compiled_zone(path);
    return compiled && installed ? 0 : -1;
}

int Not_Use_DST(const char *path) {
    if (!is_zone_path(path))
        return -1;
    const Outcome source =
        Command{"/bin/awk", rules_without_saving, std::string{zone_sources} + path}.capture();
    if (!source.succeeded())
        return -std::max(source.exit_status(), 1);

    TemporaryFile input{"/tmp/zone_sourceXXXXXX"};
    if (!input || !write_all(input.fd(), source.output) || lseek(input.fd(), 0, SEEK_SET) != 0)
        return -1;
    const int status = Command{zic, "-"}.input_from(input.fd()).run().exit_status();
    if (status != 0)
        return -std::abs(status);
    return install_compiled_zone(path) ? 0 : 1;
}
