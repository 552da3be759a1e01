#include "ExportReader.h"
#include "TestSupport.h"
#include "store/export/Export.h"
#include "store/export/Writers.h"
#include "store/intake/KeywordFile.h"
#include "store/intake/Table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringEncoder>

// Keyword files read back exactly: text in every encoding the program tells apart, CSV with its quoting and
// columns, and workbooks, including the program's own exports. And the command line, run as a script runs it:
// its output, its exit status, and the store afterwards.
class TestFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void textInEveryEncoding_data();
    void textInEveryEncoding();
    void csvColumnsAndQuoting();
    void delimiterByConsistency_data();
    void delimiterByConsistency();
    void workbooks();
    void importsFilesOfEveryKind();
    void filesOfEveryShape_data();
    void filesOfEveryShape();
    void ownExportsComeBack_data();
    void ownExportsComeBack();
    void badInputWritesNothing_data();
    void badInputWritesNothing();
    void exportsStatsAndChecks();
    void outputThatCannotBeWritten_data();
    void outputThatCannotBeWritten();

private:
    // Every line a file gives, cut as a batch cuts them.
    static QStringList linesOf(KeywordFile& file);
    QString write(const QString& name, const QByteArray& bytes) { return writeFile(m_dir.filePath(name), bytes); }
    // The awkward keywords a file can hold: no lone surrogate, no non-character, none longer than a cell.
    static QStringList fileKeywords();
    ProgramRun korvel(const QStringList& arguments)
    {
        return runProgram(QString::fromUtf8(KORVEL_SHIPPED), QStringList {u"--db"_s, m_store->path} + arguments);
    }
    QStringList keywords() { return RawDb(m_store->path).rows(u"SELECT keywords FROM Korvels ORDER BY id"_s); }
    QTemporaryDir m_dir;
    std::unique_ptr<TempStore> m_store;
};

void TestFiles::initTestCase()
{
    if (const QString missing = TestEngine::missing(); !missing.isEmpty())
        QSKIP(qPrintable(missing));
    // The command line is run as over a remote shell: with no display to open a window on.
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}

void TestFiles::init()
{
    m_store = std::make_unique<TempStore>();
    QVERIFY_OK(m_store->created);
}

QStringList TestFiles::linesOf(KeywordFile& file)
{
    QList<QString> lines;
    while (true) {
        const auto more = file.read(lines, 7);
        if (!more || !*more)
            break;
    }
    return lines;
}

QStringList TestFiles::fileKeywords()
{
    QStringList words = awkwardKeywords();
    words.removeIf(
        [](const QString& w) { return w.contains(QChar(0xD800)) || w.contains(QChar(0xFFFF)) || w.size() > 1000; });
    return words;
}

void TestFiles::textInEveryEncoding_data()
{
    // The encoding written, its mark, the encoding stated, whether the file says what it is, and whether it holds
    // only ASCII keywords.
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QString>("stated");
    QTest::addColumn<bool>("sure");
    QTest::addColumn<bool>("ascii");
    QTest::newRow("UTF-8") << u"UTF-8"_s << QByteArray() << QString() << true << false;
    QTest::newRow("UTF-8 with its mark") << u"UTF-8"_s << QByteArray("\xEF\xBB\xBF") << QString() << true << false;
    QTest::newRow("UTF-16LE with its mark") << u"UTF-16LE"_s << QByteArray("\xFF\xFE") << QString() << true << false;
    QTest::newRow("UTF-16BE with its mark") << u"UTF-16BE"_s << QByteArray("\xFE\xFF") << QString() << true << false;
    QTest::newRow("GB18030, guessed") << u"GB18030"_s << QByteArray() << QString() << false << false;
    QTest::newRow("GB18030, stated") << u"GB18030"_s << QByteArray() << u"GB18030"_s << true << false;
    QTest::newRow("UTF-16LE without its mark") << u"UTF-16LE"_s << QByteArray() << QString() << false << false;
    QTest::newRow("UTF-16LE of ASCII, without its mark") << u"UTF-16LE"_s << QByteArray() << QString() << false << true;
}

