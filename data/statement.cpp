/*
 * Helpers for parameterised statements: escaping a search text into a LIKE pattern, and finding
 * the table a select reads.
 */
#include "statement.h"

#include <QRegularExpression>

namespace tolvaris {

QString likeContains(const QString &text)
{
    QString t;
    t.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_') t += u'\\';
        t += c;
    }
    return QLatin1Char('%') + t + QLatin1Char('%');
}

QString tableOfStatement(const QString &sql)
{
    // Takes the name after the first FROM, whether it is double-quoted, bracketed, or bare up to
    // whitespace, a semicolon, a comma or a parenthesis.
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+(?:\"([^\"]+)\"|\\[([^\\]]+)\\]|([^\\s;,()]+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    if (!m.hasMatch()) return {};
    for (int i = 1; i <= 3; ++i)
        if (!m.captured(i).isEmpty()) return m.captured(i);
    return {};
}

} // namespace tolvaris
