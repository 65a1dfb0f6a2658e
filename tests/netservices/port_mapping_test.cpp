/*
 * Exercises port forwarding on the router, over UPnP through one command line client and over
 * NAT-PMP through another. The first argument steers most calls: a URL, an interface name, or the
 * exact word natpmp, which switches to NAT-PMP. Each test sets what a client prints and how it
 * exits, then checks the command line, the result and what is kept. State outlives single calls in
 * three places, the cached list of the router's mappings, the file of NAT-PMP records and the open
 * debug log, so the order of calls within a test matters.
 */
#include <ostra/netservices.h>

#include "tests/rig/interpose.h"
#include "tests/rig/test.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

// The clients are stand-ins that print what the real ones print, as recorded from them.

namespace {

constexpr char upnpc[] = "/usr/bin/upnpc-static";
constexpr char natpmpc[] = "/usr/local/sbin/natpmpc-static";
constexpr char records[] = "/var/run/nat_pmp.bin";

// Just the first two entries are usable. The others lack an inner address, name a protocol other
// than TCP and UDP, have the outer port 0, or come after the error line that ends the list.
constexpr char listed[] = "upnpc : miniupnpc library test client.\n"
                          "ExternalIPAddress = 203.0.113.7\n"
                          " i protocol exPort->inAddr:inPort description remoteHost leaseTime\n"
                          " 0 TCP  8080->192.168.1.10:8080  'Q1234-Web Admin' ''\n"
                          " 1 UDP  6881->192.168.1.11:6881  'torrent' ''\n"
                          " 2 TCP  9000->:9000  'nobody' ''\n"
                          " 3 ICMP  1->192.168.1.12:1  'odd' ''\n"
                          " 4 TCP  0->192.168.1.12:22  'zero' ''\n"
                          "GetGenericPortMappingEntry() returned 713 (SpecifiedArrayIndexInvalid)\n"
                          " 5 TCP  22->192.168.1.12:22  'after the end' ''\n";

/// Frees a list when the test ends.
struct List {
    // The list belongs to the library and must go back through its own free function. Doing that
    // in the destructor also covers a test that an ASSERT leaves early. A copy of this object
    // would free the list twice.
    UPNP_PORT_MAPPING **entries;
    ~List() { UPnP_Free_Port_Forward_List(entries); }
};

// The steps that precede a mapping request, all successful; the argument supplies the outcome of
// the request itself, or nothing when just the address is asked for.
std::string natpmp_reply(const std::string &last) {
    return "initnatpmp() returned 0 (SUCCESS)\nsendpublicaddressrequest returned 2 (SUCCESS)\n"
           "readnatpmpresponseorretry returned 0 (OK)\nPublic IP address : 198.51.100.4\nepoch = 4321\n" +
           last;
}

// The file is a bare array of structures with no header, so its size gives the number of records.
// Copying the bytes avoids reading structures from a string's unaligned storage.
std::vector<UPNP_PORT_MAPPING> stored_records() {
    const std::string bytes = rig::content(records);
    std::vector<UPNP_PORT_MAPPING> all(bytes.size() / sizeof(UPNP_PORT_MAPPING));
    memcpy(all.data(), bytes.data(), all.size() * sizeof(UPNP_PORT_MAPPING));
    return all;
}

} // namespace