void TestFiles::textInEveryEncoding()
{
    QFETCH(QString, encoding);
    QFETCH(QByteArray, mark);
    QFETCH(QString, stated);
    QFETCH(bool, sure);
    QFETCH(bool, ascii);
    // The ASCII keywords first, as in a keyword planner's export, so that a guess has something to go by.
    QStringList words = fileKeywords();
    const auto others = std::stable_partition(words.begin(), words.end(), [](const QString& w) {
        return std::all_of(w.begin(), w.end(), [](QChar c) { return c.unicode() < 128 && c.unicode() >= 32; });
    });
    if (ascii)
        words.erase(others, words.end());
    QStringEncoder encoder(qPrintable(encoding));
    const QByteArray bytes = mark + QByteArray(encoder.encode(words.join(u"\r\n"_s) + u"\n"_s));
    auto file = KeywordFile::open(write(u"keywords.txt"_s, bytes), {stated, {}});
    QVERIFY_OK(file);
    QCOMPARE((*file)->kind(), KeywordFile::Kind::Text);
    QCOMPARE((*file)->encoding(), encoding);
    QCOMPARE((*file)->encodingSure(), sure);
    QCOMPARE(linesOf(**file), words << QString());
}

void TestFiles::csvColumnsAndQuoting()
{
    // An export with a header row: the keyword in the second column, quoted where it must be.
    QStringList words = fileKeywords();
    words << u"two\nlines"_s;
    QString csv = u"id,关键词,volume\r\n"_s;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString field = words.at(i);
        if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n'))
            field = u'"' + field.replace(u"\""_s, u"\"\""_s) + u'"';
        csv += QString::number(i) + u',' + field + u",12\r\n"_s;
    }
    // A quote inside a field that does not start with one is part of the text.
    csv += u"99,5\" screen,1\r\n"_s;
    auto file = KeywordFile::open(write(u"export.csv"_s, csv.toUtf8()));
    QVERIFY_OK(file);
    QCOMPARE((*file)->kind(), KeywordFile::Kind::Csv);
    QCOMPARE((*file)->firstRow(), QStringList({u"id"_s, u"关键词"_s, u"volume"_s}));
    (*file)->chooseColumn(1, true);
    QStringList expected = words;
    expected.removeLast();
    // A field with a line break gives a keyword a line, as pasted text would.
    expected << u"two"_s << u"lines"_s << u"5\" screen"_s;
    QCOMPARE(linesOf(**file), expected);
}

void TestFiles::delimiterByConsistency_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tsv");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<int>("columns");
    QTest::newRow("tabs in a .csv") << u"手机\t1\n电脑\t2\n平板\t3\n"_s << false << u"\t"_s << 2;
    QTest::newRow("semicolons") << u"a;b;c\nd;e;f\ng;h;i\n"_s << false << u";"_s << 3;
    QTest::newRow("commas, one of them quoted") << u"a,b\n\"c,d\",e\nf,g\n"_s << false << u","_s << 2;
    QTest::newRow("tabs and commas alike: tabs") << u"a\tb,c\nd\te,f\n"_s << false << u"\t"_s << 2;
    QTest::newRow("a comma now and then: none")
        << u"手机,价格\n电脑\n平板\n耳机,配件,充电\n"_s << false << QString() << 1;
    QTest::newRow(".tsv: tabs only") << u"a,b\tc\nd,e\tf\n"_s << true << u"\t"_s << 2;
}

void TestFiles::delimiterByConsistency()
{
    QFETCH(QString, text);
    QFETCH(bool, tsv);
    QFETCH(QString, delimiter);
    QFETCH(int, columns);
    const auto [chosen, layout] = Table::delimiterOf(text, tsv);
    QCOMPARE(chosen.isNull() ? QString() : QString(chosen), delimiter);
    QCOMPARE(chosen.isNull() ? 1 : layout.columns, columns);
}

void TestFiles::workbooks()
{
    // A workbook as Excel writes one (data/keywords.xlsx): its first sheet is not the first part, shared strings with
    // runs and phonetic guides, inline strings, numbers, booleans, escapes, an empty row and other columns.
    const QString path = QStringLiteral(KORVEL_TEST_DATA "/keywords.xlsx");
    auto file = KeywordFile::open(path);
    QVERIFY_OK(file);
    QCOMPARE((*file)->kind(), KeywordFile::Kind::Workbook);
    // A row without a cell in the column is a blank line, which a batch skips.
    QCOMPARE(linesOf(**file),
             QStringList({u"手机价格"_s, u"东京 旅游"_s, QString(), u"12345"_s, u" 内联 _x0041_ "_s, u"TRUE"_s,
                          u"公式"_s, u"结果"_s}));

    // A subtree whose count says it holds more than a sheet: refused by the export itself, before anything is
    // written.
    auto opened = openStore(m_store->path);
    QVERIFY_OK(opened);
    QVERIFY_OK((*opened)->addClass({}, u"甲"_s, {}));
    QVERIFY(RawDb(m_store->path).exec(u"INSERT INTO ClassCounts(classcode, n) VALUES ('001', 1048576)"_s));
    QVERIFY(!Export::writeSubtree(**opened, u"001"_s, m_dir.filePath(u"big.xlsx"_s), Export::Format::Xlsx).ok());
    QVERIFY(!QFile::exists(m_dir.filePath(u"big.xlsx"_s)));
}

