/*
 * Keeps a summary table of the history: one row per account, month, kind and path, holding how
 * many rows fall there, how many carry income or expense, and those amounts in ten-thousandths.
 * rebuild fills it from TB_HIST with one grouped query. attach checks it by a row count and
 * rebuilds it when the count disagrees or cannot be read, then installs temporary triggers that
 * add and take each written row. The SQL pieces share keyOf and KeyColumns, matched by position,
 * so the triggers, the rebuild and differences all compute the same key.
 */
#include "KeptSums.h"

#include "Database.h"
#include "DbError.h"
#include "util/DateScale.h"

#include <QDate>
#include <QScopeGuard>

namespace dorv::KeptSums {

namespace {

// The SQL text of NoValue, so that a missing key part is stored, matched and grouped as one
// ordinary integer.
const QString None = QString::number(NoValue);

// The month of a date column, as monthOfDay gives it; -1 for a row without a date.
QString monthOf(const QString& date)
{
    // March 2024 gives 2024 × 12 + 3 − 1 = 24290; a null date leaves the whole expression null, so
    // coalesce yields -1.
    return QStringLiteral("coalesce(CAST(strftime('%Y', %1 + 2415018.5) AS INTEGER) * 12 + "
                          "CAST(strftime('%m', %1 + 2415018.5) AS INTEGER) - 1, -1)")
        .arg(date);
}

// The key of a history row ("new" or "old" inside a trigger, a table alias elsewhere), in the
// order of the table's key.
QStringList keyOf(const QString& row)
{
    // An empty row names the history's columns bare, as fromRows needs for its GROUP BY over
    // TB_HIST; "new" gives new.Id_Account and so on.
    const QString p = row.isEmpty() ? QString() : row + QLatin1Char('.');
    return {QStringLiteral("coalesce(%1Id_Account, %2)").arg(p, None),
            monthOf(p + QStringLiteral("Date_Real")),
            QStringLiteral("coalesce(%1Kind, '')").arg(p),
            QStringLiteral("coalesce(%1Level1, %2)").arg(p, None),
            QStringLiteral("coalesce(%1Level2, %2)").arg(p, None),
            QStringLiteral("coalesce(%1Ref_Account, %2)").arg(p, None)};
}

// The table's key columns, in the same order as keyOf's expressions; keyMatch, addRow, rebuild and
// differences pair the two lists by position, so both must change together.
const QStringList KeyColumns{QStringLiteral("Id_Account"), QStringLiteral("Month"),  QStringLiteral("Kind"),
                             QStringLiteral("Level1"),     QStringLiteral("Level2"), QStringLiteral("Ref_Account")};

QString units(const QString& amount)
{
    // An amount of 12.3456 becomes 123456 and a null amount becomes 0, so the sums stay exact
    // integers and a row without income adds nothing to Dt.
    return QStringLiteral("CAST(round(coalesce(%1, 0) * 10000) AS INTEGER)").arg(amount);
}

QString keyMatch(const QString& row)
{
    // Gives "Id_Account = coalesce(old.Id_Account, …) AND Month = …" across all six columns, which
    // is the WHERE that finds the kept row of one history row.
    const QStringList key = keyOf(row);
    QStringList parts;
    for (int i = 0; i < key.size(); ++i)
        parts << KeyColumns[i] + QStringLiteral(" = ") + key[i];
    return parts.join(QStringLiteral(" AND "));
}

QString addRow(const QString& row)
{
    // Counts the row into its sum, making that row with N = 1 when the key is new and otherwise
    // adding to it through ON CONFLICT; NDt and NCt grow only when that amount is present, as
    // count(Dt) and count(Ct) do in fromRows.
    return QStringLiteral("INSERT INTO TB_SUMS (%1, N, NDt, Dt, NCt, Ct) VALUES (%2, 1, %3.Dt IS NOT NULL, %4, "
                          "%3.Ct IS NOT NULL, %5) ON CONFLICT (%1) DO UPDATE SET N = N + 1, NDt = NDt + excluded.NDt, "
                          "Dt = Dt + excluded.Dt, NCt = NCt + excluded.NCt, Ct = Ct + excluded.Ct;")
        .arg(KeyColumns.join(QStringLiteral(", ")), keyOf(row).join(QStringLiteral(", ")), row,
             units(row + QStringLiteral(".Dt")), units(row + QStringLiteral(".Ct")));
}

QString takeRow(const QString& row)
{
    const QString match = keyMatch(row);
    // Takes the row back out of its sum, then drops the sum row once no history row is left in it,
    // so no empty groups remain and sum(N) keeps equal to the history's count.
    return QStringLiteral("UPDATE TB_SUMS SET N = N - 1, NDt = NDt - (%1.Dt IS NOT NULL), Dt = Dt - %2, "
                          "NCt = NCt - (%1.Ct IS NOT NULL), Ct = Ct - %3 WHERE %4; "
                          "DELETE FROM TB_SUMS WHERE %4 AND N <= 0;")
        .arg(row, units(row + QStringLiteral(".Dt")), units(row + QStringLiteral(".Ct")), match);
}

// The sums as the rows give them, in the table's columns.
QString fromRows()
{
    // Groups by position over the same coalesced key expressions the triggers store, so rebuilt
    // and kept rows compare equal.
    return QStringLiteral("SELECT %1, count(*), count(Dt), sum(%2), count(Ct), sum(%3) FROM TB_HIST GROUP BY 1, 2, 3, "
                          "4, 5, 6")
        .arg(keyOf(QString()).join(QStringLiteral(", ")), units(QStringLiteral("Dt")), units(QStringLiteral("Ct")));
}

// Runs body in a savepoint of its own: all of it or nothing. Keeping the sums is the program's own
// bookkeeping, not a change of the user's data, so it does not mark the data changed.
template <typename Body>
void inSavepoint(Database& db, Body body)
{
    // Commits inside stay quiet for the whole body; the scope guard makes them loud again on every
    // exit, a throw included.
    db.quietCommits(true);
    const auto loud = qScopeGuard([&db] { db.quietCommits(false); });
    db.exec(QStringLiteral("SAVEPOINT kept_sums"));
    try {
        body();
    } catch (...) {
        // ROLLBACK TO undoes the body but leaves the savepoint open, so it is released before the
        // error goes on.
        db.exec(QStringLiteral("ROLLBACK TO kept_sums"));
        db.exec(QStringLiteral("RELEASE kept_sums"));
        throw;
    }
    db.exec(QStringLiteral("RELEASE kept_sums"));
}

} // namespace

QString createStatement()
{
    // Every key column is NOT NULL, which is why keyOf coalesces missing parts; the whole key is
    // the primary key, which the ON CONFLICT in addRow needs.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS TB_SUMS (Id_Account INTEGER NOT NULL, Month INTEGER NOT NULL, "
                          "Kind TEXT NOT NULL, Level1 INTEGER NOT NULL, Level2 INTEGER NOT NULL, Ref_Account INTEGER "
                          "NOT NULL, N INTEGER NOT NULL, NDt INTEGER NOT NULL, Dt INTEGER NOT NULL, NCt INTEGER NOT "
                          "NULL, Ct INTEGER NOT NULL, PRIMARY KEY (Id_Account, Month, Kind, Level1, Level2, "
                          "Ref_Account)) WITHOUT ROWID");
}

