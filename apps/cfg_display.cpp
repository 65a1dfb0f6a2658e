#include <ostra/apps/display.h>

#include "apps/packages.h"
#include "apps/print.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <fcntl.h>
#include <ostra/platform/util.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr char display_tool[] = "/usr/bin/alice";
constexpr char hd_script[] = "/etc/init.d/HD_Velk.sh";
constexpr char conference_script[] = "/etc/init.d/Dovrin.sh";
constexpr char conference_xrandr[] = "/opt/bin/zXrandr.py";
constexpr char query_errors[] = "/tmp/hd_query.txt";
constexpr char mode_errors[] = "/tmp/hd_set2.txt";
constexpr char overscan_errors[] = "/tmp/hd_set3.txt";
constexpr char hd_package[] = "HD_Velk";
constexpr char password_file[] = "/etc/HD_Velk/config/x11vnc.pass";
constexpr char first_password_version[] = "3.2.4";
constexpr std::string_view confirmed = "<result>success</result>";
constexpr size_t longest_line = 255;
constexpr size_t longest_password = 64;
constexpr size_t shortest_error = 5;
constexpr unsigned vnc_settle_seconds = 2;

constexpr Text hd_version = Key{hd_package, "Version", keys::zpkg_conf, Via::field}.as_text();
constexpr Text hd_install_path = keys::zpkg_install_path.in(hd_package).as_text();

/// Runs the display tool with its errors in a new file of their own; nothing when it cannot be run. The file
/// lies in a folder that anyone may write to, so whatever was put there in its place is replaced, not opened.
std::optional<Outcome> ask_display_tool(std::initializer_list<Argument> arguments, const char *errors) {
    const Fd error_file = make_file_anew(errors, O_WRONLY, 0644);
    if (!error_file)
        return std::nullopt;
    Outcome answer = Command{display_tool}.add(arguments).errors_to(error_file.get()).capture();
    if (!answer.started())
        return std::nullopt;
    return answer;
}

bool reported_error(const char *errors) {
    const auto text = read_file(errors);
    if (!text)
        return false;
    for (const std::string_view line : split_lines(*text))
        if (line.size() >= shortest_error)
            return true;
    return false;
}

bool hd_script_says(const char *question) {
    return Command{hd_script, question}.output_to(1).run().succeeded();
}

bool switch_vnc(bool on) { return Command{hd_script, on ? "EnableVNC" : "DisableVNC"}.run().succeeded(); }

void wait_unless_vnc_is(bool on) {
    if (static_cast<bool>(Is_HD_VNC_Enable()) != on)
        ::sleep(vnc_settle_seconds);
}

bool has_text(const char *text) { return text != nullptr; }

} // namespace

int HD_query() {
    const auto answer = ask_display_tool({"xrandr", "-q"}, query_errors);
    if (!answer)
        return HD_DISPLAY_NOT_RUN;
    if (reported_error(query_errors))
        return HD_DISPLAY_TOOL_ERROR;
    print_through(answer->output);
    return 0;
}

int HD_set(const char *output, const char *mode, const char *rate, int overscan) {
    if (!has_text(output) || !has_text(mode) || !has_text(rate))
        return HD_DISPLAY_NOT_CONFIRMED;
    if (std::string_view{output} == "0" && std::string_view{mode} == "0" && std::string_view{rate} == "0")
        return 0;
    const auto answer =
        ask_display_tool({"xrandr", "--output", output, "--mode", mode, "--rate", rate}, mode_errors);
    if (!answer)
        return HD_DISPLAY_NOT_RUN;
    bool was_confirmed = false;
    for (const std::string_view line : split_lines(answer->output))
        was_confirmed = was_confirmed || contains(line.substr(0, longest_line), confirmed);
    if (!was_confirmed || overscan < 0)
        return HD_DISPLAY_NOT_CONFIRMED;
    const auto overscanned = ask_display_tool({"xrandr", "--overscan", overscan}, overscan_errors);
    if (!overscanned)
        return HD_DISPLAY_NOT_RUN;
    print_through(overscanned->output);
    return 0;
}

int Is_HD_VNC_Enable() { return hd_script_says("VNC_IsEnable"); }
int Is_HD_VNC_Avail() { return hd_script_says("VNC_IsAvail"); }

int Set_HD_VNC(int on) {
    if (on != 0 && on != 1)
        return -1;
    if (!switch_vnc(on))
        return -1;
    wait_unless_vnc_is(on);
    return 0;
}

int Restart_HD_VNC() {
    if (!switch_vnc(false))
        return -1;
    wait_unless_vnc_is(false);
    if (!switch_vnc(true))
        return -1;
    wait_unless_vnc_is(true);
    return 0;
}

int Is_VNC_Password_Support() {
    return ZAVO_Version_Compare(hd_version.get().c_str(), first_password_version) >= 0;
}

int Set_VNC_Password(int op, const char *password) {
    if (op == 0)
        return Command{display_tool, "x11vnc", "-c", "del_passwd"}.run().succeeded() ? 0 : -1;
    if (op != 1 || !password || !*password || std::string_view{password}.size() > longest_password)
        return -1;
    // The tool takes the password on its command line, which is fixed.
    return Command{display_tool, "x11vnc", "-c", "set_passwd", password}.run().exit_status();
}

int Is_VNC_Password_Enable() {
    const std::string folder = hd_install_path.get();
    return is_usable_path(folder) && exists(folder + password_file);
}

int Dovrin_query() {
    const Outcome answer = Command{conference_script, "attach", "--", conference_xrandr, "-q"}.capture();
    if (!answer.started())
        return -1;
    print_through(answer.output);
    return 0;
}

int Dovrin_set(const char *output, const char *mode, const char *rate) {
    if (!output || !mode || !rate)
        return -1;
    return Command{conference_script, "attach", "--", conference_xrandr, "--output", output, "--mode", mode,
                   "--rate",          rate}
                   .run()
                   .succeeded()
               ? 0
               : -1;
}