void TestFiles::importsFilesOfEveryKind()
{
    QStringEncoder gb18030("GB18030");
    const QString text = write(u"list.txt"_s, "关键词\n手机\n\n电脑\r\nPhone\n");
    const QString csv = write(u"planner.csv"_s, "keyword,id\nPHONE,1\n\"平板, 电脑\",2\n");
    const QString guessed = write(u"gb.txt"_s, gb18030.encode(u"火锅\n手机"_s));
    ProgramRun run = korvel({u"import"_s, text, csv, u"--skip-header"_s});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, u"added 4 keywords, 1 duplicates left out\n"_s);
    // An encoding a file does not tell is given; duplicates kept when asked.
    run = korvel({u"import"_s, guessed, u"--encoding"_s, u"GB18030"_s, u"--keep-duplicates"_s});
    QCOMPARE(run.status, 0);
    QCOMPARE(keywords(), QStringList({u"手机"_s, u"电脑"_s, u"Phone"_s, u"平板, 电脑"_s, u"火锅"_s, u"手机"_s}));
}

void TestFiles::filesOfEveryShape_data()
{
    // Rows of cells, written as a spreadsheet would save them (a workbook, or text with the separator between
    // cells, quoted where a row of several must be) in an encoding, behind a byte-order mark or none.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");
    const QList<QStringList> oneColumn {{u"red, apple"_s}, {u"banana"_s}, {u"手机,价格"_s}, {u"a;b"_s}};
    const QStringList asWritten {u"red, apple"_s, u"banana"_s, u"手机,价格"_s, u"a;b"_s};
    for (const QString& name : {u"one.txt"_s, u"one.csv"_s, u"one.tsv"_s, u"one.xlsx"_s})
        QTest::newRow(qPrintable(name + u", one column"_s))
            << name << oneColumn << u","_s << u"UTF-8"_s << QByteArray() << QStringList() << asWritten;
    QTest::newRow("one.tsv, a comma in every line")
        << u"commas.tsv"_s << QList<QStringList> {{u"手机,价格"_s}, {u"电脑,配件"_s}} << QString() << u"UTF-8"_s
        << QByteArray() << QStringList() << QStringList({u"手机,价格"_s, u"电脑,配件"_s});
    // A title line above the table, as keyword tools write their reports.
    const QList<QStringList> titled {{u"Keyword Stats: January 1, 2024"_s},
                                     {u"id"_s, u"keyword"_s, u"volume"_s},
                                     {u"1"_s, u"手机"_s, u"100"_s},
                                     {u"2"_s, u"平板, 电脑"_s, u"20"_s},
                                     {u"3"_s, u"耳机"_s, u"5"_s}};
    const QStringList second {u"--column"_s, u"2"_s, u"--skip-header"_s};
    const QStringList table {u"手机"_s, u"平板, 电脑"_s, u"耳机"_s};
    for (const auto& [name, separator] : {std::pair {u"tabs.csv"_s, u"\t"_s},
                                          {u"commas.csv"_s, u","_s},
                                          {u"titled.tsv"_s, u"\t"_s},
                                          {u"titled.xlsx"_s, QString()}})
        QTest::newRow(qPrintable(name + u", a title line"_s))
            << name << titled << separator << u"UTF-16LE"_s << QByteArray("\xFF\xFE") << second << table;
    QTest::newRow("text, a header line") << u"header.txt"_s << QList<QStringList> {{u"关键词"_s}, {u"手机"_s}}
                                         << QString() << u"UTF-8"_s << QByteArray() << QStringList(u"--skip-header"_s)
                                         << QStringList(u"手机"_s);
    // A mark in the file wins over the encoding stated for the files without one.
    const QList<QStringList> words {{u"手机价格"_s}, {u"Phone"_s}};
    const QStringList gb {u"--encoding"_s, u"GB18030"_s};
    QTest::newRow("text, UTF-8 marked") << u"marked.txt"_s << words << QString() << u"UTF-8"_s
                                        << QByteArray("\xEF\xBB\xBF") << gb << QStringList({u"手机价格"_s, u"Phone"_s});
    QTest::newRow("csv, UTF-16LE marked") << u"marked.csv"_s << words << QString() << u"UTF-16LE"_s
                                          << QByteArray("\xFF\xFE") << gb << QStringList({u"手机价格"_s, u"Phone"_s});
    QTest::newRow("tsv, UTF-16BE marked")
        << u"marked.tsv"_s << words << QString() << u"UTF-16BE"_s << QByteArray("\xFE\xFF")
        << QStringList({u"--encoding"_s, u"UTF-16LE"_s}) << QStringList({u"手机价格"_s, u"Phone"_s});
    QTest::newRow("xlsx, an encoding stated") << u"stated.xlsx"_s << words << QString() << QString() << QByteArray()
                                              << gb << QStringList({u"手机价格"_s, u"Phone"_s});
}

