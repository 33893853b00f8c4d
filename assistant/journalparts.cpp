/*
 * Builds the parts of the work-log edit area: the fixed mood and weather lists, a colour box, the
 * formatting bar, and the grid of entry fields with its content box. FormatBar holds no link to
 * the content until attach connects its controls to one QPlainTextEdit; after that, each control
 * changes that box's whole font or palette. FormatBar and EntryArea both hand out their Tab
 * sequence as a list, so the window can chain it across panels, and EntryArea also chains its own
 * list inside itself at construction.
 */
#include "journalparts.h"

#include "artwork.h"
#include "fields.h"
#include "multilineedit.h"

#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvaris {

// A mood's position in this list is the value stored in xinqing, so entries already saved depend
// on this order. Each text starts with a space.
const QStringList &moodTexts()
{
    static const QStringList moods = {QStringLiteral(" 非常开心"), QStringLiteral(" 极度伤心"),
                                      QStringLiteral(" 有点发呆"), QStringLiteral(" 洋洋得意"),
                                      QStringLiteral(" 很是恼火"), QStringLiteral(" 被挨训了")};
    return moods;
}

// As with the moods, the index here is what tianqi stores.
const QStringList &weatherTexts()
{
    static const QStringList weathers = {QStringLiteral("晴天"), QStringLiteral("阴天"), QStringLiteral("雨天"),
                                         QStringLiteral("大雪"), QStringLiteral("有风")};
    return weathers;
}

// --------------------------------------------------------------- colours

namespace {

// Sixteen named colours. ColorBox shows each one with a swatch and keeps its QColor as the item's
// data.
const struct {
    const char *name;
    QRgb rgb;
} kColors[] = {
    {"黑色", 0x000000}, {"栗色", 0x800000}, {"绿色", 0x008000}, {"橄榄色", 0x808000},
    {"藏青", 0x000080}, {"紫色", 0x800080}, {"蓝绿", 0x008080}, {"灰色", 0x808080},
    {"银色", 0xc0c0c0}, {"红色", 0xff0000}, {"酸橙", 0x00ff00}, {"黄色", 0xffff00},
    {"蓝色", 0x0000ff}, {"紫红", 0xff00ff}, {"浅绿", 0x00ffff}, {"白色", 0xffffff},
};

QIcon swatch(const QColor &c)
{
    // A 14×14 fill with a one-pixel dark grey frame; drawRect(0, 0, 13, 13) keeps the frame inside
    // the pixmap.
    QPixmap p(14, 14);
    p.fill(c);
    QPainter painter(&p);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 13, 13);
    return QIcon(p);
}

// A flat tool button whose tooltip repeats its caption. The extra buttons pass an empty caption.
QToolButton *barButton(QWidget *parent, const char *objectName, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setText(text);
    b->setToolTip(text);
    b->setAutoRaise(true);
    return b;
}

} // namespace

ColorBox::ColorBox(QWidget *parent) : QComboBox(parent)
{
    for (const auto &c : kColors) addItem(swatch(QColor(c.rgb)), QString::fromUtf8(c.name), QColor(c.rgb));
    // activated is emitted only for a choice made by the user, so setColor does not send
    // colorChanged.
    connect(this, &QComboBox::activated, this, [this] { emit colorChanged(color()); });
}

QColor ColorBox::color() const { return currentData().value<QColor>(); }

// A colour that is not among the sixteen gives findData -1 and leaves no item current, after which
// color() is invalid.
void ColorBox::setColor(const QColor &c) { setCurrentIndex(findData(c)); }

// ------------------------------------------------------------- format bar

FormatBar::FormatBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlFormat"));
    cbFont = new QFontComboBox(this);
    cbFont->setObjectName(QStringLiteral("cbFont"));
    cbFont->setFontFilters(QFontComboBox::ScalableFonts);
    cbFont->setCurrentFont(QFont(QStringLiteral("宋体")));
    cbSize = new QComboBox(this);
    cbSize->setObjectName(QStringLiteral("cbSize"));
    // Point sizes 9 to 20, twelve items in all; index 0 makes 9 the starting size.
    for (int s = 9; s <= 20; ++s) cbSize->addItem(QString::number(s));
    cbSize->setCurrentIndex(0);
    btnCut = barButton(this, "btnCut", QStringLiteral("剪切"));
    btnCopy = barButton(this, "btnCopy", QStringLiteral("复制"));
    btnPaste = barButton(this, "btnPaste", QStringLiteral("粘贴"));
    btnUndo = barButton(this, "btnUndo", QStringLiteral("撤消"));
    btnBold = barButton(this, "btnBold", QStringLiteral("粗体"));
    btnItalic = barButton(this, "btnItalic", QStringLiteral("斜体"));
    btnUnderline = barButton(this, "btnUnderline", QStringLiteral("下划线"));
    cbColor = new ColorBox(this);
    cbColor->setObjectName(QStringLiteral("cbColor"));
    // Black is the first swatch, and setColor sends no signal, so the content's colour is not
    // touched here.
    cbColor->setColor(Qt::black);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    row->addWidget(cbFont);
    row->addWidget(cbSize);
    for (QToolButton *b : {btnCut, btnCopy, btnPaste, btnUndo, btnBold, btnItalic, btnUnderline}) row->addWidget(b);
    row->addWidget(cbColor);
    // Five more buttons without captions, as the bar has them.
    const char *extraNames[] = {"btnExtra1", "btnExtra2", "btnExtra3", "btnExtra4", "btnExtra5"};
    // The five buttons are kept in btnExtra, each 22 pixels wide.
    for (int i = 0; i < 5; ++i) {
        btnExtra[i] = barButton(this, extraNames[i], {});
        btnExtra[i]->setFixedWidth(22);
        row->addWidget(btnExtra[i]);
    }
    row->addStretch();
}

