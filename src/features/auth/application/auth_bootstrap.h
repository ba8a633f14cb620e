#pragma once

#include "core/state/async_read.h"

class AuthController;

// The session bootstrap (authBootstrapProvider): restores the stored session once, starting at
// construction. Loading while the restore runs, then data (always true: the value only marks the end),
// or the error that ended it (the root screen then shows the login screen). QCoro tasks cannot carry an
// empty value type, hence the flag.
class AuthBootstrap : public AsyncRead<bool> {
public:
    explicit AuthBootstrap(AuthController& controller, QObject* parent = nullptr);
};