void TestFiles::filesOfEveryShape()
{
    QFETCH(QString, name);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, separator);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, mark);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    if (name.endsWith(u".xlsx"_s)) {
        auto writer = Export::openWriter(m_dir.filePath(name), Export::Format::Xlsx);
        QVERIFY_OK(writer);
        for (const QStringList& row : std::as_const(rows))
            QVERIFY_OK((*writer)->row(QVariantList(row.begin(), row.end())));
        QVERIFY_OK((*writer)->finish());
    } else {
        QStringList lines;
        for (QStringList row : std::as_const(rows)) {
            for (QString& cell : row) {
                if (row.size() > 1 && (cell.contains(separator) || cell.contains(u'"')))
                    cell = u'"' + cell.replace(u"\""_s, u"\"\""_s) + u'"';
            }
            lines << row.join(separator);
        }
        QStringEncoder encoder(qPrintable(encoding));
        write(name, mark + QByteArray(encoder.encode(lines.join(u"\r\n"_s) + u"\r\n"_s)));
    }
    const ProgramRun run = korvel(QStringList {u"import"_s, m_dir.filePath(name)} + arguments);
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(keywords(), expected);
}

void TestFiles::ownExportsComeBack_data()
{
    QTest::addColumn<bool>("list");
    QTest::addColumn<QString>("name");
    QTest::newRow("keyword list, CSV") << true << u"list.csv"_s;
    QTest::newRow("keyword list, workbook") << true << u"list.xlsx"_s;
    QTest::newRow("grid, CSV") << false << u"grid.csv"_s;
    QTest::newRow("grid, workbook") << false << u"grid.xlsx"_s;
}

void TestFiles::ownExportsComeBack()
{
    QFETCH(bool, list);
    QFETCH(QString, name);
    // Text a workbook's escapes could take for one, the header's own words, a duplicate of another (kept when
    // asked), and the rest of the awkward ones.
    QStringList words = fileKeywords();
    words << u"_x0041_x0042_"_s << u"_x0041"_s + QChar(1) << u"_x005F_x0041_"_s << u"关键词"_s << u"ID"_s
          << u"mixed case"_s;
    const QString path = m_dir.filePath(name);
    {
        auto opened = openStore(m_store->path);
        QVERIFY_OK(opened);
        QVERIFY_OK((*opened)->addClass({}, u"甲"_s, {}));
        QList<KeywordRow> rows;
        for (const QString& w : std::as_const(words))
            rows.append({0, w, u"001"_s, u"甲"_s, 1, 0, 0});
        QVERIFY_OK((*opened)->importRows(rows));
        const Export::Format format = Export::formatOf(name);
        QVERIFY_OK(list ? Export::writeList(**opened, {}, path, format)
                        : Export::writeSubtree(**opened, u"001"_s, path, format));
    }
    QStringList stored = keywords();
    if (!list)
        std::reverse(stored.begin(), stored.end());
    // Into an empty store, exactly the keywords the file holds, in its order: no header, no other column.
    m_store = std::make_unique<TempStore>();
    const ProgramRun run = korvel({u"import"_s, path, u"--keep-duplicates"_s});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    QCOMPARE(keywords(), stored);
}