bool attached(Database& db)
{
    Statement st = db.prepare(
        QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name = 'kept_sums_add'"));
    // Temporary triggers live in the connection's temp schema, so this answers for this connection
    // only.
    return st.step() && st.columnInt(0) > 0;
}

void rebuild(Database& db)
{
    inSavepoint(db, [&db] {
        // Made anew: a table of that name in another shape would refuse the sums.
        db.exec(QStringLiteral("DROP TABLE IF EXISTS TB_SUMS"));
        db.exec(createStatement());
        db.exec(
            QStringLiteral("INSERT INTO TB_SUMS (%1, N, NDt, Dt, NCt, Ct) ").arg(KeyColumns.join(QStringLiteral(", ")))
            + fromRows());
    });
}

bool countsAgree(Database& db)
{
    // A missing table counts as disagreeing, so attach rebuilds it.
    if (!db.hasTable(QLatin1String(TableName)))
        return false;
    // Both counts read little: the engine counts the history by its smallest index.
    Statement st = db.prepareOnce(
        QStringLiteral("SELECT (SELECT count(*) FROM TB_HIST) = (SELECT coalesce(sum(N), 0) FROM TB_SUMS)"));
    return st.step() && st.columnInt(0) != 0;
}

void attach(Database& db)
{
    // Without a history there is nothing to sum, and once the triggers exist the table is already
    // kept.
    if (!db.hasTable(QStringLiteral("TB_HIST")) || attached(db))
        return;
    bool sound = false;
    try {
        sound = countsAgree(db);
    } catch (const DbError&) {
        // A table of that name in another shape cannot be summed: it is made anew below.
        sound = false;
    }
    if (!sound)
        rebuild(db);
    // An insert adds the new row and a delete takes the old one. An update of any column the key
    // or the amounts come from takes the old row and then adds the new, so a row moved to another
    // month or account moves its sums too. Updates of other columns fire nothing.
    db.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS kept_sums_add AFTER INSERT ON main.TB_HIST BEGIN %1 END")
                .arg(addRow(QStringLiteral("new"))));
    db.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS kept_sums_take AFTER DELETE ON main.TB_HIST BEGIN %1 END")
                .arg(takeRow(QStringLiteral("old"))));
    db.exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS kept_sums_change AFTER UPDATE OF Id_Account, Date_Real, "
                           "Kind, Dt, Ct, Level1, Level2, Ref_Account ON main.TB_HIST BEGIN %1 %2 END")
                .arg(takeRow(QStringLiteral("old")), addRow(QStringLiteral("new"))));
}

