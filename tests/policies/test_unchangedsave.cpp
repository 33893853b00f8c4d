// A save that changes nothing stores nothing new: every policy of a demo
// database, opened the way the lists open it, modified ("修改", "保存") by
// the advanced user without touching a field, reads back byte for byte as
// it was stored, in its own row and in its customer row.
#include "demo.h"
#include "fakeservices.h"
#include "frmchexianbaodan.h"
#include "frmgedaibaodan.h"
#include "frmshuixianbaodan.h"
#include "policymath.h"
#include "session.h"
#include "values.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace tolvaris;

namespace {

QString s(const char *utf8) { return QString::fromUtf8(utf8); }

// Every row of a table by rowid: each column as SQLite quotes what it
// stores, so a type or a byte that differs shows ('' against NULL, 5
// against '5', a trailing blank).
using Snapshot = std::map<qint64, std::vector<std::pair<QString, QString>>>;

Snapshot snapshot(Connection &db, const QString &table)
{
    QStringList columns;
    {
        Query info(db, QStringLiteral("pragma table_info(%1)").arg(quoteIdent(table)));
        while (info.step()) columns << info.text(1);
    }
    QStringList quoted;
    for (const QString &c : columns) quoted << QStringLiteral("quote(%1)").arg(quoteIdent(c));
    Query q(db, QStringLiteral("select rowid, %1 from %2").arg(quoted.join(u','), quoteIdent(table)));
    Snapshot out;
    while (q.step()) {
        auto &row = out[q.int64(0)];
        for (int i = 0; i < columns.size(); ++i) row.emplace_back(columns[i], q.text(i + 1));
    }
    return out;
}

// "table rowid column: before → after" for every cell that differs.
QStringList differences(const QString &table, const Snapshot &before, const Snapshot &after)
{
    QStringList out;
    for (const auto &[id, row] : before) {
        const auto it = after.find(id);
        if (it == after.end()) {
            out << QStringLiteral("%1 %2: row gone").arg(table).arg(id);
            continue;
        }
        for (size_t c = 0; c < row.size(); ++c)
            if (row[c] != it->second[c])
                out << QStringLiteral("%1 %2 %3: %4 → %5").arg(table).arg(id).arg(row[c].first, row[c].second,
                                                                               it->second[c].second);
    }
    for (const auto &[id, row] : after)
        if (!before.count(id)) out << QStringLiteral("%1 %2: row added").arg(table).arg(id);
    return out;
}

template <class Editor> class UnchangedSave : public ::testing::Test {
protected:
    UnchangedSave() : session(dir.filePath(QStringLiteral("data.dat")))
    {
        {
            const auto c = createDatabase(session.path(), {QStringLiteral("admin"), QStringLiteral("admin"), true});
            DemoOptions o;
            o.customers = 10;
            o.policies = 40;
            o.seed = 3;
            o.today = QDate(2024, 3, 15);
            fillDemo(*c, o);
        }
        session.open();
        state.CurrentUser = QStringLiteral("admin");
        state.IsOrdinaryUser = false;
        ctx = Context{fake.services(), &session, &state};
    }

    static const KindFacts &facts() { return kindFacts(Editor::kKind); }
    Connection &db() { return session.connection(); }

    // What makes the sample worth saving: rows of several owners, and
    // audited rows whose settlement has a pair of two empty amounts.
    void expectVariedSample()
    {
        const auto pairs = autoCheckColumns(facts().table);
        std::set<QString> owners;
        int auditedWithEmptyPair = 0, notAudited = 0;
        Query q(db(), QStringLiteral("select * from %1").arg(quoteIdent(facts().table)));
        auto value = [&q](const QString &column) {
            for (int i = 0; i < q.columnCount(); ++i)
                if (q.columnName(i) == column) return q.value(i);
            ADD_FAILURE() << "no column " << column.toStdString();
            return QVariant();
        };
        while (q.step()) {
            owners.insert(value(s("用户")).toString());
            bool emptyPair = false;
            for (const CheckColumns &p : pairs)
                emptyPair |= moneyFromStorage(value(p.amount)).isZero() && moneyFromStorage(value(p.reference)).isZero();
            const QString audit = value(s("审核")).toString();
            auditedWithEmptyPair += audit == kAudited && emptyPair;
            notAudited += audit == kNotAudited;
        }
        EXPECT_EQ(owners, (std::set<QString>{s("admin"), s("张三"), s("李四")}));
        EXPECT_GE(auditedWithEmptyPair, 2);
        EXPECT_GE(notAudited, 2);
    }

    // Every policy opened as the list opens it, "修改", "保存", confirmed.
    // Returns how many were saved; a cancelled policy cannot be.
    int saveEveryPolicyUnchanged()
    {
        Dataset &pol = facts().datasetIn(session.dm());
        pol.open();
        int saved = 0;
        for (int r = 0; r < pol.recordCount(); ++r) {
            pol.moveTo(r);
            const QString number = pol.text(s("保单号"));
            SCOPED_TRACE(number.toStdString());
            if (!prepareModify(ctx, pol)) {
                ADD_FAILURE() << "row " << r << " not opened";
                continue;
            }
            Editor e(ctx);
            e.load();
            e.show();
            auto *modify = e.template findChild<QPushButton *>(QStringLiteral("btnModify"));
            if (pol.flag(s("注销"))) {
                EXPECT_FALSE(modify->isEnabled());
                pol.cancel();
                continue;
            }
            fake.messages.calls.clear();
            modify->click();
            e.template findChild<QPushButton *>(QStringLiteral("btnSave"))->click();
            EXPECT_EQ(fake.messages.texts(), QStringList{s("编辑保存提示|您确认要保存编辑后的数据吗？")});
            EXPECT_EQ(e.result(), QDialog::Accepted);
            saved += e.result() == QDialog::Accepted;
        }
        return saved;
    }

    QTemporaryDir dir;
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
};

using Editors = ::testing::Types<TFrmCheXianBaodan, TFrmShuiXianBaoDan, TFrmGeDaiBaoDan>;
TYPED_TEST_SUITE(UnchangedSave, Editors);

TYPED_TEST(UnchangedSave, EveryPolicySavedUntouchedReadsBackAsStored)
{
    this->expectVariedSample();
    const QString table = this->facts().table;
    const QString customers = QStringLiteral("khgx");
    const Snapshot policiesBefore = snapshot(this->db(), table);
    const Snapshot customersBefore = snapshot(this->db(), customers);
    const int cancelled =
        this->db().scalar(QStringLiteral("select count(*) from %1 where 注销=1").arg(quoteIdent(table))).toInt();

    const int saved = this->saveEveryPolicyUnchanged();

    EXPECT_EQ(saved, int(policiesBefore.size()) - cancelled);
    EXPECT_GE(saved, 30);
    const QStringList changed = differences(table, policiesBefore, snapshot(this->db(), table))
        + differences(customers, customersBefore, snapshot(this->db(), customers));
    EXPECT_TRUE(changed.isEmpty()) << changed.size() << " cells changed:\n"
                                   << changed.mid(0, 60).join(u'\n').toStdString();
}

} // namespace