TEST(PortMapping, TheRoutersListBecomesEntries) {
    rig::stand_in(upnpc, {.output = listed});
    // Starts at -1 so that a call which leaves the count untouched shows up.
    int count = -1;
    const List list{UPnP_Get_Port_Forward_List("http://192.168.1.1:5000/rootDesc.xml", &count)};
    ASSERT_NE(list.entries, nullptr);
    EXPECT_COMMANDS("/usr/bin/upnpc-static -u http://192.168.1.1:5000/rootDesc.xml -l");
    ASSERT_EQ(count, 2);
    const UPNP_PORT_MAPPING &web = *list.entries[0];
    EXPECT_STREQ(web.ip, "192.168.1.10");
    EXPECT_EQ(web.external_port, 8080);
    EXPECT_EQ(web.internal_port, 8080);
    EXPECT_EQ(web.protocol, 0);
    // The quoted text is split at the dash: "Q1234-Web Admin" gives the owner Q1234 and the
    // description Web Admin. The torrent entry has no dash, so its owner is empty and the whole
    // text is the description.
    EXPECT_STREQ(web.owner, "Q1234");
    EXPECT_STREQ(web.description, "Web Admin");
    EXPECT_EQ(list.entries[1]->protocol, 1);
    EXPECT_STREQ(list.entries[1]->owner, "");
    EXPECT_STREQ(list.entries[1]->description, "torrent");
    // A null pointer ends the array, so it can be walked without the count.
    EXPECT_EQ(list.entries[2], nullptr);

    // Neither a URL nor exactly natpmp, so this is taken as an interface name and passed with -m.
    const List by_interface{UPnP_Get_Port_Forward_List("natpmp1", &count)};
    EXPECT_COMMANDS("/usr/bin/upnpc-static -m natpmp1 -l");

    // Without the line of the external address the output does not count as a list, and the result
    // is null. A client that is missing gives the same.
    rig::stand_in(upnpc, {.output = "no IGD found\n"});
    EXPECT_EQ(UPnP_Get_Port_Forward_List(nullptr, &count), nullptr);
    EXPECT_COMMANDS("/usr/bin/upnpc-static -l");
    rig::erase(upnpc);
    EXPECT_EQ(UPnP_Get_Port_Forward_List(nullptr, &count), nullptr);
}

TEST(PortMapping, AnEmptyListIsAskedForAgainForFiveSeconds) {
    // A router answered but listed no mapping, which is asked about again, unlike output with no
    // router in it.
    rig::stand_in(upnpc, {.output = "ExternalIPAddress = 203.0.113.7\n"});
    int count = -1;
    // The pauses are real in this test, so it takes several seconds. The bound is one second below
    // the five to allow for timing.
    const auto start = std::chrono::steady_clock::now();
    const List list{UPnP_Get_Port_Forward_List(nullptr, &count)};
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds{4});
    // In the end the result is an empty list, not null; a caller can tell a router without
    // mappings from no router.
    ASSERT_NE(list.entries, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_GT(rig::commands().size(), 2u);
}

TEST(PortMapping, ANatPmpRouterListsTheOtherUnitsWebPorts) {
    // The line with a plus sign just announces the unit; the one with an equals sign carries its
    // address and ports. Of the four ports webPort is 0 and gives no entry, which leaves three.
    rig::stand_in("/usr/sbin/avahi-browse",
                  {.output =
                       "+;eth0;IPv4;alpha;_zdiscover._tcp;local\n"
                       "=;eth0;IPv4;alpha;_zdiscover._tcp;local;alpha.local;192.168.1.20;8080;"
                       "\"webAdmPort=8080\" \"webAdmSslPort=443\" \"webPort=0\" \"webSslPort=8081\"\n"});
    int count = 0;
    const List list{UPnP_Get_Port_Forward_List("natpmp", &count)};
    EXPECT_COMMANDS("/usr/sbin/avahi-browse -rp -t _zdiscover._tcp");
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(list.entries[0]->ip, "192.168.1.20");
    EXPECT_EQ(list.entries[0]->external_port, 8080);
    EXPECT_EQ(list.entries[1]->external_port, 443);
    EXPECT_EQ(list.entries[2]->external_port, 8081);
    // The announcement tells nothing about an inner port, so it stays 0.
    EXPECT_EQ(list.entries[2]->internal_port, 0);
}

