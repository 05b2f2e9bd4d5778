// The service on a shared PostgreSQL store: two instances on one database and one data
// folder, the schema made once, the move of an SQLite service, and what a proxy forwards.
#include "ClientAddress.h"
#include "PgCluster.h"
#include "RawClient.h"
#include "ServerFixture.h"
#include "store/DatabaseUrl.h"
#include "store/StoreMigration.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {

const QString kWelcomeBack =
    QStringLiteral("/readerserver/userinfo.asp?action=login&username=%1&password=%2&cookies=0");

} // namespace

class TestServerPgsql : public QObject {
    Q_OBJECT

private slots:
    void init();
    void loginOnAValidOnB();
    void passwordChangeOnBEndsSessionOnA();
    void approvedOnAListedOnB();
    void failuresOverBothInstancesAddUp();
    void freshLeftoversOfAnotherInstanceStay();
    void schemaMadeOnceByInstancesStartingTogether();
    void healthAnswersAgainAfterTheConnectionDropped();
    void migrationFromSqlite();
    void todaysSqliteFolderKeepsItsRows();
    void forwardedFor_data();
    void forwardedFor();
    void databaseUrls_data();
    void databaseUrls();

private:
    // Two instances on a fresh database and one data folder.
    bool startPair();
    QString m_url;
    std::unique_ptr<ServerFixture> m_a;
    std::unique_ptr<ServerFixture> m_b;
};

void TestServerPgsql::init()
{
    m_a.reset();
    m_b.reset();
    m_url.clear();
    const QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (name == QLatin1String("forwardedFor") || name == QLatin1String("databaseUrls") ||
        name == QLatin1String("todaysSqliteFolderKeepsItsRows"))
        return;
    QString whyNot;
    PgCluster* cluster = PgCluster::instance(&whyNot);
    if (!cluster)
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL to test with: %1").arg(whyNot)));
    m_url = cluster->freshDatabase();
    QVERIFY(!m_url.isEmpty());
}

bool TestServerPgsql::startPair()
{
    m_a = std::make_unique<ServerFixture>();
    m_a->useStore(m_url);
    if (!m_a->start())
        return false;
    m_b = std::make_unique<ServerFixture>();
    m_b->useStore(m_url, m_a->dataDir());
    return m_b->start();
}

void TestServerPgsql::loginOnAValidOnB()
{
    QVERIFY(startPair());
    QCOMPARE(m_a->signUpAndLogIn("abcd", "abcd"), QStringLiteral("1"));
    // B knows the account registered on A, and the session A handed out.
    QCOMPARE(ServerFixture::code(m_b->get(kWelcomeBack.arg("ABCD", "abc1")).body), QStringLiteral("1"));
    const QByteArray cookie = ServerFixture::sessionCookie(m_a->get(kWelcomeBack.arg("abcd", "abc1")));
    RawClient raw(m_b->port());
    QVERIFY(raw.send("GET /readerserver/userinfo.asp?action=check HTTP/1.1\r\nHost: x\r\nCookie: " + cookie +
                     "\r\nConnection: close\r\n\r\n"));
    QVERIFY(raw.waitForReply());
    QVERIFY2(raw.body().contains("<logininfo>1|abcd</logininfo>"), raw.body().constData());
    // A name taken on A is taken on B too, whatever its letter case.
    m_b->postForm("action=reg&username=ABCD&userpass=%61%62%63%31&email=a%40b%2Ecom&sex=%C4%D0");
    QCOMPARE(m_b->service().database().userCount(), 1);
}

void TestServerPgsql::passwordChangeOnBEndsSessionOnA()
{
    QVERIFY(startPair());
    QCOMPARE(m_a->signUpAndLogIn("abcd", "abcd"), QStringLiteral("1"));
    QCOMPARE(ServerFixture::code(m_a->get("/readerserver/userinfo.asp?action=check").body), QStringLiteral("1"));
    QCOMPARE(ServerFixture::code(m_b->get(kWelcomeBack.arg("abcd", "abc1")).body), QStringLiteral("1"));
    const QString uid = QString::number(m_b->service().database().userByName("abcd")->id);
    const HttpResult edit =
        m_b->postForm("action=edit&userid=" + uid.toLatin1() + "&userpass=%6E%65%77%31&email=a%40b%2Ecom&sex=%C4%D0");
    QCOMPARE(ServerFixture::code(edit.body), QStringLiteral("2"));
    // A's session ended with the change on B; B's own session goes on.
    QCOMPARE(ServerFixture::code(m_a->get("/readerserver/userinfo.asp?action=check").body), QStringLiteral("0"));
    QCOMPARE(ServerFixture::code(m_b->get("/readerserver/userinfo.asp?action=check").body), QStringLiteral("1"));
    QCOMPARE(ServerFixture::code(m_a->get(kWelcomeBack.arg("abcd", "new1")).body), QStringLiteral("1"));
}

