/*
 * Checks the replication settings on both sides: client jobs kept as sections of one file, and the
 * rsync daemon's modules kept behind a fixed global block in another. Records go in through the
 * add, rename and write calls and come back through the list calls, with the raw file compared as
 * well. Further tests cover the first setup, the search for a running instance and the module list
 * of a remote server. Lists allocated through a pointer argument are the caller's to free.
 */
#include <ostra/backup.h>
#include <ostra/platform/ini.h>

#include "tests/backup/writers_at_once.h"
#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr char jobs_file[] = "/etc/config/vorl.conf";
constexpr char daemon_file[] = "/etc/rsyncd.conf";
// Modules are written after this text, and the tests compare it byte for byte, blank line
// included.
constexpr char globals[] =
    "uid = admin\ngid = administrators\n#use chroot = no\nlog file = /var/log/rsyncd.log\n"
    "pid file = /var/run/rsyncd.pid\nread only = false\nhosts deny = 0.0.0.0/0\n"
    "#end of golbal config\n\n";

VORL_JOB job(const char *name) {
    VORL_JOB conf{};
    std::strcpy(conf.job_name, name);
    conf.job_enable = 1;
    std::strcpy(conf.local_share_name, "Public");
    std::strcpy(conf.local_dir_name, "/docs");
    std::strcpy(conf.local_path, "/share/Public");
    std::strcpy(conf.remote_server_ip, "10.0.0.9");
    conf.remote_server_port = 8899;
    std::strcpy(conf.remote_share_name, "Backup");
    std::strcpy(conf.remote_dir_name, "/unit1");
    return conf;
}

// Gives each job as name=id, such as b=1. A negative count skips the loop, and array starts as
// null so that free stays valid if the call stores nothing.
std::vector<std::string> jobs() {
    std::vector<std::string> found;
    VORL_JOB *array = nullptr;
    const int count = get_vorl_jobs(&array);
    for (int i = 0; i < count; ++i)
        found.push_back(std::string{array[i].job_name} + "=" + std::to_string(array[i].job_id));
    std::free(array);
    return found;
}

} // namespace

TEST(Replication, NoJobIsLostAmongWritersAtOnce) {
    const std::vector<std::string> expected =
        writers::add_and_rename_at_once(15, [](const std::string &added, const std::string &renamed) {
            // The callback adds a job and then renames it, so a lost update would show as a
            // missing or unrenamed job.
            VORL_JOB first = job(added.c_str()), second = job(renamed.c_str());
            return add_vorlc_job(&first) == 0 && ren_vorlc_job(&second, &first) == 0;
        });
    std::vector<std::string> names;
    std::vector<int> numbers;
    VORL_JOB *array = nullptr;
    const int count = get_vorl_jobs(&array);
    for (int i = 0; i < count; ++i) {
        names.emplace_back(array[i].job_name);
        numbers.push_back(array[i].job_id);
    }
    std::free(array);
    // Writers finish in no fixed order, so the ids are sorted first. Two adds that both counted 3
    // jobs would both take 3, and the run 0, 1, 2 and so on would break.
    std::ranges::sort(numbers);
    EXPECT_EQ(names, expected);
    // Each add counted the jobs that were there before it.
    for (int i = 0; i < static_cast<int>(numbers.size()); ++i)
        EXPECT_EQ(numbers[i], i);
}

