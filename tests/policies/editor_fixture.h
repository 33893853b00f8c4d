#pragma once
// What the policy-editor tests share: a database file with a logged-in
// advanced user, fake services, and the ways a test opens an editor, reads
// rows back and finds the editor's fields and buttons. Each kind's fixture
// derives from EditorFixture<its editor> and adds its own rows and fillers.
#include "../ui/discard_cases.h"
#include "context.h"
#include "database.h"
#include "fakeservices.h"
#include "formbuilder.h"
#include "policykind.h"
#include "session.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <QMessageBox>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tolvaris::testing {

template <class Editor> class EditorFixture : public ::testing::Test {
protected:
    EditorFixture() : session(dir.filePath(QStringLiteral("data.dat")))
    {
        createDatabase(session.path(), {QString::fromUtf8("张三"), QStringLiteral("x"), true});
        session.open();
        state.CurrentUser = QString::fromUtf8("张三");
        state.IsOrdinaryUser = false;
        ctx = Context{fake.services(), &session, &state};
    }

    static const KindFacts &facts() { return kindFacts(Editor::kKind); }
    Connection &db() { return session.connection(); }
    Dataset &policies() { return facts().datasetIn(session.dm()); }
    Dataset &customers() { return session.dm().ADOQuery1; }

    std::unique_ptr<Editor> openNew()
    {
        state.EditMode = QStringLiteral("N");
        auto e = std::make_unique<Editor>(ctx);
        e->show();
        return e;
    }

    // The policy list's way: the shared dataset on the row, in edit state,
    // "M", load.
    std::unique_ptr<Editor> openOn(int row)
    {
        readyList();
        policies().moveTo(row);
        policies().edit();
        state.EditMode = QStringLiteral("M");
        auto e = std::make_unique<Editor>(ctx);
        e->load();
        e->show();
        return e;
    }

    // openOn, then "修改": the row ready to be saved.
    std::unique_ptr<Editor> openModifying(int row)
    {
        auto e = openOn(row);
        button(*e, "btnModify")->click();
        return e;
    }

    // The three saves a check must hold in: a new policy's "保存", its
    // save-and-new, and the modify save of a stored one.
    enum SaveKind { SaveNew, SaveAndNew, SaveModify };

    // The editor a save check starts from: row 0 opened and "修改" clicked,
    // or a new editor that `fill` fills.
    std::unique_ptr<Editor> openFor(SaveKind kind, const std::function<void(Editor &)> &fill)
    {
        if (kind == SaveModify) return openModifying(0);
        auto e = openNew();
        fill(*e);
        return e;
    }

    static void clickSave(Editor &e, SaveKind kind) { button(e, kind == SaveAndNew ? "btnSaveNew" : "btnSave")->click(); }

    // A modify save of row 0 (stored as `own`): another row's number
    // (`other`) is refused with the modify-mode text, its own number passes
    // on to the confirmation and the save.
    void expectModifyRefusesOthersNumber(const QString &own, const QString &other)
    {
        fake.messages.calls.clear();
        auto e = openModifying(0);
        f<QLineEdit>(*e, "保单号")->setText(other);
        button(*e, "btnSave")->click();
        EXPECT_EQ(messages(), QStringList{QStringLiteral("提示|您输入的保单号在数据库中已存在！\r\r请检查后重新修改")});
        EXPECT_TRUE(e->isVisible());

        fake.messages.calls.clear();
        f<QLineEdit>(*e, "保单号")->setText(own);
        button(*e, "btnSave")->click();
        EXPECT_EQ(messages(), QStringList{QStringLiteral("编辑保存提示|您确认要保存编辑后的数据吗？")});
        EXPECT_EQ(fake.messages.last()->icon, QMessageBox::Question);
        EXPECT_EQ(e->result(), QDialog::Accepted);
        EXPECT_FALSE(e->isVisible());
    }

    // Empties a line edit or a drop-down as the user would.
    static void empty(Editor &e, const char *key)
    {
        if (auto *combo = f<ComboField>(e, key)) combo->clearText();
        else f<QLineEdit>(e, key)->clear();
    }

    // The shared dataset as the list left it before openOn: opened once and
    // kept, unless a kind's tests want it otherwise.
    virtual void readyList()
    {
        if (!policies().isActive()) policies().open();
    }

    QList<QVariantMap> rows(const QString &sql, const QVariantList &params = {})
    {
        Query q(db(), sql);
        q.bindAll(params);
        QList<QVariantMap> out;
        while (q.step()) {
            QVariantMap r;
            for (int c = 0; c < q.columnCount(); ++c) r.insert(q.columnName(c), q.value(c));
            out << r;
        }
        return out;
    }
    // The kind's stored policy with this number; empty when there is none.
    QVariantMap policyRow(const QString &no)
    {
        return rows(QStringLiteral("select * from %1 where 保单号=?").arg(quoteIdent(facts().table)), {no}).value(0);
    }
    int count(const QString &table) { return db().scalar(QStringLiteral("select count(*) from ") + quoteIdent(table)).toInt(); }
    int count() { return count(facts().table); }

    template <class T> static T *f(Editor &e, const char *key) { return e.form().template field<T>(QString::fromUtf8(key)); }
    static QPushButton *button(Editor &e, const char *name) { return e.template findChild<QPushButton *>(QString::fromLatin1(name)); }

    // Every message as title|text.
    QStringList messages() const { return fake.messages.texts(); }

    static bool hasFocus(Editor &e, QWidget *w)
    {
        QWidget *fw = e.focusWidget();
        return fw && (fw == w || w->isAncestorOf(fw));
    }

    // The columns where two rows differ, as "column: a | b", for readable failures.
    static std::string differences(const QVariantMap &a, const QVariantMap &b)
    {
        QStringList out;
        QStringList keys = a.keys() + b.keys();
        keys.removeDuplicates();
        for (const QString &k : keys)
            if (a.value(k) != b.value(k))
                out << k + QStringLiteral(": ") + a.value(k).toString() + QStringLiteral(" | ") + b.value(k).toString();
        return out.join(QStringLiteral("; ")).toStdString();
    }

    // The Esc and close-box cases on this editor, with the first stored
    // policy for its modify mode. The three keys name a text field, a
    // drop-down and a date field; `fill` readies a save-and-new.
    void discardCases(const char *textKey, const char *dropDownKey, const char *dateKey,
                      const std::function<void(Editor &)> &fill)
    {
        Editor *editor = nullptr;
        auto keep = [&editor](std::unique_ptr<Editor> e) -> std::unique_ptr<QDialog> {
            editor = e.get();
            return e;
        };
        DiscardHarness h;
        h.messages = &fake.messages;
        h.openNew = [&] { return keep(openNew()); };
        h.openModify = [&] {
            auto e = openOn(0);
            e->BitBtnModifyClick();
            return keep(std::move(e));
        };
        h.textField = [textKey](QDialog &d) { return f<QLineEdit>(static_cast<Editor &>(d), textKey); };
        h.dropDown = [dropDownKey](QDialog &d) -> QComboBox * { return f<ComboField>(static_cast<Editor &>(d), dropDownKey); };
        h.dateField = [dateKey](QDialog &d) { return f<DateEdit>(static_cast<Editor &>(d), dateKey); };
        h.saveAndNew = [&](QDialog &) {
            fill(*editor);
            editor->BitBtnSaveNewClick();
        };
        h.storedRows = [&] { return count(); };
        runDiscardCases(h);
    }

    QTemporaryDir dir;
    FakeServices fake;
    Session session;
    AppState state;
    Context ctx;
};

} // namespace tolvaris::testing