TEST(PortMapping, AddingGivesTheRoutersAnswer) {
    // This identifier is put before the service name, with a dash, to mark the mappings that
    // belong to this unit.
    rig::fact("Identity", "Device SUID", "Q1234");
    // The client's text decides before its exit status: a code such as 606 is returned negated, an
    // AddPortMapping line that cannot be read is -1 even with status 0, and a refused connection
    // is -101. With no text a non-zero status gives -1.
    const struct {
        std::string script;
        int status;
        int result;
    } cases[] = {
        {"", 0, 0},
        {"echo 'AddPortMapping(8080, 8080, 192.168.1.10) failed with code 606 (Action not authorized)'", 1,
         -606},
        {"echo 'AddPortMapping() returned garbage'", 0, -1},
        {"echo 'connect: Connection refused'", 1, -101},
        {"", 3, -1},
        // refused at first, then done
        {"if [ -e /tmp/once ]; then exit 0; fi; touch /tmp/once; echo 'connect: Connection refused' >&2", 1,
         0},
    };
    // A refused connection is tried again after a pause, which must not cost real time here.
    rig::skip_sleeps();
    // The description has no quotes because this text is placed between single quotes in the shell
    // script below.
    const std::string listing = "ExternalIPAddress = 203.0.113.7\n 0 TCP  21->192.168.1.99:21  x\n";
    for (const auto &c : cases) {
        // A request for the list is answered with success whatever the case says, so that the
        // case's script and status apply to the adding alone.
        rig::stand_in(
            upnpc, {.status = c.status,
                    .output = "",
                    .script = "case \"$*\" in *-l*) printf '" + listing + "'; exit 0;; esac; " + c.script});
        EXPECT_EQ(UPnP_Add_Port_Forward("eth0", "192.168.1.10", 8080, 8080, 0, "Web Admin"), c.result)
            << c.script;
    }
    const rig::Lines ran = rig::commands();
    EXPECT_EQ(ran[0], "/usr/bin/upnpc-static -m eth0 -l");
    EXPECT_EQ(ran[1], "/usr/bin/upnpc-static -m eth0 -a 192.168.1.10 8080 8080 TCP 'Q1234-Web Admin'");
    // One listing and eight additions make nine: six cases, plus a second attempt for each of the
    // two that begin with a refused connection.
    EXPECT_EQ(ran.size(), 1u + 7u + 1u) << "the list is cached, and a refusal is tried once more";

    // The cached list tells of a port that another host has.
    EXPECT_EQ(UPnP_Add_Port_Forward("eth0", "192.168.1.10", 21, 21, 0, "FTP"), -718);
    // The host that already holds the port does not count as a conflict, and neither does the same
    // port under the other protocol: the list has 21 for TCP, this asks for UDP next.
    EXPECT_EQ(UPnP_Port_Occupied("eth0", "192.168.1.99", 21, 0), 0);
    EXPECT_EQ(UPnP_Port_Occupied("eth0", "192.168.1.10", 21, 1), 0);
    UPnP_Free_Global_Port_Mapping_List();
    // Freeing must also clear the global pointer, as later calls look at it to decide whether a
    // list is cached.
    EXPECT_EQ(gLibPortListInfo, nullptr);
    EXPECT_EQ(UPnP_Add_Port_Forward("eth0", nullptr, 21, 21, 0, "FTP"), -1);

    // A long service name is cut with the description.
    rig::stand_in(upnpc);
    (void)UPnP_Add_Port_Forward(nullptr, "192.168.1.10", 80, 80, 1, std::string(60, 's').c_str());
    // The prefix "Q1234-" takes 6 of 39 characters, which leaves 33 of the 60 given. There is no
    // blank in the text, so the shell needs no quotes around it.
    EXPECT_HAS(rig::commands().back(), "UDP Q1234-" + std::string(39 - 6, 's'));
}

TEST(PortMapping, RemovingGivesTheRoutersAnswer) {
    rig::skip_sleeps();
    // The number the router returned counts even when the client exits with 0: 714 becomes -714.
    // Silence with status 0 is success, other text with status 1 is -1.
    const struct {
        std::string output;
        int status;
        int result;
    } cases[] = {
        {"UPNP_DeletePortMapping() returned : 0\n", 0, 0},
        {"UPNP_DeletePortMapping() returned : 714\n", 0, -714},
        {"", 0, 0},
        {"no IGD found\n", 1, -1},
        {"connect: Connection refused\n", 1, -101},
    };
    for (const auto &c : cases) {
        rig::stand_in(upnpc, {.status = c.status, .output = c.output});
        EXPECT_EQ(UPnP_Remove_Port_Forward("http://192.168.1.1/d.xml", 8080, 1), c.result) << c.output;
    }
    EXPECT_EQ(rig::commands()[0], "/usr/bin/upnpc-static -u http://192.168.1.1/d.xml -d 8080 UDP");
    // One second over all five cases: failures in general are not waited on.
    EXPECT_DOUBLE_EQ(rig::seconds_slept(), 1.0);
}

