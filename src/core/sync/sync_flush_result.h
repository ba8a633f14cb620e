/*
 * Pairs the outcome of a push with the data that belongs to it. The factories keep the pairing: an
 * answer comes only with `completed` and an exception only with `failed`, so check the status
 * before dereferencing `pushResult`. A default-constructed value equals empty().
 */
#pragma once

#include "core/sync/sync_flush_status.h"
#include "core/sync/sync_push_result.h"

#include <exception>
#include <optional>

// The outcome of SyncQueue::flushOnce: the server's answer for `completed`, the failure for `failed`.
struct SyncFlushResult {
    SyncFlushStatus status = SyncFlushStatus::empty;
    std::optional<SyncPushResult> pushResult;
    std::exception_ptr failure;

    [[nodiscard]] static SyncFlushResult completed(SyncPushResult result)
    {
        return {SyncFlushStatus::completed, std::move(result), nullptr};
    }
    [[nodiscard]] static SyncFlushResult empty() { return {SyncFlushStatus::empty, std::nullopt, nullptr}; }
    [[nodiscard]] static SyncFlushResult alreadyRunning()
    {
        return {SyncFlushStatus::alreadyRunning, std::nullopt, nullptr};
    }
    [[nodiscard]] static SyncFlushResult failed(std::exception_ptr failure)
    {
        return {SyncFlushStatus::failed, std::nullopt, std::move(failure)};
    }
};
