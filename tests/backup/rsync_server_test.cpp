// The rsync daemon reads the modules file that the library writes, and the queries read its real answers.
#include <ostra/backup.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int port = 8873;

/// A daemon on the loopback address serving the module Public, with a folder and a file in it.
void serve_public() {
    rig::add_share("Public");
    rig::put("/share/Public/photos 2026/a.jpg", "a\n");
    rig::put("/share/Public/notes.txt", "n\n");
    VORL_SHARE module{};
    std::strcpy(module.name, "Public");
    std::strcpy(module.hosts_allow, "127.0.0.1");
    ASSERT_EQ(add_vorls_job(&module), 0);
    const auto copied = rig::shell("cp /usr/bin/rsync /tmp/stock-rsync");
    ASSERT_EQ(copied.status, 0) << copied.output;
    const auto started =
        rig::shell("/tmp/stock-rsync --daemon --config=/etc/rsyncd.conf --address=127.0.0.1 --port=" +
                   std::to_string(port));
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_TRUE(rig::eventually(
        [] { return rig::shell("rsync --port=" + std::to_string(port) + " 127.0.0.1::").status == 0; }));
}

std::vector<std::string> texts(const STR_LIST *list) {
    std::vector<std::string> found;
    for (uint64_t i = 0; i < list->count; ++i)
        found.emplace_back(list->strings[i]);
    return found;
}

} // namespace

TEST(RsyncServer, ServesTheGeneratedModulesToBothListings) {
    serve_public();
    char **modules = nullptr;
    EXPECT_EQ(vorl_get_remote_server_share_list("127.0.0.1", port, &modules), 1);
    ASSERT_NE(modules, nullptr);
    EXPECT_STREQ(modules[0], "Public");
    EXPECT_EQ(rsync_get_remote_server_share_list("127.0.0.1", port, &modules), 1);
    ASSERT_NE(modules, nullptr);
    EXPECT_STREQ(modules[0], "Public");
    for (char **name = modules; *name; ++name)
        std::free(*name);
    std::free(modules);
}

TEST(RsyncServer, ListsFoldersAndClassifiesTheServersRefusals) {
    serve_public();
    // The stock client knows neither the unit's server mode nor its password option, which its server does:
    // this one drops the first and reads the second from the file.
    rig::erase("/usr/bin/rsync");
    rig::put("/usr/bin/rsync",
             "#!/bin/sh\nfor a; do shift; case \"$a\" in --sever-mode=*) ;; --password-file=*) ;; *) set -- "
             "\"$@\" "
             "\"$a\";; esac; done\nexec /tmp/stock-rsync \"$@\"\n",
             0755);
    STR_LIST *list = Str_List_Init(0);
    EXPECT_EQ(RSync_Get_Remote_SubDir("/Public", "admin", "pw", "127.0.0.1", port, 0, &list), 0);
    EXPECT_EQ(texts(list), (std::vector<std::string>{"photos 2026"}));
    EXPECT_EQ(RSync_Get_Remote_SubDir("Nope", "admin", "pw", "127.0.0.1", port, 0, &list), -44);
    EXPECT_EQ(RSync_Get_Remote_SubDir("/", "admin", "pw", "127.0.0.1", port, 1, &list), 0);
    EXPECT_EQ(texts(list).back(), "Public");
    // Nothing listens there: from 3.2 on the client's line begins "rsync: [Receiver]", which counts as
    // another failure.
    EXPECT_EQ(RSync_Get_Remote_SubDir("Public", "admin", "pw", "127.0.0.1", port + 1, 0, &list), -1);
    Str_List_Free(list);
}
