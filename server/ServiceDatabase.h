#pragma once

#include "Records.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>

#include <QElapsedTimer>

struct ThrottleCounter;

// Every statement the service sends to its store, always with bound values: by default the
// SQLite file service.db in the data folder, or a PostgreSQL database several instances of
// the service share. Where the two dialects differ, the difference stays in this class. One
// instance per thread that touches the data; on SQLite, WAL lets readers run beside a writer
// and the busy timeout lets the administration commands write while the service runs.
class ServiceDatabase {
public:
    enum class Dialect { Sqlite, Postgres };

    ServiceDatabase() = default;
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    // Opens (creating when missing) DIR/service.db with its tables.
    bool open(const QString& dataDir, QString* error = nullptr);
    // With a database URL (postgresql://USER[:PASS]@HOST[:PORT]/DB or a libpq key=value
    // string), that PostgreSQL database instead; an empty URL is DIR/service.db.
    bool open(const QString& dataDir, const QString& databaseUrl, QString* error);
    bool isOpen() const { return m_db.isOpen(); }
    Dialect dialect() const { return m_dialect; }
    // True when other instances of the service may share this store.
    bool shared() const { return m_dialect == Dialect::Postgres; }
    // The store answers a trivial query.
    bool answers();
    int schemaVersion();

    bool begin();
    bool commit();
    void rollback();

    // Changes when any other connection (an administration command, say) has committed, or
    // this one changed a book, so the in-memory catalogue knows when to reload. On a shared
    // store, other instances' changes count through a counter every book write raises; it is
    // read at most once a second (setChangeRecheckMs).
    qint64 changeStamp();
    void setChangeRecheckMs(int ms) { m_recheckMs = ms; }

    // The failed-login counts of a shared store (see LoginThrottle). lockThrottle() opens a
    // transaction that instances sharing the store take one at a time; commit() ends it.
    bool lockThrottle();
    // An attempt last touched before `staleBefore` no longer counts as under way.
    ThrottleCounter throttleCounter(int kind, const QString& key, qint64 staleBefore);
    bool setThrottleCounter(int kind, const QString& key, const ThrottleCounter& counter, qint64 now);
    std::optional<qint64> lastLoginAt(const QString& account, const QString& group);
    bool recordLoginAt(const QString& account, const QString& group, qint64 now, int keep);
    bool tidyThrottle(qint64 forgetBefore, qint64 trustBefore);

    // migrate-to: the tables a service keeps, in an order that satisfies their references.
    static QStringList copiedTables();
    // Rows of a table, 0 when the table is missing, -1 when it cannot be read.
    qint64 rowCount(const QString& table);
    // Copies every row of `table` from `source` into this store, keeping the numbers.
    bool copyTableFrom(ServiceDatabase& source, const QString& table, QString* error);
    // After rows came with their own numbers: the next new row takes the next free number.
    bool resetNumbering();

    // settings
    QString setting(const QString& key, const QString& fallback = QString());
    bool setSetting(const QString& key, const QString& value);
    bool recordMachine(const QString& desknum, const QString& now);
    std::optional<qint64> machineSeenCount(const QString& desknum);

    // books
    qint64 insertBook(const BookRecord& book);
    std::optional<BookRecord> book(qint64 id);
    QList<BookRecord> approvedBooks();
    QList<BookRecord> pendingBooks();
    QList<BookRecord> userBooks(qint64 uploaderId, int offset, int limit);
    int userBookCount(qint64 uploaderId);
    // The newest of the user's own books with that title, approved or waiting.
    std::optional<qint64> userBookByTitle(qint64 uploaderId, const QString& name);
    bool setReview(qint64 id, Review review);
    bool replaceBookContent(qint64 targetId, const BookRecord& from);
    bool deleteBook(qint64 id);
    int bookCount();
    // Every file and cover name any book row holds, approved, waiting or rejected; nothing
    // when the table cannot be read.
    std::optional<QSet<QString>> storedFileNames();

    // accounts
    // Returns the new id, 0 when the name is taken, -1 on any other failure.
    qint64 insertUser(const UserRecord& user, const QString& now);
    std::optional<UserRecord> userByName(const QString& name);
    std::optional<UserRecord> userById(qint64 id);
    bool recordLogin(qint64 userId, const QString& now, const QString& today, int dailyPoints);
    bool updateProfile(qint64 userId, const QString& pwhash, const QString& email, const QString& sex,
                       const QString& qq, const QString& answerHash);
    bool addMoney(qint64 userId, qint64 amount);
    int userCount();
    QList<RankEntry> topUsers(bool byMoney, int limit);

    bool insertSession(const QByteArray& id, qint64 userId, qint64 expires, bool persistent);
    std::optional<qint64> sessionUser(const QByteArray& id, qint64 now);
    bool deleteSession(const QByteArray& id);
    // Every session of the user but the one given.
    bool deleteOtherSessions(qint64 userId, const QByteArray& keep);
    bool purgeSessions(qint64 now);

    // True when the visit earns its owner a coin: first visit from the address, or the
    // last credited one is a day or more ago.
    bool creditVisit(qint64 userId, const QString& address, qint64 now);

    QSqlDatabase& connection() { return m_db; }
    QString lastError() const;

    // Binds the values in order; a null text is bound as an empty one, since every text
    // column is NOT NULL.
    static void bindAll(QSqlQuery& query, const QVariantList& values);

private:
    bool exec(const QString& sql, const QVariantList& values = {});
    bool connect(const QString& dataDir, const QString& databaseUrl, QString* error);
    bool createSchema();
    bool applySchemaSteps(int from);
    // Raises the shared change counter after a book write.
    bool bookChanged();
    // The dialect's statement where the two differ.
    QString pick(const char* sqlite, const char* postgres) const;

    QSqlDatabase m_db;
    QString m_name;
    Dialect m_dialect = Dialect::Sqlite;
    qint64 m_bookWrites = 0;
    qint64 m_sharedStamp = 0;
    QElapsedTimer m_sharedStampAge;
    int m_recheckMs = 1000;
};
