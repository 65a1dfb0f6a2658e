#include "network/render_resolv.h"
#include "network/render_snapshot.h"

#include "tests/rig/test.h"

using namespace ostra::net;

TEST(Renderers, ResolverLinesForEachAddressing) {
    const struct {
        ResolvData data;
        std::optional<std::string> text;
    } cases[] = {
        {{{"10.0.0.53", "0.0.0.0"}, true}, "nameserver 10.0.0.53\n"},
        {{{"10.0.0.53", "0.0.0.0"}, false}, "nameserver 10.0.0.53\nnameserver 0.0.0.0\n"},
        {{{}, true}, ""},
        {{{"10.0.0.53", "1.1.1.1 x"}, false}, std::nullopt},
        {{{"1.1.1.1\nsearch evil"}, true}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(render_resolv(c.data), c.text);
}

TEST(Renderers, SnapshotsNameTheUsageOnlyWhenItHasOne) {
    Snapshot snapshot{"eth0",      "STATIC",   "00:11:22:AA:BB:CC", "10.0.0.5",
                      "255.0.0.0", "10.0.0.1", "10.255.255.255"};
    EXPECT_EQ(render_snapshot(snapshot), "DEV=eth0\nUSAGE=STATIC\nHWADDR=00:11:22:AA:BB:CC\nIPADDR=10.0.0.5\n"
                                         "NETMASK=255.0.0.0\nGATEWAY=10.0.0.1\nBROADCAST=10.255.255.255\n");
    snapshot.usage.clear();
    EXPECT_EQ(render_snapshot(snapshot).substr(0, 18), "DEV=eth0\nHWADDR=00");
    EXPECT_EQ(render_device_list({{"LAN01", "eth0"}, {"WAN", ""}}), "LAN01=eth0\nWAN=\n");
    EXPECT_EQ(render_device_list({}), "");
}
