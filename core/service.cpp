#include "core/service.h"

#include "support/file.h"
#include "support/text.h"

namespace ostra {
namespace {

std::string init_script_path(std::string_view script) { return std::string{"/etc/init.d/"}.append(script); }

int control(const Service &service, int (*through_cluster)(int), const char *action) {
    return HA_Is_Enabled() ? through_cluster(service.cluster_id)
                           : init_script(service.script, action).wait_status();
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

} // namespace ostra
