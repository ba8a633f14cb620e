#pragma once

#include "core/api/authorized_options.h"
#include "features/auth/data/auth_session_store_loader.h"
#include "features/rulesets/domain/ruleset_definitions.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

class ApiClient;
class ApiSnapshotStore;

// Reads the rules catalogue from the backend ("/rulesets", "/rulesets/<slug>/definitions") with the
// stored session's bearer token.
//
// The definitions of a ruleset work offline: every answer that parsed and names the requested slug is
// kept as the snapshot "ruleset:<slug>:definitions", and a network failure (no connection, a
// time-out, an unclassified transport failure) reads that snapshot instead. The list of rulesets has
// no such fallback: without the network the active ruleset is unknown.
class RulesetRepository {
public:
    static const QString signedOutMessage;       // StateFailure without a session
    static const QString noActiveRulesetMessage; // StateFailure: "/rulesets" lists nothing usable
    static const QString noSlugMessage;          // FormatFailure: the first ruleset has no slug
    static const QString emptySlugMessage;       // ArgumentFailure on "slug"
    static const QString slugMismatchMessage;    // FormatFailure: the answer is for another ruleset
    static const QString offlineMessage;         // StateFailure offline without a snapshot

    // The client and the snapshot store must outlive the repository (the composition root orders
    // them so). `sessionStore` is asked for the stored session before every request, so a sign-out
    // takes effect on the next load.
    RulesetRepository(ApiClient& client, ApiSnapshotStore& snapshots, AuthSessionStoreLoader sessionStore);

    // The catalogue of the server's active ruleset: the first entry of "/rulesets", then its
    // definitions through fetchDefinitions.
    [[nodiscard]] QCoro::Task<RulesetLoadResult> fetchDefaultDefinitions();
    // The catalogue of `slug` (trimmed and lower-cased first), with the offline fallback.
    [[nodiscard]] QCoro::Task<RulesetLoadResult> fetchDefinitions(QString slug);

    // "ruleset:" + slug + ":definitions" for an already normalised slug.
    [[nodiscard]] static QString snapshotKey(const QString& normalisedSlug);

private:
    // Static, with copies of what they need: a caller may drop the repository while they wait.
    static QCoro::Task<RulesetLoadResult> loadDefault(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                      ApiSnapshotStore* snapshots);
    static QCoro::Task<RulesetLoadResult> loadDefinitions(QPointer<ApiClient> client, AuthorizedOptions auth,
                                                          ApiSnapshotStore* snapshots, QString slug);

    QPointer<ApiClient> m_client;
    ApiSnapshotStore* m_snapshots;
    AuthorizedOptions m_auth;
};
