/*
 * Drives random bookings, changes, removals, raw table edits, category moves, account closings and
 * undo/redo steps through a Ledger on a fresh template file, and after each completed step asks
 * KeptSums::differences whether the TB_SUMS rows still match TB_HIST. household() must run before
 * any draft is booked, since randomDraft and the move step use its fixed account, item, person and
 * firm ids. A ChangeRecorder captures each step's change so that undo and redo can replay it, with
 * the undo and redo lists kept like an editor's history. Further cases damage or drop the sums in
 * a written file and check that opening it again rebuilds them. Others check that the file check
 * accepts the table, that the book check reports altered sums, and that the engine's month of a
 * day matches monthOfDay.
 */
#include "book/BookCheck.h"
#include "book/Ledger.h"
#include "data/ChangeRecorder.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/DorvDm.h"
#include "data/FileCheck.h"
#include "data/KeptSums.h"
#include "support/TemplateDb.h"
#include "util/DateScale.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace dorv;

// The sums kept for the results against the rows they sum: after random sequences of bookings,
// changes, removals, category moves, closings, edits written past the booking core, undos and
// redos, and when a file comes without them or with sums that do not add up.
class TestKeptSums : public QObject {
    Q_OBJECT

    static constexpr int Accounts = 3;

    // Fixed ids the random steps rely on: accounts 1 to 3, the third in its own currency; an
    // expense tree 1 → 2 → 3 with 5 also under 1; a separate top item 6 that the move step can
    // take 5 into; and 4, the item income drafts use.
    static void household(Database& db)
    {
        db.exec("INSERT INTO TB_ACCOUNT (Id_Account, Account, Currency, Rest) VALUES (1, 'Кошелёк', 'руб', 0), "
                "(2, 'Карта', 'руб', 0), (3, 'Доллары', 'USD', 0)");
        db.exec("INSERT INTO TB_ITEMS (ID_ITM, ITM, ID_REF, LEV, C) VALUES (1, 'Еда', NULL, 0, '-'), (2, 'Хлеб', 1, "
                "1, '-'), (3, 'Батон', 2, 2, '-'), (5, 'Молоко', 1, 1, '-'), (6, 'Дом', NULL, 0, '-'), "
                "(4, 'Зарплата', NULL, 0, '+')");
        db.exec("INSERT INTO TB_PERSON (Id_Person, Name) VALUES (1, 'Иванов'), (2, 'Петров')");
        db.exec("INSERT INTO TB_FIRM (Id_Firm, Firm) VALUES (1, 'Магазин')");
    }

    // Draws one operation with its own creation moment. One in five is planned, the amount runs
    // from 1 to 100000000, and a person and the place are each set in one case of three. Half the
    // drafts are expenses and a quarter each are income or transfers. Expense paths stay on the
    // tree household() built, for example 1, 1/5 or 1/2/3.
    static OperationDraft randomDraft(QRandomGenerator& r, qint64 created)
    {
        OperationDraft d;
        d.account = 1 + r.bounded(Accounts);
        d.created = created;
        // About fourteen months, so that ranges have whole months and edges.
        d.date = 36000 + r.bounded(430);
        d.kind = r.bounded(5) == 0 ? OperationKind::Planned : OperationKind::Real;
        d.amount = 1 + r.bounded(100000000);
        if (r.bounded(3) == 0)
            d.person = 1 + r.bounded(2);
        if (r.bounded(3) == 0)
            d.place = 1;
        switch (r.bounded(4)) {
        case 0:
        case 1:
            d.direction = OperationDraft::Direction::Expense;
            d.level1 = 1;
            if (r.bounded(3)) {
                d.level2 = r.bounded(2) ? 2 : 5;
                if (d.level2 == 2 && r.bounded(2))
                    d.level3 = 3;
            }
            break;
        case 2:
            d.direction = OperationDraft::Direction::Income;
            d.level1 = 4;
            break;
        default:
            d.direction = OperationDraft::Direction::Transfer;
            // A transfer carries level1 -1, and the loop keeps redrawing the target until it
            // differs from the source account.
            d.level1 = -1;
            do
                d.target = 1 + r.bounded(Accounts);
            while (d.target == d.account);
            // A received amount is drawn only when account 3, the one with its own currency, is on
            // either side.
            if (d.account == Accounts || d.target == Accounts)
                d.received = 1 + r.bounded(1000000);
        }
        return d;
    }

