#include "core/service.h"

#include "support/fd.h"
#include "support/file.h"
#include "support/text.h"
#include "support/thread.h"

#include <sys/wait.h>
#include <unistd.h>

namespace ostra {
namespace {

std::string init_script_path(std::string_view script) { return std::string{"/etc/init.d/"}.append(script); }

int control(const Service &service, int (*through_cluster)(int), const char *action) {
    return HA_Is_Enabled() ? through_cluster(service.cluster_id)
                           : init_script(service.script, action).wait_status();
}

void leave_callers_descriptors() {
    closefrom(STDIN_FILENO);
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream)
        open("/dev/null", O_RDWR);
}

} // namespace

Outcome run_init_script(std::string_view script, std::initializer_list<Argument> arguments) {
    return Command{init_script_path(script)}.add(arguments).run();
}

void init_script_if_present(std::string_view script, std::string_view action) {
    if (exists(init_script_path(script)))
        init_script(script, action);
}

int Service::start() const { return control(*this, HA_Start_Services_By_Pacemaker, "start"); }
int Service::stop() const { return control(*this, HA_Stop_Services_By_Pacemaker, "stop"); }
int Service::restart() const { return control(*this, HA_Restart_Services_By_Pacemaker, "restart"); }

bool Daemon::is_running() const { return Command{pidof, name}.run().succeeded(); }

std::vector<std::string> Daemon::pids() const {
    const std::string listed = Command{pidof, name}.capture().output;
    const auto words = split_words(listed);
    return {words.begin(), words.end()};
}

Outcome Daemon::signal(const char *option) const {
    Command kill{"/bin/kill", option};
    for (std::string &pid : pids())
        kill.add(std::move(pid));
    return kill.run();
}

bool in_background(const std::function<void()> &work) {
    const NoCancel no_cancel;
    const pid_t go_between = fork();
    if (go_between == 0) {
        const pid_t worker = fork();
        if (worker == 0) {
            leave_callers_descriptors();
            work();
        }
        _exit(worker < 0);
    }
    int status = 0;
    if (go_between > 0)
        retry_interrupted([&] { return waitpid(go_between, &status, 0); });
    return go_between > 0 && status == 0;
}

} // namespace ostra