void TestFiles::badInputWritesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    // The arguments as typed, split at spaces.
    const auto row = [](const char* name, const QString& arguments, const QString& says) {
        QTest::newRow(name) << arguments.split(u' ') << says;
    };
    row("a missing file after a good one", u"import good.txt missing.txt"_s, u"missing.txt"_s);
    row("an encoding it cannot tell", u"import good.txt latin.txt"_s, u"--encoding"_s);
    row("a column the file lacks", u"import two.csv --column 3"_s, u"no column 3"_s);
    row("a column a text file lacks", u"import good.txt --column 2"_s, u"no column 2"_s);
    row("a column a file of one column lacks", u"import one.csv --column 2"_s, u"no column 2"_s);
    row("UTF-16 stated for a file without a mark", u"import bare16.txt --encoding UTF-16"_s, u"UTF-16LE"_s);
    row("a UTF-16 file cut short", u"import cut16.txt"_s, u"UTF-16LE"_s);
    row("a quote never closed, CR line ends, a name with %1", u"import q%1.csv"_s, u"q%1.csv：第 3 行的引号"_s);
    row("a workbook beyond a sheet's rows", u"export --class 001 big.xlsx"_s, u".csv"_s);
    row("no file", u"import"_s, u"at least one file"_s);
    row("an old Excel file", u"import old.xls"_s, u"xls"_s);
    row("a quote never closed", u"import quote.csv"_s, u"第 2 行的引号"_s);
    row("a broken workbook", u"import broken.xlsx"_s, u"无法读取工作簿"_s);
    row("not the encoding given", u"import latin.txt --encoding UTF-8"_s, u"UTF-8"_s);
    row("no such encoding", u"import good.txt --encoding no-such-encoding"_s, u"不认识的编码"_s);
    row("an option of another command", u"import good.txt --json"_s, u"--json goes with stats"_s);
    row("an export to another format", u"export out.txt"_s, u"FILE.xlsx"_s);
    row("an export of a class not there", u"export --class 009 out.csv"_s, u"no class"_s);
    row("an option without its command", u"--json"_s, u"--json goes with stats"_s);
    row("a password in a server's location", u"stats --db postgresql://team:s3cret@localhost/korvel"_s, u"密码"_s);
    row("an unknown command", u"sort"_s, u"no command sort"_s);
    row("an unknown option", u"--fast"_s, u"fast"_s);
}

void TestFiles::badInputWritesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    // A class whose count says it holds more keywords than a sheet has rows below its header.
    RawDb raw(m_store->path);
    QVERIFY(raw.exec(u"INSERT INTO KeyClass(code, title, qKey, maxnext, path) VALUES ('001', 'a', 'a', 0, ' > a')"_s));
    QVERIFY(raw.exec(u"INSERT INTO ClassCounts(classcode, n) VALUES ('001', 1048576)"_s));
    write(u"good.txt"_s, "one\ntwo\n");
    write(u"one.csv"_s, "red, apple\nbanana\n");
    QStringEncoder utf16(QStringEncoder::Utf16LE);
    write(u"bare16.txt"_s, utf16.encode(u"手机\n"_s));
    write(u"cut16.txt"_s, "\xFF\xFE" + QByteArray(utf16.encode(u"手机\n"_s)) + "x");
    write(u"q%1.csv"_s, "id,keyword\r1,ok\r2,\"12 inch\r3,x\r");
    write(u"latin.txt"_s, "caf\xE9\n");
    write(u"two.csv"_s, "a,b\n");
    write(u"old.xls"_s, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest");
    write(u"broken.xlsx"_s, "PK\x03\x04 not really a zip");
    write(u"quote.csv"_s, "id,keyword\n1,\"12 inch\n2,ok\n");
    QDir::setCurrent(m_dir.path());
    const ProgramRun run = korvel(arguments);
    QCOMPARE(run.status, 2);
    // One clear line, and nothing written.
    QCOMPARE(run.err.count(u'\n'), 1);
    QVERIFY2(run.err.startsWith(u"korvel: "_s) && run.err.contains(says), qPrintable(run.err));
    QCOMPARE(keywords(), QStringList());
    QVERIFY(!QFile::exists(m_dir.filePath(u"out.csv"_s)) && !QFile::exists(m_dir.filePath(u"big.xlsx"_s)));
}

