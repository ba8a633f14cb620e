#pragma once

#include "core/api/cancel_token.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

// Per-request extras of ApiClient: query items (encoded by the client, so values may hold any
// character), headers added to or replacing the defaults, and an optional cancel token.
struct RequestOptions {
    QList<QPair<QString, QString>> query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QPointer<CancelToken> cancel;

    // Sets a header, replacing an earlier value of the same (case-insensitive) name.
    RequestOptions& setHeader(const QByteArray& name, const QByteArray& value)
    {
        for (auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                header.second = value;
                return *this;
            }
        }
        headers.append({name, value});
        return *this;
    }

    RequestOptions& addQueryItem(const QString& key, const QString& value)
    {
        query.append({key, value});
        return *this;
    }

    // The value of a header, or an empty array when it is not set.
    [[nodiscard]] QByteArray header(const QByteArray& name) const
    {
        for (const auto& header : headers) {
            if (header.first.compare(name, Qt::CaseInsensitive) == 0) {
                return header.second;
            }
        }
        return {};
    }
};