void TestServerPgsql::approvedOnAListedOnB()
{
    QVERIFY(startPair());
    const QString listing = QStringLiteral("/readerserver/listbook.asp?action=search&key=共享的书");
    // B has the (empty) catalogue loaded before the book arrives.
    QVERIFY(ServerFixture::texts(m_b->get(listing).body, "name").isEmpty());
    QCOMPARE(m_a->signUpAndLogIn("abcd", "abcd"), QStringLiteral("1"));
    const QByteArray text = "第一章 开始\r\n正文。\r\n";
    const HttpResult up = m_a->upload(ServerFixture::uploadBody(
        ServerFixture::uploadFields(QStringLiteral("abcd"), QStringLiteral("共享的书")), text));
    QVERIFY2(up.text().startsWith("1|"), qPrintable(up.text()));
    auto admin = m_a->admin();
    QVERIFY(admin);
    const QList<BookRecord> pending = admin->database().pendingBooks();
    QCOMPARE(pending.size(), 1);
    QVERIFY(admin->approve(pending.first().id));
    // B polls the shared change counter at most once a second.
    QTRY_COMPARE_WITH_TIMEOUT(ServerFixture::texts(m_b->get(listing).body, "name"), QStringList{"共享的书"}, 3000);
    const QString url = ServerFixture::texts(m_b->get(listing).body, "downurl").value(0);
    const HttpResult file = m_b->get(QUrl(url).path(QUrl::FullyEncoded));
    QCOMPARE(file.status, 200);
    QCOMPARE(file.body, text);
    // The approval paid the uploader, on every instance.
    QCOMPARE(m_b->service().database().userByName("abcd")->money, Service::kNewBookCoins);
}

void TestServerPgsql::failuresOverBothInstancesAddUp()
{
    QVERIFY(startPair());
    QCOMPARE(m_a->signUpAndLogIn("victim", "victim"), QStringLiteral("1"));
    // From an address the account never logged in from, through a proxy both believe.
    ServerFixture* instances[] = {m_a.get(), m_b.get()};
    for (int i = 0; i < 5; ++i) {
        const HttpResult wrong = instances[i % 2]->get(kWelcomeBack.arg("victim", "wrong"));
        QCOMPARE(ServerFixture::message(wrong.body), QStringLiteral("用户名或密码错误，请重新输入！"));
    }
    // Five failures over A and B: the sixth attempt waits, on either.
    for (ServerFixture* instance : instances) {
        instance->forgetCookies();
        const HttpResult refused = instance->get(kWelcomeBack.arg("victim", "abc1"));
        QVERIFY2(ServerFixture::message(refused.body).startsWith(QStringLiteral("登录失败次数太多")),
                 qPrintable(ServerFixture::message(refused.body)));
    }
}