TEST(Replication, KeepsTheClientJobsNumberedByTheirCount) {
    EXPECT_EQ(get_vorl_jobs(nullptr), -1);
    VORL_JOB a = job("a"), b = job("b");
    EXPECT_EQ(add_vorlc_job(&a), 0);
    EXPECT_EQ(add_vorlc_job(&b), 0);
    EXPECT_EQ(b.job_id, 1);
    const std::string two = rig::content(jobs_file);
    EXPECT_EQ(add_vorlc_job(&a), -1010);
    EXPECT_EQ(rig::content(jobs_file), two);
    // The file keeps the local path as given; the record goes on with the folder joined to it.
    EXPECT_EQ(rig::setting("a", "Local Path", jobs_file), "/share/Public");
    EXPECT_EQ(rig::setting("a", "Enable", jobs_file), "True");
    EXPECT_STREQ(a.local_path, "/share/Public");

    VORL_JOB array[2];
    int count = 2;
    EXPECT_EQ(get_all_vorlc_jobs(array, &count), 2);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(array[1].job_name, "b");
    EXPECT_EQ(array[1].remote_server_port, 8899);
    EXPECT_EQ(array[1].job_enable, 1);
    // On the way in, count is the room in the array. The return value is the number of jobs in the
    // file, so it stays 2 with room for one.
    VORL_JOB one[1];
    count = 1;
    EXPECT_EQ(get_all_vorlc_jobs(one, &count), 2);
    EXPECT_STREQ(one[0].job_name, "a");
    // A key that is absent leaves the text as the caller had it, also when the count leaves the size open.
    rig::put("/tmp/vorl.keep", rig::content(jobs_file));
    EXPECT_EQ(Conf_Remove_Field(jobs_file, "b", "Remote Dir Name"), 0);
    VORL_JOB held[2]{};
    std::strcpy(held[1].remote_dir_name, "/kept");
    // The records are not cleared between the passes, so the second also shows that a count of 0
    // wipes nothing.
    for (const int given : {2, 0}) {
        count = given;
        EXPECT_EQ(get_all_vorlc_jobs(held, &count), 2);
        EXPECT_STREQ(held[1].remote_dir_name, "/kept") << given;
        EXPECT_STREQ(held[1].remote_share_name, "Backup") << given;
    }
    rig::put(jobs_file, rig::content("/tmp/vorl.keep"));
    EXPECT_EQ(write_vorl_jobs(array, 2), 0);
    EXPECT_STREQ(array[0].local_path, "/share/Public/docs");
    EXPECT_EQ(write_vorl_jobs(array, 0), -1);

    // Numbers come from the count, so they repeat after a delete.
    EXPECT_EQ(del_vorlc_job("a"), 0);
    VORL_JOB c = job("c");
    EXPECT_EQ(add_vorlc_job(&c), 0);
    EXPECT_EQ(jobs(), (std::vector<std::string>{"b=1", "c=1"}));

    // job() leaves the id at 0, so x=1 means that the rename carried over the number of c.
    VORL_JOB renamed = job("x");
    EXPECT_EQ(ren_vorlc_job(&renamed, &c), 0);
    EXPECT_EQ(jobs(), (std::vector<std::string>{"b=1", "x=1"}));
    EXPECT_EQ(rig::setting("c", "ID", jobs_file), rig::missing);
    // The name x is already taken, which a rename reports as -1011 and an add as -1010.
    EXPECT_EQ(ren_vorlc_job(&renamed, &b), -1011);
    // A name that would not stand as a header changes nothing.
    VORL_JOB broken = job("y]\n[z");
    EXPECT_EQ(ren_vorlc_job(&broken, &renamed), -1);
    EXPECT_EQ(add_vorlc_job(&broken), -1);
    EXPECT_EQ(jobs(), (std::vector<std::string>{"b=1", "x=1"}));
    {
        const rig::ReadOnly frozen;
        VORL_JOB d = job("d");
        EXPECT_EQ(add_vorlc_job(&d), -1);
        EXPECT_EQ(write_vorl_jobs(&d, 1), -1);
    }

    VORL_SECTION_NAME *names = nullptr;
    // The list comes back in byte order, not file order: capital B sorts before a, which gives B2,
    // a, b.
    rig::put("/tmp/sections.conf", "[b]\n[B2]\n[a]\n");
    EXPECT_EQ(get_vorl_section_List("/tmp/sections.conf", &names), 3);
    EXPECT_STREQ(names[0].name, "B2");
    EXPECT_STREQ(names[2].name, "b");
    std::free(names);

    const std::string dump = rig::printed_by([&] { DEBUG_vorl(&renamed); });
    EXPECT_TRUE(dump.starts_with("job->job_id=[1]<br>\njob->job_enable=[True]<br>\njob->job_name=[x]<br>\n"));
    EXPECT_TRUE(dump.ends_with("job->remote_dir_name=[/unit1]<br>\n"));
}

