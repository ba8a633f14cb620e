#pragma once

#include "core/json/json.h"
#include "features/level_up/domain/level_up_state.h"

#include <QWidget>

#include <functional>
#include <memory>

class AppLogController;
class LevelUpController;
class QStackedLayout;
class EHButton;

namespace levelupscreen {
class LevelUpView;
}

// The level-up of one character at "/characters/level-up": the stepper of the server's steps and the
// current step's form, drawn from the step's screen map; a finish card once nothing is left to do.
class LevelUpScreen : public QWidget {
    Q_OBJECT
public:
    // `log` must outlive the screen; holding `controller` keeps it alive while the screen is shown.
    LevelUpScreen(AppLogController* log, std::shared_ptr<LevelUpController> controller, QWidget* parent = nullptr);

    // The label of a level-up step key; an unknown key is shown as it is.
    [[nodiscard]] static QString stepLabel(const QString& step);
    // The number of spells a level takes: from "limits" as a list of {"level", "count"} or as an object
    // keyed by the level's text; 0 when nothing matches.
    [[nodiscard]] static qint64 spellLimit(const Json& limits, qint64 level);

private:
    void applyState();

    std::shared_ptr<LevelUpController> m_controller;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_loadingPage = nullptr;
    QWidget* m_retryPage = nullptr;
    EHButton* m_retry = nullptr;
    QWidget* m_viewPage = nullptr;
    levelupscreen::LevelUpView* m_view = nullptr;
    QString m_viewKey;
    QString m_lastError;
};
