/*
 * Tests the results page's logic as plain functions on a ResultsState. UpdateDrillState turns a
 * drill step and three dimensions into the grouping, side filter, caption and button view.
 * RebuildResultsText builds the seven query entries from that state and the user's choices,
 * captureRow and downAfterCapture take a clicked group, and DetailFilterText filters the detail
 * rows. UpdateDrillState runs before the text or filter is built, since they read the grouping it
 * sets. The engine cases run the built text through TDm's Qtemp, both from the rows and, where
 * keptSumsAnswer allows, from the kept sums, split by wholeMonthsOf into whole months and edge
 * days.
 */
#include "data/Database.h"
#include "data/DorvDm.h"
#include "results/ResultsQuery.h"
#include "support/TemplateDb.h"
#include "util/DateScale.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace dorv;

namespace {
// Any name other than who or where maps to What.
Dimension dim(const QString& s)
{
    return s == "who" ? Dimension::Who : s == "where" ? Dimension::Where : Dimension::What;
}
} // namespace

// The drill state and the grouped query, as tables; then the query on the engine itself.
class TestResultsQuery : public QObject {
    Q_OBJECT
private slots:
    void drillState_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("dimensions"); // Dimension1..3
        QTest::addColumn<QString>("expected");   // GroupBy ItemLevel SideFilter|caption|pressed|buttons|down
        const auto row = [](const char* name, int step, const char* dims, const char* expected) {
            QTest::addRow("%s", name) << step << QString(dims) << QString::fromUtf8(expected);
        };
        // At step 1 the grouping follows Dimension1 at item level 0, the caption names that split,
        // and pressed is the dimension's index.
        row("1 what", 1, "what who where", "what 0 0|Распределение по статьям|0|1|1");
        row("1 who", 1, "who what what", "who 0 0|Распределение по людям|1|1|1");
        row("1 where", 1, "where what what", "where 0 0|Распределение по местам|2|1|1");
        // At step 2 under a category, GroupBy follows Dimension2 at level 1, with Level1Name as
        // the caption.
        row("2 what what", 2, "what what what", "what 1 0|Еда|0|1|1");
        row("2 what who", 2, "what who what", "who 1 0|Еда|1|1|1");
        row("2 what where", 2, "what where what", "where 1 0|Еда|2|1|1");
        // At step 3 down the categories to Хлеб, what-what-what offers no further step (down 0),
        // while a who or where third dimension keeps down open; pressed is -1 from here on.
        row("3 what what what", 3, "what what what", "what 2 0|Еда \\ Хлеб|-1|1|0");
        row("3 what what who", 3, "what what who", "who 2 0|Еда \\ Хлеб|-1|1|1");
        row("3 what what where", 3, "what what where", "where 2 0|Еда \\ Хлеб|-1|1|1");
        // Once a side dimension has been taken, the grouping returns to items with SideFilter 1
        // for a person or 2 for a place, and dimensionButtons drops to 0.
        row("3 what who", 3, "what who where", "what 1 1|Еда \\ Иванов|-1|0|1");
        row("3 what where", 3, "what where who", "what 1 2|Еда \\ Лавка|-1|0|1");
        row("4 what what who", 4, "what what who", "what 2 1|Еда \\ Хлеб \\ Иванов|-1|-1|0");
        row("4 what what where", 4, "what what where", "what 2 2|Еда \\ Хлеб \\ Лавка|-1|-1|0");
        row("4 what who", 4, "what who what", "what 2 1|Еда \\ Иванов \\ Хлеб|-1|-1|0");
        row("4 what where", 4, "what where what", "what 2 2|Еда \\ Лавка \\ Хлеб|-1|-1|0");
        // Starting by person or place, step 2 already groups items at level 0 filtered to that
        // side, and step 4 ends the drill with down 0.
        row("2 who", 2, "who where what", "what 0 1|Иванов|-1|0|1");
        row("3 who", 3, "who what what", "what 1 1|Иванов \\ Еда|-1|0|1");
        row("4 who", 4, "who what what", "what 2 1|Иванов \\ Еда \\ Хлеб|-1|0|0");
        row("2 where", 2, "where what what", "what 0 2|Лавка|-1|0|1");
        row("3 where", 3, "where what what", "what 1 2|Лавка \\ Еда|-1|0|1");
        row("4 where", 4, "where what what", "what 2 2|Лавка \\ Еда \\ Хлеб|-1|0|0");
    }
    void drillState()
    {
        QFETCH(int, step);
        QFETCH(QString, dimensions);
        QFETCH(QString, expected);
        const QStringList d = dimensions.split(' ');
        ResultsState s;
        s.DrillStep = step;
        s.Dimension1 = dim(d[0]);
        s.Dimension2 = dim(d[1]);
        s.Dimension3 = dim(d[2]);
        s.Level1Name = "Еда";
        s.Level2Name = "Хлеб";
        s.PersonName = "Иванов";
        s.FirmName = "Лавка";
        // UpdateDrillState writes GroupBy, ItemLevel and SideFilter into s and returns what the
        // page shows.
        const DrillView v = UpdateDrillState(s);
        // GroupBy is read as an index: 0 what, 1 who, 2 where.
        static const char* const names[] = {"what", "who", "where"};
        const QString got = QString("%1 %2 %3|%4|%5|%6|%7")
                                .arg(names[int(s.GroupBy)])
                                .arg(s.ItemLevel)
                                .arg(s.SideFilter)
                                .arg(v.caption)
                                .arg(v.pressed)
                                .arg(v.dimensionButtons)
                                .arg(v.down ? 1 : 0);
        QCOMPARE(got, expected);
        // up is offered from step 2 on.
        QCOMPARE(v.up, step > 1);
        if (step == 1) // the only place the later dimensions start again
            QVERIFY(s.Dimension2 == Dimension::What && s.Dimension3 == Dimension::What);
    }

    // Only entries 0, 2, 4 and 6 of the seven vary between cases; entry 1 is always the from
    // clause and entry 3 the date range.
    void queryText_data()
    {
        QTest::addColumn<QString>("line4");
        QTest::addColumn<QString>("line6");
        QTest::addColumn<QString>("line0");
        QTest::addColumn<QString>("line2");
        QTest::addColumn<int>("setup");
        // c.kind 2 adds no kind condition, sort 2 orders by the fourth column descending, and
        // limitCredit becomes a having on sum(ct).
        QTest::addRow("the example: who, then a category, all kinds, by expense, limit 100")
            << "and (h.id_account=:id_account) and h.level1='12' and h.id_person='7'"
            << "having sum(ct)>'100' Order by 4 desc"
            << "Select id_itm id ,itm nm,sum(dt) D,sum(ct) C "
            << "left join tb_items c on c.id_itm=h.level2" << 0;
        // Untouched choices give kind='1', and sort 1 orders by the third column descending. The
        // negative limit keeps its sign and is quoted like the others.
        QTest::addRow("a negative income limit, real rows, by income")
            << "and (h.id_account=:id_account) and kind='1'"
            << "having sum(dt)>'-5' Order by 3 desc"
            << "Select id_itm id ,itm nm,sum(dt) D,sum(ct) C "
            << "inner join tb_items c on c.id_itm=h.level1" << 1;
        // Level1Id -1 at step 2 groups by ref_account joined to tb_account. kind 1 gives kind='2',
        // and the two limits are joined with and.
        QTest::addRow("inside the transfer item: the corresponding accounts")
            << "and (h.id_account=:id_account) and h.level1='-1' and kind='2'"
            << "having sum(dt)>'3' and sum(ct)>'3' Order by 2"
            << "Select ref_account id ,account nm,sum(dt) D,sum(ct) C"
            << "inner join tb_account c on c.id_account=h.ref_account" << 2;
        // An empty Level2Name at step 3 turns the level2 condition into is null and groups by
        // level3 through a left join; the default sort orders by the second column.
        QTest::addRow("the empty second level")
            << "and (h.id_account=:id_account) and h.level1='4' and h.level2 is null and kind='1'"
            << "Order by 2"
            << "Select id_itm id ,itm nm,sum(dt) D,sum(ct) C "
            << "left join tb_items c on c.id_itm=h.level3" << 3;
    }
    void queryText()
    {
        QFETCH(QString, line4);
        QFETCH(QString, line6);
        QFETCH(QString, line0);
        QFETCH(QString, line2);
        QFETCH(int, setup);
        ResultsState s;
        ResultsChoices c;
        switch (setup) {
        case 0:
            s.DrillStep = 3;
            s.Dimension1 = Dimension::Who;
            s.PersonId = 7;
            s.Level1Id = 12;
            c.kind = 2;
            c.sort = 2;
            c.limitCredit = true;
            c.limitValue = 100;
            break;
        case 1:
            c.sort = 1;
            c.limitDebit = true;
            c.limitValue = -5;
            break;
        case 2:
            s.DrillStep = 2;
            s.Level1Id = -1;
            c.kind = 1;
            c.limitDebit = c.limitCredit = true;
            c.limitValue = 3;
            break;
        default:
            s.DrillStep = 3;
            s.Level1Id = 4;
            s.Level2Name.clear();
            break;
        }
        // The grouping must be set before the text is built.
        UpdateDrillState(s);
        const QStringList lines = RebuildResultsText(s, c);
        QCOMPARE(lines.size(), 7);
        QCOMPARE(lines[1], QString("from tb_hist h "));
        QCOMPARE(lines[3], QString("where (date_real between :d1 and :d2) "));
        QCOMPARE(lines[0], line0);
        QCOMPARE(lines[2], line2);
        QCOMPARE(lines[4], line4);
        QCOMPARE(lines[6], line6);
        // Setup 0 also pins the group by entry, which the other cases leave unchecked.
        if (setup == 0) // the complete example, line by line
            QCOMPARE(lines,
                     (QStringList{"Select id_itm id ,itm nm,sum(dt) D,sum(ct) C ", "from tb_hist h ",
                                  "left join tb_items c on c.id_itm=h.level2", "where (date_real between :d1 and :d2) ",
                                  "and (h.id_account=:id_account) and h.level1='12' and h.id_person='7'",
                                  "group by id_itm,itm", "having sum(ct)>'100' Order by 4 desc"}));
    }

    void rowCapture()
    {
        // captureRow stores the clicked id and name at the state's current level, which at step 2
        // is Level2Id. A null id, the empty group, becomes 0 with an empty name.
        ResultsState s;
        s.DrillStep = 2;
        UpdateDrillState(s);
        captureRow(s, qint64(5), QString("Хлеб"));
        QCOMPARE(s.Level2Id, qint64(5));
        captureRow(s, QVariant(), QVariant()); // the empty group
        QCOMPARE(s.Level2Id, qint64(0));
        QVERIFY(s.Level2Name.isEmpty());
        // downAfterCapture refuses under the transfer item (-1) and whenever its third argument is
        // false.
        s.Level1Id = -1;
        QVERIFY(!downAfterCapture(s, true, true)); // nothing below the corresponding accounts
        s.Level1Id = 3;
        QVERIFY(downAfterCapture(s, true, true));
        QVERIFY(!downAfterCapture(s, true, false)); // a row without sums
    }

    void detailFilter_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("filter");
        // The kind argument works as follows: 0 adds kind='1', 1 adds kind='2', and 2 adds
        // nothing; a null id is written as a literal =null.
        QTest::addRow("the example: person 7, category 12, item 31, real")
            << 0 << "level2='31' and id_person='7' and kind='1'";
        // With no drill at all, the id alone filters the first level.
        QTest::addRow("the transfer item at step 1") << 1 << "level1='-1' and kind='1'";
        // Inside the transfer item, the captured id filters ref_account.
        QTest::addRow("a corresponding account") << 2 << "ref_account='2'";
        QTest::addRow("the empty second level") << 3 << "level1='4' and level2=null and kind='2'";
        // Grouped by places, a null capture filters id_firm.
        QTest::addRow("by places, nobody's") << 4 << "id_firm=null";
        // With no row captured at step 3, the empty second level and the null id give level2 and
        // level3 =null conditions.
        QTest::addRow("the empty group below the empty group") << 5 << "level1='4' and level2=null and level3=null";
    }
    void detailFilter()
    {
        QFETCH(int, setup);
        QFETCH(QString, filter);
        ResultsState s;
        QVariant id;
        int kind = 2;
        switch (setup) {
        case 0:
            s.DrillStep = 3;
            s.Dimension1 = Dimension::Who;
            s.PersonId = 7;
            s.PersonName = "Иванов";
            s.Level1Id = 12;
            UpdateDrillState(s);
            id = qint64(31);
            captureRow(s, id, QString("Батон"));
            kind = 0;
            break;
        case 1:
            id = qint64(-1);
            kind = 0;
            break;
        case 2:
            s.DrillStep = 2;
            s.Level1Id = -1;
            UpdateDrillState(s);
            captureRow(s, qint64(2), QString("Карта"));
            break;
        case 3:
            s.DrillStep = 2;
            s.Level1Id = 4;
            UpdateDrillState(s);
            captureRow(s, QVariant(), QVariant());
            kind = 1;
            break;
        case 4:
            s.Dimension1 = Dimension::Where;
            UpdateDrillState(s);
            captureRow(s, QVariant(), QVariant());
            break;
        default:
            s.DrillStep = 3;
            s.Level1Id = 4;
            UpdateDrillState(s);
            break;
        }
        // Every setup but 0 runs UpdateDrillState once more before the filter is built; setup 0
        // builds it straight after captureRow.
        if (setup != 0)
            UpdateDrillState(s);
        QCOMPARE(DetailFilterText(s, id, kind), filter);
    }

    // A column two joined tables share is the first table's; parameters, aliases and literals of
    // the same name stay as they are.
    void sharedColumnNames()
    {
        // Person 1's name is the text id_person, and the where clause holds 'x id_person' as a
        // literal beside the :id_person parameter and the alias. Only Петров's row, person 2, may
        // come back.
        QTemporaryDir dir;
        QVERIFY(unpackTemplate(dir.path()));
        {
            // The rows are written through a plain connection in an inner scope that ends before
            // TDm binds to the same directory.
            auto db = Database::openFile(dir.filePath(Database::FileName), false);
            db->exec("INSERT INTO TB_PERSON (Id_Person, Name) VALUES (1, 'id_person'), (2, 'Петров')");
            db->exec("INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, Ct, ID_Person) VALUES "
                     "(1, 1, 1, '1', 5, 1), (1, 1, 2, '1', 7, 2)");
        }
        TDm dm;
        dm.BindDatabaseName(dir.path());
        Query& q = *dm.Qtemp;
        // setSql takes the query as a list of entries, the form RebuildResultsText produces.
        q.setSql({"Select id_person as id_person, name from tb_hist h",
                  "inner join tb_person c on c.id_person=h.id_person",
                  "where id_person=:id_person and name<>'x id_person'", "order by id_person"});
        q.paramByName("id_person").setAsInteger(2);
        try {
            q.open();
        } catch (const std::exception& e) {
            QFAIL(e.what());
        }
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.field(1)->asString(), QString("Петров"));
        q.close();
    }

    // The text runs on the engine with the groups it promises.
    void groupsOnTheEngine_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QStringList>("groups"); // "id name D C"
        QTest::addRow("first level: rows without a category left out")
            << 0 << QStringList{"1 Еда 100 25", "-1 ПЕРЕВОД - 50"};
        QTest::addRow("second level: the empty group") << 1 << QStringList{"- - - 10", "2 Хлеб 100 15"};
        // The limit is quoted in the text, yet 100 > 99 must hold as numbers; at 100 the strict >
        // drops Еда, and the transfer, with no income, never passes.
        QTest::addRow("income limit 99: strictly greater, as a number") << 2 << QStringList{"1 Еда 100 25"};
        QTest::addRow("income limit 100: nothing") << 3 << QStringList{};
        // With an expense limit of -5, every group whose sum(ct) is above it stays, the transfer's
        // 50 included.
        QTest::addRow("expense limit -5: every group with an expense")
            << 4 << QStringList{"1 Еда 100 25", "-1 ПЕРЕВОД - 50"};
        QTest::addRow("by people: rows without a person left out") << 5 << QStringList{"1 Иванов - 15"};
        QTest::addRow("inside the transfer item") << 6 << QStringList{"2 Карта - 50"};
    }
    void groupsOnTheEngine()
    {
        QFETCH(int, setup);
        QFETCH(QStringList, groups);
        QTemporaryDir dir;
        QVERIFY(unpackTemplate(dir.path()));
        {
            auto db = Database::openFile(dir.filePath(Database::FileName), false);
            db->exec("INSERT INTO TB_ACCOUNT (Id_Account, Account, Currency, Rest) VALUES (1, 'Кошелёк', 'руб', 0), "
                     "(2, 'Карта', 'руб', 0)");
            db->exec("INSERT INTO TB_ITEMS (ID_ITM, ITM, ID_REF, LEV, C) VALUES (1, 'Еда', NULL, 0, '-'), (2, 'Хлеб', "
                     "1, 1, '-')");
            db->exec("INSERT INTO TB_PERSON (Id_Person, Name) VALUES (1, 'Иванов')");
            // Row 1 is income 100 on Еда/Хлеб, row 2 an expense of 15 on Еда/Хлеб by Иванов, row 3
            // an expense of 10 on Еда only, and row 4 an expense of 7 with no category. Row 5 is a
            // transfer of 50 to account 2, and row 6 a planned 99 that the default kind leaves
            // out, so Еда shows 100 and 15 + 10 = 25.
            db->exec(
                "INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, Dt, Ct, Level1, Level2, "
                "ID_Person, Ref_Account) VALUES "
                "(1, 100, 1, '1', 100, NULL, 1, 2, NULL, NULL), (1, 100, 2, '1', NULL, 15, 1, 2, 1, NULL), "
                "(1, 100, 3, '1', NULL, 10, 1, NULL, NULL, NULL), (1, 100, 4, '1', NULL, 7, NULL, NULL, NULL, NULL), "
                "(1, 100, 5, '1', NULL, 50, -1, NULL, NULL, 2), (1, 100, 6, '2', NULL, 99, 1, 2, NULL, NULL)");
        }
        ResultsState s;
        ResultsChoices c;
        switch (setup) {
        case 1:
            s.DrillStep = 2;
            s.Level1Id = 1;
            break;
        case 2:
        case 3:
            c.limitDebit = true;
            c.limitValue = setup == 2 ? 99 : 100;
            break;
        case 4:
            c.limitCredit = true;
            c.limitValue = -5;
            break;
        case 5:
            s.Dimension1 = Dimension::Who;
            break;
        case 6:
            s.DrillStep = 2;
            s.Level1Id = -1;
            break;
        default:
            break;
        }
        UpdateDrillState(s);
        TDm dm;
        dm.BindDatabaseName(dir.path());
        Query& q = *dm.Qtemp;
        // The rows alone, then the kept sums of the whole months with the rows of the edge days:
        // whole months only, the rows' day at the range's first edge, then at its last.
        const QList<QPair<int, int>> ranges{{0, 1000}, {100, 1000}, {0, 100}};
        // A second pass from the kept sums runs only when keptSumsAnswer accepts the state. It
        // swaps the from entry for keptSumsFrom() and binds the months and edge days wholeMonthsOf
        // found, and both passes must give the same groups for every range.
        for (int text = 0; text < (keptSumsAnswer(s) ? 2 : 1); ++text) {
            for (const auto& [from, to] : ranges) {
                QStringList lines = RebuildResultsText(s, c);
                const WholeMonths months = wholeMonthsOf(from, to);
                if (text == 1)
                    lines[1] = keptSumsFrom();
                q.setSql(lines);
                q.paramByName("d1").setAsDate(from);
                q.paramByName("d2").setAsDate(to);
                q.paramByName("id_account").setAsInteger(1);
                if (text == 1) {
                    // Each range must contain a whole month for the kept-sums pass.
                    QVERIFY(months.any());
                    q.paramByName("m1").setAsInteger(months.first);
                    q.paramByName("m2").setAsInteger(months.last);
                    q.paramByName("e1").setAsDate(months.lastDayBefore);
                    q.paramByName("e2").setAsDate(months.firstDayAfter);
                }
                try {
                    q.open();
                } catch (const std::exception& e) {
                    QFAIL(e.what());
                }
                QStringList got;
                for (q.first(); !q.eof(); q.next()) {
                    QStringList parts;
                    for (int i = 0; i < 4; ++i)
                        parts << (q.field(i)->isNull() ? QStringLiteral("-") : q.field(i)->asString());
                    got << parts.join(' ');
                }
                q.close();
                QVERIFY2(got == groups, qPrintable(QString("%1, %2..%3: %4")
                                                       .arg(text ? "kept sums" : "rows")
                                                       .arg(from)
                                                       .arg(to)
                                                       .arg(got.join(" | "))));
            }
        }
    }

    // The months of a range that the kept sums give, and the days left to the rows around them.
    void wholeMonths_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QDate>("firstMonth"); // null: no whole month
        QTest::addColumn<QDate>("lastMonth");
        // Month indexes are year × 12 + month - 1, so January of year 2000 is 24000.
        QTest::addRow("whole months") << QDate(2000, 1, 1) << QDate(2000, 3, 31) << QDate(2000, 1, 1)
                                      << QDate(2000, 3, 1);
        // From the 15th of a December to the 30th of the following March, January and February are
        // whole. The December days and the March days stay with the rows, so lastDayBefore is that
        // December's last day and firstDayAfter is the first of March.
        QTest::addRow("edges") << QDate(1999, 12, 15) << QDate(2000, 3, 30) << QDate(2000, 1, 1) << QDate(2000, 2, 1);
        QTest::addRow("a leap February") << QDate(2000, 2, 1) << QDate(2000, 2, 29) << QDate(2000, 2, 1)
                                         << QDate(2000, 2, 1);
        QTest::addRow("inside a month") << QDate(2000, 2, 2) << QDate(2000, 2, 29) << QDate() << QDate();
        // The 2nd of January to the 28th of a leap February makes neither month whole.
        QTest::addRow("two edges, no month between") << QDate(2000, 1, 2) << QDate(2000, 2, 28) << QDate() << QDate();
        QTest::addRow("across a new year")
            << QDate(1999, 11, 30) << QDate(2000, 1, 31) << QDate(1999, 12, 1) << QDate(2000, 1, 1);
        // A reversed range yields no months.
        QTest::addRow("reversed") << QDate(2000, 3, 1) << QDate(2000, 1, 1) << QDate() << QDate();
    }
    void wholeMonths()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QDate, firstMonth);
        QFETCH(QDate, lastMonth);
        const WholeMonths w = wholeMonthsOf(dayNumber(from), dayNumber(to));
        QCOMPARE(w.any(), firstMonth.isValid());
        if (!w.any())
            return;
        QCOMPARE(w.first, firstMonth.year() * 12 + firstMonth.month() - 1);
        QCOMPARE(w.last, lastMonth.year() * 12 + lastMonth.month() - 1);
        // lastDayBefore ends the days before the first whole month, and firstDayAfter starts the
        // days after the last one.
        QCOMPARE(w.lastDayBefore, dayNumber(firstMonth) - 1);
        QCOMPARE(w.firstDayAfter, dayNumber(lastMonth.addMonths(1)));
    }
};

QTEST_GUILESS_MAIN(TestResultsQuery)
#include "tst_results_query.moc"
