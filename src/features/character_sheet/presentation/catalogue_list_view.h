#pragma once

#include "features/character_sheet/presentation/freeform_edit_model.h"

#include <QAbstractListModel>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

#include <vector>

// The catalogue lists of the freeform editor (skills, features, and the item and spell pickers):
// one model over a fixed list of entries with a search filter, drawn by one delegate. Filtering
// swaps a vector of row positions; no widget exists per entry, so a keystroke over the full catalogue
// costs one substring test per entry and the painting of the rows in view.

struct CatalogueRow {
    qint64 id = 0;
    QString title;
    QString subtitle;
    std::optional<QString> badge;
    bool disabled = false;
    // The subtitle's width on one line, measured once when first needed (-1: not yet).
    mutable qreal subtitleAdvance = -1;
};

class CatalogueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, SubtitleRole, BadgeRole, DisabledRole, CheckedRole };

    explicit CatalogueListModel(QObject* parent = nullptr);

    void setRows(QList<CatalogueRow> rows);
    // Keeps the rows whose title or subtitle holds `query` (trimmed, any case).
    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return m_query; }

    // The marks of a list with check marks.
    void setChecked(const QSet<qint64>& ids);
    [[nodiscard]] bool isChecked(qint64 id) const { return m_checked.contains(id); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The entry shown at `row`.
    [[nodiscard]] const CatalogueRow& shown(int row) const;
    // The ids shown, in order.
    [[nodiscard]] QList<qint64> shownIds() const;

private:
    QList<CatalogueRow> m_rows;
    freeformedit::SearchIndex m_index;
    std::vector<int> m_visible;
    QString m_query;
    QSet<qint64> m_checked;
};

class CatalogueListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    CatalogueListDelegate(bool checkable, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_checkable;
};

// A frameless, transparent list of catalogue rows. A click (or Enter or Space) on an entry that is
// not disabled reports its id.
class CatalogueListView : public QListView {
    Q_OBJECT
public:
    // `checkable` lists draw a check mark before each row (the skills and features tabs).
    explicit CatalogueListView(bool checkable, QWidget* parent = nullptr);

    [[nodiscard]] CatalogueListModel* catalogue() const { return m_model; }
    // The visual rectangle of the entry with `id`, when it is shown.
    [[nodiscard]] QRect rectOf(qint64 id) const;

Q_SIGNALS:
    void chosen(qint64 id);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(const QModelIndex& index);

    CatalogueListModel* m_model;
};
