#pragma once
// "续保提醒清单": the current user's worklist from his standing reminder rules
// and due range reminders (policies to renew, premiums not received,
// customers' birthdays), a child window of the main window that can be
// exported like the other lists. A double-click on a policy's row opens it
// in its editor.
#include "listwindow.h"
#include "policykind.h"
#include "reminderdata.h"

#include <functional>

class QLabel;
class QToolButton;

namespace tolvaris {

// Opens the editor of the policy of `kind` that is the current row of
// `rows`, modally, for changing it; false when the kind has no editor. The
// policy openers' openModify is one; the main window hands it to the windows
// that cannot know the editors.
using PolicyEditorOpener = std::function<bool(Kind, const Context &, QWidget *parent, Dataset *rows)>;

class TFrmXuBaoQingDan : public ListWindow {
    Q_OBJECT
public:
    explicit TFrmXuBaoQingDan(const Context &ctx, PolicyEditorOpener openEditor = {}, QWidget *parent = nullptr);
    ~TFrmXuBaoQingDan() override;

    // The worklist's own report query.
    Dataset ADOQuery1;

    QToolButton *btnRefresh = nullptr;  // 刷新
    QToolButton *btnExport = nullptr;   // 导出
    QToolButton *btnClose = nullptr;    // 关闭
    QLabel *lblRules = nullptr;         // the rules in force
    DataGrid *dxDBGrid1 = nullptr;

    // Reads the user's rules and loads the worklist of today.
    void FormShow();
    // Opens the policy of the worklist's row `row` in its editor and reads the
    // worklist again when the editor closes. A birthday's row opens nothing.
    void openPolicyOfRow(int row);

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool shown_ = false;
    PolicyEditorOpener openEditor_;
};

// The rules in force as one line ("保单到期前30天提醒；..."), or a hint
// where they are set when none is.
QString reminderRulesText(const ReminderRules &r);

} // namespace tolvaris
