/*
 * Fills one template file, with KeptSums attached, with random rows on two accounts over three
 * years, plus rows on every month's first and last day. It then checks that keptPeriodSums gives
 * the same income and expense as summing the real TB_HIST rows directly. Fixed ranges cover whole
 * months, edge days, single days, empty spans and spans past the rows. Random ranges are checked
 * while every tenth pass shifts some rows' dates, and without attached sums keptPeriodSums must
 * refuse.
 */
#include "data/Database.h"
#include "data/KeptSums.h"
#include "ledger/PeriodSums.h"
#include "support/TemplateDb.h"
#include "util/DateScale.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace dorv;

// The money page's opening balance and period totals from the kept sums and the days at the
// ranges' edges, against the rows summed one by one.
class TestPeriodSums : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::shared_ptr<Database> db;
    int first = 0, last = 0;

    // Reference sums over the real rows ('1') of one account with Date_Real between from and to
    // inclusive. Each Dt and Ct is rounded to an integer count of ten-thousandths before adding,
    // so the comparison is exact. A null side counts as 0, and no rows give 0 and 0.
    void rowSums(qint64 account, int from, int to, qint64* income, qint64* expense)
    {
        Statement st = db->prepareOnce(QStringLiteral(
            "SELECT coalesce(sum(CAST(round(coalesce(Dt, 0) * 10000) AS INTEGER)), 0), coalesce(sum(CAST(round("
            "coalesce(Ct, 0) * 10000) AS INTEGER)), 0) FROM TB_HIST WHERE Id_Account = ? AND Date_Real BETWEEN ? "
            "AND ? AND Kind = '1'"));
        st.bindAll({account, from, to});
        QVERIFY(st.step());
        *income = st.columnInt(0);
        *expense = st.columnInt(1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(unpackTemplate(dir.path()));
        db = Database::openFile(dir.filePath(QStringLiteral("DORVANA.DB")), false);
        // Sums are attached before any row goes in, so all the inserts below happen with them in
        // place.
        KeptSums::attach(*db);
        QVERIFY(KeptSums::attached(*db));
        // Two accounts over three years, planned rows among them, and rows on every month's first
        // and last days, where a range's whole months meet its edge days.
        first = dayNumber(QDate(2023, 1, 1));
        last = dayNumber(QDate(2025, 12, 31));
        QRandomGenerator r(20261211);
        Statement add = db->prepare(QStringLiteral("INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, "
                                                   "Dt, Ct, Level1) VALUES (?, ?, ?, ?, ?, ?, 1)"));
        qint64 created = 1000;
        // For each row, a quarter are income, the amount runs from 0.01 to 10000.00 in cents, the
        // account is 1 or 2, and one in ten is planned ('2'), which both sum paths leave out.
        auto row = [&](int day) {
            const bool income = r.bounded(4) == 0;
            const double amount = double(r.bounded(1000000)) / 100.0 + 0.01;
            add.bindAll({1 + r.bounded(2), day, ++created, r.bounded(10) == 0 ? "2" : "1",
                         income ? QVariant(amount) : QVariant(), income ? QVariant() : QVariant(amount)});
            add.step();
            add.reset();
        };
        // One transaction around all 3072 inserts: 3000 random days plus two for each of the 36
        // months.
        db->exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < 3000; ++i)
            row(first + int(r.bounded(last - first + 1)));
        for (QDate m(2023, 1, 1); m <= QDate(2025, 12, 1); m = m.addMonths(1)) {
            row(dayNumber(m));
            // addMonths(1).addDays(-1) gives the month's last day, the 29th for a leap February.
            row(dayNumber(m.addMonths(1).addDays(-1)));
        }
        db->exec(QStringLiteral("COMMIT"));
    }

    void rangesAddUpToTheRows_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::newRow("everything before a period, from the scale's start") << dateOfDay(0) << QDate(2024, 6, 14);
        QTest::newRow("whole months only") << QDate(2023, 3, 1) << QDate(2024, 2, 29);
        QTest::newRow("edge days at both ends") << QDate(2023, 3, 31) << QDate(2024, 3, 1);
        QTest::newRow("inside one month") << QDate(2024, 5, 2) << QDate(2024, 5, 30);
        QTest::newRow("one day, a month's first") << QDate(2024, 5, 1) << QDate(2024, 5, 1);
        QTest::newRow("a month's last day to the next's first") << QDate(2024, 4, 30) << QDate(2024, 5, 1);
        // to lies before from, so both paths must yield zero, as rowSums' coalesce does for no
        // rows.
        QTest::newRow("empty range") << QDate(2024, 5, 2) << QDate(2024, 5, 1);
        QTest::newRow("past the rows") << QDate(2026, 1, 1) << QDate(2027, 1, 1);
    }
    void rangesAddUpToTheRows()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        for (qint64 account : {1, 2}) {
            // The kept values start at -1, so a call that writes nothing cannot pass as zero.
            qint64 keptIn = -1, keptOut = -1, rowsIn = 0, rowsOut = 0;
            QVERIFY(keptPeriodSums(*db, account, dayNumber(from), dayNumber(to), &keptIn, &keptOut));
            rowSums(account, dayNumber(from), dayNumber(to), &rowsIn, &rowsOut);
            QCOMPARE(keptIn, rowsIn);
            QCOMPARE(keptOut, rowsOut);
        }
    }

    // Random ranges, written as the rows change under them.
    void randomRangesAfterChanges()
    {
        QRandomGenerator r(7);
        for (int i = 0; i < 300; ++i) {
            // Every tenth pass moves the dates of rows whose rowid leaves the remainder i % 97
            // forward by 17 days, so later ranges are checked after rows may have crossed month
            // edges.
            if (i % 10 == 0)
                db->exec(
                    QStringLiteral("UPDATE TB_HIST SET Date_Real = Date_Real + 17 WHERE rowid % 97 = %1").arg(i % 97));
            // a runs from 40 days before the first row day to 39 days after the last, and b lies
            // up to 899 days later, so ranges also start or end outside the rows.
            const int a = first - 40 + int(r.bounded(last - first + 80)), b = a + int(r.bounded(900));
            qint64 keptIn = -1, keptOut = -1, rowsIn = 0, rowsOut = 0;
            QVERIFY(keptPeriodSums(*db, 1, a, b, &keptIn, &keptOut));
            rowSums(1, a, b, &rowsIn, &rowsOut);
            QCOMPARE(keptIn, rowsIn);
            QCOMPARE(keptOut, rowsOut);
        }
    }

    void withoutKeptSumsTheRowsAreSummed()
    {
        QTemporaryDir other;
        QVERIFY(unpackTemplate(other.path()));
        auto plain = Database::openFile(other.filePath(QStringLiteral("DORVANA.DB")), false);
        qint64 in = -1, out = -1;
        // A fresh file without attach makes keptPeriodSums return false and leave its outputs as
        // they were, here -1.
        QVERIFY(!keptPeriodSums(*plain, 1, 0, 100000, &in, &out));
        QCOMPARE(in, -1);
    }
};

QTEST_GUILESS_MAIN(TestPeriodSums)
#include "tst_period_sums.moc"
