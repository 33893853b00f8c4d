#include "services.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QDialog>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace tolvaris {

QMessageBox::Icon messageIcon(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Question:
    case MessageKind::YesNo: return QMessageBox::Question;
    case MessageKind::Error: return QMessageBox::Critical;
    case MessageKind::Information: break;
    }
    return QMessageBox::Information;
}

QMessageBox::StandardButtons messageButtons(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Question: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageKind::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageKind::Information:
    case MessageKind::Error: break;
    }
    return QMessageBox::Ok;
}

QString messageDisplayText(const QString &text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// ------------------------------------------------------------- messages

// Every message box's title and text, one line each, for whoever runs the
// program with QT_LOGGING_RULES="tolvaris.messages.info=true" (the
// end-to-end scripts read what a box asked). Off by default.
Q_LOGGING_CATEGORY(lcMessages, "tolvaris.messages", QtWarningMsg)

std::unique_ptr<QMessageBox> QtMessageService::makeBox(MessageKind kind, QWidget *parent, const QString &title,
                                                       const QString &text)
{
    qCInfo(lcMessages).noquote() << title + QLatin1Char('|') + messageDisplayText(text).replace(u'\n', u' ');
    auto box = std::make_unique<QMessageBox>(messageIcon(kind), title, messageDisplayText(text),
                                             messageButtons(kind), parent);
    // Names and values may contain "<": never read a message as rich text.
    box->setTextFormat(Qt::PlainText);
    if (kind == MessageKind::YesNo) {
        // Plain 是/否, whatever the translation's mnemonics.
        box->button(QMessageBox::Yes)->setText(QStringLiteral("是"));
        box->button(QMessageBox::No)->setText(QStringLiteral("否"));
        box->setDefaultButton(QMessageBox::Yes);
        box->setEscapeButton(QMessageBox::No);
        return box;
    }
    box->setDefaultButton(QMessageBox::Ok);
    if (kind == MessageKind::Question) box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

void QtMessageService::information(QWidget *parent, const QString &title, const QString &text)
{
    makeBox(MessageKind::Information, parent, title, text)->exec();
}

bool QtMessageService::question(QWidget *parent, const QString &title, const QString &text)
{
    return makeBox(MessageKind::Question, parent, title, text)->exec() == QMessageBox::Ok;
}

bool QtMessageService::yesNo(QWidget *parent, const QString &title, const QString &text)
{
    return makeBox(MessageKind::YesNo, parent, title, text)->exec() == QMessageBox::Yes;
}

void QtMessageService::error(QWidget *parent, const QString &title, const QString &text)
{
    makeBox(MessageKind::Error, parent, title, text)->exec();
}

std::unique_ptr<QMessageBox> QtMessageService::makeChoiceBox(QMessageBox::Icon icon, QWidget *parent,
                                                             const QString &title, const QString &text,
                                                             const QStringList &buttons)
{
    qCInfo(lcMessages).noquote() << title + QLatin1Char('|') + messageDisplayText(text).replace(u'\n', u' ');
    auto box = std::make_unique<QMessageBox>(icon, title, messageDisplayText(text), QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    // One role for all, so that every platform's layout keeps them in the
    // order given.
    QList<QPushButton *> added;
    for (const QString &caption : buttons) added << box->addButton(caption, QMessageBox::ActionRole);
    if (!added.isEmpty()) {
        box->setDefaultButton(added.first());
        box->setEscapeButton(added.last());
    }
    return box;
}

int QtMessageService::choice(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                             const QStringList &buttons)
{
    auto box = makeChoiceBox(icon, parent, title, text, buttons);
    box->exec();
    const int i = int(box->buttons().indexOf(box->clickedButton()));
    return i < 0 ? int(buttons.size()) - 1 : i;
}

// ---------------------------------------------------------------- files

namespace {
QString bareExtension(const QString &ext)
{
    QString e = ext.trimmed();
    while (e.startsWith(QLatin1Char('.'))) e.remove(0, 1);
    return e;
}

// Icons and type names from the file name alone. The usual provider reads
// the start of every listed file to guess its type; opening and closing the
// live database file (or its -wal/-shm) that way drops the POSIX locks with
// which SQLite guards the WAL, and another program could then delete the WAL
// under our feet.
class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isDir()) return QAbstractFileIconProvider::icon(Folder);
        const QMimeType mime = mimeOf(info);
        const QIcon fallback = QAbstractFileIconProvider::icon(File);
        return mime.isDefault() ? fallback : QIcon::fromTheme(mime.iconName(), fallback);
    }

    QString type(const QFileInfo &info) const override
    {
        // Qt's own text for it ("Folder") has no Chinese translation.
        if (info.isDir()) return QStringLiteral("文件夹");
        return mimeOf(info).comment();
    }

private:
    QMimeType mimeOf(const QFileInfo &info) const
    {
        return mimes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    }
    QMimeDatabase mimes_;
};

// The dialogs' provider: made once and never destroyed, so that no dialog
// or its background file-info thread outlives it.
QAbstractFileIconProvider *nameOnlyIconProvider()
{
    static auto *provider = new NameOnlyIconProvider;
    return provider;
}

// What every file dialog of the program shares.
std::unique_ptr<QFileDialog> makeDialog(QWidget *parent, const QString &title, const QString &filter,
                                        const QString &folder)
{
    auto d = std::make_unique<QFileDialog>(parent, title, folder, filter);
    // Qt's own dialog: the same suffix rule, overwrite question and Chinese
    // texts on every desktop, and a dialog whose file listing we control.
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    d->setIconProvider(nameOnlyIconProvider());
    return d;
}

} // namespace

