#include "ReaderSupport.h"

#include "StatementValues.h"

namespace dorv {

bool parseStatementAmount(QStringView text, AmountStyle style, qint64* units)
{
    if (style == AmountStyle::Grouped)
        return parseStatementAmount(text.toString(), u'.', units);
    // Amounts a program wrote: a sign, digits and one decimal mark, nothing that groups; the
    // reading itself is the one the CSV and 1C readers use.
    QStringView t = text.trimmed();
    if (!t.isEmpty() && (t.front() == u'-' || t.front() == u'+'))
        t = t.mid(1).trimmed();
    qsizetype marks = 0;
    for (const QChar c : t) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9')
            continue;
        if (c == u'.' || (c == u',' && style == AmountStyle::PointOrComma)) {
            ++marks;
            continue;
        }
        return false;
    }
    if (marks > 1)
        return false;
    return parseStatementAmount(text.toString(), t.contains(u',') ? u',' : u'.', units);
}

bool isPlaceholderId(const QString& id)
{
    const QString t = id.trimmed();
    if (t.isEmpty())
        return true;
    if (t.compare(QLatin1String("NONREF"), Qt::CaseInsensitive) == 0
        || t.compare(QLatin1String("NOTPROVIDED"), Qt::CaseInsensitive) == 0)
        return true;
    for (const QChar c : t)
        if (c != u'0')
            return false;
    return true;
}

} // namespace dorv
