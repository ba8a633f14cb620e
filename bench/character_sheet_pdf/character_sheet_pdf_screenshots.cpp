// Writes the printed sheet of every demo character of the local backend (run in-process with its demo
// accounts) to PDF, and renders each page to PNG with pdftoppm at 80 dpi, for review; it asserts
// nothing about the pages themselves. Fails when a character cannot be read or written.
// Usage: character_sheet_pdf_screenshots [output folder]; by default the build folder's "screenshots".

#include "e2e/e2e_backend.h"
#include "features/character_sheet/domain/character_detail.h"
#include "features/character_sheet/presentation/character_sheet_pdf.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTextStream>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(EMBERHALL_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QTextStream out(stdout);

    const auto backend = e2e::startBackend();
    bool ok = true;
    int index = 1;
    for (const DevDemoAccount& account : DevServerOptions::defaultDemoAccounts()) {
        const DevReply login =
            backend->post("/api/auth/login", Json{{"email", account.email}, {"password", account.password}});
        if (login.status != 200 || !login.body.contains("token")) {
            out << "FAILED to sign in as " << QString::fromStdString(account.email) << Qt::endl;
            ok = false;
            continue;
        }
        const std::string token = login.body["token"].get<std::string>();
        for (const std::int64_t id : e2e::characterIds(*backend, token)) {
            const DevReply reply = backend->get("/api/characters/" + std::to_string(id), token);
            if (reply.status != 200) {
                out << "FAILED to read character " << id << Qt::endl;
                ok = false;
                continue;
            }
            const CharacterDetail character = CharacterDetail::fromJson(reply.body["character"]);
            const QString base = QStringLiteral("character_pdf_%1_id%2").arg(index++).arg(id);
            const QString pdfPath = QDir(folder).filePath(base + QStringLiteral(".pdf"));
            CharacterSheetPdf pdf(character);
            if (!pdf.write(pdfPath)) {
                out << "FAILED " << pdfPath << ": " << pdf.errorString() << Qt::endl;
                ok = false;
                continue;
            }
            out << "wrote " << pdfPath << " (" << character.name << ", " << pdf.pageCount() << " pages)" << Qt::endl;
            const int rendered = QProcess::execute(QStringLiteral("pdftoppm"),
                                                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                                    pdfPath, QDir(folder).filePath(base)});
            if (rendered != 0) {
                out << "FAILED to render " << pdfPath << " with pdftoppm" << Qt::endl;
                ok = false;
            }
        }
    }
    return ok ? 0 : 1;
}
