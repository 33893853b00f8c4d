#include "editor_fixture.h"
#include "frmchexianbaodan.h"
#include "frmgedaibaodan.h"
#include "frmshuixianbaodan.h"
#include "schema.h"

#include <gtest/gtest.h>

using namespace tolvaris;

namespace {

// How much a field lets the user type; -1 for a field that holds no typed
// text (a check box, a choice).
int typingLimit(QWidget *w)
{
    if (auto *a = qobject_cast<AmountEdit *>(w)) return a->maxChars() > 0 ? a->maxChars() : 0;
    if (auto *m = qobject_cast<MemoEdit *>(w)) return m->maxLength();
    if (auto *c = qobject_cast<ComboField *>(w)) return c->maxTextLength();
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->maxLength() == 32767 ? 0 : e->maxLength();
    return -1;
}

template <class Editor> class FieldLimits : public tolvaris::testing::EditorFixture<Editor> {};

using Editors = ::testing::Types<TFrmCheXianBaodan, TFrmShuiXianBaoDan, TFrmGeDaiBaoDan>;
TYPED_TEST_SUITE(FieldLimits, Editors);

} // namespace

// Every field over a text column, on the form and on the accounts tab, lets
// the user type exactly as much as the column stores, or less where the
// field has a shorter limit of its own (policy numbers, the motor mobile
// number, dates): nothing typed is cut without the user seeing it.
TYPED_TEST(FieldLimits, EveryTextFieldTakesWhatItsColumnStores)
{
    auto e = this->openNew();
    const TableDef *policyTable = findTable(this->facts().table);
    ASSERT_NE(policyTable, nullptr);
    const TableDef *tables[] = {policyTable, findTable(QStringLiteral("khgx"))};
    int checked = 0;

    for (const FieldDecl &d : e->form().fields()) {
        if (d.column.isEmpty() || d.source < 0 || d.source > 1) continue;
        const ColumnDef *c = tables[d.source]->column(d.column);
        if (!c || c->type != ColType::Text || c->textAmount || (d.options & FieldOption::ReadOnly)) continue;
        SCOPED_TRACE(d.objectName.toStdString());
        QWidget *w = e->form().widget(d.objectName);
        const int limit = typingLimit(w);
        if (limit < 0) continue;
        ++checked;
        // A date field stores a date's text, shorter than its column.
        if (d.maxLength > 0 || qobject_cast<DateEdit *>(w)) {
            EXPECT_GT(limit, 0);
            EXPECT_LE(limit, c->length);
        } else {
            EXPECT_EQ(limit, c->length);
        }
    }
    for (const ColumnDef &c : policyTable->columns) {
        QWidget *w = e->accounts()->field(c.name);
        if (!w || c.type != ColType::Text || c.textAmount) continue;
        SCOPED_TRACE("accounts tab: " + c.name.toStdString());
        ++checked;
        EXPECT_EQ(typingLimit(w), c.length);
    }
    EXPECT_GT(checked, 10);
}