QStringList differences(Database& db)
{
    QStringList out;
    if (!db.hasTable(QLatin1String(TableName)))
        return out;
    const QString cols = KeyColumns.join(QStringLiteral(", "));
    // r is the sums recomputed from the rows, and d is the symmetric difference of r and the kept
    // table, so a group shows when any count or sum differs or when it exists on one side only;
    // the left joins bring both sides' N, Dt and Ct, null where absent.
    Statement st = db.prepareOnce(
        QStringLiteral("WITH r (%1, N, NDt, Dt, NCt, Ct) AS (%2), d AS (SELECT * FROM r EXCEPT SELECT * FROM TB_SUMS "
                       "UNION SELECT * FROM (SELECT * FROM TB_SUMS EXCEPT SELECT * FROM r)) SELECT DISTINCT d.%3, "
                       "k.N, k.Dt, k.Ct, r.N, r.Dt, r.Ct FROM d LEFT JOIN TB_SUMS k USING (%1) LEFT JOIN r USING (%1) "
                       "ORDER BY 1, 2, 3, 4, 5, 6")
            .arg(cols, fromRows(), KeyColumns.join(QStringLiteral(", d."))));
    // Path parts equal to NoValue show as "-".
    auto part = [](const QVariant& v) { return v.toLongLong() == NoValue ? QStringLiteral("-") : v.toString(); };
    while (st.step())
        out << QStringLiteral("%1, %2, %3, %4/%5/%6: %7 %8 %9 / %10 %11 %12")
                   .arg(st.column(0).toString(), st.column(1).toString(), st.column(2).toString(), part(st.column(3)),
                        part(st.column(4)), part(st.column(5)), st.column(6).toString(), st.column(7).toString(),
                        st.column(8).toString(), st.column(9).toString(), st.column(10).toString())
                   .arg(st.column(11).toString());
    return out;
}

int monthOfDay(int day)
{
    const QDate d = dateOfDay(day);
    return d.year() * 12 + d.month() - 1;
}

int firstDayOfMonth(int month)
{
    // Floors the year for negative months: month -1 gives y = -(12 / 12) = -1 and month -1 + 12 +
    // 1 = 12, December of year -1, while 24290 gives March 2024.
    const int y = month >= 0 ? month / 12 : -((11 - month) / 12);
    return dayNumber(QDate(y, month - y * 12 + 1, 1));
}

} // namespace dorv::KeptSums
