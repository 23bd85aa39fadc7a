/*
 * Keeps the text in a function-local static; while it is empty, each call reads the file again.
 */
#include "dialogkit/stylesheet.h"

#include <QFile>

QString loadStyleSheet(const QString &path)
{
    static QString cache;
    if (cache.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray content = file.readAll();
            const qsizetype zero = content.indexOf('\0');
            if (zero >= 0)
                content.truncate(zero);
            cache = QString::fromLatin1(content);
        }
    }
    return cache;
}
