#pragma once

#include <QString>

#include <optional>

// Where a PostgreSQL store is: from postgresql://USER[:PASS]@HOST[:PORT]/DB[?key=value&...]
// (postgres:// too), or from a libpq key=value string, which is passed on as it is.
struct DatabaseUrl {
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString database;
    QString options; // libpq key=value pairs separated by blanks

    // Nothing when the text is neither form.
    static std::optional<DatabaseUrl> parse(const QString& text);
    // The address with the password left out, for messages.
    static QString withoutPassword(const QString& text);
};
