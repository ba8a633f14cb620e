#pragma once

#include "app/app_scope.h"
#include "core/json/json.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>

#include <memory>

class CharactersListScreen;
class NotificationInboxController;
class NotificationInboxScreen;

// The home screens outside the program: a composition root signed in as a sample user, whose files
// live in a temporary folder and whose backend serves a roster of `characters` and an inbox of
// `notifications` (newest first, in pages of the server's size) over real HTTP.
namespace homesample {

// One sample character: names, classes, races and portraits vary; every seventh is an unfinished draft.
Json character(int index);
// One sample notification with id `id`: level-up, scheduled game and unknown types in turn, every
// third one read.
Json notification(int id);

struct Sample {
    FakeBackend backend;
    QTemporaryDir dir;
    std::unique_ptr<AppScope> scope;
    // Held so that the loaded inbox stays while no screen observes it.
    std::shared_ptr<NotificationInboxController> inbox;

    Sample(int characters, int notifications);

    // Waits until the roster is loaded into its shared read.
    void loadRoster();
    // Waits until every page of the inbox is loaded into its shared state.
    void loadWholeInbox();

    // The screens as the router builds them (the caller owns them).
    CharactersListScreen* rosterScreen();
    NotificationInboxScreen* inboxScreen();
};

} // namespace homesample
