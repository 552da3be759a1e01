#include "TestSupport.h"
#include "store/ClassCode.h"
#include "store/Copy.h"
#include "store/intake/KeywordPrints.h"
#include "store/postgres/Location.h"
#include "store/sql/SqlStore.h"

#include <QSqlQuery>

// The store on its own: its schema, the order it serves keywords in, the grid's reads, and what a write that
// finds its row changed reports.
class TestStore : public WindowTest
{
    Q_OBJECT
private slots:
    // Class codes: three digits a level, a subtree as a range of codes.
    void codesParentsAndKeys();
    void createMakesTablesIndexesAndRoot();
    void createRefusesAnExistingFile();
    void olderStoresAreBroughtUpToDate();
    void keywordsServedInIdOrderBeyondSixteenBits();
    void countsFollowEveryWriter();
    void writesCheckTheRowTheyExpect();
    void twoBatchesTakingTurnsStoreNoKeywordTwice();
    void findComparesOnlyASCIILettersWithoutCase();
    void copiesArriveExactBothWays();
    void serverLocations();

private:
    void insert(const QList<std::tuple<qint64, QString, QString>>& filed);
};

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
    QCOMPARE(
        m_raw->rows(u"SELECT group_concat(name) FROM pragma_table_info('KeyClass') UNION ALL"
                    u" SELECT group_concat(name) FROM pragma_table_info('Korvels')"_s),
        QStringList({u"id,code,title,qKey,maxnext,path"_s, u"id,keywords,isSet,statue,statue1,classcode,classname"_s}));
    // No column takes a Null, and a fresh keyword row gets empty class code and name.
    QCOMPARE(sql(u"SELECT count(*) FROM pragma_table_info('Korvels') WHERE \"notnull\" = 0 AND pk = 0"_s), u"0"_s);
    QCOMPARE(sql(u"SELECT count(*) FROM pragma_table_info('KeyClass') WHERE \"notnull\" = 0 AND pk = 0"_s), u"0"_s);
    QVERIFY(m_raw->exec(u"INSERT INTO Korvels(keywords) VALUES ('x')"_s));
    QCOMPARE(sql(u"SELECT classcode IS NULL, classname IS NULL, classcode, classname, isSet FROM Korvels"_s),
             u"0|0|||0"_s);
    QCOMPARE(m_raw->rows(u"SELECT code, maxnext, path FROM KeyClass"_s), QStringList(u"|0|"_s));
    QCOMPARE(sql(u"PRAGMA user_version"_s), u"6"_s);
    QCOMPARE(sql(u"PRAGMA journal_mode"_s), u"wal"_s);
    // Every commit reaches the disk before the call returns: a filing the operator saw survives a power cut.
    QSqlQuery q(static_cast<SqlStore&>(*m_store).database());
    QVERIFY(q.exec(u"PRAGMA synchronous"_s) && q.next());
    QCOMPARE(q.value(0).toInt(), 2);
}

void TestStore::createRefusesAnExistingFile()
{
    // A database that holds the tables already, or a file that is no store: left as they are.
    const QString path
        = TestEngine::onServer() ? m_temp->path : writeFile(m_temp->dir.filePath(u"notes.txt"_s), "keep me");
    const Status created = createStore(path);
    QVERIFY(!created.ok());
    QVERIFY2(created.error().contains(TestEngine::onServer() ? u"不会覆盖"_s : path), qPrintable(created.error()));
    if (TestEngine::onServer())
        QCOMPARE(sql(u"SELECT count(*) FROM KeyClass"_s), u"1"_s);
    else
        QCOMPARE(readFile(path), QByteArray("keep me"));
}

