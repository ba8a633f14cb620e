/*
 * Checks which picture EHCharacterAvatar shows and how it paints, with a NetworkImageLoader
 * fetching from a FakeBackend. Before a test or data row runs, init() registers the canned answers
 * and gives the loader a new cache folder, so no row starts with a picture cached by an earlier
 * one. Network tests hand the loader to the frame before setting an address, then spin the event
 * loop until isLoading() turns false. The outcome is read from shownSource(), from rendered
 * pixels, or from the count of requests the backend received.
 */
#include "shared/ui/eh_character_avatar.h"
#include "shared/widgets/network_image_loader.h"
#include "support/fake_backend.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// PNG is lossless and the picture is one solid colour, so the centre pixel can be compared exactly
// even after scaling. The default 30 by 40 has the same 3:4 shape as the frame.
QByteArray pngOf(const QColor& color, QSize size = QSize(30, 40))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes through a pointer into bytes, so bytes is declared first and outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage render(EHCharacterAvatar& avatar)
{
    QImage image(avatar.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory. Black gives a known backdrop, which the corner
    // check and the faint-frame check both depend on.
    image.fill(Qt::black);
    // Empty render flags leave out the window background, which the default flags would paint.
    // Whatever the frame leaves transparent therefore stays black.
    avatar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

using Source = EHCharacterAvatar::Source;

} // namespace

// Lets Source be a column type for addColumn() and QFETCH. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(EHCharacterAvatar::Source)

class CharacterAvatarTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<FakeBackend> m_backend;
    // Deletes its folder when destroyed, so it has to outlive the loader that works in it.
    std::unique_ptr<QTemporaryDir> m_cacheDir;
    std::unique_ptr<NetworkImageLoader> m_loader;

private Q_SLOTS:
    // QtTest calls this before each test function, and again for each row of a data-driven one.
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        // The one answer with a Cache-Control header: an hour of freshness, far longer than
        // picturesAreCached() needs to find it again on disk.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/portraits/red.png"),
                      FakeResponse::text(pngOf(QColor(200, 30, 30)), 200, QStringLiteral("image/png"))
                          .withHeader("Cache-Control", "max-age=3600"));
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/portraits/blue.png"),
                      FakeResponse::text(pngOf(QColor(30, 30, 200)), 200, QStringLiteral("image/png")));
        // 600 ms keeps this request pending while a test changes or closes the frame. Tests that
        // want the answer to arrive wait 900 ms, which leaves 300 ms to spare.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/portraits/slow.png"),
                      FakeResponse::text(pngOf(QColor(30, 200, 30)), 200, QStringLiteral("image/png"))
                          .after(std::chrono::milliseconds(600)));
        // Status and content type both claim a picture, so the failure can only be noticed when
        // the bytes are decoded.
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/portraits/text.png"),
                      FakeResponse::text("not a picture", 200, QStringLiteral("image/png")));
        m_backend->on(QStringLiteral("GET"), QStringLiteral("/portraits/dropped.png"), FakeResponse::drop());
        m_cacheDir = std::make_unique<QTemporaryDir>();
        m_loader = std::make_unique<NetworkImageLoader>(m_cacheDir->path());
    }

    void cleanup()
    {
        // The loader goes before its folder is removed, the reverse of the order in init().
        m_loader.reset();
        m_backend.reset();
        m_cacheDir.reset();
    }

    // Which picture a frame chooses, in order: the picture path, the index (given, or read from the
    // avatar text), a URL in the avatar text, the fallback. Network cases end once loading ends.
    void choosesItsPicture_data()
    {
        QTest::addColumn<QString>("avatarText");  // "<none>" for absent; "URL:" + path for the backend
        QTest::addColumn<int>("avatarIndex");     // -100 for absent
        QTest::addColumn<QString>("picturePath"); // empty for absent
        QTest::addColumn<QString>("asset");       // the chosen application picture; empty for none
        QTest::addColumn<Source>("shown");
        QTest::addColumn<QColor>("centre"); // an invalid colour: not checked

        // A default-constructed QColor is invalid, and centre.isValid() in the test then skips the
        // pixel comparison.
        const QColor any;
        // Must match the literal -100 in choosesItsPicture(). It means the setter is not called at
        // all, unlike 24, which is set but lies outside the table.
        const int noIndex = -100;
        const QString none = QStringLiteral("<none>");
        QTest::addRow("text 7 is the second gnome") << "7" << noIndex << ""
                                                    << "icons/races/ghnome_2.png" << Source::asset << any;
        QTest::addRow("given index wins over the text") << "7" << 0 << ""
                                                        << "icons/races/human_1.png" << Source::asset << any;
        QTest::addRow("picture path wins over both") << "7" << 0 << "icons/races/orc_2.png"
                                                     << "icons/races/orc_2.png" << Source::asset << any;
        QTest::addRow("last index") << none << 23 << ""
                                    << "icons/races/tifling_2.png" << Source::asset << any;
        // The path is still reported by resolvedAsset() although the fallback is drawn: choosing a
        // picture and managing to draw it are checked separately.
        QTest::addRow("picture that cannot be drawn") << none << noIndex << "icons/races/goblin_1.png"
                                                      << "icons/races/goblin_1.png" << Source::fallback << any;
        QTest::addRow("URL") << "URL:/portraits/red.png" << noIndex << ""
                             << "" << Source::network << QColor(200, 30, 30);
        // Index 24 is one past the last valid one, 23, so it does not block the address in the
        // text as a valid index would.
        QTest::addRow("index outside the table, URL text") << "URL:/portraits/blue.png" << 24 << ""
                                                           << "" << Source::network << QColor(30, 30, 200);
        QTest::addRow("URL answering 404") << "URL:/portraits/missing.png" << noIndex << ""
                                           << "" << Source::fallback << any;
        QTest::addRow("URL answering text") << "URL:/portraits/text.png" << noIndex << ""
                                            << "" << Source::fallback << any;
        QTest::addRow("URL whose connection drops") << "URL:/portraits/dropped.png" << noIndex << ""
                                                    << "" << Source::fallback << any;
        QTest::addRow("text 24 is no index and no address") << "24" << noIndex << ""
                                                            << "" << Source::fallback << any;
        // Here setAvatarText() is called with an empty string, while in the next row it is not
        // called at all. Both must end at the fallback.
        QTest::addRow("empty text") << "" << noIndex << ""
                                    << "" << Source::fallback << any;
        QTest::addRow("nothing at all") << none << noIndex << ""
                                        << "" << Source::fallback << any;
    }

    void choosesItsPicture()
    {
        QFETCH(QString, avatarText);
        QFETCH(int, avatarIndex);
        QFETCH(QString, picturePath);
        QFETCH(QString, asset);
        QFETCH(Source, shown);
        QFETCH(QColor, centre);

        EHCharacterAvatar avatar;
        avatar.setImageLoader(m_loader.get());
        // A width of 90 gives a height of 120, so the centre pixel checked below is (45, 60).
        avatar.setFrameWidth(90);
        if (avatarIndex != -100) {
            avatar.setAvatarIndex(avatarIndex);
        }
        if (!picturePath.isEmpty()) {
            avatar.setPicturePath(picturePath);
        }
        if (avatarText.startsWith(QLatin1String("URL:"))) {
            // Rows carry only a path because QtTest builds the table before init() has created the
            // backend. For "URL:/portraits/red.png", mid(4) leaves "/portraits/red.png", which
            // url() turns into an address.
            avatar.setAvatarText(m_backend->url(avatarText.mid(4)));
            QVERIFY(avatar.isLoading());
            // The fallback stands while the picture loads.
            QCOMPARE(avatar.shownSource(), Source::fallback);
            QTRY_VERIFY_WITH_TIMEOUT(!avatar.isLoading(), 10000);
        } else if (avatarText != QLatin1String("<none>")) {
            avatar.setAvatarText(avatarText);
        }
        // For rows without an address the event loop has not run since the setters, so a local
        // choice has to be settled at once.
        QVERIFY(!avatar.isLoading());
        // A frame with no application picture returns an empty optional, which value_or() maps to
        // the empty string used in the rows.
        QCOMPARE(avatar.resolvedAsset().value_or(QString()), asset);
        QCOMPARE(avatar.shownSource(), shown);

        const QImage image = render(avatar);
        if (centre.isValid()) {
            QCOMPARE(image.pixelColor(45, 60), centre);
        }
        // Cut corners: the very corner shows what lies behind the frame.
        QCOMPARE(image.pixelColor(0, 0), QColor(Qt::black));
    }

    void frameIsThreeByFour()
    {
        EHCharacterAvatar avatar;
        avatar.setFrameWidth(120);
        QCOMPARE(avatar.size(), QSize(120, 160));
        // Height is width times 4/3: 120 gives 160, and 75 gives 100.
        QCOMPARE(avatar.heightForWidth(75), 100);
        // Without a fixed width a layout picks one, and it asks for the matching height only if
        // hasHeightForWidth() is true.
        avatar.setFrameWidth(std::nullopt);
        QVERIFY(avatar.hasHeightForWidth());
    }

    // The fallback is the shield-and-moon icon in the fallback colour (at 82 %) on a faint frame.
    void fallbackLooks()
    {
        EHCharacterAvatar avatar;
        avatar.setFrameWidth(90);
        avatar.setFallbackColor(QColor(255, 0, 0));
        const QImage image = render(avatar);
        int reddish = 0;
        // The scanned box is 26 by 26 pixels around the centre (45, 60): x from 32 to 57, y from
        // 47 to 72.
        for (int y = 47; y < 73; ++y) {
            for (int x = 32; x < 58; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Full red at 82 % is about 209, well above 150. The limit on green keeps white or
                // grey pixels from being counted.
                reddish += (c.red() > 150 && c.green() < 60) ? 1 : 0;
            }
        }
        QVERIFY2(reddish > 40, qPrintable(QString::number(reddish)));
        // Away from the icon: white at 4 % over black.
        const int faint = qGray(image.pixel(20, 20));
        QVERIFY2(faint >= 8 && faint <= 12, qPrintable(QString::number(faint)));
    }

    // Only the newest address counts: a slow answer for an address the frame no longer wants is
    // dropped when it arrives.
    void newestAddressWins()
    {
        EHCharacterAvatar avatar;
        avatar.setImageLoader(m_loader.get());
        avatar.setFrameWidth(90);
        avatar.setAvatarText(m_backend->url(QStringLiteral("/portraits/slow.png")));
        // Set before the event loop runs again, so the slow request is still open when it is
        // replaced. Loading then ends with the blue answer, which has no delay.
        avatar.setAvatarText(m_backend->url(QStringLiteral("/portraits/blue.png")));
        QTRY_VERIFY_WITH_TIMEOUT(!avatar.isLoading(), 10000);
        QCOMPARE(render(avatar).pixelColor(45, 60), QColor(30, 30, 200));
        // Let the slow answer arrive: it changes nothing.
        QTest::qWait(900);
        // Had the late answer been accepted, the centre would now be the green of slow.png.
        QCOMPARE(render(avatar).pixelColor(45, 60), QColor(30, 30, 200));

        // Switching to a local picture drops the address altogether.
        avatar.setAvatarIndex(3);
        QCOMPARE(avatar.shownSource(), Source::asset);
    }

    // A picture fetched once is served again without the network: from memory at once, and from the
    // disk cache for another loader over the same folder.
    void picturesAreCached()
    {
        const QString url = m_backend->url(QStringLiteral("/portraits/red.png"));
        {
            // The inner block destroys this frame before the next one is made, so the picture has
            // to survive in the loader and not in the frame.
            EHCharacterAvatar avatar;
            avatar.setImageLoader(m_loader.get());
            avatar.setAvatarText(url);
            QTRY_VERIFY_WITH_TIMEOUT(!avatar.isLoading(), 10000);
            QCOMPARE(avatar.shownSource(), Source::network);
        }
        QCOMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/portraits/red.png")).size(), 1);
        EHCharacterAvatar again;
        again.setImageLoader(m_loader.get());
        again.setAvatarText(url);
        // No event loop turn lies between setting the address and this check, so a picture held in
        // memory must be delivered within the setter call.
        QVERIFY(!again.isLoading());
        QCOMPARE(again.shownSource(), Source::network);
        QCOMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/portraits/red.png")).size(), 1);

        // A new loader (the next start of the program) over the same folder reads it from disk.
        m_loader.reset();
        m_loader = std::make_unique<NetworkImageLoader>(m_cacheDir->path());
        EHCharacterAvatar fromDisk;
        fromDisk.setImageLoader(m_loader.get());
        fromDisk.setAvatarText(url);
        QTRY_VERIFY_WITH_TIMEOUT(!fromDisk.isLoading(), 10000);
        QCOMPARE(fromDisk.shownSource(), Source::network);
        // Still one request in total, so the picture came from the folder and not from the
        // backend.
        QCOMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/portraits/red.png")).size(), 1);
    }

    // A frame closed while its picture loads is simply gone when the answer comes.
    void frameClosedWhileLoading()
    {
        auto avatar = std::make_unique<EHCharacterAvatar>();
        avatar->setImageLoader(m_loader.get());
        avatar->setAvatarText(m_backend->url(QStringLiteral("/portraits/slow.png")));
        QVERIFY(avatar->isLoading());
        avatar.reset();
        QTest::qWait(900);
        // Shows that the request did reach the backend, so there was an answer to come during the
        // wait after the frame was destroyed.
        QCOMPARE(m_backend->requestsTo(QStringLiteral("GET"), QStringLiteral("/portraits/slow.png")).size(), 1);
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. The .moc include
// after it is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(CharacterAvatarTest)
#include "eh_character_avatar_test.moc"
