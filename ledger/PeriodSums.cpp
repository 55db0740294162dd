/*
 * Sums an account's real income and expense over a day range. Whole months come from the kept sums
 * table and the partial edge days from TB_HIST rows. keptPeriodSums splits the range, runs the
 * month query, then calls addRows for each edge, and every addition goes through add.
 */
#include "PeriodSums.h"

#include "data/Database.h"
#include "data/DbError.h"
#include "data/KeptSums.h"
#include "util/Money.h"

namespace dorv {

namespace {

// Adds part into *total and throws DbError instead of going on when checkedAdd reports that the
// sum does not fit a qint64.
void add(qint64* total, qint64 part)
{
    if (!checkedAdd(*total, part, total))
        throw DbError(QStringLiteral("Суммы периода вышли за пределы чисел, которые программа считает точно"));
}

// The real rows of the days from..to, summed as the kept sums sum them: each row's amount in
// ten-thousandths first, so that both parts of a range add up exactly.
void addRows(Database& db, qint64 account, int from, int to, qint64* income, qint64* expense)
{
    if (from > to)
        return;
    Statement st =
        db.prepareOnce(QStringLiteral("SELECT coalesce(sum(CAST(round(coalesce(Dt, 0) * 10000) AS INTEGER)), 0), "
                                      "coalesce(sum(CAST(round(coalesce(Ct, 0) * 10000) AS INTEGER)), 0) FROM TB_HIST "
                                      "WHERE Id_Account = ? AND Date_Real BETWEEN ? AND ? AND Kind = '1'"));
    st.bindAll({account, from, to});
    if (st.step()) {
        add(income, st.columnInt(0));
        add(expense, st.columnInt(1));
    }
}

} // namespace

bool keptPeriodSums(Database& db, qint64 account, int from, int to, qint64* income, qint64* expense)
{
    // Returns before writing the outputs, so the caller's values are left as they were.
    if (!KeptSums::attached(db))
        return false;
    *income = 0;
    *expense = 0;
    if (from > to)
        return true;
    const int a = KeptSums::monthOfDay(from), b = KeptSums::monthOfDay(to);
    // A range starting on the 10th of month a makes a+1 the first whole month; a range starting on
    // the 1st keeps a.
    const int firstWhole = KeptSums::firstDayOfMonth(a) == from ? a : a + 1;
    // The month b counts as whole only when the next day after to starts month b+1.
    const int lastWhole = KeptSums::firstDayOfMonth(b + 1) == to + 1 ? b : b - 1;
    // No whole month inside the range, as in the 3rd to the 20th of one month, so only rows are
    // read.
    if (firstWhole > lastWhole) {
        addRows(db, account, from, to, income, expense);
        return true;
    }
    Statement st = db.prepareOnce(QStringLiteral("SELECT coalesce(sum(Dt), 0), coalesce(sum(Ct), 0) FROM %1 WHERE "
                                                 "Id_Account = ? AND Month BETWEEN ? AND ? AND Kind = '1'")
                                      .arg(QLatin1String(KeptSums::TableName)));
    st.bindAll({account, firstWhole, lastWhole});
    if (st.step()) {
        add(income, st.columnInt(0));
        add(expense, st.columnInt(1));
    }
    // When from is a month's first day this range is empty and addRows returns at once.
    addRows(db, account, from, KeptSums::firstDayOfMonth(firstWhole) - 1, income, expense);
    addRows(db, account, KeptSums::firstDayOfMonth(lastWhole + 1), to, income, expense);
    return true;
}

} // namespace dorv
