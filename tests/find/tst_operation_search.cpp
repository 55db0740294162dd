/*
 * Builds one template file with two accounts, a three-level expense path, an income item, a
 * person, a firm, six TB_HIST rows and two bank texts. It then runs OperationSearch over that file
 * with one set of criteria per data row. Each case compares the creation moments of the rows
 * found, in the order returned, and the count, income and expense totals in ten-thousandths of a
 * unit. rowsAndLimit then checks the names a found row carries, and that a row limit trims only
 * the list.
 */
#include "data/Database.h"
#include "data/OwnTables.h"
#include "find/OperationSearch.h"
#include "support/TemplateDb.h"
#include "util/DateScale.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dorv;

// The search over a small book of two accounts: which rows each criterion finds, and the count and
// sums of all of them.
class TestOperationSearch : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Shared by every test function; initTestCase fills it once, and no case writes to it.
    std::shared_ptr<Database> db;

    // Day numbers in the year the rows use; finds passes its date bounds as March days.
    static int day(int d, int m) { return dayNumber(QDate(2024, m, d)); }

private slots:
    void initTestCase()
    {
        QVERIFY(unpackTemplate(dir.path()));
        db = Database::openFile(dir.filePath(QStringLiteral("DORVANA.DB")), false);
        db->exec("INSERT INTO TB_ACCOUNT (Id_Account, Account, Currency, Rest) VALUES (1, 'Карта', 'руб', 0), "
                 "(2, 'Вклад Сбер', 'руб', 0)");
        db->exec("INSERT INTO TB_ITEMS (ID_ITM, ITM, ID_REF, LEV, C) VALUES (1, 'Еда', NULL, 0, '-'), "
                 "(2, 'Молочное', 1, 1, '-'), (3, 'Кефир', 2, 2, '-'), (4, 'Зарплата', NULL, 0, '+'), "
                 "(5, 'Такси', NULL, 0, '-')");
        db->exec("INSERT INTO TB_PERSON (Id_Person, Name) VALUES (1, 'Петров Пётр')");
        db->exec("INSERT INTO TB_FIRM (Id_Firm, Firm) VALUES (1, 'Магнит')");
        // No row is booked on "Такси": the taxi ride is found by its bank text alone.
        // Rows: a, the kefir at Magnit; b, the salary; c, a planned kefir bought by Petrov; d, a
        // transfer to the deposit with its receiving row e; f, an expense known only by its bank text.
        db->exec(QStringLiteral(
                     "INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, Dt, Ct, Level1, Level2, Level3, "
                     "ID_Person, ID_Firm, Ref_Account) VALUES "
                     "(1, %1, 1001, '1', NULL, 120.5, 1, 2, 3, NULL, 1, NULL),"
                     "(1, %2, 1002, '1', 50000, NULL, 4, NULL, NULL, NULL, NULL, NULL),"
                     "(1, %3, 1003, '2', NULL, 99.99, 1, 2, 3, 1, NULL, NULL),"
                     "(1, %4, 1004, '1', NULL, 10000, -1, NULL, NULL, NULL, NULL, 2),"
                     "(2, %4, 1004, '1', 10000, NULL, -1, NULL, NULL, NULL, NULL, 1),"
                     "(2, %5, 1006, '1', NULL, 700, 1, NULL, NULL, NULL, NULL, NULL)")
                     .arg(day(1, 3))
                     .arg(day(5, 3))
                     .arg(day(10, 4))
                     .arg(day(15, 3))
                     .arg(day(20, 3)));
        // Makes sure the bank-text table exists before the insert below writes to it.
        OwnTables::ensure(*db, QLatin1String(OwnTables::BankText));
        // Bank texts are keyed by account and creation moment, matching row f (account 2, 1006)
        // and row b (account 1, 1002).
        db->exec("INSERT INTO TB_IMPORT_TEXT (Id_Account, Date_Create, Bank_Text) VALUES "
                 "(2, 1006, 'ОПЛАТА ЯНДЕКС ТАКСИ'), (1, 1002, 'Зачисление заработной платы')");
    }

    void finds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from"); // amount bounds in whole units, -1 none
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("dateFrom"); // day of March 2024, 0 none
        QTest::addColumn<int>("dateTo");
        QTest::addColumn<int>("account");    // 0 all
        QTest::addColumn<int>("kinds");      // 1 real, 2 planned, 3 both
        QTest::addColumn<QString>("found");  // creation moments, latest first
        QTest::addColumn<QString>("totals"); // count, income and expense in ten-thousandths

        // All six rows of both kinds, ordered by date with the latest first: 1003, the only April
        // row, then 1006, the transfer pair, 1002 and 1001. Income 50000 + 10000 = 60000 gives
        // 600000000, and expense 120.5 + 99.99 + 10000 + 700 = 10920.49 gives 109204900.
        QTest::newRow("everything") << "" << -1 << -1 << 0 << 0 << 0 << 3 << "1003 1006 1004 1004 1002 1001"
                                    << "6 600000000 109204900";
        // The case differs from the item name Молочное; both kefir rows match, and 120.5 + 99.99 =
        // 220.49 gives 2204900.
        QTest::newRow("a group, other case") << "МОЛОЧ" << -1 << -1 << 0 << 0 << 0 << 3 << "1003 1001"
                                             << "2 0 2204900";
        QTest::newRow("an article, inside a word") << "ефи" << -1 << -1 << 0 << 0 << 0 << 3 << "1003 1001"
                                                   << "2 0 2204900";
        // пётр matches the name Петров Пётр, which is spelt with ё, and finds only the planned
        // row.
        QTest::newRow("the person, ё") << "пётр" << -1 << -1 << 0 << 0 << 0 << 3 << "1003"
                                       << "1 0 999900";
        QTest::newRow("the place") << "магнит" << -1 << -1 << 0 << 0 << 0 << 3 << "1001"
                                   << "1 0 1205000";
        // Only the sending row 1004, whose Ref_Account is the deposit, matches. The receiving row
        // booked on that account does not, so the count is one.
        QTest::newRow("the other account") << "сбер" << -1 << -1 << 0 << 0 << 0 << 3 << "1004"
                                           << "1 0 100000000";
        QTest::newRow("the bank's text") << "такси" << -1 << -1 << 0 << 0 << 0 << 3 << "1006"
                                         << "1 0 7000000";
        // зар matches both the bank text of 1002 and its item Зарплата, yet the row is counted
        // once.
        QTest::newRow("the bank's text or a category") << "зар" << -1 << -1 << 0 << 0 << 0 << 3 << "1002"
                                                       << "1 500000000 0";
        QTest::newRow("nothing holds it") << "кофе" << -1 << -1 << 0 << 0 << 0 << 3 << ""
                                          << "0 0 0";
        // Both bounds are inclusive: 120.5 and 700 are in, while 99.99 and the larger amounts are
        // out, so 1205000 + 7000000 = 8205000.
        QTest::newRow("amounts, both bounds kept") << "" << 100 << 700 << 0 << 0 << 0 << 3 << "1006 1001"
                                                   << "2 0 8205000";
        // From 10000 takes both halves of the transfer and the salary.
        QTest::newRow("amounts from") << "" << 10000 << -1 << 0 << 0 << 0 << 3 << "1004 1004 1002"
                                      << "3 600000000 100000000";
        // Days 5 to 15 of March inclusive hold the salary on the 5th and the transfer pair on the
        // 15th.
        QTest::newRow("dates, both bounds kept") << "" << -1 << -1 << 5 << 15 << 0 << 3 << "1004 1004 1002"
                                                 << "3 600000000 100000000";
        // Account 2 holds the receiving row, counted as income 10000, and the taxi row.
        QTest::newRow("the current account") << "" << -1 << -1 << 0 << 0 << 2 << 3 << "1006 1004"
                                             << "2 100000000 7000000";
        QTest::newRow("planned only") << "" << -1 << -1 << 0 << 0 << 0 << 2 << "1003"
                                      << "1 0 999900";
        // еда matches both real rows on the Еда category; the planned kefir is left out by its
        // kind.
        QTest::newRow("real only, with text") << "еда" << -1 << -1 << 0 << 0 << 0 << 1 << "1006 1001"
                                              << "2 0 8205000";
        // With neither kind bit set, nothing is found and every total is zero.
        QTest::newRow("neither kind") << "" << -1 << -1 << 0 << 0 << 0 << 0 << ""
                                      << "0 0 0";
    }
    void finds()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, dateFrom);
        QFETCH(int, dateTo);
        QFETCH(int, account);
        QFETCH(int, kinds);
        QFETCH(QString, found);
        QFETCH(QString, totals);
        FindCriteria c;
        c.text = text;
        // Bounds are whole units scaled by 10000 to the same ten-thousandths the totals use.
        if (from >= 0)
            c.amountFrom = qint64(from) * 10000;
        if (to >= 0)
            c.amountTo = qint64(to) * 10000;
        if (dateFrom)
            c.dateFrom = day(dateFrom, 3);
        if (dateTo)
            c.dateTo = day(dateTo, 3);
        if (account)
            c.account = account;
        // kinds is a bit mask, with bit 1 for real rows and bit 2 for planned, so 3 asks for both.
        c.real = kinds & 1;
        c.planned = kinds & 2;
        const FindResult r = OperationSearch(*db).run(c);
        QStringList moments;
        for (const FoundOperation& o : r.rows)
            moments << QString::number(o.created);
        QCOMPARE(moments.join(' '), found);
        QCOMPARE(QStringLiteral("%1 %2 %3").arg(r.count).arg(r.income).arg(r.expense), totals);
    }

    // The rows carry the names the grid shows and the key that finds them again; a limit shortens
    // the list, never the count and sums.
    void rowsAndLimit()
    {
        FindCriteria c;
        c.text = QStringLiteral("кефир");
        // A limit of one row keeps only the latest match, the planned kefir, while count and
        // expense still cover both kefir rows.
        const FindResult r = OperationSearch(*db).run(c, 1);
        QCOMPARE(r.rows.size(), 1);
        QCOMPARE(r.count, 2);
        QCOMPARE(r.expense, 2204900);
        const FoundOperation& o = r.rows[0];
        QCOMPARE(o.account, 1);
        QCOMPARE(o.date, day(10, 4));
        QCOMPARE(o.kind, QStringLiteral("2"));
        QVERIFY(o.planned());
        // The place is empty because row 1003 has no firm.
        QCOMPARE(QStringList({o.accountName, o.category, o.group, o.article, o.person, o.place}).join('|'),
                 QStringLiteral("Карта|Еда|Молочное|Кефир|Петров Пётр|"));
        QCOMPARE(o.expense, 999900);

        // Without a text the latest rows come from every account's own order, merged.
        const FindResult latest = OperationSearch(*db).run(FindCriteria{}, 3);
        QStringList moments;
        for (const FoundOperation& f : latest.rows)
            moments << QStringLiteral("%1/%2").arg(f.account).arg(f.created);
        // The three latest by date are account 1's 1003 and account 2's 1006 and 1004, while the
        // count still covers all six rows.
        QCOMPARE(moments.join(' '), QStringLiteral("1/1003 2/1006 2/1004"));
        QCOMPARE(latest.count, 6);
    }
};

QTEST_GUILESS_MAIN(TestOperationSearch)
#include "tst_operation_search.moc"
