// Speed of finding operations in a book of a million rows: a text that names a category, one that
// only the bank's texts hold, an amount range, and everything at once. The answer is wanted within
// 200 ms each. Usage: bench_find [history rows]

#include "data/Database.h"
#include "data/OwnTables.h"
#include "find/OperationSearch.h"
#include "support/TemplateDb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace dorv;

namespace {

// The processor time of this thread: what the search costs when other programs share the machine.
double threadCpuMs()
{
    // Seconds and nanoseconds are folded into one millisecond figure, so two readings can be
    // subtracted directly to get the processor time spent between them.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // With no argument the book gets a million history rows. The text is read with atoi, so
    // anything that is not a number reads as 0.
    const int historyRows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    // The book is built on a copy of the template data file inside a temporary folder that is
    // deleted on exit. If unpacking fails, the program exits with 1, which is distinct from the
    // exit code for a slow search.
    if (!unpackTemplate(dir.path()))
        return 1;
    auto db = Database::openFile(dir.filePath(QStringLiteral("DORVANA.DB")), false);
    OwnTables::ensure(*db, QLatin1String(OwnTables::BankText));
    QElapsedTimer t;
    t.start();
    // All inserts run in one transaction, so SQLite commits once instead of once per statement.
    // Without it, loading a million rows would take far longer.
    db->exec(QStringLiteral("BEGIN"));
    for (int a = 1; a <= 10; ++a)
        db->exec(QStringLiteral("INSERT INTO TB_ACCOUNT (Id_Account, Account, Currency, Rest) VALUES (%1, 'Счёт %1', "
                                "'руб', 0)")
                     .arg(a));
    // Two hundred categories, people and firms, as a household of many years has.
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                            "INSERT INTO TB_ITEMS (ID_ITM, ITM, ID_REF, LEV, C) SELECT i, 'Статья ' || i, NULL, 0, "
                            "'-' FROM n"));
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                            "INSERT INTO TB_PERSON (Id_Person, Name) SELECT i, 'Человек ' || i FROM n"));
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                            "INSERT INTO TB_FIRM (Id_Firm, Firm) SELECT i, 'Магазин ' || i FROM n"));
    // Rows are numbered i = 0 … rows−1. The account cycles through 1..10, and Date_Real spreads
    // over about 3650 days (with a million rows, i = 500000 gives 40000 + 1825 = 41825).
    // Date_Create is distinct for each row, in steps of 1000. When i % 7 = 0 the row is a debit of
    // 1000, and otherwise a credit of 10 to 99. The category runs 1..200, the firm 1..199, and the
    // person 0..200, where person 0 matches no inserted person.
    db->exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, Dt, Ct, Level1, ID_Person, "
                            "ID_Firm) SELECT i % 10 + 1, 40000 + i * 3650 / %2, 3283200000000 + i * 1000, '1', CASE "
                            "WHEN i % 7 = 0 THEN 1000.0 END, CASE WHEN i % 7 <> 0 THEN 10.0 + i % 90 END, i % 200 + "
                            "1, i % 201, i % 199 + 1 FROM n")
                 .arg(historyRows - 1)
                 .arg(historyRows));
    // A fifth of the rows came from bank statements.
    db->exec(QStringLiteral("INSERT INTO TB_IMPORT_TEXT (Id_Account, Date_Create, Bank_Text) SELECT Id_Account, "
                            "Date_Create, 'Оплата покупки в магазине № ' || (Date_Create % 9973) FROM TB_HIST WHERE "
                            "Date_Create % 5000 = 0"));
    db->exec(QStringLiteral("COMMIT"));
    // The load time goes to stderr, which leaves stdout holding only the result table.
    std::fprintf(stderr, "history: %d rows in %.0f ms\n", historyRows, double(t.nsecsElapsed()) / 1e6);

    struct Case {
        const char* name;
        FindCriteria criteria;
    };
    // `all` keeps the default criteria and so names no filter. `rare` names a text that none of
    // the generated texts contain.
    FindCriteria category, bank, amounts, all, rare;
    category.text = QStringLiteral("статья 17");
    bank.text = QStringLiteral("№ 4711");
    amounts.amountFrom = 500000;
    amounts.amountTo = 510000;
    rare.text = QStringLiteral("нет такого");
    const Case cases[] = {{"category text", category},
                          {"bank text", bank},
                          {"amount range", amounts},
                          {"no text at all", all},
                          {"text found nowhere", rare}};
    // Set when any case's best wall time exceeds 200 ms. The processor time is printed but does
    // not affect the verdict.
    bool slow = false;
    for (const Case& c : cases) {
        // Each case runs five times. Wall time and processor time are minimised independently, so
        // the two figures may come from different runs.
        double best = 1e9, bestCpu = 1e9;
        FindResult r;
        for (int run = 0; run < 5; ++run) {
            const double cpu = threadCpuMs();
            t.restart();
            // Up to 5000 rows are listed. `count` is the total found and can be larger than
            // `rows.size()`.
            r = OperationSearch(*db).run(c.criteria, 5000);
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
            bestCpu = std::min(bestCpu, threadCpuMs() - cpu);
        }
        slow = slow || best > 200;
        std::printf("%-20s %8lld found, %5lld listed: %7.1f ms (processor %5.1f ms)%s\n", c.name,
                    static_cast<long long>(r.count), static_cast<long long>(r.rows.size()), best, bestCpu,
                    best > 200 ? "  (over 200 ms)" : "");
    }
    // Exit code 2 means at least one case was over 200 ms, and 0 means all were within it.
    return slow ? 2 : 0;
}