TEST(PortMapping, NatPmpMappingsKeepTheirRecords) {
    rig::stand_in(natpmpc, {.output = natpmp_reply("sendnewportmappingrequest returned 12 (SUCCESS)\n")});
    // The record keeps the inner address and the description, which are not part of the request to
    // the router. The lifetime is 3600 seconds when the caller gives none.
    EXPECT_EQ(UPnP_Add_Port_Forward("natpmp", "192.168.1.10", 8080, 8080, 0, "Web Admin"), 0);
    EXPECT_COMMANDS("/usr/local/sbin/natpmpc-static -a 8080 8080 TCP 3600");
    // The file is writable for everyone, so the process's umask must not have reduced its mode.
    EXPECT_EQ(rig::mode_of(records), 0666u);
    // The call takes the inner port first, 22 and then 2222, while the client's command line has
    // the outer port first.
    EXPECT_EQ(NAT_PMP_Set_Port_Forward("192.168.1.1", "192.168.1.10", 22, 2222, 0, "SSH", 60), 0);
    EXPECT_COMMANDS("/usr/local/sbin/natpmpc-static -g 192.168.1.1 -a 2222 22 TCP 60");
    std::vector<UPNP_PORT_MAPPING> all = stored_records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_STREQ(all[0].ip, "192.168.1.10");
    EXPECT_STREQ(all[0].description, "Web Admin");
    EXPECT_EQ(all[1].external_port, 2222);

    // The same port again rewrites its record, also behind a free slot; removing it zeroes it.
    EXPECT_EQ(NAT_PMP_Remove_Port_Forward(nullptr, nullptr, 8080, 8080, 0, nullptr), 0);
    EXPECT_COMMANDS("/usr/local/sbin/natpmpc-static -a 8080 8080 TCP 0");
    // Slot 0 is free now, but 2222 is still in slot 1. The search has to go on past the free slot
    // to find it, or the port would end up with two records.
    EXPECT_EQ(NAT_PMP_Set_Port_Forward(nullptr, "192.168.1.11", 22, 2222, 0, "SSH", 60), 0);
    all = stored_records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].external_port, 0);
    EXPECT_STREQ(all[1].ip, "192.168.1.11");
    EXPECT_EQ(UPnP_Remove_Port_Forward("natpmp", 2222, 0), 0);
    // Both slots are free and the port is new, so the first one is reused and the file does not
    // grow.
    EXPECT_EQ(NAT_PMP_Set_Port_Forward(nullptr, "192.168.1.12", 443, 443, 1, "TLS", 60), 0);
    all = stored_records();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].external_port, 443);
    EXPECT_EQ(all[0].protocol, 1);
    EXPECT_EQ(all[1].external_port, 0);

    // A failed step and an error number are failures, and leave no record.
    rig::stand_in(natpmpc, {.output = "initnatpmp() returned -7 (FAILED)\n"});
    EXPECT_EQ(NAT_PMP_Set_Port_Forward(nullptr, "192.168.1.12", 443, 443, 1, "TLS", 60), -7);
    // Slot 0 held port 443 from the successful call before; a failed request for the same port
    // clears it.
    EXPECT_EQ(stored_records()[0].external_port, 0);
    rig::stand_in(natpmpc, {.output = natpmp_reply("sendnewportmappingrequest\n")});
    // The request line carries no result number at all, which has a code of its own, -100.
    EXPECT_EQ(NAT_PMP_Set_Port_Forward(nullptr, "192.168.1.12", 80, 80, 0, "Web", 60), -100);
    rig::stand_in(natpmpc,
                  {.output = "initnatpmp() returned 0 (SUCCESS)\n  errno=111 'Connection refused'\n"});
    // The first step succeeded, yet the error number that follows makes it a failure: 111 is
    // returned as -111, by NAT_PMP_Init too.
    EXPECT_EQ(NAT_PMP_Set_Port_Forward(nullptr, "192.168.1.12", 80, 80, 0, "Web", 60), -111);
    EXPECT_EQ(NAT_PMP_Init(nullptr, nullptr), -111);
    rig::stand_in(natpmpc);
    EXPECT_EQ(NAT_PMP_Set_Port_Forward(nullptr, "192.168.1.12", 80, 80, 0, "Web", 60), -1);
    EXPECT_EQ(stored_records()[1].external_port, 0);
}