void TestFiles::exportsStatsAndChecks()
{
    {
        auto opened = openStore(m_store->path);
        QVERIFY_OK(opened);
        Store& store = **opened;
        QVERIFY_OK(store.addClass({}, u"数码"_s, u"1"_s));
        QVERIFY_OK(store.addClass(u"001"_s, u"手机"_s, u"a"_s));
        QVERIFY_OK(store.importRows({{0, u"华为手机"_s, u"001001"_s, u"手机"_s, 1, 0, 0},
                                     {0, u"数码相机"_s, u"001"_s, u"数码"_s, 1, 0, 0},
                                     {0, u"火锅"_s, {}, {}, 0, 0, 0}}));
    }
    // The whole store, and one class's subtree, with code, path and state.
    QCOMPARE(korvel({u"export"_s, m_dir.filePath(u"all.csv"_s)}).status, 0);
    QCOMPARE(ExportReader::csv(m_dir.filePath(u"all.csv"_s)),
             (ExportReader::Rows {{u"关键词"_s, u"ID"_s, u"分类编码"_s, u"分类"_s, u"状态"_s},
                                  {u"华为手机"_s, u"1"_s, u"001001"_s, u"数码 > 手机"_s, u"已设置"_s},
                                  {u"数码相机"_s, u"2"_s, u"001"_s, u"数码"_s, u"已设置"_s},
                                  {u"火锅"_s, u"3"_s, QString(), QString(), u"未设置"_s}}));
    QCOMPARE(korvel({u"export"_s, u"--class"_s, u"001001"_s, m_dir.filePath(u"one.xlsx"_s)}).status, 0);
    QCOMPARE(ExportReader::xlsx(m_dir.filePath(u"one.xlsx"_s)).value(1),
             QStringList({u"华为手机"_s, u"1"_s, u"001001"_s, u"数码 > 手机"_s, u"已设置"_s}));

    const ProgramRun stats = korvel({u"stats"_s, u"--json"_s});
    QCOMPARE(stats.status, 0);
    const QJsonObject all = QJsonDocument::fromJson(stats.out.toUtf8()).object();
    QCOMPARE(all.value(u"keywords"_s).toInt(), 3);
    QCOMPARE(all.value(u"unsorted"_s).toInt(), 1);
    const QJsonObject top = all.value(u"classes"_s).toArray().at(0).toObject();
    QCOMPARE(top.value(u"code"_s).toString(), u"001"_s);
    QCOMPARE(top.value(u"keywords"_s).toInt(), 1);
    QCOMPARE(top.value(u"subtree"_s).toInt(), 2);
    QVERIFY(korvel({u"stats"_s}).out.contains(u"001001                      1          1  数码 > 手机"_s));

    QCOMPARE(korvel({u"check"_s}).out, u"ok\n"_s);
    // Rows another program broke: each said, and the status says so.
    RawDb raw(m_store->path);
    QVERIFY(raw.exec(u"UPDATE KeyClass SET maxnext = 0 WHERE code = '001'"_s));
    QCOMPARE(korvel({u"check"_s}).status, 1);
    QVERIFY(raw.exec(u"UPDATE Korvels SET classcode = '009' WHERE keywords = '火锅'"_s));
    QVERIFY(raw.exec(u"UPDATE KeyClass SET title = '手机 %3' WHERE code = '001001'"_s));
    const ProgramRun check = korvel({u"check"_s});
    QCOMPARE(check.status, 1);
    QCOMPARE(check.out.count(u'\n'), 3);
    QVERIFY2(check.out.contains(u"已不存在的分类"_s) && check.out.contains(u"设置状态与分类不符"_s)
                 && check.out.contains(u"分类“手机 %3”（001001）的编号大于上级的最大下级编号 0"_s),
             qPrintable(check.out));
}

void TestFiles::outputThatCannotBeWritten_data()
{
    QTest::addColumn<QStringList>("arguments");
    for (const QString& arguments : {u"stats"_s, u"stats --json"_s, u"check"_s, u"import good.txt"_s})
        QTest::newRow(qPrintable(arguments)) << arguments.split(u' ');
}

void TestFiles::outputThatCannotBeWritten()
{
    QFETCH(QStringList, arguments);
    write(u"good.txt"_s, "one\n");
    QDir::setCurrent(m_dir.path());
    // A full disk under standard output: the command fails, and says so where it can.
    QProcess process;
    process.setStandardOutputFile(u"/dev/full"_s);
    process.start(QString::fromUtf8(KORVEL_SHIPPED), QStringList {u"--db"_s, m_store->path} + arguments);
    QVERIFY(process.waitForFinished(30000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(err.count(u'\n'), 1);
    QVERIFY2(err.startsWith(u"korvel: cannot write"_s), qPrintable(err));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "TestFiles.moc"
