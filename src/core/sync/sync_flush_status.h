#pragma once

// How one push of the queue ended.
enum class SyncFlushStatus {
    completed,      // the server answered (the answer is applied to the store)
    empty,          // nothing to send: no pending command, or every character blocked
    alreadyRunning, // another push was in progress; nothing was done
    failed,         // the push request failed; every sent command has one more attempt
};
