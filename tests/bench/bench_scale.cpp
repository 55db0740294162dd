// The program as a household uses it, on books of 10 k, 100 k and 1 M history rows: the data file
// opened to a ready window, a day's actions on the money page, the results window, saving and
// exit. Each figure is the median of several runs; the peak memory is the process's over all.
//
//   bench_scale --make ROWS FILE   writes a book (in a process of its own, so that its memory
//                                  is not counted)
//   bench_scale ROWS FILE          measures on it and prints one line per action

#include "app/DorvMain.h"
#include "categories/CategoryTree.h"
#include "data/DorvDm.h"
#include "ledger/MoneyView.h"
#include "results/DorvRes.h"
#include "support/BookGenerator.h"
#include "support/Parts.h"
#include "support/ScriptedPrompts.h"
#include "widgets/DbControls.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// Keyed by action name. The map iterates in sorted order, so g_order keeps the first-seen order
// that the report follows.
std::map<QString, std::vector<double>> g_times;
QStringList g_order;

void record(const QString& action, double ms)
{
    // Only an action's first recording adds it to the order list, so repeated runs produce one
    // report line.
    if (!g_times.count(action))
        g_order << action;
    g_times[action].push_back(ms);
}

// Returns the wall time of body in milliseconds, including any event processing that body does
// itself.
double timed(const std::function<void()>& body)
{
    QElapsedTimer t;
    t.start();
    body();
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes the vector by value so sorting leaves the caller's data untouched. For example {3,1,2}
// gives 2, {4,1,3,2} gives (2+3)/2 = 2.5, and an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// With RUSAGE_SELF the peak covers this process only. The unzip children started in measure are
// not counted.
long peakKilobytes()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Each Run owns a fresh temporary root holding its own program folder, temp folder, settings file
// and copy of the book. Saving therefore never touches the source file.
struct Run {
    QTemporaryDir root;
    ScriptedPrompts prompts;
    dorv::MainEnvironment env;
    QString book;

    explicit Run(const QString& source)
    {
        env.programFolder = root.filePath("prog");
        env.tempFolder = root.filePath("tmp");
        env.settingsFile = root.filePath("s.ini");
        // Dialogs and confirmations are answered from the queues of this object rather than by a
        // user.
        env.prompts = &prompts;
        env.splash = false;
        QDir().mkpath(env.programFolder);
        QDir().mkpath(env.tempFolder);
        book = root.filePath("book.den");
        QFile::copy(source, book);
        // The copy is recorded under the recent-catalog key of the settings file that the window
        // is given at construction.
        QSettings(env.settingsFile, QSettings::IniFormat).setValue("Dorvana/Recent_Catalog", book);
    }
    // Opened to a ready window: tables open, trees filled, period applied, totals and the first
    // page painted.
    std::unique_ptr<dorv::TFormMain> open(double* ms)
    {
        // The timing covers construction, showing and a synchronous repaint, so the first painted
        // page is counted.
        std::unique_ptr<dorv::TFormMain> w;
        *ms = timed([&] {
            w = std::make_unique<dorv::TFormMain>(env);
            w->resize(1000, 650);
            w->show();
            w->repaint();
        });
        return w;
    }
};

// Queues an answer for the next modal dialog: the sum is typed into DBESum and ButOk is clicked.
// It must be queued before the action that opens the card.
void nextCard(ScriptedPrompts& prompts, const QString& sum)
{
    prompts.modals.enqueue([sum](QDialog* d) {
        d->findChild<dorv::TDbEdit*>(QStringLiteral("DBESum"))->setText(sum);
        d->findChild<QPushButton*>(QStringLiteral("ButOk"))->click();
        return d->result();
    });
}

int measure(qint64 rows, const QString& source)
{
    // Info-ZIP's own inflating of the same file, for comparison.
    for (int i = 0; i < 3; ++i)
        record("unzip -p of the data file", timed([&] {
                   QProcess p;
                   p.setStandardOutputFile(QProcess::nullDevice());
                   p.start("unzip", {"-p", source});
                   p.waitForFinished(-1);
               }));
    Run run(source);
    double ms = 0;
    for (int i = 0; i < 3; ++i) {
        auto w = run.open(&ms);
        // If the window did not get started, the run ends with 1.
        if (!w->started())
            return 1;
        record("open the data file to a ready window", ms);
        w->setStartStop(true);
        w->CloseDataFile();
    }
    auto w = run.open(&ms);
    record("open the data file to a ready window", ms);
    dorv::TFormMain& win = *w;
    dorv::TMoneyView& money = *namedPart<dorv::TMoneyView>(&win, "MoneyView");
    // Each timed action includes a repaint of the main window, so the cost of redrawing is
    // counted.
    auto act = [&](const QString& name, const std::function<void()>& body) {
        record(name, timed([&] {
                   body();
                   win.repaint();
               }));
    };
    for (int i = 0; i < 5; ++i) {
        // Even i picks mYear and odd i picks mMonth, so the fifth run (i = 4) leaves year mode.
        // The next line sets month mode again.
        act("switch the period kind (year, month)", [&] { win.action(i % 2 ? "mMonth" : "mYear")->trigger(); });
    }
    win.action("mMonth")->trigger();
    for (int i = 0; i < 5; ++i)
        act("step the working date", [&] { namedPart<QToolButton>(&money, "ButNext")->click(); });
    for (int i = 0; i < 5; ++i) {
        // The answer to the account chooser locates account 2 when i is even and account 1 when i
        // is odd, so every run changes the account.
        run.prompts.modals.enqueue([&win, i](QDialog*) {
            dorv::Table& a = *win.Dm()->Tb_Account;
            a.locate("Id_Account", i % 2 ? 1 : 2);
            return int(QDialog::Accepted);
        });
        act("choose another account", [&] { money.ButAccClick(); });
    }
    QTreeWidget* tree = namedPart<QTreeWidget>(namedPart<dorv::TCategoryPane>(&money, "Pgd"), "TvCt");
    // Makes the node found for category 2 the current item in the tree before the bookings below.
    tree->setCurrentItem(namedPart<dorv::TCategoryPane>(&money, "Pgd")->FindCategoryNode(tree, 2, {}));
    for (int i = 0; i < 5; ++i) {
        nextCard(run.prompts, QStringLiteral("12.5"));
        act("book an expense", [&] { money.mMoneyNewClick(); });
        // Answers yes to the confirmation that the delete asks for.
        run.prompts.confirms.enqueue(true);
        const int before = win.Dm()->Tb_Hist->recordCount();
        act("delete it", [&] { money.mMoneyDeleteClick(); });
        // The row count must drop by exactly one. A mismatch is reported but does not stop the
        // run.
        if (win.Dm()->Tb_Hist->recordCount() != before - 1)
            std::fprintf(stderr, "the expense was not deleted (%d rows, %d before)\n", win.Dm()->Tb_Hist->recordCount(),
                         before);
        // The deletion taken back and made again, the row and the balance shown each time.
        act("undo the deletion", [&] { win.action("mUndo")->trigger(); });
        act("redo it", [&] { win.action("mRedo")->trigger(); });
        // After undo then redo the count should again be one below `before`.
        if (win.Dm()->Tb_Hist->recordCount() != before - 1)
            std::fprintf(stderr, "undo and redo did not end where they began\n");
    }
    // The results window of the whole period of the busiest account.
    win.Dm()->Tb_Account->locate("Id_Account", 1);
    win.action("mTotal")->trigger();
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        // The answer runs while the results dialog is shown. The timer is started just before
        // ButResultClick, so "open" spans from the click to the dialog's first repaint. The timer
        // is captured by reference, so this depends on the dialog being modal and answered within
        // this loop pass.
        run.prompts.modals.enqueue([&](QDialog* d) {
            // Shown: its rows, totals and charts stand ready.
            d->repaint();
            record("open the results window", double(t.nsecsElapsed()) / 1e6);
            auto& r = *static_cast<dorv::TFormRest*>(d);
            auto step = [&](const QString& name, const std::function<void()>& body) {
                record(name, timed([&] {
                           body();
                           d->repaint();
                       }));
            };
            auto item = [&](const char* name) { return d->findChild<QAction*>(QString::fromLatin1(name)); };
            step("results: drill down", [&] { r.drillDown(); });
            step("results: sort by expense", [&] { item("mpSortCredit")->trigger(); });
            step("results: limit the expense", [&] { item("mpLimitCredit")->trigger(); });
            step("results: drill down again", [&] { r.drillDown(); });
            step("results: drill up", [&] { r.drillUp(); });
            step("results: open the detail pane", [&] { r.ButDetailClick(); });
            step("results: close the detail pane", [&] { r.ButDetailClick(); });
            // The limit and sort are set back without being timed, so each of the three passes
            // starts from the same state.
            item("mpLimitCredit")->trigger();
            item("mpSortName")->trigger();
            step("results: drill up to the first step", [&] { r.drillUp(); });
            step("results: regroup by people", [&] { r.dimensionClicked(dorv::Dimension::Who); });
            step("results: regroup by places", [&] { r.dimensionClicked(dorv::Dimension::Where); });
            step("results: back to categories", [&] { r.dimensionClicked(dorv::Dimension::What); });
            // Rejecting closes the dialog, which returns control to ButResultClick.
            return int(QDialog::Rejected);
        });
        t.start();
        money.ButResultClick();
    }
    win.action("mMonth")->trigger();
    for (int i = 0; i < 3; ++i) {
        // Each save follows a new booking, so there is always a change to write.
        nextCard(run.prompts, QStringLiteral("7"));
        money.mMoneyNewClick();
        act("save", [&] { win.SaveDataFile(false); });
    }
    nextCard(run.prompts, QStringLiteral("8"));
    money.mMoneyNewClick();
    run.prompts.confirms.enqueue(true);
    act("exit with saving", [&] { win.close(); });
    // The window is destroyed before the file size is read.
    w.reset();
    const QFileInfo saved(run.book);
    // The report is printed as Markdown table rows, one per action, with the median time of each.
    std::printf("| rows | %lld |\n| data file | %.1f MB |\n", static_cast<long long>(rows), double(saved.size()) / 1e6);
    for (const QString& action : std::as_const(g_order))
        std::printf("| %s | %.1f ms |\n", qPrintable(action), median(g_times[action]));
    std::printf("| peak memory | %.0f MB |\n", double(peakKilobytes()) / 1024.0);
    // When BENCH_SCALE_ASKED is set, every prompt the run was given is listed on stderr.
    if (qEnvironmentVariableIsSet("BENCH_SCALE_ASKED"))
        for (const QString& asked : std::as_const(run.prompts.asked))
            std::fprintf(stderr, "asked: %s\n", qPrintable(asked));
    // Any prompt that begins with "error: " fails the run with exit code 1, after the report has
    // been printed.
    for (const QString& asked : std::as_const(run.prompts.asked))
        if (asked.startsWith("error: ")) {
            std::fprintf(stderr, "%s\n", qPrintable(asked));
            return 1;
        }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is set before QApplication is constructed, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The book is written in a process of its own, so the generator's memory is not counted in the
    // measuring run's peak.
    if (argc == 4 && QByteArray(argv[1]) == "--make") {
        BookShape shape;
        shape.rows = QByteArray(argv[2]).toLongLong();
        QString error;
        if (!makeBook(shape, QString::fromLocal8Bit(argv[3]), &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_scale --make ROWS FILE | bench_scale ROWS FILE\n");
        return 2;
    }
    // The row count is only printed in the report. Text that is not a number reads as 0.
    return measure(QByteArray(argv[1]).toLongLong(), QString::fromLocal8Bit(argv[2]));
}
