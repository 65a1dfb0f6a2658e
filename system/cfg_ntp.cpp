#include <ostra/system/ntp.h>

#include "core/service.h"
#include "core/setting.h"
#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"

#include <csignal>
#include <fmt/core.h>
#include <unistd.h>

using namespace ostra;

namespace {

constexpr Switch use_time_server{"NTP", "USE NTP Server", Default::off, OnWhen::boolean};
constexpr Switch serve_time{"NTP", "Enable NTP Server", Default::off, OnWhen::boolean};
constexpr Text time_server{"NTP", "NTP Server IP"};
constexpr Key interval_key{"NTP", "Interval"};
constexpr Number interval = interval_key.as_number(0);
constexpr Text interval_text = interval_key.as_text();
constexpr Text interval_unit{"NTP", "TimeUnit"};

constexpr char ntpdate[] = "/sbin/ntpdate";
constexpr char synchroniser_pid_file[] = "/tmp/my_ntpdated_pid";

/// The further servers, "Server<n> IP".
constexpr Text further_server = time_server.named("");
std::string further_server_key(int n) { return fmt::format("Server{} IP", n); }

/// A server name that ntpdate would take for an option.
bool is_refused(const char *server) { return !server || looks_like_option(server); }

bool ntpdate_succeeds(std::initializer_list<Argument> arguments) {
    return Command{ntpdate}.add(arguments).run().exit_status() == 0;
}

/// What "pidof ntpdated > file" leaves there, read back as the file's first number.
/// The file is made anew and read back through the same descriptor: any account may put a link, FIFO or file
/// of its own at that name in /tmp, and the number read here is signalled.
int synchroniser_pid() {
    const Fd listed = make_file_anew(synchroniser_pid_file, O_RDWR, 0644);
    if (!listed)
        return 0;
    Command{"/bin/pidof", "ntpdated"}.output_to(listed.get()).errors_to(2).run();
    if (lseek(listed.get(), 0, SEEK_SET) != 0)
        return 0;
    return leading_int(trim_left(read_all(listed.get()).value_or("")));
}

} // namespace

int NTP_Is_Server_Used() { return use_time_server.get(); }
int NTP_Is_Server_Enabled() { return serve_time.get(); }

int NTP_Get_Server_IP(char *buf, int size) { return time_server.copy_to(buf, size) != 0 ? 0 : -EINTR; }

int NTP_Get_ServerN_IP(char *buf, int n, int size) {
    const std::string key = further_server_key(n);
    return further_server.named(key).copy_to(buf, size);
}

int NTP_Get_Interval(int *value) {
    if (!value)
        return 0;
    *value = interval.get();
    return *value != 0;
}

int NTP_Get_Interval_String(char *buf, int size) { return interval_text.copy_to(buf, size) != 0; }
int NTP_Get_Interval_Unit(char *buf, int size) { return interval_unit.copy_to(buf, size) != 0; }

int NTP_Set_Server_IP(const char *server) { return time_server.set(server); }

int NTP_Set_ServerN_IP(const char *server, int n) {
    const std::string key = further_server_key(n);
    return further_server.named(key).set(server);
}

int NTP_Set_Use_Server(int on) { return use_time_server.set(on); }
int NTP_Set_Enable_Server(int on) { return serve_time.set(on); }
int NTP_Set_Interval(int value) { return interval.set(value); }
int NTP_Set_Interval_Unit(const char *unit) { return interval_unit.set(unit); }

int NTP_Enable_Server() { return init_script("ntpd.sh", "start").succeeded() ? 0 : -1; }

int NTP_Disable_Server() {
    init_script("ntpd.sh", "stop");
    return serve_time.set(false) ? 0 : -1;
}

int NTP_Use_Server() {
    // Only a real process: kill(-1) would reach every process, and kill(0) the caller's group.
    if (const int pid = synchroniser_pid(); pid > 0)
        kill(pid, SIGUSR1);
    return 1;
}

int NTP_Test_Server(const char *server) {
    if (is_refused(server))
        return -1;
    return ntpdate_succeeds({"-q", server}) || ntpdate_succeeds({"-qu", server}) ? 0 : -1;
}

int NTP_Update_Now(const char *server) {
    if (is_refused(server))
        return -1;
    const bool set = ntpdate_succeeds({server}) || ntpdate_succeeds({"-u", server});
    Command{"/sbin/hwclock", "-w"}.run();
    return set ? 0 : -1;
}
