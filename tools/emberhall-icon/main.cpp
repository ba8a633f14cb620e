// emberhall-icon <emblem.svg> <output.ico>
//
// Writes a Windows icon file holding the emblem at the sizes the shell asks for (title bars and
// lists at 100 % to 250 %, the large tile view at 256), each frame a PNG image. Windows reads PNG
// frames at every size since Vista, and they keep the emblem's soft edges that a palette bitmap
// would lose.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void appendLittleEndian(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.append(char((value >> (8 * i)) & 0xFF));
    }
}

QByteArray renderPng(QSvgRenderer& renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return png;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: emberhall-icon <emblem.svg> <output.ico>\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "emberhall-icon: %s is not a readable SVG picture\n", argv[1]);
        return 1;
    }

    const std::vector<int> sizes{16, 20, 24, 32, 40, 48, 64, 96, 128, 256};
    std::vector<QByteArray> frames;
    for (const int size : sizes) {
        frames.push_back(renderPng(renderer, size));
        if (frames.back().isEmpty()) {
            std::fprintf(stderr, "emberhall-icon: the %d pixel frame could not be encoded\n", size);
            return 1;
        }
    }

    // ICONDIR, one ICONDIRENTRY per frame, then the frames' bytes.
    QByteArray ico;
    appendLittleEndian(ico, 0, 2); // reserved
    appendLittleEndian(ico, 1, 2); // icon, not cursor
    appendLittleEndian(ico, std::uint32_t(frames.size()), 2);
    std::uint32_t offset = std::uint32_t(6 + 16 * frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int size = sizes[i];
        ico.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(0));           // no palette
        ico.append(char(0));           // reserved
        appendLittleEndian(ico, 1, 2); // colour planes
        appendLittleEndian(ico, 32, 2);
        appendLittleEndian(ico, std::uint32_t(frames[i].size()), 4);
        appendLittleEndian(ico, offset, 4);
        offset += std::uint32_t(frames[i].size());
    }
    for (const QByteArray& frame : frames) {
        ico.append(frame);
    }

    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(ico) != ico.size()) {
        std::fprintf(stderr, "emberhall-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
