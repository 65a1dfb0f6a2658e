#include <ostra/apps/media_servers.h>

#include "apps/media_tool.h"
#include "apps/print.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/text.h"

#include <array>
#include <ostra/system/identity.h>
#include <unistd.h>

using namespace ostra;

ZDMC_OP ZDMC_OP_ENUM;
ZDMC_SUBOP ZDMC_SUBOP_ENUM;

namespace {

constexpr char zdms_conf[] = "/etc/config/MyUPnPMediaSvr.conf";
constexpr char agent[] = "/usr/bin/zDmcAgent";
constexpr char failure_answer[] = "<root><Status>fail</Status></root>\n";

/// The media server's file has no sections.
constexpr Key zdms_setting{"", "", zdms_conf};
constexpr Text friendly_name = zdms_setting.named("friendly_name").as_text();
constexpr Number zdms_on = Key{"DMS", "ENABLE", medialibrary_conf}.as_number(0);
constexpr Number zdmc_on = Key{"DMC", "ENABLE", medialibrary_conf}.as_number(0);

constexpr std::array<const char *, 24> command_words{
    "list",
    "search",
    "getVolume",
    "getMute",
    "getVolumeDB",
    "listPresets",
    "setMute",
    "setVolume",
    "getCurrentConnectionIDs",
    "getCurrentConnectionInfo",
    "getProtocolInfo",
    "getCurrentTransportActions",
    "getDeviceCapabilities",
    "getMediaInfo",
    "getPositionInfo",
    "getTransportInfo",
    "getTransportSettings",
    "Next",
    "Pause",
    "Play",
    "Previous",
    "Stop",
    "setPlayMode",
    "setAvTransportUrl",
};
constexpr std::array<const char *, 5> play_modes{"NORMAL", "REPEAT_ONE", "REPEAT_ALL", "SHUFFLE",
                                                 "SHUFFLE_NOREPEAT"};

/// The stored value, or the fallback when it is missing or empty; the stored length.
int copy_setting(const Text &setting, std::string_view fallback, char *buf, int size) {
    const std::string value = setting.get();
    if (buf && size > 0)
        (void)copy_text(buf, size, value.empty() ? fallback : std::string_view{value});
    return static_cast<int>(value.size());
}

bool is_longer_than_one(const char *text) { return text && std::string_view{text}.size() > 1; }

int fail() {
    ZDMC_XML_Failure();
    return -1;
}

} // namespace

int Get_ZDMS_Setting(const char *key, const char *fallback, char *buf, int size) {
    if (!key || !*key) {
        if (buf && size > 0)
            (void)copy_text(buf, size, or_empty(fallback));
        return 0;
    }
    return copy_setting(zdms_setting.named(key).as_text(), or_empty(fallback), buf, size);
}

int Set_ZDMS_Setting(const char *key, const char *value) {
    if (!key || !*key || !value)
        return 0;
    return zdms_setting.named(key).store(value);
}

int Get_ZDMS_Name(char *buf, int size) {
    char server[256] = "";
    (void)Get_Server_Name(server, sizeof server);
    return copy_setting(friendly_name, server, buf, size);
}

int Set_ZDMS_Name(const char *name) { return name ? friendly_name.store(name) : 0; }

int Is_ZDMS_Enabled() { return zdms_on.get() == 1; }
int Enable_ZDMS(int on) { return zero_or_eio(zdms_on.set(on ? 1 : 0)); }

int Restart_ZDMS() {
    (void)Command{media_init_script, "stopDMS"}.run();
    ::sleep(1);
    return Command{media_init_script, "startDMS"}.run().wait_status();
}

int Is_ZDMC_Enabled() { return zdmc_on.get() == 1; }

int ZDMC_Cmd(int command, int play_mode, const char *uuid, const char *file_path, const char *value) {
    if (command < 1 || command > static_cast<int>(command_words.size()))
        return fail();
    Command run{agent, "-c", command_words[static_cast<size_t>(command - 1)]};
    if (command == ZDMC_OP_SET_VOLUME && value) {
        const auto volume = scan_int(value);
        if (volume && *volume >= 0)
            run.add({"--vol", value});
    }
    if (command == ZDMC_OP_SET_MUTE && value)
        run.add({"--mute", value});
    if (play_mode >= 1 && play_mode <= static_cast<int>(play_modes.size()))
        run.add({"--playMode", play_modes[static_cast<size_t>(play_mode - 1)]});
    if (is_longer_than_one(uuid))
        run.add({"--uuid", uuid});
    if (is_longer_than_one(file_path))
        run.add({"--filePath", file_path});
    const Outcome answer = run.capture();
    if (answer.output.empty())
        return fail();
    print_through(answer.output);
    return 0;
}

void ZDMC_XML_Failure() { print_through(failure_answer); }
