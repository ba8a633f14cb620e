#pragma once

#include <QString>

class AppLogController;
class EHText;
class QVBoxLayout;
class QWidget;

// Pieces shared by the two sign-in screens, which differ only in their texts and fields.
namespace authscreen {

// Lays `screen` out as the shell frame (with the log background) around a scrollable area whose
// column is vertically centred and at most `maxColumnWidth` wide. Returns the column's layout.
QVBoxLayout* buildFrame(QWidget* screen, AppLogController* log, int maxColumnWidth);

// The page title (size 34) over its subtitle in the primary colour.
void addPageTitle(QVBoxLayout* column, const QString& title, const QString& subtitle);

// The panel heading (title large) over its caption in the primary colour.
void addPanelHeading(QVBoxLayout* panel, const QString& heading, const QString& caption);

// A text line in the body style, for status and error lines; the caller sets its colour.
EHText* statusLine(const QString& objectName);

} // namespace authscreen