void FormatBar::attach(QPlainTextEdit *content)
{
    // size reads the box at the moment of the change, so a new family keeps the chosen size: 14
    // stays 14 after another font is picked.
    auto size = [this] { return cbSize->currentText().toInt(); };
    // Each handler copies the content's current font, changes one part and sets it back, so family
    // and size are changed separately.
    connect(cbFont, &QFontComboBox::currentFontChanged, content, [content, size](const QFont &chosen) {
        QFont f = content->font();
        f.setFamily(chosen.family());
        f.setPointSize(size());
        content->setFont(f);
    });
    connect(cbSize, &QComboBox::currentTextChanged, content, [content](const QString &text) {
        QFont f = content->font();
        f.setPointSize(text.toInt());
        content->setFont(f);
    });
    // The colour is set through the palette's Text role, which colours all the text in the box.
    connect(cbColor, &ColorBox::colorChanged, content, [content](const QColor &c) {
        QPalette p = content->palette();
        p.setColor(QPalette::Text, c);
        content->setPalette(p);
    });
    connect(btnUndo, &QToolButton::clicked, content, &QPlainTextEdit::undo);
    connect(btnItalic, &QToolButton::clicked, content, [content] {
        QFont f = content->font();
        // Italic comes on only when the font has none of bold, italic, underline or strike-out;
        // otherwise the click turns italic off. From plain text, two clicks give italic and then
        // plain again.
        const bool anyStyle = f.bold() || f.italic() || f.underline() || f.strikeOut();
        f.setItalic(!anyStyle);
        content->setFont(f);
    });
    connect(btnUnderline, &QToolButton::clicked, content, [content] {
        QFont f = content->font();
        // Underline is turned off only when it is the font's sole style: plain becomes underlined,
        // and underlined becomes plain.
        const bool onlyUnderline = f.underline() && !f.bold() && !f.italic() && !f.strikeOut();
        f.setUnderline(!onlyUnderline);
        content->setFont(f);
    });
}

QList<QWidget *> FormatBar::tabOrder() const
{
    QList<QWidget *> order = {cbFont, cbSize, btnCut, btnCopy, btnPaste, btnUndo, btnBold, btnItalic, btnUnderline,
                              cbColor};
    // The five extra buttons close the list, which then holds fifteen widgets.
    for (QToolButton *b : btnExtra) order << b;
    return order;
}

// ------------------------------------------------------------- edit area

EntryArea::EntryArea(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlEntry"));
    dtpDate = new DateEdit(this);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpTime = new QTimeEdit(this);
    dtpTime->setObjectName(QStringLiteral("dtpTime"));
    dtpTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    cbMood = new QComboBox(this);
    cbMood->setObjectName(QStringLiteral("cbMood"));
    cbWeather = new QComboBox(this);
    cbWeather->setObjectName(QStringLiteral("cbWeather"));
    cbWeather->addItems(weatherTexts());
    edtTitle = new QLineEdit(this);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    // Titles are limited to 50 characters.
    edtTitle->setMaxLength(50);
    cbCategory = new QComboBox(this);
    cbCategory->setObjectName(QStringLiteral("cbCategory"));
    cbCategory->setMinimumWidth(140);
    memContent = new MultiLineEdit(this);
    memContent->setObjectName(QStringLiteral("memContent"));
    memContent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab types into the content box instead of moving the focus.
    memContent->setTabChangesFocus(false);

    auto label = [this](const char *text, QWidget *buddy) {
        auto *l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        return l;
    };
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    auto *when = new QHBoxLayout;
    when->addWidget(dtpDate);
    when->addWidget(dtpTime);
    fields->addWidget(label("日期：", dtpDate), 0, 0, Qt::AlignRight);
    fields->addLayout(when, 0, 1);
    fields->addWidget(label("心情：", cbMood), 0, 2, Qt::AlignRight);
    fields->addWidget(cbMood, 0, 3);
    fields->addWidget(label("天气：", cbWeather), 0, 4, Qt::AlignRight);
    fields->addWidget(cbWeather, 0, 5);
    fields->addWidget(label("标题：", edtTitle), 1, 0, Qt::AlignRight);
    // The title spans columns 1 to 3, below date, time and mood.
    fields->addWidget(edtTitle, 1, 1, 1, 3);
    fields->addWidget(label("所属分类：", cbCategory), 1, 4, Qt::AlignRight);
    fields->addWidget(cbCategory, 1, 5);
    // An empty seventh column takes the spare width, so the fields keep their sizes.
    fields->setColumnStretch(6, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addLayout(fields);
    layout->addWidget(memContent, 1);

    // This is the same list the window chains; chaining it here as well makes Tab inside the area
    // follow it.
    const QList<QWidget *> order = tabOrder();
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void EntryArea::fillMoods()
{
    // Six glyphs and six colours, one for each moodTexts entry, matched by index.
    static const char *const glyphs[] = {"乐", "悲", "呆", "得", "怒", "训"};
    static const QRgb colors[] = {0xe0a020, 0x4a6fa5, 0x8a8a8a, 0x3a8d4f, 0xc0392b, 0x7a4fa8};
    // The box is cleared first, so a second call does not double the list.
    cbMood->clear();
    for (int i = 0; i < moodTexts().size(); ++i)
        cbMood->addItem(artwork::glyphIcon(QString::fromUtf8(glyphs[i]), QColor(colors[i])), moodTexts()[i]);
    // The first mood, " 非常开心", is preselected.
    cbMood->setCurrentIndex(0);
}

QList<QWidget *> EntryArea::tabOrder() const
{
    return {dtpDate, dtpTime, cbMood, cbWeather, edtTitle, cbCategory, memContent};
}

} // namespace tolvaris