void TestStore::olderStoresAreBroughtUpToDate()
{
    if (TestEngine::onServer())
        QSKIP("the versions of a store file");
    // A store of the first version: no per-class counts.
    // Its root row gone as well: it opens all the same, since only adding a top-level class needs the row.
    m_store.reset();
    for (
        const QString& statement :
        {u"DROP TABLE ClassCounts"_s, u"DROP TRIGGER Korvels_counted_insert"_s,
         u"DROP TRIGGER Korvels_counted_delete"_s, u"DROP TRIGGER Korvels_counted_update"_s,
         u"PRAGMA user_version = 1"_s, u"DELETE FROM KeyClass"_s,
         u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('a', 1, '001'), ('b', 1, '001'), ('c', 1, '002')"_s})
        QVERIFY(m_raw->exec(statement));
    auto opened = openStore(m_temp->path);
    QVERIFY_OK(opened);
    QCOMPARE(sql(u"PRAGMA user_version"_s), u"6"_s);
    const auto counts = (*opened)->subtreeCounts(u"00"_s);
    QVERIFY_OK(counts);
    QCOMPARE(counts->size(), 2);
    QCOMPARE(counts->at(0).count, 2);
    QCOMPARE(counts->at(1).count, 1);
}

void TestStore::keywordsServedInIdOrderBeyondSixteenBits()
{
    QVERIFY_OK(m_store->addClass({}, u"甲"_s, {}));
    insert({{3000000000, {}, u"big"_s},
            {40000, {}, u"mid"_s},
            {7, {}, u"seven"_s},
            {9, {}, u"nine"_s},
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
    QCOMPARE(sql(u"SELECT max(id) FROM Korvels"_s), u"3000000001"_s);
    QCOMPARE(sql(u"SELECT isSet, classcode, classname FROM Korvels WHERE id = 40000"_s), u"0||"_s);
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
    for (const QString& statement :
         {u"UPDATE Korvels SET classcode = '001' WHERE id = 3"_s, u"DELETE FROM Korvels WHERE id = 2"_s,
          u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('d', 1, '002')"_s})
        QVERIFY(m_raw->exec(statement));
    QCOMPARE(counts(), u"001=1 002=1"_s);
    // Deleting everything clears the counts, and they go on counting afterwards.
    QVERIFY_OK(m_store->deleteAllKeywords());
    QCOMPARE(counts(), QString());
    for (const QString& statement :
         {u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('e', 1, '002')"_s, u"DELETE FROM Korvels"_s,
          u"INSERT INTO Korvels(keywords, isSet, classcode) VALUES ('f', 1, '002')"_s})
        QVERIFY(m_raw->exec(statement));
    QCOMPARE(counts(), u"002=1"_s);
}

void TestStore::writesCheckTheRowTheyExpect()
{
    QVERIFY_OK(m_store->addClass({}, u"甲"_s, {}));
    QVERIFY_OK(m_store->insertKeywords({u"a"_s, u"b"_s}));
    QStringList announced;
    for (const auto& [signal, what] : {std::pair {&Store::keywordFiled, u"filed"_s},
                                       {&Store::keywordUnfiled, u"unfiled"_s},
                                       {&Store::keywordDeleted, u"deleted"_s}})
        connect(m_store.get(), signal, this, [&announced, what](const KeywordRow& row) {
            announced << u"%1 %2 %3 %4"_s.arg(what).arg(row.id).arg(row.classcode, row.keywords);
        });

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
    QCOMPARE(announced, QStringList({u"filed 1 001 a"_s, u"unfiled 1 001 a"_s, u"deleted 1  a"_s}));
    QCOMPARE(m_raw->rows(u"SELECT id, isSet, classcode FROM Korvels"_s), QStringList(u"2|0|"_s));

    // Past the last child number the store refuses another child.
    QVERIFY(m_raw->exec(u"UPDATE KeyClass SET maxnext = 999 WHERE code = ''"_s));
    QVERIFY(!m_store->addClass({}, u"多余"_s, {}).ok());
}

void TestStore::twoBatchesTakingTurnsStoreNoKeywordTwice()
{
    // Two batches on two connections to one store, their chunks in turns: each leaves out what the other stored,
    // also after every keyword was deleted, when a store file hands out the same ids again.
    auto other = openStore(m_store->location());
    QVERIFY_OK(other);
    Store* stores[] = {m_store.get(), other->get()};
    KeywordPrints prints[2];
    for (int who : {0, 1})
        QVERIFY_OK(stores[who]->loadPrints(prints[who]));
    // Who adds a chunk (-1: every keyword deleted), and how many it adds and leaves out.
    const QList<std::tuple<int, QStringList, int, int>> steps = {
        {0, {u"apple"_s, u"Pear"_s}, 2, 0},           {1, {u"APPLE"_s, u"pear"_s, u"fig"_s}, 1, 2},
        {0, {u"FIG"_s, u"plum"_s, u"apple"_s}, 1, 2}, {-1, {}, 0, 0},
        {1, {u"kiwi"_s, u"fig"_s, u"lime"_s}, 2, 1},  {0, {u"LIME"_s, u"kiwi"_s, u"date"_s}, 1, 2},
    };
    for (const auto& [who, chunk, added, duplicates] : steps) {
        if (who < 0) {
            QVERIFY_OK(stores[1]->deleteAllKeywords());
            continue;
        }
        Store::ChunkCounts counts;
        QVERIFY_OK(stores[who]->addChunk(chunk, &prints[who], counts));
        QCOMPARE(std::pair(counts.added, counts.duplicates), std::pair(qint64(added), qint64(duplicates)));
    }
    QCOMPARE(keywords(), QStringList({u"kiwi"_s, u"lime"_s, u"date"_s}));
    // Without prints, nothing is a duplicate.
    Store::ChunkCounts counts;
    QVERIFY_OK(m_store->addChunk({u"date"_s}, nullptr, counts));
    QCOMPARE(counts.added, 1);
}

void TestStore::findComparesOnlyASCIILettersWithoutCase()
{
    // More than a page of keywords that differ only in the case of a letter beyond ASCII, before the one found.
    QStringList words;
    for (int i = 0; i < 7; ++i)
        words << u"ÉA %1"_s.arg(i);
    QVERIFY_OK(m_store->insertKeywords(words << u"éa 真的"_s << u"éA 也是"_s << u"a_b"_s << u"axb"_s << u"5%"_s
                                             << u"50"_s << u"x y"_s << u"xy"_s));
    const auto texts = [this](const QString& text) {
        const auto found = m_store->findKeywords(text, 3);
        if (!found)
            return QStringList(found.error());
        QStringList out;
        for (const FoundKeyword& f : *found)
            out << f.row.keywords;
        return out;
    };
    QCOMPARE(texts(u"éa"_s), QStringList({u"éa 真的"_s, u"éA 也是"_s}));
    // A pattern's wildcards are plain characters, and a space at either end of the text counts.
    QCOMPARE(texts(u"_"_s), QStringList(u"a_b"_s));
    QCOMPARE(texts(u"%"_s), QStringList(u"5%"_s));
    QCOMPARE(texts(u" y"_s) + texts(u"X "_s), QStringList({u"x y"_s, u"x y"_s}));
}

void TestStore::copiesArriveExactBothWays()
{
    // Classes with a counter past their children, keywords beyond 32 bits, statues and all.
    for (int i = 0; i < 7; ++i)
        QVERIFY_OK(m_store->addClass({}, u"类 %1 'x' \\"_s.arg(i), QString::number(i)));
    QVERIFY_OK(m_store->addClass(u"003"_s, u"子"_s, u"z"_s));
    QVERIFY_OK(m_store->deleteClassIfEmpty(u"002"_s));
    QVERIFY_OK(m_store->importRows({{3000000000, u"big\ttab"_s, u"003001"_s, u"子"_s, 1, 0, 0},
                                    {40000, u"mid ,\"q\""_s, {}, {}, 0, 2, 3},
                                    {7, u"seven 😀"_s, u"001"_s, u"类 0"_s, 1, 0, 0}}));
    const auto dump = [](Store& store) {
        QStringList out;
        for (const ClassRow& c : store.allClasses().value())
            out << QStringList({QString::number(c.id), c.code, c.title, c.qKey, QString::number(c.maxnext), c.path})
                       .join(u'|');
        for (const KeywordRow& k : store.keywordsAfter(0, 100).value())
            out << QStringList({QString::number(k.id), k.keywords, k.classcode, k.classname, QString::number(k.isSet),
                                QString::number(k.statue), QString::number(k.statue1)})
                       .join(u'|');
        return out;
    };
    // Into a store file and back into a fresh store of the engine under test: every row as it was.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"copy.db"_s);
    QVERIFY_OK(createStore(file));
    auto copy = openStore(file);
    QVERIFY_OK(copy);
    QVERIFY_OK(copyStore(*m_store, **copy));
    TempStore back;
    auto again = openStore(back.path);
    QVERIFY_OK(again);
    QVERIFY_OK(copyStore(**copy, **again));
    for (Store* store : {copy->get(), again->get()}) {
        QCOMPARE(dump(*store), dump(*m_store));
        // New rows go on above the copied ids.
        QVERIFY_OK(store->insertKeywords({u"after"_s}));
        QCOMPARE(store->keywordsAfter(3000000000, 5)->value(0).keywords, u"after"_s);
        QCOMPARE(store->addClass({}, u"新"_s, {}).value(), u"008"_s);
    }
    // A target with data in it is refused and left as it was.
    const Status refused = copyStore(*m_store, **copy);
    QVERIFY(!refused.ok() && refused.error().contains(u"已有数据"_s));
}

void TestStore::serverLocations()
{
    for (const QString& server : {u"postgresql://team@db.example/korvel?sslmode=require"_s, u"service=korvel"_s,
                                  u"host=/var/run/postgresql dbname=korvel"_s})
        QVERIFY(PgLocation::isServer(server));
    for (const QString& file :
         {u"Data.db"_s, u"/home/a/keywords.db"_s, writeFile(m_temp->dir.filePath(u"x=y.db"_s), {})})
        QVERIFY(!PgLocation::isServer(file));
    // A password is refused before anything is sent, and not repeated.
    const auto withPassword = openStore(u"postgresql://team:s3cret@localhost/korvel"_s);
    QVERIFY(!withPassword && withPassword.error().contains(u"密码"_s) && !withPassword.error().contains(u"s3cret"_s));
    // A server that cannot be reached: said so, naming it.
    const auto unreachable = openStore(u"host=/nonexistent/folder port=5999 dbname=korvel user=team"_s);
    QVERIFY(!unreachable);
    QVERIFY2(unreachable.error().startsWith(u"无法连接到 PostgreSQL team@/nonexistent/folder:5999/korvel"_s),
             qPrintable(unreachable.error()));
    // sslmode passes through, beside the program's own settings.
    const auto info = PgLocation::conninfo(u"postgresql://db.example/korvel?sslmode=verify-full"_s);
    QVERIFY(info && info->contains(u"sslmode='verify-full'"_s) && info->contains(u"keepalives_idle='10'"_s));
    // Another host over TCP without its certificate checked is warned of; a local socket or loopback is not.
    for (const auto& [location, warned] : {std::pair {u"postgresql://db.example/k"_s, true},
                                           {u"postgresql://db.example/k?sslmode=require"_s, true},
                                           {u"host=localhost,db.example dbname=k"_s, true},
                                           {u"postgresql://db.example/k?sslmode=verify-full"_s, false},
                                           {u"host=db.example sslmode=verify-ca"_s, false},
                                           {u"host=/var/run/postgresql dbname=k"_s, false},
                                           {u"host=localhost dbname=k"_s, false},
                                           {u"host=db.example hostaddr=127.0.0.1"_s, false},
                                           {u"dbname=k"_s, false}})
        QVERIFY2(PgLocation::tlsWarning(location).isEmpty() != warned, qPrintable(location));
}

void TestStore::codesParentsAndKeys()
{
    // Parent, number, code: each a child of its parent and nothing else.
    for (const auto& [parent, number, code] : {std::tuple {QString(), 1, u"001"_s},
                                               {QString(), 42, u"042"_s},
                                               {u"004"_s, 10, u"004010"_s},
                                               {u"004"_s, 100, u"004100"_s},
                                               {u"002003"_s, 999, u"002003999"_s}}) {
        QCOMPARE(ClassCode::childCode(parent, number), code);
        QCOMPARE(ClassCode::parentCode(code), parent);
        QVERIFY(ClassCode::isChildOf(code, parent));
        QVERIFY(!ClassCode::isChildOf(code + u"001"_s, parent));
    }
    // Anything of one to three characters belongs to the root; found by fuzzing: a null code too.
    QCOMPARE(ClassCode::parentCode(u"12"_s), QString());
    QCOMPARE(ClassCode::parentCode(QString()), QString());
    QVERIFY(!ClassCode::isChildOf(u"002001"_s, u"001"_s));
    QVERIFY(ClassCode::isInSubtree(QString(), u""_s));

    // A keyword filed under 002003 lies in the subtrees of 002 and 002003 only.
    QVERIFY(ClassCode::isInSubtree(u"002003"_s, u"002"_s) && ClassCode::isInSubtree(u"002003"_s, u"002003"_s));
    QVERIFY(!ClassCode::isInSubtree(u"002003"_s, u"003"_s) && !ClassCode::isInSubtree(u"002"_s, u"002003"_s));

    // List keys: every capital S goes, lower-case s stays.
    QCOMPARE(ClassCode::itemKey(u"001002"_s), u"S001002"_s);
    QCOMPARE(KeyToCode(ClassCode::itemKey(QString())), QString());
    QCOMPARE(KeyToCode(u"SaSbs"_s), u"abs"_s);

    // A subtree is a range of codes.
    QCOMPARE(ClassCode::subtreeEnd(u"009"_s), u"00:"_s);
    QCOMPARE(ClassCode::subtreeEnd(QString()), QString());
    // Found by fuzzing: the end after U+FEFE is U+FEFF, which is no byte-order mark here.
    QCOMPARE(ClassCode::subtreeEnd(u"\uFEFE"_s), u"\uFEFF"_s);
    // The range holds exactly the texts that begin with the code, compared as the store compares (UTF-8 bytes).
    const QString codes[] = {u"001"_s, u"a\uD7FF"_s, u"b\U0010FFFF"_s, u"\U0010FFFF"_s, u"手机"_s};
    const QString others[]
        = {u"001"_s,     u"0010"_s,         u"001002"_s, u"002"_s,      u"00"_s, u"a\uD7FF"_s,    u"a\uD7FFx"_s,
           u"a\uE000"_s, u"b\U0010FFFF!"_s, u"c"_s,      u"手机价格"_s, u"手"_s, u"\U0010FFFF"_s, QString()};
    for (const QString& code : codes) {
        const QByteArray lo = code.toUtf8();
        const QByteArray hi = ClassCode::subtreeEnd(code).toUtf8();
        for (const QString& other : others) {
            const QByteArray x = other.toUtf8();
            const bool inRange = lo <= x && (hi.isEmpty() || x < hi);
            QVERIFY2(inRange == other.startsWith(code), qPrintable(code + u" / "_s + other));
        }
    }
}

QTEST_GUILESS_MAIN(TestStore)
#include "TestStore.moc"
