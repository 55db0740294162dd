/*
 * Checks one database's book and returns every breach it finds, each as a ready Russian sentence.
 * CheckBook reads the accounts once, in name order, for their names, their currencies and whether
 * an id exists. It then runs six checks in turn: balances, amounts, item paths, transfers, shared
 * creation moments and kept sums. Each check appends its breaches in the order its query returns
 * rows. Money is compared as whole ten-thousandths, rounded in SQL or by toTenThousandths, so that
 * sums of floats give no false differences.
 */
#include "BookCheck.h"

#include "data/Database.h"
#include "data/KeptSums.h"
#include "data/Meanings.h"
#include "data/OpeningBalances.h"
#include "util/DateScale.h"
#include "util/Money.h"

#include <QDate>
#include <QHash>

#include <cmath>

namespace dorv {

namespace {

QString money(qint64 units) { return formatMoney(fromTenThousandths(units)); }

QString dayText(const QVariant& day)
{
    // A null day gives an invalid date, so the row is shown as "без даты" rather than as a wrong
    // date.
    const QDate d = day.isNull() ? QDate() : dateOfDay(int(day.toLongLong()));
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("без даты");
}

// A null amount or balance counts as zero, so a missing Rest is compared as 0.
qint64 units(const QVariant& v) { return v.isNull() ? 0 : toTenThousandths(v.toDouble()); }

// The name is used in the messages; the currency decides whether a transfer's two amounts must be
// equal.
struct Account {
    QString name;
    QString currency;
};

} // namespace

QList<BookBreach> CheckBook(Database& db)
{
    QList<BookBreach> out;
    // Only Balance breaches fill the account and the two sums, so every other kind gets zeros
    // there.
    auto add = [&](BookBreach::Kind kind, const QString& text) { out.append({kind, text, 0, 0, 0}); };

    QHash<qint64, Account> accounts;
    // The hash answers lookups, and the list keeps the query's order so that balance breaches
    // follow account names. Id_Account breaks ties between equal names, which keeps that order
    // stable.
    QList<qint64> order;
    {
        Statement st = db.prepareOnce(QStringLiteral("SELECT Id_Account, Account, Currency FROM TB_ACCOUNT "
                                                     "ORDER BY Account, Id_Account"));
        while (st.step()) {
            accounts.insert(st.columnInt(0), {st.column(1).toString(), st.column(2).toString()});
            order << st.columnInt(0);
        }
    }
    // An id with no account is still named, by its number and a note, so that breaches about
    // orphan rows read sensibly.
    auto accountName = [&](qint64 id) {
        return accounts.contains(id) ? QStringLiteral("«%1»").arg(accounts.value(id).name)
                                     : QStringLiteral("№%1 (такого счёта нет)").arg(id);
    };
    auto rowText = [&](const QVariant& account, const QVariant& day) {
        return QStringLiteral("операция счёта %1 от %2").arg(accountName(account.toLongLong()), dayText(day));
    };

    // Balances: the opening balance and the real rows explain the balance kept.
    {
        const QHash<qint64, qint64> opening = OpeningBalances::read(db);
        QHash<qint64, qint64> rows;
        // Each amount is rounded to ten-thousandths before it is totalled, and only Kind '1'
        // (real) rows count. For example, Dt 12.5 adds 125000 and Ct 2.3456 takes away 23456.
        // total() returns a float, which llround turns back into a whole number.
        Statement sums = db.prepareOnce(
            QStringLiteral("SELECT Id_Account, total(round(coalesce(Dt,0)*10000)) - total(round(coalesce(Ct,0)*10000)) "
                           "FROM TB_HIST WHERE Kind='1' GROUP BY Id_Account"));
        while (sums.step())
            rows.insert(sums.columnInt(0), qint64(std::llround(sums.column(1).toDouble())));
        Statement rest = db.prepareOnce(QStringLiteral("SELECT Id_Account, Rest FROM TB_ACCOUNT"));
        QHash<qint64, qint64> stored;
        while (rest.step())
            stored.insert(rest.columnInt(0), units(rest.column(1)));
        // The loop runs over known accounts only. An account with no real rows has a row sum of 0,
        // so its expected balance is its opening balance alone.
        for (qint64 id : order) {
            qint64 expected = 0;
            // When the opening balance plus the rows does not fit, a single Amount breach replaces
            // the comparison for that account.
            if (!checkedAdd(opening.value(id), rows.value(id), &expected)) {
                add(BookBreach::Kind::Amount,
                    QStringLiteral("Остаток счёта %1 вне пределов, которые программа считает точно.")
                        .arg(accountName(id)));
                continue;
            }
            // Both sides are whole units, so exact equality is the test. For example, an opening
            // balance of 1000000 with rows giving -250000 expects 750000, and a stored 700000 is a
            // breach.
            if (stored.value(id) == expected)
                continue;
            BookBreach b;
            b.kind = BookBreach::Kind::Balance;
            b.account = id;
            b.stored = stored.value(id);
            b.fromRows = expected;
            // The opening balance is named only when it is nonzero, so most messages read just
            // "операции дают".
            b.text = QStringLiteral("Остаток счёта %1 равен %2, а операции%3 дают %4.")
                         .arg(accountName(id), money(b.stored),
                              opening.value(id) != 0
                                  ? QStringLiteral(" с начальным остатком %1").arg(money(opening.value(id)))
                                  : QString(),
                              money(expected));
            out.append(b);
        }
        // The real rows of an account id that has no account are reported once per id.
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            if (!accounts.contains(it.key()))
                add(BookBreach::Kind::Identifier,
                    QStringLiteral("Есть операции счёта №%1, которого нет.").arg(it.key()));
    }

    // Amounts: exactly one of income and expense, above zero.
    {
        // The query picks each row where, after rounding, not exactly one amount is positive with
        // the other zero. For example, Dt 5 with Ct 3 fails, a negative Dt fails, and Dt 0.00001
        // rounds to zero.
        Statement st = db.prepareOnce(
            QStringLiteral("SELECT Id_Account, Date_Real FROM TB_HIST WHERE NOT ((round(coalesce(Dt,0)*10000) > 0 AND "
                           "round(coalesce(Ct,0)*10000) = 0) OR (round(coalesce(Ct,0)*10000) > 0 AND "
                           "round(coalesce(Dt,0)*10000) = 0)) "
                           "ORDER BY Id_Account, Date_Real, Date_Create"));
        while (st.step())
            add(BookBreach::Kind::Amount, QStringLiteral("У %1 нет одной суммы больше нуля (приход или расход).")
                                              .arg(rowText(st.column(0), st.column(1))));
    }

    // Paths: existing items, each a child of the one above, each shown in the tree of the row's
    // direction. A transfer is the transfer item alone.
    {
        // The columns are: 5 means an expense; 6 to 13 are the level, parent (ID_REF) and C value
        // of each item; 14 to 16 say whether each item exists; 17 means an income. LEFT JOIN keeps
        // rows whose items are missing, with nulls and zero flags.
        Statement st = db.prepareOnce(QStringLiteral(
            "SELECT h.Id_Account, h.Date_Real, h.Level1, h.Level2, h.Level3, coalesce(h.Ct,0) > 0, "
            " i1.LEV, i1.C, i2.LEV, i2.ID_REF, i2.C, i3.LEV, i3.ID_REF, i3.C, "
            " i1.ID_ITM IS NOT NULL, i2.ID_ITM IS NOT NULL, i3.ID_ITM IS NOT NULL, coalesce(h.Dt,0) > 0 "
            "FROM TB_HIST h LEFT JOIN TB_ITEMS i1 ON i1.ID_ITM = h.Level1 LEFT JOIN TB_ITEMS i2 ON i2.ID_ITM = "
            "h.Level2 LEFT JOIN TB_ITEMS i3 ON i3.ID_ITM = h.Level3 ORDER BY h.Id_Account, h.Date_Real, "
            "h.Date_Create"));
        while (st.step()) {
            // When both flags or neither is set (already an Amount breach), expense != income is
            // false, so the direction test below is skipped.
            const bool expense = st.columnInt(5) != 0, income = st.columnInt(17) != 0;
            const QVariant l1 = st.column(2), l2 = st.column(3), l3 = st.column(4);
            // Asks storedShownIn whether the item's stored C value belongs in the tree of the
            // row's direction.
            auto wrongWay = [&](int column) {
                return !storedShownIn(st.column(column).toString(),
                                      expense ? ItemDirection::Expense : ItemDirection::Income);
            };
            QString fault;
            // The else-if chain reports only the first fault of a row. The first item must exist
            // and be at level 0, and this holds for the transfer item, id -1, too.
            if (l1.isNull() || !st.columnInt(14) || st.columnInt(6) != 0)
                fault = QStringLiteral("нет статьи первого уровня");
            else if (l1.toLongLong() == -1 && (!l2.isNull() || !l3.isNull()))
                fault = QStringLiteral("у перевода есть группа или предмет");
            else if (!l2.isNull() && (!st.columnInt(15) || st.columnInt(8) != 1 || st.columnInt(9) != l1.toLongLong()))
                fault = QStringLiteral("группа не из этой статьи");
            else if (!l3.isNull()
                     && (l2.isNull() || !st.columnInt(16) || st.columnInt(11) != 2
                         || st.columnInt(12) != l2.toLongLong()))
                fault = QStringLiteral("предмет не из этой группы");
            else if (l1.toLongLong() != -1 && expense != income
                     && (wrongWay(7) || (!l2.isNull() && wrongWay(10)) || (!l3.isNull() && wrongWay(13))))
                fault =
                    expense ? QStringLiteral("расход на статье прихода") : QStringLiteral("приход на статье расхода");
            if (!fault.isEmpty())
                add(BookBreach::Kind::Path,
                    QStringLiteral("У %1 неверная статья: %2.").arg(rowText(st.column(0), st.column(1)), fault));
        }
    }

    // Transfers: each real sending row with exactly one receiving row.
    {
        // The horizon of each account is compared below with a sending row's creation moment.
        const QHash<qint64, qint64> horizons = OpeningBalances::horizons(db);
        // Column 5 counts matching receiving rows: real, positive transfer income on the target,
        // made at the same moment and pointing back at the sender. Column 6 is the smallest such
        // amount. Planned (non-real) sending rows are selected too.
        Statement st = db.prepareOnce(QStringLiteral(
            "SELECT s.Id_Account, s.Date_Real, s.Ref_Account, s.Ct, s.Kind, "
            " (SELECT count(*) FROM TB_HIST r WHERE r.Id_Account = s.Ref_Account AND r.Date_Create = s.Date_Create "
            "  AND r.Level1 = -1 AND coalesce(r.Dt,0) > 0 AND r.Kind = '1' AND r.Ref_Account = s.Id_Account), "
            " (SELECT min(r.Dt) FROM TB_HIST r WHERE r.Id_Account = s.Ref_Account AND r.Date_Create = s.Date_Create "
            "  AND r.Level1 = -1 AND coalesce(r.Dt,0) > 0 AND r.Kind = '1') "
            ", s.Date_Create FROM TB_HIST s WHERE s.Level1 = -1 AND coalesce(s.Ct,0) > 0 ORDER BY s.Id_Account, "
            "s.Date_Real, "
            "s.Date_Create"));
        while (st.step()) {
            const QString row = QStringLiteral("Перевод (%1)").arg(rowText(st.column(0), st.column(1)));
            const qint64 target = st.column(2).isNull() ? 0 : st.columnInt(2);
            const bool real = st.column(4).toString() == QLatin1String("1");
            const qint64 receiving = st.columnInt(5);
            // A transfer with no target, an unknown target, or its own account as target is one
            // breach, and nothing else is checked for it.
            if (st.column(2).isNull() || !accounts.contains(target) || target == st.columnInt(0)) {
                add(BookBreach::Kind::Transfer, row + QStringLiteral(" не указывает другой существующий счёт."));
            } else if (real && receiving == 0 && st.column(7).toLongLong() <= horizons.value(target)) {
                // Its receiving row went with the closing of the target account.
            } else if (real && receiving != 1) {
                // The message says whether the receiving row is missing or how many times it was
                // recorded, for example "2 раз(а)".
                add(BookBreach::Kind::Transfer,
                    row
                        + (receiving == 0 ? QStringLiteral(" не дошёл до счёта %1.").arg(accountName(target))
                                          : QStringLiteral(" записан на счёт %1 %2 раз(а).")
                                                .arg(accountName(target))
                                                .arg(receiving)));
            } else if (!real && receiving != 0) {
                // A planned sending row must have no receiving row yet.
                add(BookBreach::Kind::Transfer,
                    row + QStringLiteral(" ещё запланирован, но уже записан на счёт %1.").arg(accountName(target)));
            } else if (real && accounts.value(target).currency == accounts.value(st.columnInt(0)).currency
                       && units(st.column(6)) != units(st.column(3))) {
                // A real transfer reaches this branch only with exactly one receiving row. Amounts
                // are compared only within one currency, because a change of currency may change
                // the amount.
                add(BookBreach::Kind::Transfer,
                    row
                        + QStringLiteral(" на %1, а на счёт %2 пришло %3.")
                              .arg(money(units(st.column(3))), accountName(target), money(units(st.column(6)))));
            }
        }
    }

    // Creation moments tell rows apart: only a transfer's two rows share one.
    {
        // The query groups rows by creation moment and reports each moment shared by more than one
        // row. The only exception is exactly two rows that are both transfers. For example, three
        // rows sharing a moment, or one transfer row with one ordinary row, are breaches.
        // sum(Level1 = -1) counts transfer rows because a comparison yields 0 or 1.
        Statement st = db.prepareOnce(QStringLiteral(
            "SELECT Date_Create, count(*), sum(Level1 = -1) FROM TB_HIST GROUP BY Date_Create HAVING count(*) > 1 AND "
            "NOT (count(*) = 2 AND sum(Level1 = -1) = 2) ORDER BY Date_Create"));
        while (st.step())
            add(BookBreach::Kind::Identifier, QStringLiteral("Момент создания %1 есть у %2 операций.")
                                                  .arg(st.column(0).toString())
                                                  .arg(st.columnInt(1)));
    }

    // The sums kept for the results are those of the rows. A connection that does not keep them (a
    // tool's own) leaves them behind; the next one that keeps them counts them again first.
    if (KeptSums::attached(db)) {
        // Only the count and the first difference go into the message, to keep it short.
        const QStringList differ = KeptSums::differences(db);
        if (!differ.isEmpty())
            add(BookBreach::Kind::Sums,
                QStringLiteral("Суммы, хранимые для итогов, расходятся с операциями в %1 местах (счёт, месяц, вид, "
                               "путь: хранится, по операциям): %2.")
                    .arg(differ.size())
                    .arg(differ.first()));
    }
    // An empty list means every check passed.
    return out;
}

} // namespace dorv
