// Build-time tool: renders one of the program's SVG drawings to a PNG or JPEG file at the pixel
// size the drawing declares in its width and height attributes.
// Usage: merivane-rasterize <input.svg> <output.png|output.jpg>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>

namespace {
bool readingDrawing = false;
bool drawingWarned = false;

// The SVG renderer only warns about what it cannot draw; a drawing it cannot draw fully is an
// error. What the offscreen platform says while starting concerns no drawing and is not shown.
void noteWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (readingDrawing && type != QtDebugMsg && type != QtInfoMsg) {
        drawingWarned = true;
        std::fprintf(stderr, "merivane-rasterize: %s\n", qUtf8Printable(message));
    }
}

int fail(const QString &what)
{
    std::fprintf(stderr, "merivane-rasterize: %s\n", qUtf8Printable(what));
    return 1;
}
} // namespace

int main(int argc, char **argv)
{
    // Text in the drawings needs the font database, hence a GUI application; it never shows a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(noteWarnings);
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: merivane-rasterize <input.svg> <output.png|output.jpg>\n");
        return 2;
    }
    const QString input = args.at(1);
    const QString output = args.at(2);
    const bool jpeg = output.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive);
    if (!jpeg && !output.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return fail(QStringLiteral("%1: the output must end in .png or .jpg").arg(output));

    readingDrawing = true;
    QSvgRenderer svg(input);
    if (!svg.isValid() || drawingWarned)
        return fail(QStringLiteral("cannot read the drawing %1").arg(input));
    const QSize size = svg.defaultSize();
    const QRectF box = svg.viewBoxF();
    if (size.isEmpty() || box.isEmpty())
        return fail(QStringLiteral("%1 declares no width, height and viewBox").arg(input));
    // The renderer stretches the view box over the image: a box of another shape would distort it.
    const double ratio = (box.width() / box.height()) / (double(size.width()) / size.height());
    if (std::abs(ratio - 1.0) > 0.001)
        return fail(QStringLiteral("%1: the viewBox and the pixel size differ in shape").arg(input));

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // JPEG has no transparency: whatever the drawing leaves uncovered becomes white, not black.
    image.fill(jpeg ? Qt::white : Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                               | QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    if (drawingWarned)
        return fail(QStringLiteral("%1 uses what the renderer cannot draw").arg(input));

    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
    const bool written = jpeg ? image.convertToFormat(QImage::Format_RGB32).save(&file, "JPEG", 92)
                              : image.save(&file, "PNG");
    if (!written || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
    return 0;
}
