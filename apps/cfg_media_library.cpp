#include <ostra/apps/media_library.h>

#include "core/setting.h"

#include <ostra/system/app_hook.h>

using namespace ostra;

namespace {

constexpr char medialibrary_conf[] = "/etc/config/medialibrary.conf";
constexpr Key library_enable{"OPTIONS", "ENABLE", medialibrary_conf};
constexpr Key transcoder_enable{"TRANSCODESVR", "ENABLE", medialibrary_conf};
constexpr Number library_on = library_enable.as_number(1);
constexpr Number transcoder_on = transcoder_enable.as_number(1);

} // namespace

int Is_MediaLib_Enabled() { return library_on.get() == 1; }

int Enable_MediaLib(int on) {
    App_Post_Process("mediaserver", on ? "start" : "stop");
    return zero_or_eio(library_on.set(on ? 1 : 0));
}

int Is_MediaLib_Transcode_Server_Enabled() { return transcoder_on.get() == 1; }
int Enable_MediaLib_Transcode_Server(int on) { return zero_or_eio(transcoder_on.set(on ? 1 : 0)); }
