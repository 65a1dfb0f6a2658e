#include <ostra/system/front_panel.h>

#include "core/keys/main_conf.h"
#include "core/service.h"
#include "core/setting.h"
#include "support/c_api.h"
#include "support/fd.h"
#include "support/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <fmt/core.h>
#include <sys/ioctl.h>
#include <sys/sem.h>
#include <unistd.h>

using namespace ostra;

static_assert(sizeof(MSGENG_MESSAGE) == 304);
static_assert(offsetof(MSGENG_MESSAGE, message) == 16);
static_assert(offsetof(MSGENG_MESSAGE, wparam) == 24);
static_assert(offsetof(MSGENG_MESSAGE, lparam) == 32);
static_assert(offsetof(MSGENG_MESSAGE, text) == 40);

namespace {

constexpr char message_engine[] = "/dev/msgeng";
constexpr unsigned long receive_message = 0x81304D00;
constexpr unsigned long send_message = 0x41304D01;

constexpr char hardware_monitor[] = "/dev/hwmon";
constexpr unsigned long network_status_request = 0x4004481F;
constexpr unsigned long cpu_info_request = 0x40544832;
constexpr unsigned long read_wake_on_lan = 0x40014815;
constexpr unsigned long write_wake_on_lan = 0x80014816;
constexpr unsigned long power_saving_request = 0x40024829;
constexpr unsigned char wake_on_lan_bit = 0x08;

constexpr char panel_daemon[] = "sysmond";
constexpr Daemon sysmond{panel_daemon};

// What the panel daemon is told with message 100, in wparam.
enum PanelCommand : long {
    show_line = 19,
    hide_message = 20,
    main_display = 21,
    hardware_error = 38,
    hardware_error_on = 39,
    hardware_error_off = 40,
};
constexpr int panel_message = 100;
constexpr int panel_setting_control_message = 102;
constexpr int set_timer_message = 1;
constexpr int kill_timer_message = 2;

constexpr key_t semaphore_key = 3210;

constexpr Switch panel_setting_control =
    keys::panel_setting_control.as_switch(Default::on, OnWhen::not_false);

// The engine is opened once and stays open for the process; its threads share the descriptor.
constinit std::atomic<int> engine_fd{-1};
constinit std::atomic<int> semaphore_id{-1};

struct EngineTag {};

struct Engine {
    int fd;
    bool opened_now;
};

Engine engine() {
    const ProcessLock<EngineTag> lock;
    if (const int fd = engine_fd.load(); fd >= 0)
        return {fd, false};
    const int fd = open_fd(message_engine, O_RDWR).release();
    if (fd >= 0)
        engine_fd.store(fd);
    return {fd, true};
}

// The result of an exchange with the engine: the new descriptor when it was opened for it, else 0; the
// negative result of the open, or -1 when the request failed.
int exchange(unsigned long request, MSGENG_MESSAGE &message) {
    const Engine opened = engine();
    if (opened.fd < 0)
        return opened.fd;
    if (ioctl(opened.fd, request, &message) < 0)
        return -1;
    return opened.opened_now ? opened.fd : 0;
}

template <typename Argument>
int ask_hardware_monitor(unsigned long request, Argument *argument) {
    const Fd monitor = open_fd(hardware_monitor, O_RDWR);
    if (!monitor)
        return -1;
    return ioctl(monitor.get(), request, argument);
}

int semaphore_operation(short change) {
    sembuf operation{.sem_num = 0, .sem_op = change, .sem_flg = SEM_UNDO};
    return retry_interrupted([&] { return semop(semaphore_id.load(), &operation, 1); }) == 0;
}

} // namespace

int Update_LCD_Display() {
    sysmond.signal("-HUP");
    return 0;
}

int Update_System_Display() { return Update_LCD_Display(); }

