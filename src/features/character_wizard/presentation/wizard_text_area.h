#pragma once

#include <QPlainTextEdit>

// A text field of a few lines in the theme's look (faint fill, rounded, primary outline brighter
// when focused). Tab moves on to the next control rather than typing a tab, so that the keyboard
// never gets stuck in the field.
class WizardTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit WizardTextArea(int lines, QWidget* parent = nullptr);
};
