#include "CommandLine.h"

namespace CommandLine {

Invocation parse(const QStringList& arguments)
{
    Invocation inv;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (!inv.command.isEmpty()) {
            inv.args.append(a);
            continue;
        }
        if (!a.startsWith(QLatin1String("--"))) {
            inv.command = a;
            continue;
        }
        if (a == QLatin1String("--help")) {
            inv.command = QStringLiteral("help");
            continue;
        }
        if (i + 1 >= arguments.size()) {
            inv.error = QStringLiteral("%1 needs a value").arg(a);
            return inv;
        }
        const QString value = arguments[++i];
        bool ok = true;
        if (a == QLatin1String("--data")) {
            inv.config.dataDir = value;
        } else if (a == QLatin1String("--listen")) {
            const int colon = value.lastIndexOf(QLatin1Char(':'));
            QString host = colon < 0 ? value : value.left(colon);
            if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                host = host.mid(1, host.size() - 2);
            const uint port = colon < 0 ? 0 : value.mid(colon + 1).toUInt(&ok);
            QHostAddress address;
            if (host == QLatin1String("localhost"))
                address = QHostAddress::LocalHost;
            if ((address.isNull() && !address.setAddress(host)) || !ok || colon < 0 || port > 65535) {
                inv.error = QStringLiteral("--listen wants HOST:PORT, not %1").arg(value);
                return inv;
            }
            inv.config.host = address;
            inv.config.port = static_cast<quint16>(port);
        } else if (a == QLatin1String("--public-url")) {
            inv.config.publicUrl = ServerConfig::normalizedPublicUrl(value);
            ok = !inv.config.publicUrl.isEmpty();
        } else if (a == QLatin1String("--database")) {
            inv.config.databaseUrl = value.trimmed();
            ok = !inv.config.databaseUrl.isEmpty();
        } else if (a == QLatin1String("--trusted-proxy")) {
            for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QHostAddress proxy(item.trimmed());
                ok = ok && !proxy.isNull();
                inv.config.trustedProxies.append(proxy);
            }
            ok = ok && !inv.config.trustedProxies.isEmpty();
        } else if (a == QLatin1String("--max-upload-mb")) {
            inv.config.maxUploadBytes = value.toLongLong(&ok) * 1024 * 1024;
            ok = ok && inv.config.maxUploadBytes > 0;
        } else if (a == QLatin1String("--max-upload-kb")) {
            inv.config.maxUploadBytes = value.toLongLong(&ok) * 1024;
            ok = ok && inv.config.maxUploadBytes > 0;
        } else if (a == QLatin1String("--max-connections")) {
            inv.config.http.maxConnections = value.toInt(&ok);
            ok = ok && inv.config.http.maxConnections > 0;
        } else if (a == QLatin1String("--max-connections-per-address")) {
            inv.config.http.maxConnectionsPerAddress = value.toInt(&ok);
            ok = ok && inv.config.http.maxConnectionsPerAddress > 0;
        } else if (a == QLatin1String("--pwhash-ops")) {
            inv.config.pwhashOps = value.toULongLong(&ok);
        } else if (a == QLatin1String("--pwhash-mem-kib")) {
            inv.config.pwhashMemBytes = static_cast<size_t>(value.toULongLong(&ok)) * 1024;
        } else {
            inv.error = QStringLiteral("unknown option %1").arg(a);
            return inv;
        }
        if (!ok) {
            inv.error = QStringLiteral("bad value for %1: %2").arg(a, value);
            return inv;
        }
    }
    return inv;
}

QString usage()
{
    return QStringLiteral(
        "usage: quillmere-server [--data DIR] [--listen HOST:PORT] [--public-url URL] [--max-upload-mb N]\n"
        "                        [--database URL] [--trusted-proxy ADDR[,ADDR...]]\n"
        "                        [--max-connections N] [--max-connections-per-address N]\n"
        "                        [--pwhash-ops N] [--pwhash-mem-kib N] [COMMAND ARGS...]\n"
        "Without a command the service runs (default 127.0.0.1:8086, data in ./quillmere-data,\n"
        "at most 10000 connections at once and 256 from one address).\n"
        "--public-url is the address readers reach the service under (default: the listen address);\n"
        "the service keeps it in the data folder, and the commands below use it for the addresses\n"
        "they announce.\n"
        "--database postgresql://USER[:PASS]@HOST[:PORT]/DB (or a libpq key=value string) keeps the\n"
        "accounts and books in PostgreSQL, where several instances may share them (their files stay\n"
        "under DIR/files, a folder they share too); without it, DIR/service.db.\n"
        "--trusted-proxy: only from these addresses is X-Forwarded-For taken as the client's address.\n"
        "Commands:\n"
        "  import FILE CATEGORY TITLE AUTHOR STATE [NEWCHAP]   add a TXT/RAR/ZIP book, approved\n"
        "  pending                                            list uploads waiting for review\n"
        "  approve ID | reject ID                             review an upload\n"
        "  publish-update VERSION TRUE|FALSE NOTES [URL-OR-FILE FOLDER]...\n"
        "                                                     announce a new reader version\n"
        "  set-notice 1|2|3|4|news TEXT                       notice page, banner, chapter header/footer, news\n"
        "  seed-demo                                          fill an empty service with demo books and users\n"
        "  seed-bench BOOKS USERS                             fill an empty service for the load benchmark\n"
        "  migrate-to URL                                     copy DIR/service.db into an empty PostgreSQL\n"
        "                                                     database\n");
}

} // namespace CommandLine
