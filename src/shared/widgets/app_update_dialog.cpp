/*
 * Builds the card that offers a newer version and runs the update from its main button. The
 * constructor creates the widgets once; after that, refresh() derives what they show from the
 * download and install flags, the progress and the error. startUpdate() changes those members and
 * calls refresh() after each change, so a new state has to follow the same pattern to become
 * visible. checkForAppUpdate() asks the service, then hands the answer to show(), which opens the
 * dialog through the navigator and waits for it to close.
 */
#include "shared/widgets/app_update_dialog.h"

#include "app/navigation/modal_overlay.h"
#include "app/navigation/navigator.h"
#include "app/theme/app_icons.h"
#include "app/theme/app_theme.h"
#include "core/async/detached.h"
#include "core/update/app_update_service.h"
#include "shared/ui/eh_button.h"
#include "shared/ui/eh_glass_card.h"
#include "shared/ui/eh_text.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int maxCardWidth = 420;

// A missing version and an empty one both read as "?", so the line can come out as "? -> 1.2.0".
QString versionText(const std::optional<QString>& version)
{
    return version && !version->isEmpty() ? *version : QStringLiteral("?");
}

} // namespace

// `info` is moved into m_info, so the body must read m_info and not the parameter. refresh() at
// the end uses the progress, error and button pointers, so those widgets have to exist before it
// runs.
AppUpdateDialog::AppUpdateDialog(AppUpdateInfo info, AppUpdateService& service, QWidget* parent)
    : QWidget(parent)
    , m_info(std::move(info))
    , m_service(&service)
{
    const AppTheme& theme = AppTheme::dark();
    setObjectName(QStringLiteral("appUpdateDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(maxCardWidth);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* head = new QHBoxLayout();
    head->setSpacing(14);
    auto* icon = new QLabel();
    icon->setObjectName(QStringLiteral("appUpdateIcon"));
    icon->setFixedSize(48, 48);
    icon->setAlignment(Qt::AlignCenter);
    // The style sheet takes the alpha as a whole number from 0 to 255, so the fraction is set on
    // the colour first and read back with alpha(); 0.16 gives roughly 40.
    QColor tint = theme.palette.primary;
    tint.setAlphaF(0.16F);
    icon->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: 10px;")
                            .arg(tint.red())
                            .arg(tint.green())
                            .arg(tint.blue())
                            .arg(tint.alpha()));
    icon->setPixmap(AppIcons::pixmap(QStringLiteral("upgrade"), 28, theme.palette.primary));
    head->addWidget(icon, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    titles->addWidget(new EHText(QStringLiteral("Доступно обновление"), theme.text.titleLarge));
    auto* versions =
        new EHText(versionText(m_info.currentVersion) + QStringLiteral(" -> ") + versionText(m_info.latestVersion),
                   theme.text.bodyMedium.withColor(theme.palette.primary));
    versions->setObjectName(QStringLiteral("appUpdateVersions"));
    titles->addWidget(versions);
    head->addLayout(titles, 1);
    column->addLayout(head);

    // Notes made only of whitespace count as absent, which leaves out the heading as well as the
    // box.
    if (m_info.releaseNotes && !m_info.releaseNotes->trimmed().isEmpty()) {
        column->addWidget(new EHText(QStringLiteral("Что нового:"), theme.text.labelLarge));
        auto* box = new QFrame();
        box->setObjectName(QStringLiteral("appUpdateNotes"));
        // The selector names this one frame, so the border is not inherited by frames nested
        // inside it.
        box->setStyleSheet(QStringLiteral("QFrame#appUpdateNotes { border: 1px solid rgba(255,255,255,40);"
                                          " border-radius: 8px; }"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(12, 10, 12, 10);
        auto* notes = new EHText(*m_info.releaseNotes, theme.text.bodyMedium);
        notes->setWordWrap(true);
        boxLayout->addWidget(notes);
        column->addWidget(box);
    }
    // The test is for presence, not for a non-zero size: a known size of 0 would still be shown,
    // as "0 B".
    if (m_info.fileSize) {
        auto* size = new EHText(QStringLiteral("Размер: ") + formatFileSize(*m_info.fileSize),
                                theme.text.labelMedium.withColor(theme.palette.mutedText));
        size->setObjectName(QStringLiteral("appUpdateSize"));
        column->addWidget(size);
    }

    // Status, bar and percentage share one parent widget, so refresh() shows or hides all three
    // with a single call.
    m_progressBlock = new QWidget();
    auto* progressLayout = new QVBoxLayout(m_progressBlock);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(6);
    m_status = new EHText(QString(), theme.text.bodyMedium);
    m_status->setObjectName(QStringLiteral("appUpdateStatus"));
    m_bar = new QProgressBar();
    m_bar->setObjectName(QStringLiteral("appUpdateProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: rgba(255,255,255,30); border: none;"
                                        " border-radius: 3px; } QProgressBar::chunk { background: %1;"
                                        " border-radius: 3px; }")
                             .arg(theme.palette.primary.name()));
    m_percent = new EHText(QString(), theme.text.labelMedium.withColor(theme.palette.mutedText));
    m_percent->setObjectName(QStringLiteral("appUpdatePercent"));
    progressLayout->addWidget(m_status);
    progressLayout->addWidget(m_bar);
    progressLayout->addWidget(m_percent);
    column->addWidget(m_progressBlock);

    m_errorText = new EHText(QString(), theme.text.bodyMedium.withColor(theme.palette.error));
    m_errorText->setObjectName(QStringLiteral("appUpdateError"));
    m_errorText->setWordWrap(true);
    column->addWidget(m_errorText);

    auto* separator = new QFrame();
    separator->setFrameShape(QFrame::HLine);
    separator->setStyleSheet(QStringLiteral("color: rgba(255,255,255,30);"));
    column->addWidget(separator);
    m_update = new EHButton(QStringLiteral("Обновить"), EHButtonVariant::primary);
    m_update->setObjectName(QStringLiteral("appUpdateButton"));
    m_update->setIconName(QStringLiteral("download"));
    m_update->setExpanded(true);
    // The button expects a plain callback while startUpdate() is a coroutine, so it is started
    // detached and nobody waits for its end. A repeated click is turned away inside startUpdate().
    m_update->setAction(this, [this] { runDetached(startUpdate()); });
    column->addWidget(m_update);
    m_later = new EHButton(QStringLiteral("Позже"), EHButtonVariant::ghost);
    m_later->setObjectName(QStringLiteral("appUpdateLater"));
    m_later->setAction(this, [this] {
        // The permission to leave is tested again at the click, in addition to refresh() hiding
        // the button, so closing never depends on the button's visibility alone.
        if (Navigator* navigator = Navigator::of(this); navigator && canBeLeft()) {
            navigator->closeModalOf(this);
        }
    });
    column->addWidget(m_later, 0, Qt::AlignHCenter);

    auto* card = new EHGlassCard();
    card->setObjectName(QStringLiteral("appUpdateCard"));
    card->setHighlighted(true);
    card->setInset(22);
    card->setContent(content);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // Puts the widgets into the idle state: no progress block, no error line, and "Позже" only for
    // an optional update.
    refresh();
}

// Picks the unit by powers of 1024 and keeps one decimal above bytes: 1023 stays "1023 B", 1536
// becomes "1.5 KB", 1048576 becomes "1.0 MB". MB is the largest unit, so 3 GB reads "3072.0 MB".
QString AppUpdateDialog::formatFileSize(qint64 bytes)
{
    if (bytes < 1024) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < 1024 * 1024) {
        return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    }
    return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
}

// Recomputes the changeable part of the dialog from the members and changes none of them, so it
// may be called at any time. m_isDownloading stays true during installation, which keeps the
// progress block visible and the update button disabled in both phases.
void AppUpdateDialog::refresh()
{
    m_progressBlock->setVisible(m_isDownloading);
    m_status->setText(m_isInstalling ? QStringLiteral("Установка...") : QStringLiteral("Загрузка..."));
    if (m_isInstalling) {
        // A range of 0 to 0 turns a QProgressBar into a busy indicator, as installation reports no
        // progress.
        m_bar->setRange(0, 0);
    } else {
        // The range is restored before the value because QProgressBar ignores values outside its
        // range. The bar counts thousandths and the label whole per cent: a progress of 0.4567
        // sets the bar to 457 and the text to "46%".
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::lround(m_progress * 1000)));
    }
    m_percent->setText(m_isInstalling ? QStringLiteral("Подождите...")
                                      : QString::number(std::lround(m_progress * 100)) + QLatin1Char('%'));
    m_errorText->setText(m_error.value_or(QString()));
    m_errorText->setVisible(m_error.has_value());
    m_update->setLabel(m_isDownloading ? QStringLiteral("Загрузка...") : QStringLiteral("Обновить"));
    m_update->setEnabled(!m_isDownloading);
    m_later->setVisible(canBeLeft());
    // Keeps the overlay's own ways of closing in step with the "Позже" button. There is no overlay
    // to update when the dialog is not inside one.
    if (ModalOverlay* overlay = ModalOverlay::containing(this)) {
        overlay->setDismissible(canBeLeft());
    }
}

// Moves through idle, downloading and installing. A failure in either phase returns to idle with a
// message, from which the button starts again from the beginning.
QCoro::Task<> AppUpdateDialog::startUpdate()
{
    // The flag is set before the first suspension and holds until a failure, so a second call
    // during download or installation ends here.
    if (m_isDownloading) {
        co_return;
    }
    // The dialog can be destroyed while the coroutine is suspended, so this pointer has to be
    // tested after each wait before members are touched.
    QPointer<AppUpdateDialog> self(this);
    m_isDownloading = true;
    m_progress = 0;
    m_error.reset();
    refresh();
    AppUpdateService* service = m_service;
    const AppUpdateService::Progress onProgress = [self](qint64 received, qint64 total) {
        // A total of zero or less gives no usable fraction, so such reports are skipped and the
        // bar keeps its last value. Otherwise 512 of 2048 bytes gives 0.25, and the clamp holds
        // the result at 1 if more arrives than was announced.
        if (self && total > 0) {
            self->m_progress = std::clamp(double(received) / double(total), 0.0, 1.0);
            self->refresh();
        }
    };
    const std::optional<QString> archive = co_await service->downloadUpdate(m_info, onProgress);
    if (!self) {
        co_return;
    }
    // Clearing the flag before refresh() enables the button again and, for an optional update,
    // lets the user leave.
    if (!archive) {
        m_isDownloading = false;
        m_error = QStringLiteral("Не удалось загрузить обновление");
        refresh();
        co_return;
    }
    m_isInstalling = true;
    refresh();
    const bool installed = co_await service->installUpdate(*archive);
    // After a successful installation the flags are left set, so the dialog keeps its busy bar and
    // stays locked.
    if (!self || installed) {
        co_return;
    }
    // Both flags must be cleared: canBeLeft() depends on the first, the bar and the texts on the
    // second.
    m_isDownloading = false;
    m_isInstalling = false;
    m_error = QStringLiteral("Не удалось установить обновление");
    refresh();
}

// Without a context, navigator or service it completes at once and opens nothing, which the caller
// cannot tell from a closed dialog.
QCoro::Task<> AppUpdateDialog::show(QWidget* context, AppUpdateInfo info, AppUpdateService* service)
{
    Navigator* navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator || !service) {
        co_return;
    }
    DialogOptions options;
    // Read before `info` is moved into the dialog below. This sets the rule for opening; refresh()
    // changes it once an update runs.
    options.barrierDismissible = !info.isForce;
    auto* dialog = new AppUpdateDialog(std::move(info), *service);
    co_await navigator->showDialog(dialog, options);
}

// `screen` is a QPointer held by value in the coroutine, so it turns null if the widget dies
// during the request. Exceptions from the check and from the dialog both end in the catch block.
QCoro::Task<> checkForAppUpdate(QPointer<QWidget> screen, AppUpdateService* service)
{
    try {
        if (!service) {
            co_return;
        }
        const AppUpdateInfo info = co_await service->checkForUpdate();
        // Tested after the wait, since the user may have left the screen or closed it while the
        // answer was on its way.
        if (!info.updateAvailable || !screen || !screen->isVisible()) {
            co_return;
        }
        co_await AppUpdateDialog::show(screen, info, service);
    } catch (...) {
        // The start-up check stays silent whatever happens.
    }
}
