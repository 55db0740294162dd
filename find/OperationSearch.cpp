#include "OperationSearch.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/OwnTables.h"
#include "util/Money.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <cstdio>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <queue>
#include <string>

namespace dorv {

namespace {

// A code point folded for matching without case. Russian and Latin letters, which are nearly all a
// household's texts hold, fold without a table; the rest ask Qt.
char32_t foldedPoint(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x430 && c <= 0x45F)
        return c;
    return QChar::toCaseFolded(c);
}

// The code points of UTF-8 bytes, folded; a broken sequence stands for itself byte by byte, so
// that it matches only itself.
void foldUtf8(const unsigned char* s, int n, std::u32string& out)
{
    out.clear();
    for (int i = 0; i < n;) {
        const unsigned char b = s[i];
        int len = 1;
        char32_t c = b;
        if (b >= 0xC0 && b < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
            c = char32_t(b & 0x1F) << 6 | (s[i + 1] & 0x3F);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
            c = char32_t(b & 0x0F) << 12 | char32_t(s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            len = 3;
        } else if (b >= 0xF0 && i + 3 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80
                   && (s[i + 3] & 0xC0) == 0x80) {
            c = char32_t(b & 0x07) << 18 | char32_t(s[i + 1] & 0x3F) << 12 | char32_t(s[i + 2] & 0x3F) << 6
                | (s[i + 3] & 0x3F);
            len = 4;
        }
        out.push_back(foldedPoint(c));
        i += len;
    }
}

// Whether the first argument holds the second, letters compared without case in every alphabet
// (SQLite's own LIKE folds only Latin letters). Called for every bank text of the book, so it folds
// in place instead of making strings of Qt's.
void containsFolded(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(context, 0);
        return;
    }
    // The needle is the same for every row: folded once and kept with the statement.
    auto* needle = static_cast<std::u32string*>(sqlite3_get_auxdata(context, 1));
    if (!needle) {
        auto* folded = new std::u32string;
        foldUtf8(sqlite3_value_text(argv[1]), sqlite3_value_bytes(argv[1]), *folded);
        sqlite3_set_auxdata(context, 1, folded, [](void* p) { delete static_cast<std::u32string*>(p); });
        needle = static_cast<std::u32string*>(sqlite3_get_auxdata(context, 1));
        if (!needle) {
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    thread_local std::u32string haystack;
    foldUtf8(sqlite3_value_text(argv[0]), sqlite3_value_bytes(argv[0]), haystack);
    sqlite3_result_int(context, haystack.find(*needle) != std::u32string::npos);
}

// Identifier to name of a small table, with the identifiers whose name holds the text.
struct Names {
    QHash<qint64, QString> byId;
    QSet<qint64> matching;
};

Names readNames(Database& db, const QString& sql, const QString& text)
{
    Names out;
    Statement st = db.prepareOnce(sql);
    while (st.step()) {
        const qint64 id = st.columnInt(0);
        const QString name = st.column(1).toString();
        out.byId.insert(id, name);
        if (!text.isEmpty() && name.contains(text, Qt::CaseInsensitive))
            out.matching.insert(id);
    }
    return out;
}

QString inList(const QString& column, const QSet<qint64>& ids)
{
    QStringList numbers;
    numbers.reserve(ids.size());
    for (const qint64 id : ids)
        numbers << QString::number(id);
    return QStringLiteral("%1 IN (%2)").arg(column, numbers.join(QLatin1Char(',')));
}

} // namespace

FindResult OperationSearch::run(const FindCriteria& c, int limit)
{
    FindResult result;
    const QString text = c.text.trimmed();
    const Names items = readNames(m_db, QStringLiteral("SELECT ID_ITM, ITM FROM TB_ITEMS"), text);
    const Names people = readNames(m_db, QStringLiteral("SELECT Id_Person, Name FROM TB_PERSON"), text);
    const Names firms = readNames(m_db, QStringLiteral("SELECT Id_Firm, Firm FROM TB_FIRM"), text);
    const Names accounts = readNames(m_db, QStringLiteral("SELECT Id_Account, Account FROM TB_ACCOUNT"), text);

    QStringList where;
    QVariantList values;
    if (!c.real && !c.planned)
        return result;
    if (!c.real || !c.planned)
        where << (c.real ? QStringLiteral("h.Kind = '1'") : QStringLiteral("h.Kind > '1'"));
    if (c.account) {
        where << QStringLiteral("h.Id_Account = ?");
        values << *c.account;
    }
    if (c.dateFrom) {
        where << QStringLiteral("h.Date_Real >= ?");
        values << *c.dateFrom;
    }
    if (c.dateTo) {
        where << QStringLiteral("h.Date_Real <= ?");
        values << *c.dateTo;
    }
    // Exactly one of income and expense is above zero: the larger is the row's amount.
    const QString amount = QStringLiteral("max(coalesce(h.Dt, 0), coalesce(h.Ct, 0))");
    if (c.amountFrom) {
        where << amount + QStringLiteral(" >= ?");
        values << fromTenThousandths(*c.amountFrom) - 0.00005;
    }
    if (c.amountTo) {
        where << amount + QStringLiteral(" <= ?");
        values << fromTenThousandths(*c.amountTo) + 0.00005;
    }
    // The matches come in passes, each a condition of its own over the bounds: by the names, read
    // through every row; by the bank's texts, whose rows are looked up by their keys (an OR of the
    // two would make the engine test every row against the bank's rows too).
    struct Pass {
        QString condition;
        QVariantList values;
    };
    QList<Pass> passes;
    auto withBounds = [&where, &values](const QStringList& more, const QVariantList& moreValues) {
        const QStringList all = where + more;
        return Pass{all.isEmpty() ? QString() : QStringLiteral(" WHERE ") + all.join(QStringLiteral(" AND ")),
                    values + moreValues};
    };
    if (text.isEmpty()) {
        passes << withBounds({}, {});
    } else {
        QStringList named;
        if (!items.matching.isEmpty())
            for (const char* level : {"h.Level1", "h.Level2", "h.Level3"})
                named << inList(QString::fromLatin1(level), items.matching);
        if (!people.matching.isEmpty())
            named << inList(QStringLiteral("h.ID_Person"), people.matching);
        if (!firms.matching.isEmpty())
            named << inList(QStringLiteral("h.ID_Firm"), firms.matching);
        if (!accounts.matching.isEmpty())
            named << inList(QStringLiteral("h.Ref_Account"), accounts.matching);
        const QString byName = QLatin1Char('(') + named.join(QStringLiteral(" OR ")) + QLatin1Char(')');
        if (!named.isEmpty())
            passes << withBounds({byName}, {});
        if (m_db.hasTable(QLatin1String(OwnTables::BankText))) {
            sqlite3_create_function(m_db.handle(), "dorv_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                    &containsFolded, nullptr, nullptr);
            QStringList byBank{QStringLiteral("(h.Id_Account, h.Date_Create) IN (SELECT Id_Account, Date_Create "
                                              "FROM TB_IMPORT_TEXT WHERE dorv_contains(Bank_Text, ?))")};
            // A row found by its names too is counted once, by the first pass; an empty name of the
            // row tests as unknown there, which must not hide it here.
            if (!named.isEmpty())
                byBank << QStringLiteral("NOT coalesce(") + byName + QStringLiteral(", 0)");
            passes << withBounds(byBank, {text});
        }
    }

    // One pass over the matches, which the engine reads from the sums index alone when no name is
    // asked for: counted and summed here in ten-thousandths, while a heap keeps the latest. Sorting
    // every match in the engine took longer than reading them.
    struct Key {
        qint64 date, created, rowid;
        bool operator<(const Key& o) const
        {
            return date != o.date ? date > o.date : created != o.created ? created > o.created : rowid > o.rowid;
        }
    };
    std::priority_queue<Key> latest; // its top is the earliest of those kept
    const auto keep = static_cast<size_t>(std::max(limit, 0));
    auto offer = [&latest, keep](const Key& key) {
        if (latest.size() < keep) {
            latest.push(key);
        } else if (key < latest.top()) {
            latest.pop();
            latest.push(key);
        }
    };
    // Without a name or an amount to test, every account's latest rows are the first ones of its key
    // read backwards: the pass over all matches need only count and sum them.
    const bool latestByKey = text.isEmpty() && !c.amountFrom && !c.amountTo;
    for (const Pass& pass : std::as_const(passes)) {
        Statement st = m_db.prepareOnce(
            (latestByKey ? QStringLiteral("SELECT h.Dt, h.Ct FROM TB_HIST h")
                         : QStringLiteral("SELECT h.Dt, h.Ct, h.rowid, h.Date_Real, h.Date_Create FROM TB_HIST h"))
            + pass.condition);
        st.bindAll(pass.values);
        sqlite3_stmt* raw = st.handle();
        auto amountOf = [raw](int column) {
            return sqlite3_column_type(raw, column) == SQLITE_NULL
                       ? 0
                       : toTenThousandths(sqlite3_column_double(raw, column));
        };
        while (st.step()) {
            ++result.count;
            if (!checkedAdd(result.income, amountOf(0), &result.income)
                || !checkedAdd(result.expense, amountOf(1), &result.expense))
                throw DbError(QStringLiteral("Сумма найденных операций слишком велика"));
            if (keep > 0 && !latestByKey)
                offer({sqlite3_column_int64(raw, 3), sqlite3_column_int64(raw, 4), sqlite3_column_int64(raw, 2)});
        }
    }
    if (keep > 0 && latestByKey && result.count > 0) {
        // Each account in turn, found by a step along the key rather than from the accounts' table,
        // so that no row of the history is left out of the list.
        Statement next = m_db.prepareOnce(
            QStringLiteral("SELECT Id_Account FROM TB_HIST WHERE Id_Account > ? ORDER BY Id_Account LIMIT 1"));
        Statement rows = m_db.prepareOnce(
            QStringLiteral("SELECT h.rowid, h.Date_Real, h.Date_Create FROM TB_HIST h WHERE h.Id_Account = ?")
            + (where.isEmpty() ? QString() : QStringLiteral(" AND ") + where.join(QStringLiteral(" AND ")))
            + QStringLiteral(" ORDER BY h.Date_Real DESC, h.Date_Create DESC LIMIT %1").arg(limit));
        QList<qint64> accountsSeen;
        if (c.account) {
            accountsSeen << *c.account;
        } else {
            qint64 after = std::numeric_limits<qint64>::min();
            for (;;) {
                next.reset();
                next.bind(1, after);
                if (!next.step() || next.column(0).isNull())
                    break;
                after = next.columnInt(0);
                accountsSeen << after;
            }
        }
        for (const qint64 account : std::as_const(accountsSeen)) {
            rows.reset();
            rows.bind(1, account);
            rows.bindAll(values, 2);
            sqlite3_stmt* raw = rows.handle();
            while (rows.step())
                offer({sqlite3_column_int64(raw, 1), sqlite3_column_int64(raw, 2), sqlite3_column_int64(raw, 0)});
        }
    }
    // The kept rows, latest first, are read whole in the order they lie in the file: one pass over
    // its pages instead of a jump for every row.
    std::vector<std::pair<qint64, qsizetype>> byRowid(latest.size());
    for (auto i = qsizetype(latest.size()) - 1; i >= 0; --i) {
        byRowid[size_t(i)] = {latest.top().rowid, i};
        latest.pop();
    }
    std::sort(byRowid.begin(), byRowid.end());
    QList<FoundOperation> rows(qsizetype(byRowid.size()));
    QList<bool> read(rows.size(), false);
    Statement st = m_db.prepare(QStringLiteral("SELECT h.Id_Account, h.Date_Real, h.Date_Create, h.Kind, h.Dt, h.Ct, "
                                               "h.Level1, h.Level2, h.Level3, h.ID_Person, h.ID_Firm FROM TB_HIST h "
                                               "WHERE h.rowid = ?"));
    sqlite3_stmt* raw = st.handle();
    auto name = [raw](const Names& names, int column) {
        return sqlite3_column_type(raw, column) == SQLITE_NULL ? QString()
                                                               : names.byId.value(sqlite3_column_int64(raw, column));
    };
    auto amountOf = [raw](int column) {
        return sqlite3_column_type(raw, column) == SQLITE_NULL ? 0
                                                               : toTenThousandths(sqlite3_column_double(raw, column));
    };
    for (const auto& [rowid, place] : byRowid) {
        st.reset();
        sqlite3_bind_int64(raw, 1, rowid);
        if (!st.step())
            continue;
        FoundOperation& row = rows[place];
        row.account = sqlite3_column_int64(raw, 0);
        row.date = sqlite3_column_int(raw, 1);
        row.created = sqlite3_column_int64(raw, 2);
        row.kind =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(raw, 3)), sqlite3_column_bytes(raw, 3));
        row.income = amountOf(4);
        row.expense = amountOf(5);
        row.accountName = accounts.byId.value(row.account);
        // A transfer's path is no category: its first level is -1.
        row.category = name(items, 6);
        row.group = name(items, 7);
        row.article = name(items, 8);
        row.person = name(people, 9);
        row.place = name(firms, 10);
        read[place] = true;
    }
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (read[i])
            result.rows << rows[i];
    return result;
}

} // namespace dorv