QString fileKindOf(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
    QStringList extensions;
    for (auto it = pattern.globalMatch(filter); it.hasNext();) {
        const QString e = it.next().captured(1).toLower();
        if (!extensions.contains(e)) extensions << e;
    }
    extensions.sort();
    return extensions.isEmpty() ? QStringLiteral("*") : extensions.join(QLatin1Char(','));
}

QString SettingsFolders::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Tolvaris/folders.ini");
}

QString SettingsFolders::folder(const QString &kind) const
{
    const QSettings s(path_, QSettings::IniFormat);
    return s.value(QStringLiteral("folders/") + kind).toString();
}

void SettingsFolders::remember(const QString &kind, const QString &folder)
{
    // A settings file that cannot be written only means the next dialog
    // starts elsewhere.
    QSettings s(path_, QSettings::IniFormat);
    s.setValue(QStringLiteral("folders/") + kind, folder);
}

QString withDefaultExtension(const QString &path, const QString &defaultExtension)
{
    const QString ext = bareExtension(defaultExtension);
    if (path.isEmpty() || ext.isEmpty()) return path;
    const QString name = QFileInfo(path).fileName();
    // "report." has an (empty) extension the user typed on purpose: keep it.
    if (name.contains(QLatin1Char('.'))) return path;
    return path + QLatin1Char('.') + ext;
}

QtFileService::QtFileService(FolderMemory *folders) : folders_(folders ? folders : &own_) {}

QString QtFileService::startFolder(const QString &filter) const
{
    const QString kept = folders_->folder(fileKindOf(filter));
    if (!kept.isEmpty() && QFileInfo(kept).isDir()) return kept;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return QDir::homePath();
}

void QtFileService::chosen(const QString &filter, const QString &path)
{
    if (!path.isEmpty()) folders_->remember(fileKindOf(filter), QFileInfo(path).absolutePath());
}

std::unique_ptr<QFileDialog> QtFileService::makeSaveDialog(QWidget *parent, const QString &title,
                                                           const QString &filter, const QString &proposedName,
                                                           const QString &defaultExtension) const
{
    // A proposed path names its folder; a bare name goes where its kind went last.
    const bool inFolder = proposedName.contains(QLatin1Char('/'));
    auto d = makeDialog(parent, title, filter,
                        inFolder ? QFileInfo(proposedName).absolutePath() : startFolder(filter));
    d->setAcceptMode(QFileDialog::AcceptSave);
    d->setFileMode(QFileDialog::AnyFile);
    d->setOption(QFileDialog::DontConfirmOverwrite, false);
    d->setDefaultSuffix(bareExtension(defaultExtension));
    if (!proposedName.isEmpty()) d->selectFile(proposedName);
    return d;
}

std::unique_ptr<QFileDialog> QtFileService::makeOpenDialog(QWidget *parent, const QString &title,
                                                           const QString &filter) const
{
    auto d = makeDialog(parent, title, filter, startFolder(filter));
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setFileMode(QFileDialog::ExistingFile);
    return d;
}

QString QtFileService::saveFile(QWidget *parent, const QString &title, const QString &filter,
                                const QString &proposedName, const QString &defaultExtension)
{
    auto d = makeSaveDialog(parent, title, filter, proposedName, defaultExtension);
    if (d->exec() != QDialog::Accepted) return {};
    const QStringList files = d->selectedFiles();
    const QString path = files.isEmpty() ? QString() : withDefaultExtension(files.first(), defaultExtension);
    chosen(filter, path);
    return path;
}

QString QtFileService::openFile(QWidget *parent, const QString &title, const QString &filter)
{
    auto d = makeOpenDialog(parent, title, filter);
    if (d->exec() != QDialog::Accepted) return {};
    const QStringList files = d->selectedFiles();
    const QString path = files.isEmpty() ? QString() : files.first();
    chosen(filter, path);
    return path;
}

// ------------------------------------------------------------ the rest

int ExecModalRunner::run(QDialog &dialog) { return dialog.exec(); }

Services productionServices()
{
    static QtMessageService messages;
    static SettingsFolders folders(SettingsFolders::defaultPath());
    static QtFileService files(&folders);
    static ExecModalRunner modal;
    static SystemClock clock;
    return Services{&messages, &files, &modal, &clock};
}

} // namespace tolvaris