void TestServerPgsql::freshLeftoversOfAnotherInstanceStay()
{
    QVERIFY(startPair());
    // An upload another instance is writing right now, and one a killed instance left long ago.
    const QString tmp = m_a->dataDir() + QStringLiteral("/tmp/");
    QFile writing(tmp + "aaaa.part");
    QVERIFY(writing.open(QIODevice::WriteOnly));
    writing.close();
    QFile left(tmp + "bbbb.part");
    QVERIFY(left.open(QIODevice::WriteOnly));
    QVERIFY(left.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    left.close();
    ServerFixture c;
    c.useStore(m_url, m_a->dataDir());
    QVERIFY(c.start());
    QVERIFY(writing.exists());
    QVERIFY(!left.exists());
}

void TestServerPgsql::schemaMadeOnceByInstancesStartingTogether()
{
    // Eight instances opening one empty database at the same moment: each finds the tables
    // ready, and the steps ran once.
    QList<QFuture<int>> opened;
    for (int i = 0; i < 8; ++i) {
        opened.append(QtConcurrent::run([url = m_url] {
            ServiceDatabase db;
            QString error;
            if (!db.open(QString(), url, &error)) {
                qWarning("%s", qPrintable(error));
                return -1;
            }
            return db.schemaVersion() * 1000 + db.userCount();
        }));
    }
    for (QFuture<int>& f : opened)
        QCOMPARE(f.result(), 1000);
    ServiceDatabase db;
    QVERIFY(db.open(QString(), m_url, nullptr));
    QSqlQuery rows(db.connection());
    QVERIFY(rows.exec("SELECT COUNT(*) FROM schema_version") && rows.next());
    QCOMPARE(rows.value(0).toInt(), 1);
}

void TestServerPgsql::healthAnswersAgainAfterTheConnectionDropped()
{
    ServerFixture a;
    a.useStore(m_url);
    QVERIFY(a.start());
    HttpResult health = a.get("/healthz");
    QCOMPARE(health.status, 200);
    QCOMPARE(health.body, QByteArray("ok"));
    // The database ends every connection of the service (a restart, a failover): the next
    // check connects again rather than leave the instance out of the balancer for good.
    ServiceDatabase killer;
    QVERIFY(killer.open(QString(), m_url, nullptr));
    QSqlQuery end(killer.connection());
    QVERIFY(end.exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                     "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    health = a.get("/healthz");
    QCOMPARE(health.status, 200);
    QCOMPARE(a.signUpAndLogIn("abcd", "abcd"), QStringLiteral("1"));
}

void TestServerPgsql::migrationFromSqlite()
{
    // A service of today on SQLite, with an account, a session, a reviewed book and notices.
    ServerFixture old;
    old.useStore(QString()); // SQLite, whatever store the other suites are run on
    QVERIFY(old.start());
    QCOMPARE(old.signUpAndLogIn("abcd", "abcd", true), QStringLiteral("1"));
    const QByteArray text = "第一章\r\n搬家前的书。\r\n";
    QVERIFY(old.upload(ServerFixture::uploadBody(ServerFixture::uploadFields("abcd", QStringLiteral("旧书")), text))
                .text()
                .startsWith("1|"));
    auto admin = old.admin();
    QVERIFY(admin->approve(admin->database().pendingBooks().value(0).id));
    QVERIFY(admin->setNotice("news", QStringLiteral("搬家公告")));
    const QString pwhash = old.service().database().userByName("abcd")->pwhash;

    QString output;
    QTextStream out(&output);
    QCOMPARE(StoreMigration(out, out).run(old.dataDir(), m_url), 0);
    QVERIFY2(output.contains(QStringLiteral("账号 1 条")) && output.contains(QStringLiteral("电子书 1 条")),
             qPrintable(output));
    // A second run finds the target full and refuses, leaving it as it is.
    output.clear();
    QCOMPARE(StoreMigration(out, out).run(old.dataDir(), m_url), 1);
    QVERIFY2(output.contains(QStringLiteral("拒绝迁移")), qPrintable(output));

    ServerFixture moved;
    moved.useStore(m_url, old.dataDir());
    QVERIFY(moved.start());
    QCOMPARE(moved.service().database().userByName("abcd")->pwhash, pwhash);
    QCOMPARE(ServerFixture::code(moved.get(kWelcomeBack.arg("abcd", "abc1")).body), QStringLiteral("1"));
    const QString listing = QStringLiteral("/readerserver/listbook.asp?action=search&key=旧书");
    const QString url = ServerFixture::texts(moved.get(listing).body, "downurl").value(0);
    QCOMPARE(moved.get(QUrl(url).path(QUrl::FullyEncoded)).body, text);
    QVERIFY(QString::fromUtf8(moved.get("/readerserver/NewsInfo.asp").body).contains(QStringLiteral("搬家公告")));
    // New rows take numbers after the copied ones.
    QCOMPARE(moved.signUpAndLogIn("efgh", "efgh"), QStringLiteral("1"));
    QCOMPARE(moved.service().database().userByName("efgh")->id, 2);
}

void TestServerPgsql::todaysSqliteFolderKeepsItsRows()
{
    // A data folder written before the tables had versions: the upgrade keeps every row.
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old-release"));
        db.setDatabaseName(dir.filePath("service.db"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE "
                       "NOCASE, pwhash TEXT NOT NULL, answerhash TEXT NOT NULL, email TEXT NOT NULL DEFAULT '', sex "
                       "TEXT NOT NULL DEFAULT '', qq TEXT NOT NULL DEFAULT '', question TEXT NOT NULL DEFAULT '', "
                       "points INTEGER NOT NULL DEFAULT 0, money INTEGER NOT NULL DEFAULT 0, logins INTEGER NOT NULL "
                       "DEFAULT 0, lastdate TEXT NOT NULL DEFAULT '', lastday TEXT NOT NULL DEFAULT '', created TEXT "
                       "NOT NULL)"));
        QVERIFY(
            q.exec("INSERT INTO users(name, pwhash, answerhash, money, created) VALUES('老用户', 'h', '', 7, 'x')"));
        QVERIFY(q.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
        QVERIFY(q.exec("INSERT INTO settings VALUES('news', '旧公告')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old-release"));
    for (int run = 0; run < 2; ++run) {
        ServiceDatabase db;
        QVERIFY(db.open(dir.path()));
        QCOMPARE(db.schemaVersion(), 1);
        QCOMPARE(db.userByName(QStringLiteral("老用户")).value_or(UserRecord()).money, 7);
        QCOMPARE(db.setting("news"), QStringLiteral("旧公告"));
        QCOMPARE(db.bookCount(), 0);
    }
}

void TestServerPgsql::forwardedFor_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("client");
    QTest::newRow("proxy forwards") << "10.0.0.2" << QByteArray("203.0.113.7") << "203.0.113.7";
    QTest::newRow("untrusted peer") << "198.51.100.1" << QByteArray("203.0.113.7") << "198.51.100.1";
    QTest::newRow("forged first hop") << "10.0.0.2" << QByteArray("1.2.3.4, 203.0.113.7") << "203.0.113.7";
    QTest::newRow("chain of proxies") << "10.0.0.2" << QByteArray("203.0.113.7, 10.0.0.3") << "203.0.113.7";
    QTest::newRow("only proxies") << "10.0.0.2" << QByteArray("10.0.0.3") << "10.0.0.2";
    QTest::newRow("garbage") << "10.0.0.2" << QByteArray("unknown") << "10.0.0.2";
    QTest::newRow("no header") << "10.0.0.2" << QByteArray() << "10.0.0.2";
    QTest::newRow("mapped peer") << "::ffff:10.0.0.2" << QByteArray("203.0.113.7") << "203.0.113.7";
    QTest::newRow("ipv6 client") << "10.0.0.2" << QByteArray(" 2001:db8::1 ") << "2001:db8::1";
}

void TestServerPgsql::forwardedFor()
{
    QFETCH(QString, peer);
    QFETCH(QByteArray, header);
    QFETCH(QString, client);
    const QList<QHostAddress> proxies = {QHostAddress("10.0.0.2"), QHostAddress("10.0.0.3")};
    QCOMPARE(ClientAddress::behind(peer, header, proxies), client);
}

void TestServerPgsql::databaseUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("summary"); // host|port|user|password|database|options
    QTest::newRow("full") << "postgresql://qm:s%40cret@db.example:5433/books" << true
                          << "db.example|5433|qm|s@cret|books|";
    QTest::newRow("no port, no password") << "postgres://qm@127.0.0.1/books" << true << "127.0.0.1|-1|qm||books|";
    QTest::newRow("options") << "postgresql://qm@h/b?sslmode=require" << true << "h|-1|qm||b|sslmode='require'";
    QTest::newRow("key=value") << "host=/run/pg dbname=books user=qm" << true
                               << "|-1||||host=/run/pg dbname=books user=qm";
    QTest::newRow("no database") << "postgresql://qm@h/" << false << "";
    QTest::newRow("other scheme") << "mysql://qm@h/b" << false << "";
    QTest::newRow("word") << "books" << false << "";
}

void TestServerPgsql::databaseUrls()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, summary);
    const auto url = DatabaseUrl::parse(text);
    QCOMPARE(url.has_value(), valid);
    if (url) {
        QCOMPARE(
            QStringList({url->host, QString::number(url->port), url->user, url->password, url->database, url->options})
                .join('|'),
            summary);
    }
    QVERIFY(!DatabaseUrl::withoutPassword(text).contains("s@cret") &&
            !DatabaseUrl::withoutPassword(text).contains("s%40cret"));
}

QTEST_MAIN(TestServerPgsql)
#include "tst_serverpgsql.moc"
