/*
 * Drives the real main window the way a user would, then reads the database directly to check what
 * was booked. A test selects a node in a category tree and queues a script for the next modal card
 * through nextCard or prompts.modals. It then triggers a menu action or presses Return, and
 * compares rows(), rest() and the window's panels and labels. The queued script must be in place
 * before the action that opens the card, because the window takes its answers from those queues as
 * it asks. init gives each test a new temporary folder, fresh prompt queues, a clock pinned to 6
 * Feb 2000 noon and the household data. cleanup runs CheckBook on whatever was booked unless the
 * test set unsound.
 */
#include "app/DorvMain.h"
#include "book/BookCheck.h"
#include "categories/CategoryTree.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/DorvDm.h"
#include "ledger/MoneyView.h"
#include "ledger/OperationEditor.h"
#include "ledger/OperationPages.h"
#include "support/Child.h"
#include "support/ScratchEnvironment.h"
#include "support/ScriptedPrompts.h"
#include "util/Clock.h"
#include "util/DateScale.h"
#include "widgets/DbControls.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using namespace dorv;

// Booking through the real windows: a node of a tree, the card filled in, OK; the history, the
// balances and the totals after it.
class TestBooking : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> root;
    // Answers the window's questions from queues that a test fills in advance: modals, confirms,
    // threeWay, warnings and saveFiles. asked records each question as "kind: text", and tests
    // compare against that record. init replaces it with an empty one for every test.
    ScriptedPrompts prompts;
    // The window under test. A test can reset it and build it again from the same environment to
    // see what survives a restart. cleanup resets it before unpinning the clock and removing the
    // folder.
    std::unique_ptr<TFormMain> w;
    // Built by init from the temporary folder and the prompts. A window created later in the same
    // test gets the same folder and prompt queues.
    MainEnvironment e;
    // cleanup skips its CheckBook check while this is set, then clears it for the next test.
    bool unsound = false; // the test writes past the booking rules on purpose

    // Looked up by object name on every call, so it still finds the page after w has been replaced
    // by a new window.
    TMoneyView& money() { return *child<dorv::TMoneyView>(&*w, "MoneyView"); }
    TDm& dm() { return *w->Dm(); }
    // The history dataset of the data module. Its current row and its state (browse, insert, edit)
    // are what the money commands act on, and several tests check that it is back in Browse.
    Table& hist() { return *dm().Tb_Hist; }
    // Runs SQL directly on the working folder's database, past the datasets. Callers refresh the
    // affected datasets afterwards so the window sees the change.
    void exec(const QString& sql) { Database::acquire(w->workingFolder())->exec(sql); }
    // The day number as Date_Real stores it, so dates read back with columnInt can be compared
    // directly.
    static int day(int y, int m, int d) { return dayNumber(QDate(y, m, d)); }
    static constexpr int Today = 0; // offsets from 6 Feb 2000

    // Two accounts in roubles, one in dollars, and a small category tree; the first account current.
    void household()
    {
        // Wallet 1000 and card 500 in roubles, dollars 0. Rest is the running balance that rest()
        // reads and that the bookings move.
        exec("INSERT INTO TB_ACCOUNT (Id_Account, Account, Currency, Rest) VALUES (1, 'Кошелёк', 'руб', 1000),"
             " (2, 'Карта', 'руб', 500), (3, 'Доллары', 'USD', 0)");
        // With no history yet, each opening balance equals the account's Rest. The check reports
        // any account whose Rest differs from its opening plus its operations. The dollar account
        // has no opening row here; a test that needs one adds it.
        exec("INSERT INTO TB_OPENING (Id_Account, Rest) VALUES (1, 1000), (2, 500)");
        // Items 1→2→3 form a chain three levels deep under ID_REF with LEV 0..2, so booking on
        // node 3 stores Level1 = 1 and Level3 = 3. The '-' items sit in the expense tree TvCt, and
        // item 4 with '+' is reached through the income tree TvDt.
        exec("INSERT INTO TB_ITEMS (ID_ITM, ITM, ID_REF, LEV, C) VALUES (1, 'Еда', NULL, 0, '-'),"
             " (2, 'Хлеб', 1, 1, '-'), (3, 'Батон', 2, 2, '-'), (4, 'Зарплата', NULL, 0, '+'),"
             " (5, 'Транспорт', NULL, 0, '-')");
        // The inserts went past the datasets, so the datasets and trees are reloaded here. Account
        // 1 is made current because every test's rest(1) and panel checks assume it.
        dm().Tb_Items->refresh();
        dm().Tb_Account->refresh();
        dm().Tb_Account->locate("Id_Account", 1);
        money().ResetTrees();
        money().ApplyPeriod();
    }
    void select(QTreeWidget* tree, int id)
    {
        // Id -1 is the transfer node. Tests that select it get the transfer card and book rows
        // with Level1 = -1.
        QTreeWidgetItem* node = child<TCategoryPane>(&money(), "Pgd")->FindCategoryNode(tree, id, {});
        QVERIFY(node);
        tree->setCurrentItem(node);
    }
    double rest(int account)
    {
        // Read straight from the table rather than through the account dataset, so it shows what
        // was written. It returns -1 when no such account exists.
        Statement st = Database::acquire(w->workingFolder())->prepare("SELECT Rest FROM TB_ACCOUNT WHERE Id_Account=?");
        st.bind(1, account);
        return st.step() ? st.column(0).toDouble() : -1;
    }
    // The rows of the whole database as "account kind dt ct level1 ref price".
    QStringList rows()
    {
        // A transfer writes both of its rows with one Date_Create, so the order within a transfer
        // follows Id_Account. For a transfer of 100 from wallet to card this gives "1 1 - 100 -1 2
        // -" and then "2 1 100 - -1 1 -".
        Statement st = Database::acquire(w->workingFolder())
                           ->prepare("SELECT Id_Account, Kind, Dt, Ct, Level1, Ref_Account, Price FROM TB_HIST "
                                     "ORDER BY Date_Create, Id_Account");
        QStringList out;
        while (st.step()) {
            QStringList parts;
            for (int i = 0; i < 7; ++i)
                parts << (st.column(i).isValid() ? st.column(i).toString() : QStringLiteral("-"));
            out << parts.join(' ');
        }
        return out;
    }
    template <class T>
    static T* part(QDialog* card, const char* name)
    {
        // A missing control stops the whole run with its name instead of dereferencing null inside
        // a card script.
        T* found = card->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    // The next card: type the fields given (name → text), pick lists by their item's text, then OK.
    void nextCard(const QList<std::pair<const char*, QString>>& typed, bool ok = true)
    {
        // The lambda runs later, when the window opens its next modal dialog, so typed and ok are
        // captured by value. It receives the dialog and returns the result the window should see.
        prompts.modals.enqueue([typed, ok](QDialog* d) {
            for (const auto& [name, text] : typed) {
                if (auto* edit = d->findChild<TDbEdit*>(QString::fromLatin1(name))) {
                    // setModified marks the field as edited by the user, as typing would.
                    edit->setText(text);
                    edit->setModified(true);
                } else if (auto* list = d->findChild<TDbLookupCombo*>(QString::fromLatin1(name))) {
                    // MatchStartsWith lets a test give only the start of a list entry, such as
                    // "Иванов" for "Иванов И.И.". activated is emitted by hand because
                    // setCurrentIndex alone does not emit it.
                    const int at = list->findText(text, Qt::MatchStartsWith);
                    list->setCurrentIndex(at);
                    emit list->activated(at);
                } else if (auto* check = d->findChild<QCheckBox*>(QString::fromLatin1(name))) {
                    // Only the text "1" checks a box; any other text unchecks it.
                    check->setChecked(text == "1");
                }
            }
            if (ok)
                part<QPushButton>(d, "ButOk")->click();
            // If the dialog is still shown after OK, the card's checks refused it and the script
            // reports Rejected. Otherwise it passes on the dialog's own result.
            return d->isVisible() ? int(QDialog::Rejected) : d->result();
        });
    }
    // Typed as a keyboard would type letters QTest has no keys for.
    static void type(QWidget* edit, const QString& text)
    {
        // A key event with Key_unknown carries Cyrillic text through the widget's normal key
        // handling, so completers and edit handlers react as they would to typing. setText would
        // bypass that handling.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(edit, &press);
    }
    // Return on the current node opens the card for that node, as the check that a TFormCard was
    // asked confirms.
    void enterInTree(QTreeWidget* tree) { QTest::keyClick(tree, Qt::Key_Return); }

private slots:
    void init()
    {
        // Every test starts from a new folder and empty prompt queues, so nothing a previous test
        // queued or booked carries over.
        root = std::make_unique<QTemporaryDir>();
        prompts = ScriptedPrompts();
        e = scratchEnvironment(*root, prompts);
        // Pinned before the window is built, so the window starts with 6 Feb 2000 as today.
        // Whether a booking is real or planned is judged against this date.
        Clock::pin(QDateTime(QDate(2000, 2, 6), QTime(12, 0)));
        w = std::make_unique<TFormMain>(e);
        QVERIFY(w->started());
        // Runs after the window has started, on the database that the window opened.
        household();
    }
    void cleanup()
    {
        // Whatever a test booked through the windows leaves a sound book.
        if (w && w->Dm()->Tb_Hist->active() && !unsound) {
            // Run while the window still holds the database: a breach here fails the test that
            // booked it, listing every breach text.
            const QList<BookBreach> breaches = CheckBook(*dm().Tb_Hist->database());
            QStringList texts;
            for (const BookBreach& b : breaches)
                texts << b.text;
            QVERIFY2(breaches.isEmpty(), qPrintable(texts.join('\n')));
        }
        unsound = false;
        // The window goes first, then the pinned clock, then the temporary folder.
        w.reset();
        Clock::unpin();
        root.reset();
    }

    void expenseFromTheTreeThenSavedAndReopened()
    {
        // Node 3 is the third level of the chain Еда→Хлеб→Батон.
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 3);
        // "12,5" is typed with a decimal comma and "2.5" with a point; both are accepted.
        nextCard({{"DBESum", "12,5"}, {"DBEPrice", "2.5"}});
        enterInTree(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"));
        QVERIFY(prompts.asked.contains("modal: TFormCard"));
        // The card's title joins the page's name with the chosen node's name.
        QCOMPARE(w->Card()->windowTitle(), QString("Расход...Батон"));
        QCOMPARE(rows(), QStringList{"1 1 - 12.5 1 - 2.5"});
        QCOMPARE(hist().recordCount(), 1);
        QCOMPARE(hist().fieldByName("Level3").asInteger(), qint64(3));
        // 1000 − 12.5 = 987.5, taken from the wallet at once because the working date is today.
        QCOMPARE(rest(1), 987.5);
        QCOMPARE(child<QLabel>(&money(), "DBTRest")->text(), QString("987.50"));
        // Panel 5 holds the period's expense total and panel 3 the income total, as the editing
        // test shows for both kinds.
        QCOMPARE(money().panelText(5), QString("12.50"));
        // A booking leaves the data unsaved until the file is written.
        QVERIFY(!dm().DataSaved);
        QCOMPARE(w->property("CardPage").toInt(), 0);
        QCOMPARE(w->property("CardMode").toInt(), 0);
        // Saved and started again: all there.
        const QString file = root->filePath("home.den");
        // The next save dialog answers with this path. The confirmation answers the close query,
        // after which a window started on the same environment opens the saved file and shows its
        // path as the title.
        prompts.saveFiles.enqueue(file);
        QVERIFY(w->SaveDataFile(false));
        prompts.confirms.enqueue(true);
        QVERIFY(w->FormCloseQuery());
        w.reset();
        w = std::make_unique<TFormMain>(e);
        QVERIFY(w->started());
        QCOMPARE(w->windowTitle(), file);
        QCOMPARE(rows(), QStringList{"1 1 - 12.5 1 - 2.5"});
        QCOMPARE(child<QLabel>(&money(), "DBTRest")->text(), QString("987.50"));
    }

    void plannedTomorrowThenRealisedOnItsDay()
    {
        // A working date one day after the pinned today makes the booking planned: kind 2, no
        // change to the balance, and 0.00 in the expense panel.
        w->setWorkDate(day(2000, 2, 7));
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(rows(), QStringList{"1 2 - 10 1 - -"});
        QCOMPARE(rest(1), 1000.0);
        QCOMPARE(money().panelText(5), QString("0.00"));
        // Realising is refused while the planned row's day is still ahead.
        QVERIFY(!w->action("mUpdate")->isEnabled());
        // The next day it may be realised.
        Clock::pin(QDateTime(QDate(2000, 2, 7), QTime(9, 0)));
        w->UpdateCommandStates();
        QVERIFY(w->action("mUpdate")->isEnabled());
        nextCard({});
        w->action("mUpdate")->trigger();
        QCOMPARE(rows(), QStringList{"1 1 - 10 1 - -"});
        QCOMPARE(rest(1), 990.0);
        QCOMPARE(money().panelText(5), QString("10.00"));
        QVERIFY(!w->property("Realizing").toBool());
    }

    void editingChangesTheBalanceByTheDifference_data()
    {
        QTest::addColumn<bool>("income");
        QTest::addColumn<double>("after");
        // Editing an expense from 10 to 15 gives 1000 − 15 = 985; for income, 1000 + 15 = 1015.
        // Either way the balance moves by only the 5 of difference.
        QTest::addRow("expense 10 to 15") << false << 985.0;
        QTest::addRow("income 10 to 15") << true << 1015.0;
    }
    void editingChangesTheBalanceByTheDifference()
    {
        QFETCH(bool, income);
        QFETCH(double, after);
        if (income) {
            // Switches the pane to the income tree TvDt, where the salary node 4 lives.
            child<QToolButton>(&money(), "ButDt")->click();
            select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvDt"), 4);
        } else {
            select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        }
        nextCard({{"DBESum", "10"}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(rest(1), income ? 1010.0 : 990.0);
        nextCard({{"DBESum", "15"}});
        w->action("mMoneyEdit")->trigger();
        QCOMPARE(rest(1), after);
        // The edit replaces the row in place rather than adding one.
        QCOMPARE(hist().recordCount(), 1);
        QCOMPARE(money().panelText(income ? 3 : 5), QString("15.00"));
    }

    void deletingRealAndPlanned_data()
    {
        QTest::addColumn<int>("workDay");
        QTest::addColumn<double>("after");
        // Day 6 is today, so that row is real; day 8 is ahead, so that row is planned. Deleting
        // either brings the wallet back to 1000.
        QTest::addRow("real") << 6 << 1000.0;
        QTest::addRow("planned") << 8 << 1000.0;
    }
    void deletingRealAndPlanned()
    {
        QFETCH(int, workDay);
        QFETCH(double, after);
        w->setWorkDate(day(2000, 2, workDay));
        // Reloads the period after the working date changes, before booking.
        money().ApplyPeriod();
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(rows().size(), 1);
        // The first confirmation is refused, so the row must still be there; only the second
        // delete, confirmed, removes it.
        prompts.confirms.enqueue(false);
        w->action("mMoneyDelete")->trigger();
        QCOMPARE(rows().size(), 1);
        prompts.confirms.enqueue(true);
        w->action("mMoneyDelete")->trigger();
        QVERIFY(prompts.asked.contains("confirm: Удалить строку?"));
        QVERIFY(rows().isEmpty());
        QCOMPARE(rest(1), after);
    }

    void transferInOneCurrency()
    {
        // The transfer node. Its card takes DBETrans and a target account in DBLTrans instead of
        // DBESum.
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        nextCard({{"DBETrans", "100"}, {"DBLTrans", "Карта"}});
        enterInTree(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"));
        QCOMPARE(w->Card()->windowTitle(), QString("Перевод на другой счёт"));
        QCOMPARE(rows(), (QStringList{"1 1 - 100 -1 2 -", "2 1 100 - -1 1 -"}));
        QCOMPARE(rest(1), 900.0);
        QCOMPARE(rest(2), 600.0);
        // Both rows of one transfer carry the same Date_Create, which is what pairs them.
        Statement st =
            Database::acquire(w->workingFolder())->prepare("SELECT count(DISTINCT Date_Create) FROM TB_HIST");
        QVERIFY(st.step());
        QCOMPARE(st.columnInt(0), 1);
        // Changed through the sending row: both rows and both balances follow.
        nextCard({{"DBETrans", "150"}});
        w->action("mMoneyEdit")->trigger();
        QCOMPARE(rows(), (QStringList{"1 1 - 150 -1 2 -", "2 1 150 - -1 1 -"}));
        QCOMPARE(rest(1), 850.0);
        QCOMPARE(rest(2), 650.0);
        // The receiving row is changed only through its sender.
        dm().Tb_Account->locate("Id_Account", 2);
        money().ApplyPeriod();
        QVERIFY(!w->action("mMoneyEdit")->isEnabled());
        QVERIFY(!w->action("mMoneyDelete")->isEnabled());
        QVERIFY(w->action("mMoneyNew")->isEnabled());
        prompts.asked.clear();
        // Calling the editor directly, past the disabled actions, still opens no card and asks
        // nothing, and both rows stay.
        money().editor().OpenOperationCard(CardMode::Edit);
        money().editor().mMoneyDeleteClick();
        QVERIFY(prompts.asked.isEmpty());
        QCOMPARE(rows().size(), 2);
    }

    void transferToAnotherCurrencyAndItsDeletion()
    {
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        // The rate group must appear once a target in another currency is picked. If it does not,
        // the script rejects, so the rows stay empty and the checks that follow fail.
        prompts.modals.enqueue([](QDialog* d) {
            auto* list = d->findChild<TDbLookupCombo*>("DBLTrans");
            part<TDbEdit>(d, "DBETrans")->setText("100");
            const int at = list->findText("Доллары", Qt::MatchStartsWith);
            list->setCurrentIndex(at);
            emit list->activated(at);
            auto* rate = part<QGroupBox>(d, "GrRate");
            if (!rate->isVisible())
                return int(QDialog::Rejected);
            part<TDbEdit>(d, "DBETrans_Ref")->setText("250");
            part<TDbEdit>(d, "DBERate")->setText("2.5");
            part<QPushButton>(d, "ButOk")->click();
            return d->result();
        });
        w->action("mMoneyNew")->trigger();
        // Both rows carry the rate 2.5 in Price. The dollar account receives 250 as Dt, and the
        // wallet sends 100 as Ct.
        QCOMPARE(rows(), (QStringList{"1 1 - 100 -1 3 2.5", "3 1 250 - -1 1 2.5"}));
        QCOMPARE(rest(1), 900.0);
        QCOMPARE(rest(3), 250.0);
        // The received amount is kept in ten-thousandths: 250 × 10000 = 2500000.
        QCOMPARE(w->Card()->property("ReceivedAmount").toLongLong(), qint64(2500000));
        prompts.confirms.enqueue(true);
        // Deleting the sending row removes both rows and restores both balances.
        w->action("mMoneyDelete")->trigger();
        QVERIFY(rows().isEmpty());
        QCOMPARE(rest(1), 1000.0);
        QCOMPARE(rest(3), 0.0);
    }

    void firstListedTargetInAnotherCurrencyAsksForTheAmountReceived()
    {
        // From the dollars the first account of the list is the roubles' wallet.
        dm().Tb_Account->locate("Id_Account", 3);
        // The dollar account gets a balance of 200 with a matching opening row, so the book stays
        // sound.
        exec("UPDATE TB_ACCOUNT SET Rest = 200 WHERE Id_Account = 3");
        exec("INSERT INTO TB_OPENING (Id_Account, Rest) VALUES (3, 200)");
        dm().Tb_Account->refresh();
        money().ApplyPeriod();
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        nextCard({{"DBETrans", "100"}, {"DBLTrans", "Кошелёк"}, {"DBETrans_Ref", "7500"}, {"DBERate", "75"}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(prompts.messages(), QStringList());
        // Ordered by Id_Account within the transfer, the wallet's receiving row (7500 at rate 75)
        // comes before the dollar account's sending row.
        QCOMPARE(rows(), (QStringList{"1 1 7500 - -1 3 75", "3 1 - 100 -1 1 75"}));
        // 200 − 100 = 100 dollars left; 1000 + 7500 = 8500 roubles.
        QCOMPARE(rest(3), 100.0);
        QCOMPARE(rest(1), 8500.0);
        // Booking the transfer leaves the sending account current.
        QCOMPARE(dm().Tb_Account->fieldByName("Id_Account").asInteger(), qint64(3));
    }

    void plannedTransferThenRealised()
    {
        w->setWorkDate(day(2000, 2, 7));
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        nextCard({{"DBETrans", "100"}, {"DBLTrans", "Карта"}});
        w->action("mMoneyNew")->trigger();
        // Realising happens through mUpdate on the row's day; only then does the receiving row
        // appear and the money move.
        QCOMPARE(rows(), QStringList{"1 2 - 100 -1 2 -"}); // only the sending row, nothing moved
        QCOMPARE(rest(1), 1000.0);
        QCOMPARE(rest(2), 500.0);
        Clock::pin(QDateTime(QDate(2000, 2, 7), QTime(9, 0)));
        w->UpdateCommandStates();
        nextCard({});
        w->action("mUpdate")->trigger();
        QCOMPARE(rows(), (QStringList{"1 1 - 100 -1 2 -", "2 1 100 - -1 1 -"}));
        QCOMPARE(rest(1), 900.0);
        QCOMPARE(rest(2), 600.0);
    }

    void cancelledCardLeavesEverything()
    {
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}});
        w->action("mMoneyNew")->trigger();
        const QStringList before = rows();
        // The fields are typed but OK is never pressed, so the dialog is still visible and the
        // script reports Rejected.
        nextCard({{"DBESum", "99"}, {"DBEPrice", "5"}}, false); // typed, then Esc
        w->action("mMoneyEdit")->trigger();
        // Back in Browse with the edit dropped, so the period reload that follows has no pending
        // change to write.
        QCOMPARE(hist().state(), DatasetState::Browse);
        money().ApplyPeriod(); // moving about posts nothing stray
        QCOMPARE(rows(), before);
        QCOMPARE(rest(1), 990.0);
    }

    void transferWhoseSecondWriteFailsChangesNothing()
    {
        // Refuses only the receiving row of a transfer (Dt set, Level1 -1), so the failure comes
        // after the sending row has been written.
        exec("CREATE TRIGGER refuse BEFORE INSERT ON TB_HIST WHEN NEW.Dt IS NOT NULL AND NEW.Level1 = -1 "
             "BEGIN SELECT RAISE(ABORT, 'no room for the receiving row'); END");
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        nextCard({{"DBETrans", "100"}, {"DBLTrans", "Карта"}});
        w->action("mMoneyNew")->trigger();
        // The failure is reported as an error, and none of the transfer stays: no rows, both
        // balances as before, the label unchanged.
        QVERIFY(prompts.asked.last().startsWith("error: "));
        QVERIFY(rows().isEmpty());
        QCOMPARE(rest(1), 1000.0);
        QCOMPARE(rest(2), 500.0);
        QCOMPARE(child<QLabel>(&money(), "DBTRest")->text(), QString("1000.00"));
        QCOMPARE(hist().recordCount(), 0);
        QCOMPARE(hist().state(), DatasetState::Browse);
        QCOMPARE(w->property("CardPage").toInt(), 0);
        // Nothing half-done is left to be saved either.
        QVERIFY(dm().DataSaved);
    }

    void categoryAndDateOfAnEdit()
    {
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}});
        w->action("mMoneyNew")->trigger();
        // Another node and another working date: "За что?" and "Дата" are offered.
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 5);
        w->setWorkDate(day(2000, 2, 4));
        prompts.modals.enqueue([](QDialog* d) {
            const bool offered =
                part<QCheckBox>(d, "ChCategory")->isVisible() && part<QCheckBox>(d, "ChDate")->isVisible();
            part<QCheckBox>(d, "ChCategory")->setChecked(true);
            part<QCheckBox>(d, "ChDate")->setChecked(true);
            part<QPushButton>(d, "ButOk")->click();
            // The boxes are checked and OK is pressed in either case, but if they were not offered
            // the script reports Rejected.
            return offered ? d->result() : int(QDialog::Rejected);
        });
        w->action("mMoneyEdit")->trigger();
        Statement st = Database::acquire(w->workingFolder())->prepareOnce("SELECT Level1, Date_Real FROM TB_HIST");
        QVERIFY(st.step());
        QCOMPARE(st.columnInt(0), 5);
        QCOMPARE(st.columnInt(1), day(2000, 2, 4));
        // Unchecked, they keep what was there.
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        w->setWorkDate(day(2000, 2, 6));
        money().ApplyPeriod();
        nextCard({});
        w->action("mMoneyEdit")->trigger();
        Statement again = Database::acquire(w->workingFolder())->prepareOnce("SELECT Level1, Date_Real FROM TB_HIST");
        QVERIFY(again.step());
        QCOMPARE(again.columnInt(0), 5);
        QCOMPARE(again.columnInt(1), day(2000, 2, 4));
    }

    void checksOfTheCard_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // Empty text, letters, zero, a negative number and a sum that is not a positive number all
        // draw this one message.
        const QString positive = "Надо указать положительное число !";
        QTest::addRow("no amount") << 1 << ""
                                   << "" << positive;
        QTest::addRow("letters") << 1 << "десять"
                                 << "" << positive;
        QTest::addRow("zero") << 1 << "0"
                              << "" << positive;
        QTest::addRow("negative") << 1 << "-5"
                                  << "" << positive;
        // A plain "1e13" gets the separate too-large message, while an expression that exceeds the
        // largest amount, such as "900000000000*2", gets the positive-number message.
        QTest::addRow("too large") << 1 << "1e13"
                                   << ""
                                   << "Слишком большое число: сумма и цена не могут быть больше 900000000000.00 !";
        QTest::addRow("transfer without a target") << -1 << "5"
                                                   << ""
                                                   << "Не выбран целевой счёт ( куда перевести деньги ? ) !";
        // A transfer with neither amount nor target reports the amount, so the amount is checked
        // before the target.
        QTest::addRow("amount first") << -1 << ""
                                      << "" << positive;
        QTest::addRow("a sum divided by zero") << 1 << "5/0"
                                               << "" << positive;
        QTest::addRow("a sum beyond the largest amount") << 1 << "900000000000*2"
                                                         << "" << positive;
        QTest::addRow("a sum with letters") << 1 << "120+хлеб"
                                            << "" << positive;
        // 5 − 10 = −5, which is refused like a typed negative number.
        QTest::addRow("a sum coming to less than nothing") << 1 << "5-10"
                                                           << "" << positive;
    }
    void checksOfTheCard()
    {
        QFETCH(int, node);
        QFETCH(QString, sum);
        QFETCH(QString, target);
        QFETCH(QString, message);
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), node);
        // Transfers take their amount in DBETrans; other bookings take it in DBESum.
        const char* field = node == -1 ? "DBETrans" : "DBESum";
        nextCard({{field, sum}});
        w->action("mMoneyNew")->trigger();
        // Exactly one message is shown, and nothing is booked or left pending.
        QCOMPARE(prompts.messages(), QStringList{message});
        QVERIFY(rows().isEmpty());
        QCOMPARE(hist().state(), DatasetState::Browse);
        QCOMPARE(rest(1), 1000.0);
    }

    void ratesBetweenCurrencies_data()
    {
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("message"); // empty: accepted
        // A rate of 0 is refused. An empty rate with 250 received is accepted. Nothing received is
        // refused with the positive-number message.
        QTest::addRow("a rate of 0") << "250"
                                     << "0"
                                     << "Неверно указан курс !";
        QTest::addRow("no rate") << "250"
                                 << ""
                                 << "";
        QTest::addRow("nothing received") << ""
                                          << "2.5"
                                          << "Надо указать положительное число !";
    }
    void ratesBetweenCurrencies()
    {
        QFETCH(QString, received);
        QFETCH(QString, rate);
        QFETCH(QString, message);
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        nextCard({{"DBETrans", "100"}, {"DBLTrans", "Доллары"}, {"DBETrans_Ref", received}, {"DBERate", rate}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(prompts.messages(), message.isEmpty() ? QStringList() : QStringList{message});
        // When the transfer is accepted, the dollar account holds 250; when it is refused, it
        // stays at 0.
        QCOMPARE(rest(3), message.isEmpty() ? 250.0 : 0.0);
    }

    void transferNeedsTwoAccounts()
    {
        // Only the wallet is left, so a transfer has no target: the message is shown and no card
        // is opened.
        exec("DELETE FROM TB_ACCOUNT WHERE Id_Account > 1");
        dm().Tb_Account->refresh();
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        w->action("mMoneyNew")->trigger();
        QCOMPARE(prompts.messages(), QStringList{"Должно быть хотя бы 2 счёта!"});
        QVERIFY(!prompts.asked.contains("modal: TFormCard"));
    }

    void typedSumsInTheCard_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QStringList>("booked");
        QTest::addColumn<double>("balance");
        // 120 + 35.5 = 155.5 is booked with a price of 3 × 45 = 135, leaving 1000 − 155.5 = 844.5.
        QTest::addRow("lines of a receipt") << 3 << "120+35,5"
                                            << "3*45" << QStringList{"1 1 - 155.5 1 - 135"} << 844.5;
        // 1000 − 15% books 850, leaving 150.
        QTest::addRow("less a discount") << 3 << "1000-15%"
                                         << "" << QStringList{"1 1 - 850 1 - -"} << 150.0;
        // (100 + 50) / 2 = 75 is moved to the card, leaving 925 in the wallet.
        QTest::addRow("a transfer") << -1 << "(100+50)/2"
                                    << "" << QStringList{"1 1 - 75 -1 2 -", "2 1 75 - -1 1 -"} << 925.0;
    }
    void typedSumsInTheCard()
    {
        QFETCH(int, node);
        QFETCH(QString, amount);
        QFETCH(QString, price);
        QFETCH(QStringList, booked);
        QFETCH(double, balance);
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), node);
        if (node == -1)
            nextCard({{"DBETrans", amount}, {"DBLTrans", "Карта"}});
        else
            nextCard({{"DBESum", amount}, {"DBEPrice", price}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(prompts.messages(), QStringList());
        QCOMPARE(rows(), booked);
        QCOMPARE(rest(1), balance);
    }

    // A receipt of five lines: five amounts, each closed with Ctrl+Enter, each opening the next card
    // of the same kind on the same date; Esc ends it.
    void ctrlEnterOpensTheNextCard()
    {
        w->setWorkDate(day(2000, 2, 5));
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 3);
        // 10 + 20.5 + 30 + 40 + 50 = 150.5, so the wallet ends at 849.5. "2*15" is worked out to
        // 30.
        const QStringList amounts{"10", "20,5", "2*15", "40", "50"};
        for (const QString& a : amounts)
            prompts.modals.enqueue([a](QDialog* d) {
                auto* sum = part<TDbEdit>(d, "DBESum");
                // Every card starts empty, on the expense page.
                if (!sum->text().isEmpty() || d->windowTitle() != "Расход...Батон")
                    return int(QDialog::Rejected);
                sum->setText(a);
                sum->setModified(true);
                QTest::keyClick(sum, Qt::Key_Return, Qt::ControlModifier);
                return d->isVisible() ? int(QDialog::Rejected) : d->result();
            });
        w->action("mMoneyNew")->trigger();
        // Six cards are asked: the five scripted ones and the one the fifth Ctrl+Enter opens. That
        // sixth card has no script and books nothing.
        QCOMPARE(prompts.asked.count("modal: TFormCard"), 6);
        QVERIFY(prompts.modals.isEmpty());
        QCOMPARE(rows(), (QStringList{"1 1 - 10 1 - -", "1 1 - 20.5 1 - -", "1 1 - 30 1 - -", "1 1 - 40 1 - -",
                                      "1 1 - 50 1 - -"}));
        // Every row of the chain carries the working date of 5 Feb, not the pinned today.
        Statement st = Database::acquire(w->workingFolder())->prepare("SELECT DISTINCT Date_Real FROM TB_HIST");
        QVERIFY(st.step());
        QCOMPARE(st.column(0).toInt(), day(2000, 2, 5));
        QVERIFY(!st.step());
        QCOMPARE(rest(1), 849.5);
        QCOMPARE(hist().state(), DatasetState::Browse);
        // A card the checks keep open books nothing and asks for no next card; an edit is only OK.
        prompts.asked.clear();
        prompts.modals.enqueue([](QDialog* d) {
            auto* sum = part<TDbEdit>(d, "DBESum");
            sum->setText("0");
            sum->setModified(true);
            QTest::keyClick(sum, Qt::Key_Return, Qt::ControlModifier);
            return d->isVisible() ? int(QDialog::Rejected) : d->result();
        });
        w->action("mMoneyNew")->trigger();
        // A zero sum keeps the card open with the message. No second card is asked, and the script
        // reports Rejected.
        QCOMPARE(prompts.asked, (QStringList{"modal: TFormCard", "inform: Надо указать положительное число !"}));
        prompts.asked.clear();
        prompts.modals.enqueue([](QDialog* d) {
            auto* sum = part<TDbEdit>(d, "DBESum");
            sum->setText("55");
            sum->setModified(true);
            QTest::keyClick(sum, Qt::Key_Return, Qt::ControlModifier);
            return d->isVisible() ? int(QDialog::Rejected) : d->result();
        });
        w->action("mMoneyEdit")->trigger();
        // For an edit, Ctrl+Enter only closes the card: one card is asked. The last row changes
        // from 50 to 55, so 849.5 − 5 = 844.5.
        QCOMPARE(prompts.asked, QStringList{"modal: TFormCard"});
        QCOMPARE(rows().size(), 5);
        QCOMPARE(rows().last(), QString("1 1 - 55 1 - -"));
        QCOMPARE(rest(1), 844.5);
    }

    // "Кто?" and "Где?" take a typed name: completed from the start of any word of the names there,
    // and a new one added to the address book when the user agrees.
    void typedPersonAndPlace()
    {
        exec("INSERT INTO TB_PERSON (Id_Person, Name) VALUES (1, 'Иванов Иван'), (2, 'Пётр Сидоров'),"
             " (3, 'Сидоренко А.')");
        exec("INSERT INTO TB_FIRM (Id_Firm, Firm) VALUES (1, 'Магазин у дома')");
        dm().Tb_Person->refresh();
        dm().Tb_Firm->refresh();
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        // Filled inside the card script and compared after it, which is why the lambda captures by
        // reference.
        QStringList offered, offeredUpper;
        prompts.modals.enqueue([&](QDialog* d) {
            auto* who = part<TDbLookupCombo>(d, "DBLWho");
            auto* where = part<TDbLookupCombo>(d, "DBLWhere");
            if (!who->isEditable() || !where->isEditable())
                return int(QDialog::Rejected);
            // "сид" matches the start of a later word ("Сидоров") as well as a name's start
            // ("Сидоренко"), in either letter case. It does not match "Иванов Иван".
            type(who->lineEdit(), "сид");
            offered = who->completionsOf(who->lineEdit()->text());
            for (int r = 0; r < who->completer()->completionModel()->rowCount(); ++r)
                offeredUpper << who->completer()->completionModel()->index(r, 0).data().toString();
            who->lineEdit()->clear();
            type(who->lineEdit(), "Новиков Н.");
            where->lineEdit()->clear();
            type(where->lineEdit(), "ДОМА");
            auto* sum = part<TDbEdit>(d, "DBESum");
            sum->setText("10");
            sum->setModified(true);
            part<QPushButton>(d, "ButOk")->click();
            return d->isVisible() ? int(QDialog::Rejected) : d->result();
        });
        // One confirmation for each new name: first the person, then the place.
        prompts.confirms.enqueue(true);
        prompts.confirms.enqueue(true);
        w->action("mMoneyNew")->trigger();
        QCOMPARE(offered, (QStringList{"Пётр Сидоров", "Сидоренко А."}));
        QCOMPARE(offeredUpper, offered);
        QCOMPARE(prompts.asked, (QStringList{"modal: TFormCard", "confirm: Добавить «Новиков Н.» в справочник?",
                                             "confirm: Добавить «ДОМА» в справочник?"}));
        QCOMPARE(rows(), QStringList{"1 1 - 10 1 - -"});
        // Both new names are rows of the address book with their own identifiers, and are picked.
        Statement st = Database::acquire(w->workingFolder())
                           ->prepare("SELECT h.Id_Person, p.Name, h.Id_Firm, f.Firm FROM TB_HIST h"
                                     " JOIN TB_PERSON p ON p.Id_Person = h.Id_Person"
                                     " JOIN TB_FIRM f ON f.Id_Firm = h.Id_Firm");
        QVERIFY(st.step());
        // The new person gets id 4 after the three inserted; the new firm gets id 2 after the one.
        QCOMPARE(st.column(0).toInt(), 4);
        QCOMPARE(st.column(1).toString(), QString("Новиков Н."));
        QCOMPARE(st.column(2).toInt(), 2);
        QCOMPARE(st.column(3).toString(), QString("ДОМА"));
        QCOMPARE(hist().fieldByName("Person").asString(), QString("Новиков Н."));

        // A name there already, in other letters' case, is picked without a question; one the user
        // would not add keeps the card open and adds nothing.
        prompts.asked.clear();
        prompts.modals.enqueue([](QDialog* d) {
            auto* who = part<TDbLookupCombo>(d, "DBLWho");
            who->lineEdit()->clear();
            // An existing name typed in another letter case is matched to id 2 without asking to
            // add it.
            type(who->lineEdit(), "пётр сидоров");
            QTest::keyClick(who->lineEdit(), Qt::Key_Return);
            if (!d->isVisible())
                return int(QDialog::Rejected); // Enter in the list takes the name, not the card
            auto* where = part<TDbLookupCombo>(d, "DBLWhere");
            where->lineEdit()->clear();
            // Refusing to add "Рынок" keeps the card open and puts the place back to "ДОМА". The
            // second OK then closes the card with the place unchanged.
            type(where->lineEdit(), "Рынок");
            part<QPushButton>(d, "ButOk")->click();
            if (!d->isVisible() || where->currentText() != "ДОМА")
                return int(QDialog::Rejected);
            part<QPushButton>(d, "ButOk")->click();
            return d->isVisible() ? int(QDialog::Rejected) : d->result();
        });
        prompts.confirms.enqueue(false);
        w->action("mMoneyEdit")->trigger();
        QCOMPARE(prompts.asked, (QStringList{"modal: TFormCard", "confirm: Добавить «Рынок» в справочник?"}));
        QCOMPARE(hist().fieldByName("ID_Person").asInteger(), qint64(2));
        QCOMPARE(hist().fieldByName("ID_Firm").asInteger(), qint64(2));
        Statement firms = Database::acquire(w->workingFolder())->prepare("SELECT count(*) FROM TB_FIRM");
        QVERIFY(firms.step());
        // Still two firms: the refused name was not added.
        QCOMPARE(firms.column(0).toInt(), 2);
    }

    void deleteKeyEmptiesThePerson()
    {
        exec("INSERT INTO TB_PERSON (Id_Person, Name) VALUES (1, 'Иванов И.И.')");
        dm().Tb_Person->refresh();
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}, {"DBLWho", "Иванов"}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(hist().fieldByName("ID_Person").asInteger(), qint64(1));
        prompts.modals.enqueue([](QDialog* d) {
            // Delete on the list clears the person, and the saved row has a null ID_Person.
            QTest::keyClick(part<TDbLookupCombo>(d, "DBLWho"), Qt::Key_Delete);
            part<QPushButton>(d, "ButOk")->click();
            return d->result();
        });
        w->action("mMoneyEdit")->trigger();
        QVERIFY(hist().fieldByName("ID_Person").isNull());
    }

    void historyPopup()
    {
        QMenu* popup = w->findChild<QMenu*>("PmHist");
        QVERIFY(popup);
        QStringList items;
        for (QAction* a : popup->actions())
            items << a->objectName() + " " + a->shortcut().toString();
        // The entry with an empty name and no shortcut is the separator.
        QCOMPARE(items, (QStringList{"mpMoneyNew Ins", "mpMoneyEdit F11", "mpMoneyDelete Ctrl+Del", "mpUpdate ", " ",
                                     "mpExport "}));
        QCOMPARE(w->action("mpMoneyNew")->text(), QString("&Добавить операцию..."));
        // The popup's items follow their menu's.
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}});
        w->action("mpMoneyNew")->trigger();
        QCOMPARE(rows().size(), 1);
        // After a booking, each popup item is enabled exactly when its main-menu twin is.
        for (const char* n : {"MoneyNew", "MoneyEdit", "MoneyDelete", "Update"})
            QCOMPARE(w->action(QString("mp") + n)->isEnabled(), w->action(QString("m") + n)->isEnabled());
    }

    void closingAnAccount_data()
    {
        QTest::addColumn<int>("answer"); // Prompts::Answer
        QTest::addColumn<bool>("sure");
        QTest::addColumn<int>("rowsLeft");
        QTest::addColumn<double>("restLeft");
        // Before closing, the wallet has sent 50 and spent 50, giving 900. Yes keeps the 900 and
        // No sets it to 0. In both cases only the card's receiving row of the transfer stays.
        // Cancel, or Yes followed by a refused warning, leaves all three rows.
        QTest::addRow("yes: keep the balance") << int(Prompts::Answer::Yes) << true << 1 << 900.0;
        QTest::addRow("no: zero it") << int(Prompts::Answer::No) << true << 1 << 0.0;
        QTest::addRow("cancel") << int(Prompts::Answer::Cancel) << true << 3 << 900.0;
        QTest::addRow("yes, then not sure") << int(Prompts::Answer::Yes) << false << 3 << 900.0;
    }
    void closingAnAccount()
    {
        QFETCH(int, answer);
        QFETCH(bool, sure);
        QFETCH(int, rowsLeft);
        QFETCH(double, restLeft);
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), -1);
        nextCard({{"DBETrans", "50"}, {"DBLTrans", "Карта"}});
        w->action("mMoneyNew")->trigger();
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "50"}});
        w->action("mMoneyNew")->trigger();
        QCOMPARE(rows().size(), 3);
        // Set so the test can see that closing an account marks the data unsaved.
        dm().DataSaved = true;
        prompts.threeWay.enqueue(Prompts::Answer(answer));
        prompts.warnings.enqueue(sure);
        w->action("mEmptyHist")->trigger();
        const QString question = QString("Закрыть счёт \"Кошелёк\" ( очистить его историю )\r"
                                         "и сохранить остаток на нём       -  (YES)\r"
                                         "не сохранять остаток (обнулить)  -  (NO)\r"
                                         "или передумали                  -  (CANCEL)?");
        // indexOf returns -1 when the question was never asked, and value(-1) is then empty, so
        // the comparison fails.
        QCOMPARE(prompts.asked.value(prompts.asked.indexOf("confirmOrCancel: " + question)),
                 "confirmOrCancel: " + question);
        QCOMPARE(rows().size(), rowsLeft);
        QCOMPARE(rest(1), restLeft);
        QCOMPARE(rest(2), 550.0); // the other account keeps its receiving row and balance
        const bool closed = rowsLeft == 1;
        // Packing on close is requested only when the account was really closed.
        QCOMPARE(w->property("PackOnClose").toBool(), closed);
        QCOMPARE(dm().DataSaved, !closed);
        // The history shows the current wallet's rows: the transfer's sending row and the expense
        // when not closed, none when closed.
        QCOMPARE(hist().recordCount(), closed ? 0 : 2);
        if (closed) {
            money().ApplyPeriod();
            QCOMPARE(money().panelText(7), QString("0.00"));
            // Leaving the data saves it first, packed; opened again it is as it was left.
            const QString file = root->filePath("closed.den");
            // mNewClick leaves the closed data by saving it to the queued file first. Reopening
            // that file must show the single remaining row and both balances as they were left.
            prompts.saveFiles.enqueue(file);
            w->mNewClick();
            QVERIFY(QFileInfo::exists(file));
            QVERIFY(w->OpenDataFile(file));
            QCOMPARE(rows().size(), 1);
            QCOMPARE(rest(1), restLeft);
            QCOMPARE(rest(2), 550.0);
        }
    }

    void checkCommandListsAndRepairs_data()
    {
        QTest::addColumn<int>("answer"); // Prompts::Answer
        QTest::addColumn<double>("restAfter");
        QTest::addColumn<bool>("soundAfter");
        // Yes sets Rest from the rows, 1000 − 10 = 990. No keeps 777 and adjusts the opening
        // balance instead, which also leaves the book sound. Cancel changes nothing and leaves the
        // breach, which is why unsound is set from soundAfter.
        QTest::addRow("take the balance from the rows") << int(Prompts::Answer::Yes) << 990.0 << true;
        QTest::addRow("keep it as the opening balance") << int(Prompts::Answer::No) << 777.0 << true;
        QTest::addRow("change nothing") << int(Prompts::Answer::Cancel) << 777.0 << false;
    }
    void checkCommandListsAndRepairs()
    {
        QFETCH(int, answer);
        QFETCH(double, restAfter);
        QFETCH(bool, soundAfter);
        unsound = !soundAfter;
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}});
        w->action("mMoneyNew")->trigger();
        w->action("mCheck")->trigger();
        // Before the balance is broken, the check finds nothing; the one message it shows says so.
        QCOMPARE(prompts.messages(), QStringList{"Нарушений не найдено."});
        // Breaks the link between the wallet's Rest and its opening plus operations. The second
        // check then reports 777 against 990 and asks the three-way question.
        exec("UPDATE TB_ACCOUNT SET Rest = 777 WHERE Id_Account = 1");
        dm().Tb_Account->refresh();
        prompts.threeWay.enqueue(Prompts::Answer(answer));
        w->action("mCheck")->trigger();
        QCOMPARE(prompts.messages().size(), 2);
        QVERIFY2(prompts.messages().last().contains("Остаток счёта «Кошелёк» равен 777.00, а операции с начальным "
                                                    "остатком 1000.00 дают 990.00."),
                 qPrintable(prompts.messages().last()));
        QCOMPARE(rest(1), restAfter);
        QCOMPARE(child<QLabel>(&money(), "DBTRest")->text(), QString::number(restAfter, 'f', 2));
        QCOMPARE(CheckBook(*dm().Tb_Hist->database()).isEmpty(), soundAfter);
        // Any run of the check leaves the data marked unsaved.
        QCOMPARE(dm().DataSaved, false);
    }

    // Sums kept for the results that no longer add up are reported and, when the user agrees,
    // counted again from the rows; the money page shows what the rows give meanwhile.
    void keptSumsThatDifferAreCountedAgain()
    {
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "10"}});
        w->action("mMoneyNew")->trigger();
        // Breaks only the kept sums for the results. The rows and balances stay sound, so the one
        // message is about the sums, and the confirmation queued before the check agrees to count
        // them again.
        exec("UPDATE TB_SUMS SET Ct = Ct + 5000");
        prompts.confirms.enqueue(true);
        w->action("mCheck")->trigger();
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY2(prompts.messages().last().contains("Суммы, хранимые для итогов, расходятся с операциями"),
                 qPrintable(prompts.messages().last()));
        QVERIFY(prompts.asked.contains("confirm: Пересчитать суммы, хранимые для итогов, по операциям?"));
        QVERIFY(CheckBook(*dm().Tb_Hist->database()).isEmpty());
        QCOMPARE(dm().DataSaved, false);
    }

    void eachRepairIsAStepOfItsOwn()
    {
        unsound = true;
        // Both rouble accounts are given a wrong Rest. The two Yes answers repair each one from
        // its rows, back to 1000 and 500.
        exec("UPDATE TB_ACCOUNT SET Rest = 7 WHERE Id_Account IN (1, 2)");
        dm().Tb_Account->refresh();
        prompts.threeWay.enqueue(Prompts::Answer::Yes);
        prompts.threeWay.enqueue(Prompts::Answer::Yes);
        w->action("mCheck")->trigger();
        QCOMPARE(rest(1), 1000.0);
        QCOMPARE(rest(2), 500.0);
        // Accounts are checked in the order of their names: Карта, then Кошелёк.
        QCOMPARE(w->action("mUndo")->text(), QString("&Отменить: исправление остатка счёта «Кошелёк»"));
        w->action("mUndo")->trigger();
        QCOMPARE(rest(1), 7.0);
        QCOMPARE(rest(2), 500.0);
        QCOMPARE(w->action("mUndo")->text(), QString("&Отменить: исправление остатка счёта «Карта»"));
        w->action("mUndo")->trigger();
        QCOMPARE(rest(2), 7.0);
    }

    void failedClosingChangesNothing_data()
    {
        QTest::addColumn<int>("answer"); // Prompts::Answer
        QTest::addColumn<QString>("refusal");
        // Each trigger makes one step of closing fail: deleting the history for Yes, or updating
        // the balance for No.
        QTest::addRow("the history cannot be deleted") << int(Prompts::Answer::Yes)
                                                       << "CREATE TRIGGER refuse BEFORE DELETE ON TB_HIST BEGIN "
                                                          "SELECT RAISE(ABORT, 'удаление запрещено'); END";
        QTest::addRow("the balance cannot be zeroed") << int(Prompts::Answer::No)
                                                      << "CREATE TRIGGER refuse BEFORE UPDATE ON TB_ACCOUNT BEGIN "
                                                         "SELECT RAISE(ABORT, 'изменение запрещено'); END";
    }
    void failedClosingChangesNothing()
    {
        QFETCH(int, answer);
        QFETCH(QString, refusal);
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        nextCard({{"DBESum", "50"}});
        w->action("mMoneyNew")->trigger();
        const QStringList before = rows();
        dm().DataSaved = true;
        exec(refusal);
        prompts.threeWay.enqueue(Prompts::Answer(answer));
        prompts.warnings.enqueue(true);
        w->action("mEmptyHist")->trigger();
        // The failure is reported as an error and everything is left as it was: the row, 1000 − 50
        // = 950 in the table and the label, the saved flag, and no packing on close.
        QVERIFY2(prompts.asked.last().startsWith("error: "), qPrintable(prompts.asked.last()));
        QCOMPARE(rows(), before);
        QCOMPARE(rest(1), 950.0);
        QCOMPARE(child<QLabel>(&money(), "DBTRest")->text(), QString("950.00"));
        QCOMPARE(hist().recordCount(), 1);
        QVERIFY(dm().DataSaved);
        QVERIFY(!w->property("PackOnClose").toBool());
    }

    void cancelledInsertKeepsTheCurrentRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("Esc in the card") << "esc";
        QTest::addRow("the card's cross") << "cross";
    }
    void cancelledInsertKeepsTheCurrentRow()
    {
        QFETCH(QString, how);
        select(child<QTreeWidget>(child<TCategoryPane>(&money(), "Pgd"), "TvCt"), 1);
        // Three expenses give three rows. Row 1, the middle one holding 20, is made current before
        // the cancelled insert.
        for (const char* sum : {"10", "20", "30"}) {
            nextCard({{"DBESum", sum}});
            w->action("mMoneyNew")->trigger();
        }
        QCOMPARE(hist().recordCount(), 3);
        hist().setCurrentRow(1);
        const QVariant current = hist().fieldByName("Date_Create").value();
        QTableView* grid = child<TDbGrid>(&money(), "DBG");
        prompts.modals.enqueue([how](QDialog* d) {
            if (how == "esc")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
            return int(QDialog::Rejected);
        });
        // The popup's command is triggered with the grid focused, after which the grid's current
        // row must still be 1.
        grid->setFocus();
        w->action("mpMoneyNew")->trigger();
        QCOMPARE(hist().state(), DatasetState::Browse);
        QCOMPARE(hist().fieldByName("Date_Create").value(), current);
        QCOMPARE(grid->currentIndex().row(), 1);
        // The next command acts on that row, not on its neighbour.
        prompts.confirms.enqueue(true);
        w->action("mpMoneyDelete")->trigger();
        QCOMPARE(rows(), (QStringList{"1 1 - 10 1 - -", "1 1 - 30 1 - -"}));
    }

    void historyRowWithoutOneAmountIsRefused_data()
    {
        QTest::addColumn<QVariant>("dt");
        QTest::addColumn<QVariant>("ct");
        QTest::addColumn<bool>("stored");
        // A row must have exactly one amount above zero. A zero on the other side counts as no
        // amount, as the stored case "expense, income zero" shows. Amounts below one
        // ten-thousandth are refused like zero.
        QTest::addRow("neither") << QVariant() << QVariant() << false;
        QTest::addRow("both") << QVariant(5.0) << QVariant(5.0) << false;
        QTest::addRow("zero expense") << QVariant() << QVariant(0.0) << false;
        QTest::addRow("negative income") << QVariant(-3.0) << QVariant() << false;
        QTest::addRow("below a ten-thousandth") << QVariant(0.00001) << QVariant() << false;
        QTest::addRow("income") << QVariant(3.0) << QVariant() << true;
        QTest::addRow("expense, income zero") << QVariant(0.0) << QVariant(3.0) << true;
    }
    void historyRowWithoutOneAmountIsRefused()
    {
        QFETCH(QVariant, dt);
        QFETCH(QVariant, ct);
        QFETCH(bool, stored);
        unsound = true;
        // Goes past the card straight to the history dataset. A refused post raises DbAbort, and
        // cancel takes the dataset out of insert before the rows are counted.
        hist().insert();
        hist().fieldByName("Level1").setValue(1);
        hist().fieldByName("Kind").setValue("1");
        hist().fieldByName("Dt").setValue(dt);
        hist().fieldByName("Ct").setValue(ct);
        bool aborted = false;
        try {
            hist().post();
        } catch (const DbAbort&) {
            aborted = true;
            hist().cancel();
        }
        QCOMPARE(aborted, !stored);
        QCOMPARE(rows().size(), stored ? 1 : 0);
        // A refusal also shows its message through the prompts; a stored row shows none.
        QCOMPARE(prompts.messages().contains(
                     "Операция не записана: у неё должна быть сумма больше нуля, приход или расход."),
                 !stored);
    }

    void totalsBeyondExactNumbersAreRefused()
    {
        unsound = true;
        // Each amount is in range, their sum is not: 1100 × 9e11 is beyond 64-bit ten-thousandths.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1100) "
             "INSERT INTO TB_HIST (Id_Account, Date_Real, Date_Create, Kind, Level1, Dt) "
             "SELECT 1, 36000, i, '1', 4, 900000000000 FROM n");
        hist().refresh();
        bool refused = false;
        try {
            // Totalling these rows must fail with a DbError whose message contains "пределы"
            // rather than returning a wrapped sum.
            money().UpdateTotals(true, 0);
        } catch (const DbError& error) {
            refused = error.message().contains("пределы");
        }
        QVERIFY(refused);
    }
};

// Creates the QApplication and runs each private slot in turn, with init before and cleanup after
// every test and every data row.
QTEST_MAIN(TestBooking)
#include "tst_booking.moc"