    // An operation's own row (never a transfer's receiving row), at random.
    static bool randomRow(Database& db, QRandomGenerator& r, OperationKey* key)
    {
        // OFFSET over rows ordered by Date_Create turns a random index into one row. The count
        // below uses the same WHERE, so the index stays in range.
        Statement st = db.prepareOnce("SELECT Id_Account, Date_Real, Date_Create, Kind FROM TB_HIST WHERE NOT "
                                      "(Level1 = -1 AND Dt IS NOT NULL) ORDER BY Date_Create LIMIT 1 OFFSET ?");
        Statement count = db.prepareOnce("SELECT count(*) FROM TB_HIST WHERE NOT (Level1 = -1 AND Dt IS NOT NULL)");
        // No rows gives false, and the caller then books instead.
        const qint64 n = count.step() ? count.columnInt(0) : 0;
        if (n == 0)
            return false;
        st.bind(1, qint64(r.bounded(quint32(n))));
        if (!st.step())
            return false;
        *key = {st.columnInt(0), int(st.columnInt(1)), st.columnInt(2), st.column(3).toString()};
        return true;
    }

private slots:
    void randomChanges_data()
    {
        QTest::addColumn<quint32>("seed");
        // Three fixed seeds make each run repeatable, and a failure message names the seed and the
        // step.
        for (quint32 seed : {20261211u, 99u, 31337u})
            QTest::addRow("seed %u", seed) << seed;
    }
    void randomChanges()
    {
        QFETCH(quint32, seed);
        QTemporaryDir work;
        QVERIFY(unpackTemplate(work.path()));
        auto db = Database::acquire(work.path());
        // A fresh template opened with acquire already carries the sums before anything is booked.
        QVERIFY(KeptSums::attached(*db));
        household(*db);
        ChangeRecorder recorder(db);
        // Drops household()'s inserts, so the first undo entry is a real step and not the fixture.
        recorder.take();
        Ledger ledger(*db);
        QRandomGenerator r(seed);
        QList<QByteArray> undo, redo;
        qint64 moment = 1;
        // what picks the step: below 40 book, 40–59 change, 60–71 remove, 72–75 raw edit, 76–77
        // move, 78 close, 79–91 undo, and redo otherwise, falling back to book when the needed
        // list is empty. For example, what 85 with no undo entries falls to redo, or to book if
        // redo is empty too. Any step from 40 up books instead when randomRow finds no row.
        for (int step = 0; step < 700; ++step) {
            const int what = r.bounded(100);
            QString did;
            try {
                OperationKey key;
                if (what < 40 || !randomRow(*db, r, &key)) {
                    ledger.book(randomDraft(r, moment++));
                    did = "book";
                } else if (what < 60) {
                    OperationDraft d = ledger.draftOf(key);
                    d.amount = 1 + r.bounded(100000000);
                    d.date = 36000 + r.bounded(430);
                    if (d.direction == OperationDraft::Direction::Expense) {
                        // The new expense path keeps level1 1 with either no level2 or item 5, and
                        // never a level3.
                        d.level2 = r.bounded(2) ? QVariant() : QVariant(5);
                        d.level3 = QVariant();
                    }
                    // Half of the planned rows become real, so changes also move amounts between
                    // the kinds.
                    if (d.kind == OperationKind::Planned && r.bounded(2))
                        d.kind = OperationKind::Real;
                    ledger.change(key, d);
                    did = "change";
                } else if (what < 72) {
                    ledger.remove(key);
                    did = "remove";
                } else if (what < 76) {
                    // A grid's edit goes past the booking core straight to the table.
                    db->exec(QString("UPDATE TB_HIST SET Level2 = NULL, Level3 = NULL WHERE Date_Create = %1 AND "
                                     "Level1 = 1")
                                 .arg(key.created));
                    // Only rows with level1 1 created at the chosen key's moment lose their lower
                    // levels, with no Ledger call. The differences check after the step still
                    // requires the sums to follow this direct UPDATE.
                    did = "edit";
                } else if (what < 78) {
                    // The second-level item moves to the other first-level category and back.
                    const bool there = r.bounded(2);
                    // before and after hold item 5 under its old and new first level. The
                    // direction is drawn anew each time and not from where 5 now sits.
                    CategoryPath before, after;
                    before.level[0] = there ? 1 : 6;
                    before.level[1] = 5;
                    after.level[0] = there ? 6 : 1;
                    after.level[1] = 5;
                    ledger.moveCategory(5, after.level[0], 1, before, after);
                    did = "move";
                } else if (what < 79) {
                    ledger.closeAccount(1 + r.bounded(Accounts), r.bounded(2));
                    did = "close";
                } else if (what < 92 && !undo.isEmpty()) {
                    const QByteArray back = undo.takeLast();
                    // Undo applies the inverse of the last recorded change, and the test expects
                    // apply to return a false value. The change itself moves to redo, so redo can
                    // apply it unchanged.
                    QVERIFY(!recorder.apply(ChangeRecorder::invert(back)));
                    redo << back;
                    did = "undo";
                } else if (!redo.isEmpty()) {
                    const QByteArray again = redo.takeLast();
                    QVERIFY(!recorder.apply(again));
                    undo << again;
                    did = "redo";
                } else {
                    ledger.book(randomDraft(r, moment++));
                    did = "book";
                }
                // Undo and redo steps are not taken from the recorder here, because their changes
                // already sit on the lists. Any other non-empty change becomes the newest undo
                // entry and empties redo, so a redo never replays over a branched history.
                if (did != "undo" && did != "redo") {
                    const QByteArray change = recorder.take();
                    if (!change.isEmpty()) {
                        undo << change;
                        redo.clear();
                    }
                }
            } catch (const DbError& e) {
                // A move the category's booked rows refuse is no fault here.
                if (did.isEmpty() && what >= 76 && what < 78) {
                    // Discards whatever the failed move left in the recorder, so it does not join
                    // the next step's change.
                    recorder.take();
                    continue;
                }
                QFAIL(qPrintable(QString("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(did, e.message())));
            }
            // Each completed step is followed by the full comparison, so a mismatch is reported at
            // the step that caused it, with its seed, step number and action.
            const QStringList differ = KeptSums::differences(*db);
            if (!differ.isEmpty())
                QFAIL(qPrintable(QString("seed %1, step %2 (%3): %4").arg(seed).arg(step).arg(did, differ.first())));
        }
        // sum(N) adds up the rows the kept sums stand for, and it must be positive after 700
        // steps.
        Statement kept = db->prepareOnce("SELECT count(*), sum(N) FROM TB_SUMS");
        QVERIFY(kept.step());
        QVERIFY(kept.columnInt(1) > 0);
        // The sums are fewer than the rows they stand for.
        QVERIFY(kept.columnInt(0) < kept.columnInt(1));
    }

    // A file without the sums, or with sums that do not count its rows, gets them from the rows
    // when it is opened; the book check names sums that differ.
    void openingFillsThem_data()
    {
        // damage is SQL run through a plain openFile connection after one row has been inserted
        // past the program. The empty text leaves that row as the only damage.
        QTest::addColumn<QString>("damage");
        QTest::addRow("only the rows written") << "";
        QTest::addRow("none kept") << "DROP TABLE TB_SUMS";
        QTest::addRow("a sum gone") << "DELETE FROM TB_SUMS WHERE Level2 <> -1000000";
        QTest::addRow("another shape") << "DROP TABLE TB_SUMS; CREATE TABLE TB_SUMS (A INTEGER PRIMARY KEY)";
    }
    void openingFillsThem()
    {
        QFETCH(QString, damage);
        QTemporaryDir work;
        QVERIFY(unpackTemplate(work.path()));
        {
            auto db = Database::acquire(work.path());
            household(*db);
            Ledger ledger(*db);
            QRandomGenerator r(5);
            // Two hundred bookings through the ledger leave sums that agree with the rows before
            // the file is touched.
            for (int i = 1; i <= 200; ++i)
                ledger.book(randomDraft(r, i));
            QVERIFY(KeptSums::differences(*db).isEmpty());
        }
        {
            // Another program writes the file: the sums stay as they were.
            auto db = Database::openFile(QDir(work.path()).filePath("DORVANA.DB"), true);
            // A row written by plain SQL, 12.5 on level1 1 of account 1, that the sums have not
            // counted.
            db->exec("INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, Ct, Level1) VALUES (1, 36100, "
                     "9999, '1', 12.5, 1)");
            if (!damage.isEmpty())
                db->exec(damage);
        }
        // Opening again through acquire must repair every case. The sums must be attached, their
        // counts must agree with the rows, no sum may differ, and CheckBook must report no breach
        // of the Sums kind.
        auto db = Database::acquire(work.path());
        QVERIFY(KeptSums::attached(*db));
        QVERIFY(KeptSums::countsAgree(*db));
        QCOMPARE(KeptSums::differences(*db), QStringList());
        for (const BookBreach& b : CheckBook(*db))
            QVERIFY2(b.kind != BookBreach::Kind::Sums, qPrintable(b.text));
    }

    // The table is the program's own: a file that carries it opens like any other.
    void fileCheckAcceptsThem()
    {
        QTemporaryDir work;
        QVERIFY(unpackTemplate(work.path()));
        {
            auto db = Database::acquire(work.path());
            household(*db);
            Ledger ledger(*db);
            QRandomGenerator r(3);
            for (int i = 1; i <= 20; ++i)
                ledger.book(randomDraft(r, i));
        }
        QString damage;
        // openWhole puts its complaint into damage when it returns no database. foreignContentOf
        // and missingTableOf return an empty string when the file and the tables TDm declares
        // match in both directions.
        auto db = openWhole(QDir(work.path()).filePath("DORVANA.DB"), &damage);
        QVERIFY2(db, qPrintable(damage));
        TDm dm;
        QCOMPARE(foreignContentOf(*db, dm.tables()), QString());
        QCOMPARE(missingTableOf(*db, dm.tables()), QString());
    }

    void bookCheckNamesDifferentSums()
    {
        QTemporaryDir work;
        QVERIFY(unpackTemplate(work.path()));
        auto db = Database::acquire(work.path());
        household(*db);
        Ledger ledger(*db);
        QRandomGenerator r(8);
        for (int i = 1; i <= 20; ++i)
            ledger.book(randomDraft(r, i));
        // Raising Dt by one on the sums of level1 4, the income item, makes them disagree with the
        // rows. The book check must list that as its last breach, using the sums text.
        db->exec("UPDATE TB_SUMS SET Dt = Dt + 1 WHERE Level1 = 4");
        const QList<BookBreach> found = CheckBook(*db);
        QVERIFY(!found.isEmpty());
        QCOMPARE(found.last().kind, BookBreach::Kind::Sums);
        QVERIFY2(found.last().text.contains("Суммы, хранимые для итогов"), qPrintable(found.last().text));
    }

    // The engine's month of a day is the program's, over the turns of months, years and leap days.
    void monthsAgree()
    {
        QTemporaryDir work;
        QVERIFY(unpackTemplate(work.path()));
        auto db = Database::acquire(work.path());
        household(*db);
        // Days around a year turn, a leap day and the day after it, and one far earlier than the
        // others.
        const QList<QDate> days{QDate(1899, 12, 30), QDate(1999, 12, 31), QDate(2000, 1, 1), QDate(2000, 2, 29),
                                QDate(2000, 3, 1),   QDate(2024, 12, 31), QDate(1950, 6, 15)};
        for (const QDate& d : days) {
            const int day = dayNumber(d);
            // monthOfDay followed by firstDayOfMonth must take any day to the first of its month,
            // for example a leap day to the first of its February.
            QCOMPARE(KeptSums::firstDayOfMonth(KeptSums::monthOfDay(day)), dayNumber(QDate(d.year(), d.month(), 1)));
            // Clearing TB_HIST before each insert leaves one row, so TB_SUMS must hold exactly one
            // sum, whose Month the engine worked out itself.
            db->exec(QString("DELETE FROM TB_HIST; INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, Ct, "
                             "Level1) VALUES (1, %1, 1, '1', 1, 1)")
                         .arg(day));
            Statement st = db->prepareOnce("SELECT Month FROM TB_SUMS");
            QVERIFY(st.step());
            QCOMPARE(st.columnInt(0), qint64(KeptSums::monthOfDay(day)));
            QVERIFY(!st.step());
        }
    }
};

QTEST_GUILESS_MAIN(TestKeptSums)
#include "tst_kept_sums.moc"
