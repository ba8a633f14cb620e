#pragma once

#include "core/update/app_update_info.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppUpdateService;
class EHButton;
class EHText;
class QProgressBar;

// The offer of a newer version: versions, release notes, size, and "Обновить", which downloads and
// installs it with a progress bar. An optional update can be postponed ("Позже", the escape key, a click
// beside the card); a forced one cannot, and neither can an update that is downloading or installing.
class AppUpdateDialog : public QWidget {
    Q_OBJECT
public:
    // `service` must outlive the dialog.
    AppUpdateDialog(AppUpdateInfo info, AppUpdateService& service, QWidget* parent = nullptr);

    // Opens the dialog over `context`'s navigator; completes when it closes.
    static QCoro::Task<> show(QWidget* context, AppUpdateInfo info, AppUpdateService* service);

    // "1023 B", "1.5 KB", "1.0 MB".
    [[nodiscard]] static QString formatFileSize(qint64 bytes);

    // The "Обновить" action: download, then install; a failure keeps the dialog open with its message.
    QCoro::Task<> startUpdate();

    [[nodiscard]] bool isDownloading() const { return m_isDownloading; }
    [[nodiscard]] bool isInstalling() const { return m_isInstalling; }
    [[nodiscard]] double progress() const { return m_progress; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }

private:
    void refresh();
    [[nodiscard]] bool canBeLeft() const { return !m_info.isForce && !m_isDownloading; }

    AppUpdateInfo m_info;
    AppUpdateService* m_service;
    bool m_isDownloading = false;
    bool m_isInstalling = false;
    double m_progress = 0;
    std::optional<QString> m_error;

    QWidget* m_progressBlock = nullptr;
    EHText* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
    EHText* m_percent = nullptr;
    EHText* m_errorText = nullptr;
    EHButton* m_update = nullptr;
    EHButton* m_later = nullptr;
};

// The start-up check of the roster: asks for an update and, when one is offered and `screen` is still
// shown, opens the dialog and waits for it. Never fails.
QCoro::Task<> checkForAppUpdate(QPointer<QWidget> screen, AppUpdateService* service);