TEST(PortMapping, TheRoutersFactsComeFromItsClient) {
    rig::stand_in(natpmpc, {.output = natpmp_reply("")});
    char *public_ip = nullptr;
    EXPECT_EQ(NAT_PMP_Init("192.168.1.1", &public_ip), 0);
    ASSERT_NE(public_ip, nullptr);
    EXPECT_STREQ(public_ip, "198.51.100.4");
    // The address is allocated with malloc for the caller, who has to free it; the same holds for
    // the external addresses below.
    free(public_ip);
    EXPECT_EQ(NAT_PMP_Get_Epoch(nullptr), 4321);
    char *external = UPnP_Get_External_IP("natpmp");
    EXPECT_STREQ(external, "198.51.100.4");
    free(external);
    rig::stand_in(upnpc, {.output = listed});
    // An empty name counts as no interface, so the command has neither -m nor -u.
    external = UPnP_Get_External_IP("");
    EXPECT_STREQ(external, "203.0.113.7");
    free(external);
    EXPECT_COMMANDS("/usr/local/sbin/natpmpc-static -g 192.168.1.1", "/usr/local/sbin/natpmpc-static",
                    "/usr/local/sbin/natpmpc-static", "/usr/bin/upnpc-static -s");
    rig::erase(natpmpc);
    EXPECT_EQ(NAT_PMP_Init(nullptr, &public_ip), -1);
    // The pointer still held the freed address from above. The call sets it to null on failure, so
    // that a caller cannot use or free it again.
    EXPECT_EQ(public_ip, nullptr);
    EXPECT_EQ(NAT_PMP_Get_External_IP(nullptr), nullptr);
}

TEST(PortMapping, TheRouterIsTheGatewaysIgd) {
    // The first IGD is not at the gateway. The second merely begins like it: what stands before
    // the @ is a user name and password, and its host is other.example. The third matches, and its
    // device type comes on a later line than the one right after the address.
    const std::string search = " desc: http://192.168.1.10:5000/rootDesc.xml\n"
                               " st: urn:schemas-upnp-org:device:InternetGatewayDevice:1\n"
                               " desc: http://192.168.1.1:80@other.example/rootDesc.xml\n"
                               " st: urn:schemas-upnp-org:device:InternetGatewayDevice:1\n"
                               " desc: http://192.168.1.1:5000/rootDesc.xml\n"
                               " st: urn:schemas-upnp-org:device:WANDevice:1\n"
                               " st: urn:schemas-upnp-org:device:InternetGatewayDevice:1\n";
    rig::stand_in(upnpc, {.output = search});
    rig::stand_in("/usr/bin/wget-s", {.status = 1}); // copied to /bin when it is missing there
    rig::stand_in(natpmpc, {.output = "initnatpmp() returned -1 (FAILED)\n"});
    EXPECT_EQ(Found_UPnP_IGD_URL_Ex("192.168.1.1", "192.168.1.10"), nullptr) << "the IGD does not answer";
    // A URL that was found is still fetched before it is trusted, a second time with -1 when the
    // first attempt fails. NAT-PMP is asked last.
    EXPECT_COMMANDS("/usr/bin/upnpc-static -m 192.168.1.10 -s",
                    "/usr/bin/wget-s -T 10 -q -O /dev/null http://192.168.1.1:5000/rootDesc.xml",
                    "/usr/bin/wget-s -1 -T 10 -q -O /dev/null http://192.168.1.1:5000/rootDesc.xml",
                    "/usr/local/sbin/natpmpc-static -g 192.168.1.1");

    // The copy in /bin is the one that still fails, so it is replaced for the IGD to answer.
    rig::stand_in("/bin/wget-s");
    char *url = Found_UPnP_IGD_URL_Ex("192.168.1.1", "192.168.1.10");
    EXPECT_STREQ(url, "http://192.168.1.1:5000/rootDesc.xml");
    free(url);
    url = Found_UPnP_IGD_URL("192.168.1.1");
    EXPECT_STREQ(url, "http://192.168.1.1:5000/rootDesc.xml");
    free(url);
    // Without a gateway this call takes the first IGD listed, here the one at 192.168.1.10.
    url = Found_UPnP_IGD_URL(nullptr);
    EXPECT_STREQ(url, "http://192.168.1.10:5000/rootDesc.xml");
    free(url);
    EXPECT_EQ(Found_UPnP_IGD_URL_Ex("192.168.1.1", ""), nullptr);

    // Without a gateway only NAT-PMP can be the answer.
    rig::stand_in(natpmpc, {.output = natpmp_reply("")});
    url = Found_UPnP_IGD_URL_Ex(nullptr, "192.168.1.10");
    EXPECT_STREQ(url, "natpmp");
    // The word has to match exactly; natpmp1 could be the name of an interface.
    EXPECT_EQ(Is_NAT_PMP(url), 1);
    EXPECT_EQ(Is_NAT_PMP("natpmp1"), 0);
    free(url);
}

