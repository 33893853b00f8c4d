/*
 * Tests spreadsheet export of grid rows, through exportGridToXlsx from a bound DataGrid and
 * exportToXlsx from a DatasetModel given a list of column indexes. Both return an empty string on
 * success or a message starting with 导出失败： on failure. Each written workbook is read back by
 * readBack, which runs python3 with openpyxl and returns per cell its type, value and number
 * format as JSON, so the checks see the workbook as a spreadsheet reader does. The cases cover
 * cell types, footer totals, row order, file mode 0600, replacing an earlier file, folders that
 * cannot be written, refusing the database file itself, and a full disk that must leave the
 * earlier file as it was.
 */
#include "database.h"
#include "datagrid.h"
#include "export.h"
#include "unitofwork.h"
#include "grid_fixture.h"
#include "livefile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvaris;
using namespace tolvaris::testing;

namespace {

// Reads a workbook back with openpyxl: per cell its Python type, value
// (dates as ISO text) and number format.
QJsonArray readBack(const QString &path)
{
    // t takes its type name from the original value, so a date cell still reports datetime while v
    // holds its ISO text, which json can carry.
    const char *script = R"(
import datetime, json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
out = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.date)):
            v = v.isoformat()
        cells.append({"t": type(c.value).__name__, "v": v, "f": c.number_format})
    out.append(cells)
print(json.dumps(out))
)";
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    // A timeout after 60 seconds or a nonzero exit adds a failure and returns an empty array, so
    // the caller's size check fails instead of reading cells.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        ADD_FAILURE() << "openpyxl failed: " << py.readAllStandardError().toStdString();
        return {};
    }
    // Output that is not JSON gives a null document, whose array() is empty.
    return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
}

QJsonObject cell(const QJsonArray &rows, int r, int c) { return rows.at(r).toArray().at(c).toObject(); }

