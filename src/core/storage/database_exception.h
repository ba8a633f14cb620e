#pragma once

#include "core/errors/app_exception.h"

// A failure reported by SQLite: opening the file, or running a statement. The message names what
// was being done (the file's path when opening) and SQLite's own text and code.
class DatabaseException : public AppException {
public:
    DatabaseException(QString message, QString nativeCode = {});

    // SQLite's result code as text ("19" for a constraint), empty when SQLite gave none.
    [[nodiscard]] const QString& nativeCode() const noexcept { return m_nativeCode; }
    [[nodiscard]] QString text() const override;

private:
    QString m_nativeCode;
};
