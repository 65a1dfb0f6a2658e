#include <ostra/network.h>

#include "tests/rig/test.h"

#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// A program of its own that has a variable of a name that the library exports too: the library keeps to its
// own, and the program's stays the program's.
extern "C" {
[[gnu::visibility("default")]] int s = 0; // the program's standard input
}

TEST(OwnNames, AProgramsOwnSocketVariableIsLeftAlone) {
    if (fcntl(STDIN_FILENO, F_GETFD) < 0) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), STDIN_FILENO);
    }
    struct stat before {};
    ASSERT_EQ(fstat(STDIN_FILENO, &before), 0);
    NETWORK_INTERFACE_CONFIG cfg{};
    std::strcpy(cfg.name, "lo");
    print_if(&cfg);
    getsock(AF_INET);
    print_if(&cfg);
    EXPECT_EQ(s, 0);
    struct stat after {};
    ASSERT_EQ(fstat(STDIN_FILENO, &after), 0) << "standard input is still open";
    EXPECT_EQ(after.st_ino, before.st_ino) << "and still the same file";
    EXPECT_EQ(after.st_dev, before.st_dev);

    void *library = dlopen("libOstra_config.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const void *own = dlsym(library, "s");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, &s);
    EXPECT_GE(*static_cast<const int *>(own), 0); // the socket that the library opened
    dlclose(library);
}
