#include "bench/comparison.h"
#include "tests/rig/rig.h"

#include <cstdio>
#include <fmt/core.h>
#include <ostra/notify.h>
#include <vector>

using bench::require;
using benchmark::State;

namespace {

constexpr char mail_log[] = "/etc/logs/mailog";
constexpr char spool[] = "/tmp/alert_mail_queue";

bench::Work draining(int records) {
    return [records](State &state) {
        std::vector<ALERT_MAIL_RECORD> read(100);
        for (auto _ : state) {
            rig::erase(mail_log);
            for (int n = 0; n < records; ++n)
                require(Send_Alert_Mail_To_Queue("first", "second text of a record", "third") == 0,
                        "Send_Alert_Mail_To_Queue");
            while (Read_Alert_Mail_From_Queue(nullptr, 0) > 0)
                require(Read_Alert_Mail_From_Queue(read.data(), 100) == 0, "Read_Alert_Mail_From_Queue");
        }
    };
}

/// A booted unit whose sendmail takes every mail at once.
void set_up_mail() {
    rig::put("/etc/config/ssmtp/ssmtp.conf", "mailhub=mail.example\nAuthUser=alerts\n");
    rig::put("/etc/hosts", "192.0.2.7 nas1\n");
    rig::set("System", "Server Name", "nas1");
    rig::put("/home/httpd/cgi-bin/html/email.tpl",
             "To: $MAIL_TO$\nFrom: $MAIL_FROM$\nSubject: $MAIL_SUBJECT$\n\n<html>$CONTENT$ $YEAR$ "
             "$ZAVO$</html>\n");
    rig::put_link("/usr/sbin/sendmail", "/bin/true");
}

std::string recipients(int count) {
    std::string list;
    for (int n = 0; n < count; ++n)
        list += fmt::format("{}user{}@mail.example", n ? "," : "", n);
    return list;
}

bench::Work mailing(int count) {
    return [count](State &state) {
        rig::put("/tmp/.boot_done", "");
        require(Set_Alert_Mail_Address(recipients(count).c_str()) == 0, "Set_Alert_Mail_Address");
        for (auto _ : state)
            require(Send_Alert_Mail("Disk full", "Volume 1 is full.", "Warning") == 0, "Send_Alert_Mail");
    };
}

bench::Work sending_the_spool(int count) {
    return [count](State &state) {
        for (auto _ : state) {
            state.PauseTiming();
            rig::erase(spool);
            for (int n = 0; n < count; ++n)
                require(
                    Send_Mail_To_Queue("Disk full", "Volume 1 is full.", "user@mail.example", "Warning") == 0,
                    "Send_Mail_To_Queue");
            state.ResumeTiming();
            require(Send_Mail_From_Queue() == 0, "Send_Mail_From_Queue");
        }
    };
}

/// Administrators that each have their share of 256 paired devices.
void pair_devices(int administrators) {
    for (const char *name : {"libskr.so", "libzcloud.so"})
        rig::put(std::string{"/usr/lib/"} + name, rig::content(std::string{STAND_IN_FOLDER} + "/" + name),
                 0755);
    std::string group = "administrators:x:0:admin", devices;
    for (int n = 0; n < administrators; ++n)
        group += fmt::format(",admin{}", n);
    rig::put("/etc/group", group + "\n");
    for (int n = 0; n < 256; ++n)
        devices += fmt::format("admin{} pairing-{:03}\n", n % administrators, n);
    rig::put("/tmp/receivers", devices);
    rig::put_link("/usr/local/bin/zcloud_system_push_notification_tool", "/bin/true");
    bench::let_files_settle();
}

bench::Work pushing(int administrators) {
    return [administrators](State &state) {
        pair_devices(administrators);
        for (auto _ : state)
            require(Send_Push_Notification("Disk full", 1) == 0, "Send_Push_Notification");
    };
}

bench::Work encoding(size_t bytes) {
    return [bytes](State &state) {
        std::string text;
        for (size_t line = 0; text.size() < bytes; ++line)
            text +=
                fmt::format("From line {} = caf\xc3\xa9 with some words that fill it to the end. \n", line);
        text.resize(bytes);
        FILE *out = fopen("/dev/null", "w");
        for (auto _ : state) {
            FILE *in = fmemopen(text.data(), text.size(), "r");
            toqp(in, out);
            fclose(in);
        }
        fclose(out);
    };
}

/// Stores the syslog server's settings with `count` filters, each in a section of its own.
bench::Work storing_filters(int count) {
    return [count](State &state) {
        std::vector<SYSLOG_SERVER_FILTER> filters(static_cast<size_t>(count));
        for (int n = 0; n < count; ++n) {
            SYSLOG_SERVER_FILTER &filter = filters[static_cast<size_t>(n)];
            fmt::format_to_n(filter.name, sizeof filter.name - 1, "filter{}", n);
            fmt::format_to_n(filter.log_file, sizeof filter.log_file - 1, "/share/logs/{}.log", n);
            fmt::format_to_n(filter.expression, sizeof filter.expression - 1, "$msg contains 'host{}'", n);
            filter.enable = n % 2;
            filter.next = n + 1 < count ? &filters[static_cast<size_t>(n) + 1] : nullptr;
        }
        SYSLOG_SERVER_SETTING setting{
            .enable = 1, .udp_enable = 1, .udp_port = 514, .log_file_size = 50, .filters = filters.data()};
        int port = 0;
        for (auto _ : state) {
            setting.tcp_port = 1000 + port++ % 1000;
            require(Set_Syslog_Server_Setting(&setting) == 0, "Set_Syslog_Server_Setting");
        }
    };
}

} // namespace

void bench::add_notify_comparisons() {
    rig::put_folder("/etc/logs");
    set_up_mail();
    rig::stand_in("/etc/init.d/rsyslog.sh");
    // The record log keeps its records from the start of the file, so each read moves all the others:
    // draining it is quadratic, 64 times the work at eight times the size.
    const struct {
        std::string many, few;
        Work many_work, few_work;
        double at_most;
    } rows[] = {
        {"`Read_Alert_Mail_From_Queue`, 10,000 appended, read in 100s", "1,250", draining(10000),
         draining(1250), 64},
        {"`Send_Alert_Mail`, 20 recipients", "3", mailing(20), mailing(3), 10},
        {"`Send_Mail_From_Queue`, 500 spooled mails", "63", sending_the_spool(500), sending_the_spool(63),
         10},
        {"`Send_Push_Notification`, 64 administrators of 256 devices", "8", pushing(64), pushing(8), 10},
        {"`toqp`, 10 MB", "1.25 MB", encoding(10'000'000), encoding(1'250'000), 10},
        {"`Set_Syslog_Server_Setting`, 80 filters", "10", storing_filters(80), storing_filters(10), 10},
    };
    for (const auto &[many, few, many_work, few_work, at_most] : rows) {
        const std::string smaller = many.substr(0, many.find(',') + 2) + few;
        measure(many, many_work);
        measure(smaller, few_work);
        compare(many, smaller, at_most);
    }
}