int Show_LCD_Message(const char *lines[], int count) {
    if (sysmond.is_running())
        return SendMultipleMessage(panel_daemon, panel_message, show_line, count, lines);
    Command start{"/sbin/sysmond"};
    for (int i = 0; lines && i < count; ++i)
        if (lines[i])
            start.add({fmt::format("-{}", i + 1), lines[i]});
    return start.run().exit_status();
}

int Hide_LCD_Message() { return SendMessage(panel_daemon, panel_message, hide_message, 0); }
int Switch_LCD_Main_Display() { return SendMessage(panel_daemon, panel_message, main_display, 0); }

int Set_Hardware_Error(int kind, int on, int code, const char *text) {
    if (kind == 0)
        return SendMessage(panel_daemon, panel_message, hardware_error, code);
    if (kind == 1)
        return SendMessageEx(panel_daemon, panel_message, on ? hardware_error_on : hardware_error_off, code,
                             text);
    return 0;
}

int Open_Message_Engine() { return engine().fd; }

void Close_Message_Engine() {
    const ProcessLock<EngineTag> lock;
    if (const int fd = engine_fd.exchange(-1); fd >= 0)
        close(fd);
}

int GetMessage(MSGENG_MESSAGE *message) { return message ? exchange(receive_message, *message) : -1; }

// A name or text cut to fit would reach another process, or not say all it should.
int SendMessageEx(const char *target, int message, long wparam, long lparam, const char *text) {
    MSGENG_MESSAGE record{.message = message, .wparam = wparam, .lparam = lparam};
    if (!copy_whole_text(record.target, or_empty(target)) || !copy_whole_text(record.text, or_empty(text)))
        return -1;
    return exchange(send_message, record);
}

int SendMessage(const char *target, int message, long wparam, long lparam) {
    return SendMessageEx(target, message, wparam, lparam, nullptr);
}

int SendMultipleMessage(const char *target, int message, long wparam, int count, const char *texts[]) {
    if (!texts)
        return -1;
    int result = 0;
    for (int i = 0; i < count && result >= 0; ++i)
        if (texts[i])
            result = SendMessageEx(target, message, wparam, i, texts[i]);
    return result;
}

int SetTimer(int id, int interval) { return SendMessage(nullptr, set_timer_message, id, interval); }
int KillTimer(int id) { return SendMessage(nullptr, kill_timer_message, id, 0); }

int Get_Network_Connection_Status(int value) { return ask_hardware_monitor(network_status_request, &value); }

int Get_CPU_Info(void *info84) { return info84 ? ask_hardware_monitor(cpu_info_request, info84) : -1; }

int Get_HD_Power_Saving_Mode(void *mode2) {
    return mode2 ? ask_hardware_monitor(power_saving_request, mode2) : -1;
}

int Enable_WOL(int on) {
    unsigned char flags = 0;
    if (const int read = ask_hardware_monitor(read_wake_on_lan, &flags); read < 0)
        return read;
    flags = on ? flags | wake_on_lan_bit : flags & ~wake_on_lan_bit;
    return ask_hardware_monitor(write_wake_on_lan, &flags);
}

int creat_sem() {
    const int id = semget(semaphore_key, 1, IPC_CREAT | 0666);
    if (id < 0)
        return 0;
    semaphore_id.store(id);
    return 1;
}

int set_semvalue() { return semctl(semaphore_id.load(), 0, SETVAL, 1) == 0; }

int del_semvalue() {
    if (semctl(semaphore_id.load(), 0, IPC_RMID) == 0)
        return 0;
    fputs("Failed to delete semaphore\n", stderr);
    return 1;
}

int semaphore_p() { return semaphore_operation(-1); }
int semaphore_v() { return semaphore_operation(1); }

int Is_LCD_Panel_Setting_Control_Enabled() { return panel_setting_control.get(); }

int Enable_LCD_Panel_Setting_Control(int on) {
    const bool written = panel_setting_control.set(on);
    if (Open_Message_Engine() >= 0) {
        SendMessage(panel_daemon, panel_setting_control_message, on, 0);
        Close_Message_Engine();
    }
    return written;
}
