#pragma once

#include "features/character_sheet/presentation/freeform_edit_model.h"

#include <QWidget>

class CatalogueListView;
class EHIconButton;
class EHTextField;

// The catalogue picker of the freeform editor: a dialog (at most 480 wide and 560 tall) with a
// title, a close button, a search field that has the focus at once and filters as one types, and
// the entries with their subtitles and badges. Choosing an entry that is not disabled closes the
// dialog with its id; the close button closes it with no answer. Shown through the navigator.
class SearchPickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 480;
    static constexpr int maxHeight = 560;

    SearchPickerDialog(const QString& title, const QList<freeformedit::PickerEntry>& entries,
                       QWidget* parent = nullptr);

    [[nodiscard]] EHTextField* searchField() const { return m_search; }
    [[nodiscard]] CatalogueListView* list() const { return m_list; }
    [[nodiscard]] const QString& title() const { return m_title; }

    // Filters as a keystroke in the search field does.
    void setQuery(const QString& query);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void answer(qint64 id);

    QString m_title;
    EHTextField* m_search = nullptr;
    CatalogueListView* m_list = nullptr;
    EHIconButton* m_close = nullptr;
};
