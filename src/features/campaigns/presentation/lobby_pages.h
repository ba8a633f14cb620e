#pragma once

#include <QString>

#include <functional>

class AppLogController;
class EHText;
class QObject;
class QWidget;

namespace lobbypages {

// A page holding `child` centred horizontally and vertically.
[[nodiscard]] QWidget* centred(QWidget* child);

// The failed-load page of a lobby read: the failure's text (object name `name` + "Error") centred
// in the error colour, and under it "Повторить" (object name `name` + "Retry") running `retry`
// for as long as `receiver` lives.
struct ErrorPage {
    QWidget* page = nullptr;
    EHText* text = nullptr;
};
[[nodiscard]] ErrorPage errorPage(const QString& name, QObject* receiver, std::function<void()> retry);

// Lays `screen` out as the lobby screens are: the shell with its log background, and on it, with
// the page's padding, one highlighted glass card (object name `panelName`) holding `content`.
void placeInPanel(QWidget* screen, AppLogController* log, QWidget* content, const QString& panelName);

} // namespace lobbypages
