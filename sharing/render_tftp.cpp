#include "sharing/render_tftp.h"

#include "support/c_api.h"

#include <fmt/core.h>

namespace ostra {

std::string render_tftp(const TFTP_CONF &conf, bool readable) {
    std::string text =
        fmt::format("[PORT]\n{}\n\n[LISTEN-ON]\n\n[HOME]\n{}\n\n[LOGGING]\nAll\n\n[ALLOWED-CLIENTS]\n",
                    conf.Port, field_text(conf.Home));
    if (conf.AllowedMode == 1)
        text += fmt::format("{}-{}\n", field_text(conf.StartRange), field_text(conf.EndRange));
    text += fmt::format("\n[TFTP-OPTIONS]\nusername=admin\nread={}\noverwrite={}\nwrite={}\n",
                        readable ? "Y" : "N", conf.Overwrite == 1 ? "Y" : "N", conf.Write == 1 ? "Y" : "N");
    return text;
}

} // namespace ostra
