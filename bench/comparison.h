#pragma once

#include <benchmark/benchmark.h>
#include <functional>
#include <string>

namespace bench {

using Work = std::function<void(benchmark::State &)>;

/// Registers a piece of work under a name.
void measure(const std::string &name, Work work);

/// Adds a row to the table: the time of one piece of work over that of another, and the most it should be.
void compare(const std::string &work, const std::string &peer, double at_most);

/// Adds a row for a figure that is not a time.
void report(const std::string &work, const std::string &unit, double measured, double at_most);

/// Ends the program when a call that is being measured did not do its job.
void require(bool done, const char *what);

/// Waits until the files written so far count as unchanged to the library's cache.
void let_files_settle();

void add_ini_comparisons();
void add_process_comparisons();
void add_share_comparisons();
void add_notify_comparisons();
void add_accounts_comparisons();
void add_apps_comparisons();
void add_netservices_comparisons();
void add_storage_comparisons();
void add_rsync_comparisons();
void add_ip_filter_comparisons();
void add_vpn_comparisons();
void add_backup_comparisons();

} // namespace bench