TEST(PortMapping, TheDefaultRouteComesFromTheNetworkService) {
    // The replies below are faked, but the real jq takes them apart, so the filters passed to it
    // are tested too.
    rig::put_link("/usr/local/sbin/jq", "/usr/bin/jq");
    rig::stand_in(
        "/usr/local/sbin/zvsh",
        {.script = "case \"$1\" in *get_currentGWinfo) printf '{\"data\":[{\"metric\":10,\"ifname\":\"eth9\","
                   "\"ifindex\":9},{\"metric\":100,\"ifname\":\"eth1\",\"ifindex\":3}]}';; "
                   "*) printf '{\"data\":{\"default_gateway\":\"192.168.1.1\",\"mac\":\"00:11:22:33:44:55\","
                   "\"IPv4\":[{\"ip\":\"192.168.1.10\",\"netmask\":\"255.255.255.0\"}]}}';; esac"});
    NIC_INFO info;
    // Fills the structure with a visible character, so a field the call does not write cannot pass
    // for an empty string.
    memset(&info, 'x', sizeof info);
    ASSERT_EQ(Get_NIC_Info_With_Default_Gateway(&info), 0);
    // The entry with metric 100 is taken, although the one for eth9 comes first and has the lower
    // metric.
    EXPECT_STREQ(info.dev, "eth1");
    EXPECT_STREQ(info.ip, "192.168.1.10");
    EXPECT_STREQ(info.netmask, "255.255.255.0");
    EXPECT_STREQ(info.gateway, "192.168.1.1");
    EXPECT_STREQ(info.hwaddr, "00:11:22:33:44:55");
    // The reply has no broadcast address, and the field is set to this value instead of being left
    // as it was.
    EXPECT_STREQ(info.broadcast, "0.0.0.0");
    EXPECT_EQ(rig::commands()[2], "/usr/local/sbin/zvsh NetworkService.api.get_interfaceStatus ifindex=3");

    rig::stand_in("/usr/local/sbin/zvsh", {.output = "{\"data\":[]}"});
    EXPECT_EQ(Get_NIC_Info_With_Default_Gateway(&info), -1) << "jq's null is no device";
    // The index becomes part of the next command line, so anything but a number has to be refused.
    rig::stand_in("/usr/local/sbin/zvsh",
                  {.output = "{\"data\":[{\"metric\":100,\"ifname\":\"eth1\",\"ifindex\":\"3;reboot\"}]}"});
    EXPECT_EQ(Get_NIC_Info_With_Default_Gateway(&info), -1);
    EXPECT_EQ(Get_NIC_Info_With_Default_Gateway(nullptr), -1);
}

