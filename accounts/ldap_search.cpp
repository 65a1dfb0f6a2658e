#include "accounts/ldap_client.h"

#include "core/events.h"
#include "support/command.h"
#include "support/fd.h"
#include "support/file.h"

#include <ostra/platform/log.h>
#include <unistd.h>

namespace ostra::ldap {

namespace {

constexpr char ldapsearch[] = "/usr/bin/ldapsearch";
constexpr int catalogue_name = 1;

} // namespace

Search search(const Server &server, const std::vector<std::string> &arguments, Bind bind) {
    Command command{ldapsearch};
    if (bind == Bind::simple)
        command.add("-x");
    switch (server.ssl) {
    case 1:
        command.add({"-H", std::string{"ldaps://"}.append(server.host)});
        break;
    case 2:
        command.add({"-ZH", std::string{"ldap://"}.append(server.host)});
        break;
    default:
        command.add({"-h", server.host});
        break;
    }
    for (const std::string &argument : arguments)
        command.add(argument);
    TemporaryFile errors{"/tmp/ldap_XXXXXX"};
    if (errors)
        command.errors_to(errors.fd());
    const Outcome outcome = command.capture();
    Search done{outcome.exit_status(), outcome.output, {}};
    if (errors && lseek(errors.fd(), 0, SEEK_SET) == 0)
        done.errors = read_all(errors.fd()).value_or("");
    return done;
}

void notify(int entry) { send_notice(A020_list[entry], A020_list[catalogue_name].name); }

} // namespace ostra::ldap
