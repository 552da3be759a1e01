#include "TestSupport.h"
#include "store/Copy.h"
#include "store/intake/KeywordPrints.h"
#include "store/postgres/Location.h"
#include "store/sqlite/SqliteStore.h"

#include <QSqlQuery>

#include <QFile>

// The store on its own: its schema, the order it serves keywords in, the grid's reads, and what a write that
// finds its row changed reports.
class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createMakesTablesIndexesAndRoot();
    void createRefusesAnExistingFile();
    void olderStoresAreBroughtUpToDate();
    void keywordsServedInIdOrderBeyondSixteenBits();
    void subtreeReadsInTheGridsOrder();
    void countsFollowEveryWriter();
    void writesCheckTheRowTheyExpect();
    void aMatchingPrintIsCheckedAgainstTheStoredText();
    void copiesArriveExactBothWays();
    void serverLocations();

private:
    // Classes with a counter past their children and keywords beyond 32 bits, statues and all.
    void addClassesAndKeywords();
    void insert(const QList<std::tuple<qint64, QString, QString>>& filed);
    std::unique_ptr<TempStore> m_temp;
    std::unique_ptr<Store> m_store;
};

void TestStore::initTestCase()
{
    if (const QString missing = TestEngine::missing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
}

void TestStore::init()
{
    m_temp = std::make_unique<TempStore>();
    QVERIFY_OK(m_temp->created);
    auto opened = openStore(m_temp->path);
    QVERIFY_OK(opened);
    m_store = std::move(opened).value();
}

void TestStore::cleanup()
{
    m_store.reset();
    m_temp.reset();
}

void TestStore::addClassesAndKeywords()
{
    for (int i = 0; i < 7; ++i)
        QVERIFY_OK(m_store->addClass({}, u"类 %1 'x' \\"_s.arg(i), QString::number(i)));
    QVERIFY_OK(m_store->addClass(u"003"_s, u"子"_s, u"z"_s));
    QVERIFY_OK(m_store->deleteClassIfEmpty(u"002"_s));
    QVERIFY_OK(m_store->importRows({{3000000000, u"big\ttab"_s, u"003001"_s, u"子"_s, 1, 0, 0},
                                    {40000, u"mid ,\"q\""_s, {}, {}, 0, 2, 3},
                                    {7, u"seven 😀"_s, u"001"_s, u"类 0"_s, 1, 0, 0}}));
}

// Keywords filed as given: id, class code, keyword.
void TestStore::insert(const QList<std::tuple<qint64, QString, QString>>& filed)
{
    QList<KeywordRow> rows;
    for (const auto& [id, code, keyword] : filed)
        rows.append({id, keyword, code, u"c"_s + code, code.isEmpty() ? 0 : 1, 0, 0});
    QVERIFY_OK(m_store->importRows(rows));
}

void TestStore::createMakesTablesIndexesAndRoot()
{
    if (TestEngine::onServer())
        QSKIP("the tables of a store file");
    RawDb raw(m_temp->path);
    QCOMPARE(raw.rows(u"SELECT name FROM pragma_table_info('KeyClass')"_s),
             QStringList({u"id"_s, u"code"_s, u"title"_s, u"qKey"_s, u"maxnext"_s, u"path"_s}));
    QCOMPARE(
        raw.rows(u"SELECT name FROM pragma_table_info('Korvels')"_s),
        QStringList({u"id"_s, u"keywords"_s, u"isSet"_s, u"statue"_s, u"statue1"_s, u"classcode"_s, u"classname"_s}));
    // No column takes a Null.
    QCOMPARE(raw.value(u"SELECT count(*) FROM pragma_table_info('Korvels') WHERE \"notnull\" = 0 AND pk = 0"_s),
             u"0"_s);
    QCOMPARE(raw.value(u"SELECT count(*) FROM pragma_table_info('KeyClass') WHERE \"notnull\" = 0 AND pk = 0"_s),
             u"0"_s);
    QCOMPARE(raw.rows(u"SELECT code, maxnext, path FROM KeyClass"_s), QStringList(u"|0|"_s));
    QCOMPARE(raw.value(u"PRAGMA user_version"_s), QString::number(SqliteStore::SchemaVersion));
    QCOMPARE(raw.value(u"PRAGMA journal_mode"_s), u"wal"_s);
    // Every commit reaches the disk before the call returns: a filing the operator saw survives a power cut.
    QSqlQuery q(static_cast<SqlStore&>(*m_store).database());
    QVERIFY(q.exec(u"PRAGMA synchronous"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 2);
    q.finish();
    // A fresh keyword row gets empty class code and name, not Null.
    QVERIFY(raw.exec(u"INSERT INTO Korvels(keywords) VALUES ('x')"_s));
    QCOMPARE(raw.value(u"SELECT classcode IS NULL, classname IS NULL, classcode, classname, isSet FROM Korvels"_s),
             u"0|0|||0"_s);
}

void TestStore::createRefusesAnExistingFile()
{
    if (TestEngine::onServer()) {
        // A database that holds the tables already is left as it is.
        const Status again = createStore(m_temp->path);
        QVERIFY(!again.ok());
        QVERIFY2(again.error().contains(u"不会覆盖"_s), qPrintable(again.error()));
        QCOMPARE(RawDb(m_temp->path).value(u"SELECT count(*) FROM KeyClass"_s), u"1"_s);
        return;
    }
    const QString path = m_temp->dir.filePath(u"notes.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    const Status created = createStore(path);
    QVERIFY(!created.ok());
    QVERIFY(created.error().contains(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TestStore::olderStoresAreBroughtUpToDate()
{
    if (TestEngine::onServer())
        QSKIP("the versions of a store file");
    // A store of the first version: no per-class counts.
    m_store.reset();
    {
        RawDb raw(m_temp->path);
        for (const QString& sql : {u"DROP TABLE ClassCounts"_s, u"DROP TRIGGER Korvels_counted_insert"_s,
                                   u"DROP TRIGGER Korvels_counted_delete"_s, u"DROP TRIGGER Korvels_counted_update"_s,
                                   u"PRAGMA user_version = 1"_s})
            QVERIFY(raw.exec(sql));
        QVERIFY(raw.exec(u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('a', 1, '001'), ('b', 1, '001'), "
                         u"('c', 1, '002'), ('d', 0, '')"_s));
    }
    // Its root row gone as well: it opens all the same, since only adding a top-level class needs the row.
    QVERIFY(RawDb(m_temp->path).exec(u"DELETE FROM KeyClass"_s));
    auto opened = openStore(m_temp->path);
    QVERIFY_OK(opened);
    QCOMPARE(RawDb(m_temp->path).value(u"PRAGMA user_version"_s), u"2"_s);
    const auto counts = (*opened)->subtreeCounts(u"00"_s);
    QVERIFY_OK(counts);
    QCOMPARE(counts->size(), 2);
    QCOMPARE(counts->at(0).count, 2);
    QCOMPARE(counts->at(1).count, 1);
}

void TestStore::keywordsServedInIdOrderBeyondSixteenBits()
{
    QVERIFY_OK(m_store->addClass({}, u"甲"_s, {}));
    insert({{3000000000, {}, u"big"_s}, {40000, {}, u"mid"_s}, {7, {}, u"seven"_s}, {9, {}, u"nine"_s},
            {3, u"001"_s, u"filed"_s}});
    QList<qint64> served;
    while (true) {
        const auto next = m_store->nextUnsorted();
        QVERIFY_OK(next);
        if (!next->has_value())
            break;
        served << (*next)->id;
        QCOMPARE(m_store->fileKeyword((*next)->id, u"001"_s, u"甲"_s).value(), Store::Change::Done);
    }
    QCOMPARE(served, QList<qint64>({7, 9, 40000, 3000000000}));

    // Taking one back puts it first in the queue again; a new row's id is above every id there is.
    QCOMPARE(m_store->unfileKeyword(40000, u"001"_s).value(), Store::Change::Done);
    QCOMPARE(m_store->nextUnsorted()->value().id, qint64(40000));
    QVERIFY_OK(m_store->insertKeywords({u"new"_s}));
    RawDb raw(m_temp->path);
    QCOMPARE(raw.value(u"SELECT max(id) FROM Korvels"_s), u"3000000001"_s);
    QCOMPARE(raw.value(u"SELECT isSet, classcode, classname FROM Korvels WHERE id = 40000"_s), u"0||"_s);
}

void TestStore::subtreeReadsInTheGridsOrder()
{
    insert({{1, u"001002005"_s, u"k1"_s},
            {2, u"001"_s, u"k2"_s},
            {3, u"002"_s, u"k3"_s},
            {4, u"001002"_s, u"k4"_s},
            {5, u"001"_s, u"k5"_s},
            {6, u"0010"_s, u"k6"_s},
            {7, u""_s, u"k7"_s},
            {8, u"001002"_s, u"k8"_s}});
    const auto counts = m_store->subtreeCounts(u"001"_s);
    QVERIFY_OK(counts);
    QStringList groups;
    for (const ClassCount& c : *counts)
        groups << c.code + u'=' + QString::number(c.count);
    QCOMPARE(groups, QStringList({u"001=2"_s, u"0010=1"_s, u"001002=2"_s, u"001002005=1"_s}));
    QCOMPARE(m_store->subtreeCounts(u"003"_s)->size(), 0);

    // A page of one class, from an id downwards; a row found by its place in the class, and back.
    const auto page = m_store->classPage(u"001002"_s, 8, 10);
    QVERIFY_OK(page);
    QCOMPARE(page->size(), 2);
    QCOMPARE(page->at(1).keywords, u"k4"_s);
    QCOMPARE(page->at(1).classname, u"c001002"_s);
    QCOMPARE(m_store->classPage(u"001"_s, 4, 10)->size(), 1);
    QCOMPARE(m_store->classIdAt(u"001"_s, 99, 1).value(), std::optional<qint64>(2));
    QCOMPARE(m_store->classIdAt(u"001"_s, 4, 0).value(), std::optional<qint64>(2));
    QCOMPARE(m_store->classIdAt(u"001"_s, 99, 2).value(), std::nullopt);
    QCOMPARE(m_store->classIdAt(u"001"_s, 2, -1).value(), std::optional<qint64>(5));
    QCOMPARE(m_store->classIdAt(u"001"_s, 2, -2).value(), std::nullopt);
    QCOMPARE(m_store->classPosition(u"001"_s, 2).value(), 1);
    QCOMPARE(m_store->classPosition(u"001"_s, 5).value(), 0);
}

void TestStore::countsFollowEveryWriter()
{
    QVERIFY_OK(m_store->addClass({}, u"甲"_s, {}));
    QVERIFY_OK(m_store->addClass({}, u"乙"_s, {}));
    QVERIFY_OK(m_store->insertKeywords({u"a"_s, u"b"_s, u"c"_s}));
    const auto counts = [this] {
        QStringList out;
        for (const ClassCount& c : m_store->subtreeCounts(u"0"_s).value())
            out << c.code + u'=' + QString::number(c.count);
        return out.join(u' ');
    };
    QVERIFY_OK(m_store->fileKeyword(1, u"001"_s, u"甲"_s));
    QVERIFY_OK(m_store->fileKeyword(2, u"001"_s, u"甲"_s));
    QVERIFY_OK(m_store->fileKeyword(3, u"002"_s, u"乙"_s));
    QCOMPARE(counts(), u"001=2 002=1"_s);
    QVERIFY_OK(m_store->unfileKeyword(1, u"001"_s));
    QCOMPARE(counts(), u"001=1 002=1"_s);
    // Another program's writes count as well.
    RawDb raw(m_temp->path);
    QVERIFY(raw.exec(u"UPDATE Korvels SET classcode = '001' WHERE id = 3"_s));
    QVERIFY(raw.exec(u"DELETE FROM Korvels WHERE id = 2"_s));
    QVERIFY(raw.exec(u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('d', 1, '002')"_s));
    QCOMPARE(counts(), u"001=1 002=1"_s);
    // Deleting everything clears the counts, and they go on counting afterwards.
    QVERIFY_OK(m_store->deleteAllKeywords());
    QCOMPARE(counts(), QString());
    QVERIFY(raw.exec(u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('e', 1, '002')"_s));
    QVERIFY(raw.exec(u"DELETE FROM Korvels"_s));
    QVERIFY(raw.exec(u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('f', 1, '002')"_s));
    QCOMPARE(counts(), u"002=1"_s);
}

void TestStore::writesCheckTheRowTheyExpect()
{
    QVERIFY_OK(m_store->addClass({}, u"甲"_s, {}));
    QVERIFY_OK(m_store->insertKeywords({u"a"_s, u"b"_s}));
    QList<std::pair<qint64, QString>> announced;
    connect(m_store.get(), &Store::keywordFiled, this,
            [&](const KeywordRow& row) { announced.append({row.id, u"filed "_s + row.classcode}); });
    connect(m_store.get(), &Store::keywordUnfiled, this,
            [&](const KeywordRow& row) { announced.append({row.id, u"unfiled "_s + row.classcode + row.keywords}); });
    connect(m_store.get(), &Store::keywordDeleted, this,
            [&](const KeywordRow& row) { announced.append({row.id, u"deleted "_s + row.keywords}); });

    QCOMPARE(m_store->fileKeyword(1, u"001"_s, u"甲"_s).value(), Store::Change::Done);
    QCOMPARE(m_store->fileKeyword(1, u"001"_s, u"甲"_s).value(), Store::Change::Moved);
    QCOMPARE(m_store->fileKeyword(9, u"001"_s, u"甲"_s).value(), Store::Change::Gone);
    QCOMPARE(m_store->fileKeyword(2, u"009"_s, u"无"_s).value(), Store::Change::ClassGone);
    QCOMPARE(m_store->unfileKeyword(1, u"002"_s).value(), Store::Change::Moved);
    QCOMPARE(m_store->deleteKeyword(1).value(), Store::Change::Moved);
    QCOMPARE(m_store->unfileKeyword(1, u"001"_s).value(), Store::Change::Done);
    QCOMPARE(m_store->unfileKeyword(1, u"001"_s).value(), Store::Change::Moved);
    QCOMPARE(m_store->deleteKeyword(1).value(), Store::Change::Done);
    QCOMPARE(m_store->deleteKeyword(1).value(), Store::Change::Gone);
    // Only what was done is announced.
    QCOMPARE(announced,
             (QList<std::pair<qint64, QString>> {{1, u"filed 001"_s}, {1, u"unfiled 001a"_s}, {1, u"deleted a"_s}}));
    QCOMPARE(RawDb(m_temp->path).rows(u"SELECT id, isSet, classcode FROM Korvels"_s), QStringList(u"2|0|"_s));

    // A class with a keyword below it stays; an empty one goes, with its subclasses left in place.
    QVERIFY_OK(m_store->addClass(u"001"_s, u"子"_s, {}));
    QVERIFY_OK(m_store->fileKeyword(2, u"001001"_s, u"子"_s));
    QCOMPARE(m_store->deleteClassIfEmpty(u"001"_s).value(), Store::ClassDeletion::NotEmpty);
    QVERIFY_OK(m_store->unfileKeyword(2, u"001001"_s));
    QCOMPARE(m_store->deleteClassIfEmpty(u"001"_s).value(), Store::ClassDeletion::Deleted);
    QCOMPARE(RawDb(m_temp->path).rows(u"SELECT code FROM KeyClass ORDER BY id"_s),
             QStringList({QString(), u"001001"_s}));
}

void TestStore::aMatchingPrintIsCheckedAgainstTheStoredText()
{
    QVERIFY_OK(m_store->insertKeywords({u"abc"_s}));
    // Prints that claim row 1 holds "other" as well as "abc": only the second is so.
    KeywordPrints seen;
    seen.addStored({{KeywordPrints::of("other"), 1}});
    seen.addStored({{KeywordPrints::of("abc"), 1}});
    Store::ChunkCounts counts;
    QVERIFY_OK(m_store->addChunk({u"other"_s, u"ABC"_s, u"OTHER"_s, u"new"_s}, &seen, counts));
    QCOMPARE(counts.added, 2);
    QCOMPARE(counts.duplicates, 2);
    QCOMPARE(RawDb(m_temp->path).rows(u"SELECT keywords FROM Korvels ORDER BY id"_s),
             QStringList({u"abc"_s, u"other"_s, u"new"_s}));
    // Without prints, nothing is a duplicate.
    QVERIFY_OK(m_store->addChunk({u"abc"_s}, nullptr, counts));
    QCOMPARE(counts.added, 1);
}

void TestStore::copiesArriveExactBothWays()
{
    addClassesAndKeywords();
    // Into a store file and back into a fresh store of the engine under test: every row as it was.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"copy.db"_s);
    QVERIFY_OK(createStore(file));
    auto copy = openStore(file);
    QVERIFY_OK(copy);
    QVERIFY_OK(copyStore(*m_store, **copy));
    TempStore back;
    QVERIFY_OK(back.created);
    auto again = openStore(back.path);
    QVERIFY_OK(again);
    QVERIFY_OK(copyStore(**copy, **again));
    for (Store* store : {copy->get(), again->get()}) {
        QCOMPARE(store->allClasses()->size(), m_store->allClasses()->size());
        for (qsizetype i = 0; i < m_store->allClasses()->size(); ++i) {
            const ClassRow a = m_store->allClasses()->at(i);
            const ClassRow b = store->allClasses()->at(i);
            QCOMPARE(QStringList({QString::number(b.id), b.code, b.title, b.qKey, QString::number(b.maxnext), b.path}),
                     QStringList({QString::number(a.id), a.code, a.title, a.qKey, QString::number(a.maxnext), a.path}));
        }
        const auto rows = [](Store& s) {
            QStringList out;
            for (const KeywordRow& k : s.keywordsAfter(0, 100).value())
                out << QStringList({QString::number(k.id), k.keywords, k.classcode, k.classname,
                                    QString::number(k.isSet), QString::number(k.statue), QString::number(k.statue1)})
                           .join(u'|');
            return out;
        };
        QCOMPARE(rows(*store), rows(*m_store));
        // New rows go on above the copied ids.
        QVERIFY_OK(store->insertKeywords({u"after"_s}));
        QCOMPARE(store->keywordsAfter(3000000000, 5)->value(0).keywords, u"after"_s);
        QCOMPARE(store->addClass({}, u"新"_s, {}).value(), u"008"_s);
    }
    // A target with data in it is refused and left as it was.
    const Status refused = copyStore(*m_store, **copy);
    QVERIFY(!refused.ok());
    QVERIFY(refused.error().contains(u"已有数据"_s));
}

void TestStore::serverLocations()
{
    for (const QString& server : {u"postgresql://team@db.example/korvel?sslmode=require"_s, u"service=korvel"_s,
                                  u"host=/var/run/postgresql dbname=korvel"_s})
        QVERIFY(PgLocation::isServer(server));
    for (const QString& file : {u"Data.db"_s, u"/home/a/keywords.db"_s, m_temp->dir.filePath(u"x=y.db"_s)}) {
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY(!PgLocation::isServer(file));
    }
    // A password is refused before anything is sent, and not repeated.
    const auto withPassword = openStore(u"postgresql://team:s3cret@localhost/korvel"_s);
    QVERIFY(!withPassword);
    QVERIFY(withPassword.error().contains(u"密码"_s) && !withPassword.error().contains(u"s3cret"_s));
    // A server that cannot be reached: said so, naming it.
    const auto unreachable = openStore(u"host=/nonexistent/folder port=5999 dbname=korvel user=team"_s);
    QVERIFY(!unreachable);
    QVERIFY2(unreachable.error().startsWith(u"无法连接到 PostgreSQL team@/nonexistent/folder:5999/korvel"_s),
             qPrintable(unreachable.error()));
    // sslmode passes through, beside the program's own settings.
    const auto info = PgLocation::conninfo(u"postgresql://db.example/korvel?sslmode=verify-full"_s);
    QVERIFY(info && info->contains(u"sslmode='verify-full'"_s) && info->contains(u"keepalives_idle='10'"_s));
}

QTEST_GUILESS_MAIN(TestStore)
#include "TestStore.moc"
