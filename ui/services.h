#pragma once
// Services that windows receive by injection instead of calling static Qt
// dialogs or the system clock, so that tests can script and record them:
// message boxes and confirmations, file dialogs, modal sub-dialogs, the clock.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <memory>

class QDialog;
class QFileDialog;
class QWidget;

namespace tolvaris {

// Message kinds and how each looks. The production boxes and the fakes read
// the same look, so what a fake records is what a user would see.
enum class MessageKind {
    Information,  // a notice: information icon, OK
    Question,     // a confirmation: question icon, OK and Cancel; OK goes ahead
    YesNo,        // a question answered 是 or 否: question icon; Esc answers 否
    Error,        // a failure the user must know about (database, conversion)
};
QMessageBox::Icon messageIcon(MessageKind kind);
QMessageBox::StandardButtons messageButtons(MessageKind kind);
// Message texts carry "\r" where a line break stands.
QString messageDisplayText(const QString &text);

class MessageService {
public:
    virtual ~MessageService() = default;
    virtual void information(QWidget *parent, const QString &title, const QString &text) = 0;
    // true when the user pressed OK.
    virtual bool question(QWidget *parent, const QString &title, const QString &text) = 0;
    // true when the user answered 是.
    virtual bool yesNo(QWidget *parent, const QString &title, const QString &text) = 0;
    virtual void error(QWidget *parent, const QString &title, const QString &text) = 0;
    // A choice among `buttons` (their captions, in order, at least one):
    // the index of the one pressed. Enter presses the first; Esc and
    // closing the box the last.
    virtual int choice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                       const QStringList &buttons) = 0;
};

class FileService {
public:
    virtual ~FileService() = default;
    // The chosen path, or "" when cancelled. The production dialog asks
    // before overwriting and appends defaultExtension ("xlsx" or ".xlsx")
    // when the typed name has none. A dialog starts in the folder of a
    // proposed path; for a bare name, or none, where the kind of file its
    // filter lists was last saved or opened.
    virtual QString saveFile(QWidget *parent, const QString &title, const QString &filter,
                             const QString &proposedName, const QString &defaultExtension) = 0;
    virtual QString openFile(QWidget *parent, const QString &title, const QString &filter) = 0;
};

class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    // Shows the dialog modally; its result code (QDialog::Accepted, ...).
    virtual int run(QDialog &dialog) = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
    virtual QDateTime now() const = 0;
};

// What a window receives. Non-owning: the services outlive the windows.
struct Services {
    MessageService *messages = nullptr;
    FileService *files = nullptr;
    ModalRunner *modal = nullptr;
    Clock *clock = nullptr;
};

// Where each kind of file was last saved or opened, so that the next
// dialog for that kind starts there. A kind is what fileKindOf() makes of
// a dialog's filter.
class FolderMemory {
public:
    virtual ~FolderMemory() = default;
    virtual QString folder(const QString &kind) const = 0;  // "" when never
    virtual void remember(const QString &kind, const QString &folder) = 0;
};

// The kind of file a filter lists: its patterns' extensions, lower case
// ("Excel文件(*.xlsx)" and "*.XLSX" are both "xlsx"; "所有文件 (*)" is "*").
QString fileKindOf(const QString &filter);

// For this process only.
class SessionFolders : public FolderMemory {
public:
    QString folder(const QString &kind) const override { return folders_.value(kind); }
    void remember(const QString &kind, const QString &folder) override { folders_.insert(kind, folder); }

private:
    QHash<QString, QString> folders_;
};

// Kept between runs in a small settings file of the user's.
class SettingsFolders : public FolderMemory {
public:
    explicit SettingsFolders(QString path) : path_(std::move(path)) {}
    // The user's settings folder for the program ($XDG_CONFIG_HOME/Tolvaris).
    static QString defaultPath();
    QString folder(const QString &kind) const override;
    void remember(const QString &kind, const QString &folder) override;

private:
    QString path_;
};

// ------------------------------------------------------------ production

class QtMessageService : public MessageService {
public:
    void information(QWidget *parent, const QString &title, const QString &text) override;
    bool question(QWidget *parent, const QString &title, const QString &text) override;
    bool yesNo(QWidget *parent, const QString &title, const QString &text) override;
    void error(QWidget *parent, const QString &title, const QString &text) override;
    int choice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
               const QStringList &buttons) override;
    // The box a call shows (built but not shown), for the look to be checked.
    static std::unique_ptr<QMessageBox> makeBox(MessageKind kind, QWidget *parent, const QString &title,
                                                const QString &text);
    static std::unique_ptr<QMessageBox> makeChoiceBox(QMessageBox::Icon icon, QWidget *parent, const QString &title,
                                                      const QString &text, const QStringList &buttons);
};

class QtFileService : public FileService {
public:
    // `folders`: where the dialogs start, kept by the caller; nullptr keeps
    // them for this service's life.
    explicit QtFileService(FolderMemory *folders = nullptr);
    QString saveFile(QWidget *parent, const QString &title, const QString &filter, const QString &proposedName,
                     const QString &defaultExtension) override;
    QString openFile(QWidget *parent, const QString &title, const QString &filter) override;
    // The dialogs the calls run (built but not shown).
    std::unique_ptr<QFileDialog> makeSaveDialog(QWidget *parent, const QString &title, const QString &filter,
                                                const QString &proposedName, const QString &defaultExtension) const;
    std::unique_ptr<QFileDialog> makeOpenDialog(QWidget *parent, const QString &title, const QString &filter) const;
    // Where a dialog with this filter starts when no folder is proposed: the
    // kind's last folder while it exists, else the user's documents folder
    // (or home).
    QString startFolder(const QString &filter) const;

private:
    void chosen(const QString &filter, const QString &path);

    SessionFolders own_;
    FolderMemory *folders_;
};

// "name" + ".ext" when the file name has no extension of its own.
QString withDefaultExtension(const QString &path, const QString &defaultExtension);

class ExecModalRunner : public ModalRunner {
public:
    int run(QDialog &dialog) override;
};

class SystemClock : public Clock {
public:
    QDate today() const override { return QDate::currentDate(); }
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// The process's production services (static instances).
Services productionServices();

} // namespace tolvaris
