#include <ostra/accounts/role_cache.h>

#include "accounts/sysv.h"
#include "support/c_api.h"
#include "support/text.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

using namespace ostra;

// The table of the roles that each logged-in account holds, in a segment that every process shares.

namespace {

static_assert(sizeof(auth_role_session) == 1092);
static_assert(offsetof(auth_role_session, state) == 60);
static_assert(offsetof(auth_role_session, flags) == 64);
static_assert(offsetof(auth_role_session, computed) == 1088);
static_assert(sizeof(auth_role_sessions) == 1118212);

struct Table {
    int32_t unused;
    auth_role_sessions sessions;
};
static_assert(sizeof(Table) == 1118216);
static_assert(offsetof(Table, sessions.records) == 8);

std::binary_semaphore session_threads{1};
constexpr SystemVLock session_lock{0x654146, &session_threads};
constexpr key_t session_segment = 0x654145;
constexpr int no_session = -EINTR;

Table *table_in(const Attachment &segment) {
    return segment && segment.size() >= sizeof(Table) ? reinterpret_cast<Table *>(segment.data()) : nullptr;
}

/// The records in use; a count that the segment cannot hold is taken for a full table.
int in_use(const Table &table) {
    return std::clamp<int32_t>(table.sessions.count, 0, AUTH_ROLE_MAX_SESSIONS);
}

bool named(const auth_role_session &record, std::string_view name) {
    return equals_ignoring_case(field_text(record.name), name);
}

} // namespace

int auth_role_add_session(const auth_role_session *rec) {
    if (!rec)
        return 0;
    const auto name = record_text(rec->name);
    if (!name)
        return -1;
    const Attachment segment{session_segment, sizeof(Table)};
    Table *table = table_in(segment);
    const Hold held{session_lock};
    if (!table || !held)
        return -1;
    const int count = in_use(*table);
    for (int i = 0; i < count; ++i)
        if (named(table->sessions.records[i], *name)) {
            table->sessions.records[i] = *rec;
            return 0;
        }
    if (count >= AUTH_ROLE_MAX_SESSIONS)
        return -1;
    table->sessions.records[count] = *rec;
    table->sessions.count = count + 1;
    return 0;
}

int auth_role_get_session(auth_role_session *rec, const char *name) {
    if (!rec)
        return 0;
    if (!name)
        return no_session;
    const Attachment segment{session_segment, sizeof(Table)};
    const Table *table = table_in(segment);
    const Hold held{session_lock};
    if (!table || !held)
        return no_session;
    const int count = in_use(*table);
    for (int i = 0; i < count; ++i)
        if (named(table->sessions.records[i], name)) {
            *rec = table->sessions.records[i];
            return 0;
        }
    return no_session;
}

int auth_role_del_session(const char *name) {
    if (!name)
        return no_session;
    const Attachment segment{session_segment, sizeof(Table)};
    Table *table = table_in(segment);
    const Hold held{session_lock};
    if (!table || !held)
        return no_session;
    const int count = in_use(*table);
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (!named(table->sessions.records[i], name)) {
            if (kept != i)
                table->sessions.records[kept] = table->sessions.records[i];
            ++kept;
        }
    if (kept == count)
        return no_session;
    table->sessions.count = kept;
    return 0;
}

int auth_role_clean_session() {
    const Attachment segment{session_segment, sizeof(Table)};
    Table *table = table_in(segment);
    const Hold held{session_lock};
    if (table && held)
        table->sessions.count = 0;
    return 0;
}

int auth_role_get_sessions(void *buf) {
    if (!buf)
        return 0;
    const Attachment segment{session_segment, sizeof(Table)};
    const Table *table = table_in(segment);
    // Held, so that the copy is never half of one change and half of another.
    const Hold held{session_lock};
    if (table && held)
        std::memcpy(buf, &table->sessions, sizeof table->sessions);
    return 0;
}
