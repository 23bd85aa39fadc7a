#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

// A failure while writing an export: what() is the UTF-8 text the user is shown.
class ExportError : public std::runtime_error
{
public:
    explicit ExportError(const QString &message) : std::runtime_error(message.toUtf8().constData())
    {}
};
