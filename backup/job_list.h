#pragma once

#include "support/c_api.h"

#include <cstring>

// The job lists of the C interface: chains of malloc'ed records linked through `next`.

namespace ostra::backup {

/// The first job for which `same` holds, passing over `besides`; null for none.
template <typename Job, typename Same>
Job *find_job_in(Job *list, Same same, const Job *besides = nullptr) {
    for (Job *job = list; job; job = job->next)
        if (job != besides && same(*job))
            return job;
    return nullptr;
}

/// A copy that belongs to no list yet; null when memory runs out.
template <typename Job>
Job *copy_of(const Job &job) {
    Job *copy = allocate<Job>();
    if (copy) {
        std::memcpy(static_cast<void *>(copy), &job, sizeof job);
        copy->next = nullptr;
    }
    return copy;
}

/// Puts a job at the end of a list.
template <typename Job>
void append_job(Job *&head, Job *job) {
    Job **tail = &head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = job;
}

/// Overwrites a stored job with another one, which takes its place in the list.
template <typename Job>
void overwrite_job(Job &stored, const Job &with) {
    Job *const next = stored.next;
    std::memcpy(static_cast<void *>(&stored), &with, sizeof with);
    stored.next = next;
}

} // namespace ostra::backup
