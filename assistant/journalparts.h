#pragma once
// The parts the work log and the clause library share: the formatting bar
// over a content box and the edit area of an entry (date and time, mood,
// weather, title, category, content).
#include <QComboBox>
#include <QStringList>
#include <QWidget>

class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;
class QToolButton;

namespace tolvaris {

class DateEdit;

// Moods by index (each text begins with a blank) and weathers by index.
const QStringList &moodTexts();
const QStringList &weatherTexts();

// A drop-down of the sixteen basic colours, each with its swatch.
class ColorBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColorBox(QWidget *parent = nullptr);
    QColor color() const;
    void setColor(const QColor &c);  // an unknown colour selects nothing
signals:
    void colorChanged(const QColor &c);
};

// Font name (scalable fonts), size 9 to 20, "剪切", "复制", "粘贴", "撤消",
// "粗体", "斜体", "下划线", the colour box and five unlabelled buttons.
class FormatBar : public QWidget {
    Q_OBJECT
public:
    explicit FormatBar(QWidget *parent = nullptr);

    QFontComboBox *cbFont = nullptr;
    QComboBox *cbSize = nullptr;
    QToolButton *btnCut = nullptr, *btnCopy = nullptr, *btnPaste = nullptr, *btnUndo = nullptr;
    QToolButton *btnBold = nullptr, *btnItalic = nullptr, *btnUnderline = nullptr;
    ColorBox *cbColor = nullptr;
    QToolButton *btnExtra[5] = {};

    // Makes the bar act on the whole of `content` (its look, not stored): a
    // new font name sets the font with the size box's size; a new size or
    // colour sets that; "撤消" undoes the last edit; "斜体" removes italic when
    // the font has any style and sets it otherwise; "下划线" removes the
    // underline when it is the font's only style and adds it otherwise. The
    // other buttons do nothing.
    void attach(QPlainTextEdit *content);
    // The controls in the order Tab visits them.
    QList<QWidget *> tabOrder() const;
};

// The edit area of one entry.
class EntryArea : public QWidget {
    Q_OBJECT
public:
    explicit EntryArea(QWidget *parent = nullptr);

    DateEdit *dtpDate = nullptr;      // 日期：
    QTimeEdit *dtpTime = nullptr;     // beside it, HH:mm:ss
    QComboBox *cbMood = nullptr;      // 心情：, with icons
    QComboBox *cbWeather = nullptr;   // 天气：, "晴天" first
    QLineEdit *edtTitle = nullptr;    // 标题：
    QComboBox *cbCategory = nullptr;  // 所属分类：, list only
    QPlainTextEdit *memContent = nullptr;  // multi-line, vertical scroll bar; Tab inserts a tab

    // Fills the mood list (each mood with its icon) and selects the first.
    void fillMoods();
    // The fields in the order Tab visits them.
    QList<QWidget *> tabOrder() const;
};

} // namespace tolvaris
