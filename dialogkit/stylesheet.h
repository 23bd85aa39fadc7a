#pragma once

#include <QString>

// The application style sheet, read once and cached for the whole run. The first call that
// can open `path` fills the cache (the content up to the first zero byte, as Latin-1 text);
// every later call returns the cache whatever path it names. While nothing could be read the
// result is empty and the next call tries again. Call from the window's thread only.
QString loadStyleSheet(const QString &path = QStringLiteral(":/res/style.css"));