TEST(Replication, KeepsTheDaemonsModulesAfterItsGlobalBlock) {
    rig::add_share("Public");
    // The path is left empty and gets filled in from the share of that name. Orphan has no share,
    // so its path stays empty, and it is added all the same.
    VORL_SHARE module{};
    std::strcpy(module.name, "Public");
    std::strcpy(module.hosts_allow, "10.0.0.0/8");
    EXPECT_EQ(add_vorls_job(&module), 0);
    EXPECT_STREQ(module.path, "/share/Public");
    EXPECT_EQ(add_vorls_job(&module), -1021);
    VORL_SHARE orphan{};
    std::strcpy(orphan.name, "Orphan");
    EXPECT_EQ(add_vorls_job(&orphan), 0);
    EXPECT_STREQ(orphan.path, "");
    EXPECT_EQ(rig::content(daemon_file), std::string{globals} +
                                             "[Public]\npath = /share/Public\nhosts allow = "
                                             "10.0.0.0/8\n[Orphan]\npath = \nhosts allow = \n");
    std::strcpy(module.hosts_allow, "192.168.1.0/24");
    // Old and new name are the same, so the call works as an edit of the module.
    EXPECT_EQ(ren_vorls_job(&module, "Public"), 0);
    // In rsyncd.conf a backslash at the end of a line joins the next line to it, so this value
    // would swallow whatever follows.
    std::strcpy(module.hosts_allow, "a\\");
    EXPECT_EQ(ren_vorls_job(&module, "Public"), -1);
    VORL_SHARE trailing{};
    std::strcpy(trailing.name, "Back\\");
    EXPECT_EQ(add_vorls_job(&trailing), -1);

    VORL_SHARE *modules = nullptr;
    ASSERT_EQ(get_vorl_server_shares(&modules), 2);
    EXPECT_STREQ(modules[0].name, "Public");
    EXPECT_STREQ(modules[0].hosts_allow, "192.168.1.0/24");
    std::free(modules);
    EXPECT_EQ(del_vorls_job("Orphan"), 0);
    EXPECT_EQ(get_vorl_server_shares(&modules), 1);
    std::free(modules);
    EXPECT_TRUE(rig::content(daemon_file).starts_with(globals));
}

TEST(Replication, SetsTheServiceUpOnceOnTheModelsThatCarryIt) {
    rig::set("System", "Model", "TS-1");
    EXPECT_EQ(init_vorl_system(), 0);
    EXPECT_EQ(rig::setting("VORL", "Support"), rig::missing);
    EXPECT_FALSE(rig::present(daemon_file));
    rig::set("System", "Model", "nas-1388");
    // Result 0 stands for a model without the service, 2 for a setup done now and 1 for one
    // already in place. The service starts out disabled.
    EXPECT_EQ(init_vorl_system(), 2);
    EXPECT_EQ(init_vorl_system(), 1);
    EXPECT_EQ(is_vorl_support(), 1);
    EXPECT_EQ(is_vorl_enabled(), 0);
    EXPECT_EQ(rig::setting("VORL", "Port"), "873");
    EXPECT_EQ(rig::content(daemon_file), globals);

    // An unusual status shows that the script's own exit status is passed on.
    rig::stand_in("/etc/init.d/rsyncd.sh", {.status = 3});
    EXPECT_EQ(start_rsyncd(), 3);
    EXPECT_EQ(stop_rsyncd(), 3);
    EXPECT_EQ(rig::commands(), (rig::Lines{"/etc/init.d/rsyncd.sh start", "/etc/init.d/rsyncd.sh stop"}));
}

TEST(Replication, FindsAnotherInstanceByTheCommandName) {
    const pid_t child = rig::in_child([] {
        pause();
        return 0;
    });
    // The child has the test's own command name; the caller itself does not count.
    const std::string own = rig::content("/proc/self/comm");
    const std::string name = own.substr(0, own.find('\n'));
    EXPECT_EQ(exist_another_instance(("/some/where/" + name).c_str()), 1);
    kill(child, SIGKILL);
    // A killed child stays in the process table under its name until it is waited for, so this
    // must come before the check for 0.
    rig::exit_status_of(child);
    EXPECT_EQ(exist_another_instance(("/some/where/" + name).c_str()), 0);
    EXPECT_EQ(exist_another_instance("/sbin/nothing-runs-this"), 0);
}

TEST(Replication, ListsARemoteServersModulesWithTheExportedClient) {
    // The listing line ends in a space and a carriage return, which must be trimmed to leave data.
    // The dry run then succeeds for that module.
    rig::stand_in("/usr/bin/rsync",
                  {.script = R"(case "$*" in *--dry-run*) exit 0;; *) printf 'data \r\n';; esac)"});
    char **modules = nullptr;
    EXPECT_EQ(vorl_get_remote_server_share_list("nas2", 873, &modules), 1);
    ASSERT_NE(modules, nullptr);
    EXPECT_STREQ(modules[0], "data");
    EXPECT_EQ(rig::commands(), (rig::Lines{"/usr/bin/rsync --port=873 nas2::",
                                           "/usr/bin/rsync --port=873 --dry-run nas2::data"}));
    // A name that would turn the address into an option, a remote-shell login or a local folder.
    for (const char *server : {"--daemon", "nas2:/etc", "-oProxyCommand=x:/", "etc/passwd", "a[b"}) {
        // The pointer still holds the first list when the loop starts, so the null check shows
        // that a refused call clears it.
        EXPECT_EQ(vorl_get_remote_server_share_list(server, 873, &modules), -1) << server;
        EXPECT_EQ(modules, nullptr);
        EXPECT_TRUE(rig::commands().empty()) << server;
    }
}