// The permission bits of a file; -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st;
    // The 07777 mask drops the file-type bits and keeps permission, setuid, setgid and sticky
    // bits, so results compare directly with 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList filesIn(const QString &dir)
{
    // Hidden files are listed as well, so a leftover temporary whose name starts with a dot would
    // show in the comparisons.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(GridExport, WritesTypedCellsAndFooter)
{
    // Three rows: a full one, one whose date the fixture treats as empty, and one with no amount
    // and no date; the trailing comments give each exported amount.
    MotorFixture f{
        {"A1", "张三", 1000, "2024-03-05", 1, 7},     // 0.10
        {"A2", "李四", 2000, "1899-12-30", 0, -2},    // 0.20, empty date
        {"A3", "王五", -1, nullptr, 0, 0},            // no amount, no date
    };
    DataGrid g;
    g.bind(&f.ds, MotorFixture::columns());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2024-03-05.xlsx"));
    std::vector<std::pair<int, int>> calls;
    // Each progress report is recorded as a (done, total) pair.
    const QString err = exportGridToXlsx(g, path, [&](int done, int total) { calls.emplace_back(done, total); });
    ASSERT_EQ(err, QString());
    // Only the target file remains, so whatever the export wrote on the way has been removed or
    // renamed.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("2024-03-05.xlsx")});  // no temporary left
    ASSERT_FALSE(calls.empty());
    // The last report must be three rows done of three.
    EXPECT_EQ(calls.back(), std::make_pair(3, 3));

    const QJsonArray rows = readBack(path);
    ASSERT_EQ(rows.size(), 5);  // captions, three rows, totals
    // Captions of the visible columns only (证件号码 is hidden).
    QStringList captions;
    for (const auto &c : rows.at(0).toArray()) captions << c.toObject().value(QStringLiteral("v")).toString();
    EXPECT_EQ(captions, L({"序号", "保单号", "被保险人", "保险费", "出单日期", "注销", "利润"}));

    // 序号 and 利润 as numbers, the amount exact with two decimals shown.
    EXPECT_EQ(cell(rows, 1, 0).value(QStringLiteral("t")).toString(), QStringLiteral("int"));
    // The third data row has 序号 3.
    EXPECT_EQ(cell(rows, 3, 0).value(QStringLiteral("v")).toInt(), 3);
    EXPECT_EQ(cell(rows, 1, 1).value(QStringLiteral("v")).toString(), QStringLiteral("A1"));
    EXPECT_EQ(cell(rows, 1, 2).value(QStringLiteral("v")).toString(), QStringLiteral("张三"));
    EXPECT_EQ(cell(rows, 1, 3).value(QStringLiteral("t")).toString(), QStringLiteral("float"));
    // Fixture amount 1000 arrives as exactly 0.1, stored as a float and shown with two decimals.
    EXPECT_EQ(cell(rows, 1, 3).value(QStringLiteral("v")).toDouble(), 0.1);
    EXPECT_EQ(cell(rows, 1, 3).value(QStringLiteral("f")).toString(), QStringLiteral("0.00"));
    EXPECT_TRUE(cell(rows, 3, 3).value(QStringLiteral("v")).isNull());  // no amount: empty cell
    // Dates are dates; the zero date and a missing date are empty cells.
    EXPECT_EQ(cell(rows, 1, 4).value(QStringLiteral("t")).toString(), QStringLiteral("datetime"));
    EXPECT_EQ(cell(rows, 1, 4).value(QStringLiteral("v")).toString(), QStringLiteral("2024-03-05T00:00:00"));
    EXPECT_EQ(cell(rows, 1, 4).value(QStringLiteral("f")).toString(), QStringLiteral("yyyy-mm-dd"));
    EXPECT_TRUE(cell(rows, 2, 4).value(QStringLiteral("v")).isNull());
    EXPECT_TRUE(cell(rows, 3, 4).value(QStringLiteral("v")).isNull());
    // Check boxes as 是/否.
    EXPECT_EQ(cell(rows, 1, 5).value(QStringLiteral("v")).toString(), QStringLiteral("是"));
    EXPECT_EQ(cell(rows, 2, 5).value(QStringLiteral("v")).toString(), QStringLiteral("否"));
    EXPECT_EQ(cell(rows, 2, 6).value(QStringLiteral("v")).toInt(), -2);

    // The footer's totals: numbers, shown in the footer's format.
    EXPECT_EQ(cell(rows, 4, 0).value(QStringLiteral("v")).toInt(), 3);
    // The row count is a number whose format puts text around the digits, so the cell stays
    // numeric.
    EXPECT_EQ(cell(rows, 4, 0).value(QStringLiteral("f")).toString(), QStringLiteral("\" \"0\" 份\""));
    // 0.1 + 0.2 = 0.3; the row with no amount adds nothing.
    EXPECT_EQ(cell(rows, 4, 3).value(QStringLiteral("v")).toDouble(), 0.3);
    EXPECT_EQ(cell(rows, 4, 3).value(QStringLiteral("f")).toString(), QStringLiteral("\"合计：\"0.00"));
    // 7 + (-2) + 0 = 5.
    EXPECT_EQ(cell(rows, 4, 6).value(QStringLiteral("v")).toDouble(), 5.0);
    // A column with no total is left empty in the footer.
    EXPECT_TRUE(cell(rows, 4, 1).value(QStringLiteral("v")).isNull());
}

TEST(GridExport, RowsInGridOrderAndEmptyGrid)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}, {"A2", "李四", 2, nullptr, 0, 0}};
    f.ds.append();
    f.ds.setText(QStringLiteral("保单号"), QStringLiteral("N1"));
    // A third row is posted with only 保单号 set.
    f.ds.post();
    DatasetModel m(&f.ds, MotorFixture::columns());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xlsx"));
    // Column indexes refer to the model's columns; only 序号 and 保单号 are exported here, so 保单号 is
    // sheet column 1.
    ASSERT_EQ(exportToXlsx(m, {0, 1}, path), QString());
    QJsonArray rows = readBack(path);
    ASSERT_EQ(rows.size(), 5);
    QStringList order;
    for (int r = 1; r <= 3; ++r) order << cell(rows, r, 1).value(QStringLiteral("v")).toString();
    EXPECT_EQ(order, L({"A1", "N1", "A2"}));  // ascending 序号: the new row has 1
    // The export creates its file readable and writable by the owner only.
    EXPECT_EQ(modeOf(path), 0600);

    // An empty grid writes its captions only; an existing file is replaced,
    // and the new one is the owner's only even where the old one was not.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // where 1 = 0 selects no rows, leaving the model empty.
    f.ds.reopen(Statement("select * from 车险投保单 where 1 = 0"));
    ASSERT_EQ(exportToXlsx(m, {0, 1, 4}, path), QString());
    EXPECT_EQ(modeOf(path), 0600);
    rows = readBack(path);
    ASSERT_EQ(rows.size(), 1);
    // Model column 4 is the third exported column, so 保险费 lands in sheet column 2.
    EXPECT_EQ(cell(rows, 0, 2).value(QStringLiteral("v")).toString(), QStringLiteral("保险费"));
}

TEST(GridExport, FailuresAreReportedAndLeaveNoFile)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}};
    DatasetModel m(&f.ds, MotorFixture::columns());
    QTemporaryDir dir;

    // The folders on this path were never created.
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.xlsx"));
    const QString e1 = exportToXlsx(m, {0, 1}, missing);
    EXPECT_TRUE(e1.startsWith(QStringLiteral("导出失败："))) << e1.toStdString();
    EXPECT_TRUE(e1.contains(QStringLiteral("不存在"))) << e1.toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));

    // Not writable, even for root.
    const QString e2 = exportToXlsx(m, {0, 1}, QStringLiteral("/proc/tolvaris-export.xlsx"));
    EXPECT_TRUE(e2.startsWith(QStringLiteral("导出失败：无法写入文件夹“/proc”"))) << e2.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/proc/tolvaris-export.xlsx")));

    // The target is an existing folder, which must fail as well.
    const QString e3 = exportToXlsx(m, {0, 1}, dir.path());
    EXPECT_TRUE(e3.startsWith(QStringLiteral("导出失败："))) << e3.toStdString();
}

