#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantList>

#include <stdexcept>

// Direct access to a database file from the test thread, to prepare files the way an older
// program left them and to look at what AppDatabase wrote. Opened per use, closed at once.
class SqliteFile {
public:
    explicit SqliteFile(const QString& path)
        : m_name(QStringLiteral("test-inspect-%1").arg(++counter()))
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open()) {
            throw std::runtime_error(db.lastError().text().toStdString());
        }
    }

    ~SqliteFile()
    {
        {
            auto db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    void exec(const QString& sql, const QVariantList& args = {})
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.prepare(sql)) {
            throw std::runtime_error(query.lastError().text().toStdString());
        }
        for (const QVariant& arg : args) {
            query.addBindValue(arg);
        }
        if (!query.exec()) {
            throw std::runtime_error(query.lastError().text().toStdString());
        }
    }

    // Every row of a query, each as its column values.
    QList<QVariantList> rows(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        if (!query.exec(sql)) {
            throw std::runtime_error(query.lastError().text().toStdString());
        }
        QList<QVariantList> result;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i) {
                row.append(query.value(i));
            }
            result.append(row);
        }
        return result;
    }

    QVariant scalar(const QString& sql)
    {
        const auto all = rows(sql);
        return all.isEmpty() || all.first().isEmpty() ? QVariant() : all.first().first();
    }

private:
    static int& counter()
    {
        static int value = 0;
        return value;
    }

    QString m_name;
};
