#pragma once

#include <QString>
#include <QStringList>

// What installing an update needs from the operating system, behind one interface so that tests
// neither start processes nor end themselves.
class UpdatePlatform {
public:
    virtual ~UpdatePlatform() = default;

    // The program's own version text; empty when unknown.
    [[nodiscard]] virtual QString applicationVersion() const = 0;
    [[nodiscard]] virtual QString documentsFolder() const = 0;
    [[nodiscard]] virtual QString temporaryFolder() const = 0;
    // Full path of the running executable.
    [[nodiscard]] virtual QString executablePath() const = 0;
    [[nodiscard]] virtual qint64 processId() const = 0;
    // The arguments the program was started with (without the program itself), for the restart.
    [[nodiscard]] virtual QStringList restartArguments() const = 0;
    [[nodiscard]] virtual bool isWindows() const = 0;
    // Writes `text` as UTF-8, replacing the file; false on any failure.
    virtual bool writeTextFile(const QString& path, const QString& text) = 0;
    // Starts a process that outlives this one; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
    // Ends the process at once with `code`, closing nothing first.
    virtual void exitProcess(int code) = 0;
};

// The real operating system.
class SystemUpdatePlatform : public UpdatePlatform {
public:
    [[nodiscard]] QString applicationVersion() const override;
    [[nodiscard]] QString documentsFolder() const override;
    [[nodiscard]] QString temporaryFolder() const override;
    [[nodiscard]] QString executablePath() const override;
    [[nodiscard]] qint64 processId() const override;
    [[nodiscard]] QStringList restartArguments() const override;
    [[nodiscard]] bool isWindows() const override;
    bool writeTextFile(const QString& path, const QString& text) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void exitProcess(int code) override;
};