// A folder that exists but takes no new file is named with the real cause,
// never as a folder that does not exist.
TEST(GridExport, AFolderThatCannotBeWrittenIsNamed)
{
    MotorFixture f{{"A1", "张三", 1, nullptr, 0, 0}};
    DatasetModel m(&f.ds, MotorFixture::columns());
    QTemporaryDir dir;
    const QString locked = dir.filePath(QStringLiteral("只读文件夹"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("只读文件夹")));
    // Root writes into any folder whatever its mode bits, but not into an
    // immutable one.
    const auto readOnly = [&](bool on) {
        // Without root, removing the owner's write bit is enough; as root the folder is made
        // immutable with chattr, and the test is skipped when neither works.
        if (::geteuid() != 0)
            return QFile::setPermissions(locked, on ? QFile::ReadOwner | QFile::ExeOwner
                                                    : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), locked}) == 0;
    };
    if (!readOnly(true)) GTEST_SKIP() << "no way to make a folder read-only here";
    // Restores the folder's write access at scope exit, even after a failed expectation, so the
    // temporary folder can be removed; only the deleter matters, not the pointer.
    const std::unique_ptr<void, std::function<void(void *)>> writable(&f, [&](void *) { readOnly(false); });

    const QString e = exportToXlsx(m, {0, 1}, locked + QStringLiteral("/x.xlsx"));
    EXPECT_EQ(e.toStdString(),
              QStringLiteral("导出失败：无法写入文件夹“%1”（没有写入权限）。").arg(locked).toStdString());
    EXPECT_TRUE(filesIn(locked).isEmpty());
}

TEST(GridExport, NeverReplacesTheDatabaseTheRowsComeFrom)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("data.dat"));
    // A real database file holding one khgx row, read by a dataset over the same connection.
    auto conn = createDatabase(db, {QStringLiteral("admin"), QStringLiteral("pw"), true});
    conn->exec(QStringLiteral("insert into khgx (khjc) values ('甲公司')"));
    Dataset ds(QStringLiteral("ADOQuery1"), Statement("select * from khgx"));
    ds.setConnection(conn.get());
    ds.open();
    DatasetModel m(&ds, {GridColumn{.field = QStringLiteral("khjc"), .caption = QStringLiteral("客户简称")}});
    QDir(dir.path()).mkpath(QStringLiteral("sub"));
    // Taken before the exports to show afterwards that the database is still the same file and was
    // not replaced.
    const auto identity = fileIdentity(db);
    const QStringList before = filesIn(dir.path());

    // Three names for the database: the file itself, its -wal file, and a path through sub/.. that
    // resolves to it; each must be refused with a message naming the database file.
    for (const QString &target : {db, db + QStringLiteral("-wal"), dir.filePath(QStringLiteral("sub/../data.dat"))}) {
        const QString e = exportToXlsx(m, {0}, target);
        EXPECT_TRUE(e.startsWith(QStringLiteral("导出失败："))) << e.toStdString();
        EXPECT_TRUE(e.contains(QStringLiteral("数据库文件"))) << e.toStdString();
    }
    EXPECT_EQ(fileIdentity(db), identity);
    // No file was added, removed or renamed in the folder.
    EXPECT_EQ(filesIn(dir.path()), before);
    EXPECT_EQ(conn->scalar(QStringLiteral("select khjc from khgx")).toString(), QStringLiteral("甲公司"));
}

// A disk that fills up while the workbook is written: simulated with a
// file-size limit. The earlier file of that name stays as it was.
TEST(GridExport, FullDiskKeepsThePreviousFile)
{
    MotorFixture f{};
    {
        // 3000 rows in one transaction, making the workbook far larger than the 8 KiB limit set
        // below.
        UnitOfWork tx(*f.conn);
        for (int i = 0; i < 3000; ++i)
            f.insert({QStringLiteral("P%1").arg(i).toUtf8().constData(), "被保险人名称较长的一位客户", 123456 + i,
                      "2024-01-01", i % 7 == 0, i});
        tx.commit();
    }
    // Reopened so the dataset reads the rows just inserted.
    f.ds.close();
    f.ds.open();
    DatasetModel m(&f.ds, MotorFixture::columns());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // An earlier file with known content, which the failed export must leave untouched.
        old.write("previous export");
    }

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit fails with an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 8 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString err = exportToXlsx(m, {0, 1, 2, 4, 5, 6}, path);
    // The limit and the signal handler are restored before any assertion, so a failure below
    // cannot leave them in place for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(err.startsWith(QStringLiteral("导出失败："))) << err.toStdString();
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("previous export"));
    // Only the earlier file remains, so no partly written file is left.
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("list.xlsx")});

    // With room again the same export succeeds and replaces it.
    EXPECT_EQ(exportToXlsx(m, {0, 1, 2, 4, 5, 6}, path), QString());
    // 3002 rows: captions, the 3000 inserted rows and the totals.
    EXPECT_EQ(readBack(path).size(), 3002);
}
