#pragma once

/* Running programs, text and crontab helpers, the ini engine, the section cache and input checks. */

#include <ostra/core/cgi_check.h>
#include <ostra/core/crontab.h>
#include <ostra/core/ini_conf.h>
#include <ostra/core/ini_lock.h>
#include <ostra/core/ini_text.h>
#include <ostra/core/lock_registry.h>
#include <ostra/core/process.h>
#include <ostra/core/section_cache.h>
#include <ostra/core/text.h>