TEST(PortMapping, TheDaemonIsWaitedFor) {
    rig::stand_in("/usr/bin/killall");
    int pauses = 0;
    // Runs in place of each pause and plays the daemon: the lock appears at the third pause and
    // goes at the sixth. The call must see both, first the lock taken and then released, before it
    // returns.
    rig::skip_sleeps([&] {
        ++pauses;
        if (pauses == 3)
            rig::put("/var/lock/upnpcd.lock", "");
        if (pauses == 6)
            rig::erase("/var/lock/upnpcd.lock");
    });
    EXPECT_EQ(UPnP_Notify_Daemon(), 0);
    EXPECT_COMMANDS("/usr/bin/killall -HUP upnpcd");
    EXPECT_FALSE(rig::present("/var/lock/upnpcd.lock"));

    // Starting beyond 3 and 6 means the lock is never created. The call gives up after 29 seconds,
    // which add to the 6 of the first call.
    pauses = 100;
    EXPECT_EQ(UPnP_Notify_Daemon(), -1) << "the daemon never takes its lock";
    EXPECT_DOUBLE_EQ(rig::seconds_slept(), 6 + 29);
}

// Anyone may put a FIFO or a file of their own at the debug log's name in /tmp: the log is then not kept,
// and switching it on does not wait for a reader.
TEST(PortMapping, TheDebugLogIsOnlyTheSystemsOwnFile) {
    rig::erase("/tmp/upnpc_debug.log");
    // Opening a FIFO for writing normally blocks until something reads from it, so a plain open
    // would hang the test here.
    ASSERT_EQ(mkfifo("/tmp/upnpc_debug.log", 0666), 0);
    UPnP_Enable_Debug(1);
    EXPECT_EQ(gUpnpDebugFP, nullptr);
    // Giving the file to another user needs a second user id, which a restricted user namespace
    // may not have.
    if (rig::has_many_ids()) {
        rig::erase("/tmp/upnpc_debug.log");
        rig::put("/tmp/upnpc_debug.log", "");
        ASSERT_EQ(chown("/tmp/upnpc_debug.log", 65534, 65534), 0);
        UPnP_Enable_Debug(1);
        EXPECT_EQ(gUpnpDebugFP, nullptr);
    }
    // Leaves the name free, since a file of another owner would keep the log from being opened
    // later.
    rig::erase("/tmp/upnpc_debug.log");
}

TEST(PortMapping, TheDebugLogAndTheDiagnostics) {
    UPnP_Enable_Debug(1);
    ASSERT_NE(gUpnpDebugFP, nullptr);
    UPnP_Free_Global_Port_Mapping_List();
    // Switching off closes the file, which writes out what is still buffered; the content is
    // therefore read afterwards.
    UPnP_Enable_Debug(0);
    EXPECT_EQ(gUpnpDebugFP, nullptr);
    const std::string log = rig::content("/tmp/upnpc_debug.log");
    EXPECT_TRUE(log.starts_with("UPnP_Free_Global_Port_Mapping_List:")) << log;
    // glibc prints a null pointer as (nil).
    EXPECT_TRUE(log.ends_with("::info((nil)), count=(0)\n")) << log;

    char line[] = "text\n";
    // The second call gets the same buffer, which must give the same text whether or not the
    // newline is already cut. An empty string gives null just as null does, so the result has to
    // be tested before use.
    EXPECT_STREQ(formal_string(line), "text");
    EXPECT_STREQ(formal_string(line), "text");
    char empty[] = "";
    EXPECT_EQ(formal_string(empty), nullptr);
    EXPECT_EQ(formal_string(nullptr), nullptr);

    rig::stand_in(natpmpc, {.output = "natpmp report\n"});
    rig::stand_in(upnpc, {.output = "upnp report\n"});
    EXPECT_EQ(rig::printed_by(Network_Diagnostics), "\n------ NAT PMP Diagnostics ------\nnatpmp report\n"
                                                    "------ UPnP Diagnostics ------\nupnp report\n");
    // With the NAT-PMP client gone the report ends there: the UPnP part is not printed, although
    // its client is still in place.
    rig::erase(natpmpc);
    EXPECT_EQ(rig::printed_by(Network_Diagnostics),
              "\n------ NAT PMP Diagnostics ------\nRun network diagnostics failed\n");
}
