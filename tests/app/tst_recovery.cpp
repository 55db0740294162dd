/*
 * Tests that changes survive a run whose main window goes away without closing its data, and that
 * the next start offers them back or reports what happened to them. Each test function gets a
 * fresh temporary root from init, usually builds a saved data file with makeDataFile, and then
 * starts windows through start(). Those windows share the settings file and the ScriptedPrompts
 * member. Answers are queued in prompts before the start or save that asks for them, and the
 * recorded asked and messages lists are then compared with the expected texts.
 * killedAtRandomMoments runs this same executable with --day-of-work as a child and kills it at
 * random moments.
 */
#include "app/DorvMain.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/DorvDm.h"
#include "support/Child.h"
#include "support/EnvSetting.h"
#include "support/Files.h"
#include "support/ScratchEnvironment.h"
#include "support/ScriptedPrompts.h"
#include "support/TemplateDb.h"
#include "util/ZipArchive.h"

#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace dorv;

namespace {

// Settings key holding the last data file used. makeDataFile writes it so that every later start
// opens home.den.
const QString RecentKey = QStringLiteral("Dorvana/Recent_Catalog");

// A day of work in a process of its own, until it is killed: acquaintances added one by one,
// each told on stdout once it is posted, and the data saved now and then.
int dayOfWork(const QString& rootPath)
{
    // Its own prompts, since the child has no test object. The settings file is the s.ini written
    // by makeDataFile, so the child opens the remembered data file. After the kill, the parent's
    // start() must find the child's working folder.
    ScriptedPrompts prompts;
    MainEnvironment e;
    e.programFolder = rootPath + QStringLiteral("/prog");
    e.tempFolder = rootPath + QStringLiteral("/tmp");
    e.settingsFile = rootPath + QStringLiteral("/s.ini");
    e.prompts = &prompts;
    e.splash = false;
    TFormMain w(e);
    // Nothing is printed before this return, so the parent finds nothing told and fails the round.
    if (!w.started())
        return 2;
    Table& persons = *w.Dm()->Tb_Person;
    // Numbering goes on from the rows already there, so the names stay consecutive across rounds:
    // with 37 rows back, the next one is Человек 00038.
    int n = persons.recordCount();
    for (;;) {
        ++n;
        persons.insert();
        // The name is padded to five digits, e.g. 7 gives "00007". This must match the names
        // checked in killedAtRandomMoments.
        persons.fieldByName("Name").setAsString(QStringLiteral("Человек %1").arg(n, 5, 10, QLatin1Char('0')));
        persons.post();
        // A number is printed only after post has returned, and it is flushed at once, so
        // everything the parent reads was posted even if the kill follows right away.
        std::printf("%d\n", n);
        std::fflush(stdout);
        // Rows 15, 30, 45 and so on are followed by a save, so kills can land between saves or
        // during one. The loop never returns; only the kill ends it.
        if (n % 15 == 0)
            w.SaveDataFile(false);
    }
}

// Gives the permission bits of path itself, with setuid, setgid and sticky included and no link
// followed; -1 when lstat fails. Compared against 0700 and 0755 below.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Every file below folder with its content, by its path inside the folder.
QMap<QString, QByteArray> contentsOf(const QString& folder)
{
    // Only the folder's top level is read, hidden and system files included; subfolders are left
    // out. Keys are bare file names, so two maps compare equal only when the names and bytes
    // match.
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        out.insert(name, readFile(QDir(folder).filePath(name)));
    return out;
}

// Sets or clears the immutable attribute of a folder: nothing in it can then be renamed. False
// where the file system or the rights do not allow it.
bool setImmutable(const QString& folder, bool on)
{
    // O_DIRECTORY makes the call fail when the path is not a folder.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes. The set below is
    // tried only if this read succeeded.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// Changes are not lost when the program ends without closing: the next start offers them back.
class TestRecovery : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> root;
    // Shared by every window a test starts, so queued answers and recorded questions carry over
    // from one start to the next within a test; init resets it.
    ScriptedPrompts prompts;

    // Each call builds a new window on the same root. Letting it be destroyed without
    // CloseDataFile stands for a killed run.
    std::unique_ptr<TFormMain> start()
    {
        auto w = std::make_unique<TFormMain>(scratchEnvironment(*root, prompts));
        return w;
    }
    // The restore question in the form ScriptedPrompts records it, with the kind of prompt in
    // front and the path in native separators.
    QString question(const QString& path) const
    {
        return QStringLiteral("confirm: Найдены несохранённые изменения файла %1. Восстановить?")
            .arg(QDir::toNativeSeparators(path));
    }
    // A data file with one account, remembered as the last one used.
    QString makeDataFile()
    {
        auto w = start();
        // Writes straight into the working folder's database, not through the window's tables.
        Database::acquire(w->workingFolder())
            ->exec("INSERT INTO TB_ACCOUNT (Id_Account, Account, Currency, Rest) VALUES (1, 'Кошелёк', 'руб', 0)");
        Database::acquire(w->workingFolder())->exec("UPDATE TB_ACCOUNT SET C = 'L'");
        const QString path = root->filePath("home.den");
        // Answers the save dialog in advance, so the save below writes to home.den without asking.
        prompts.saveFiles.enqueue(path);
        w->SaveDataFile(false);
        // Closed in full, so this run leaves nothing to offer.
        w->setStartStop(true);
        w->CloseDataFile();
        w.reset();
        // Written only after the window is gone, so the recent entry in s.ini is home.den when the
        // next window starts.
        QSettings(root->filePath("s.ini"), QSettings::IniFormat).setValue(RecentKey, path);
        // Questions asked while making the file are dropped, so tests compare only their own.
        prompts.asked.clear();
        return path;
    }
    // Inserts and posts one row. A posted row is the change the tests expect to be offered back.
    static void addPerson(TFormMain& w, const QString& name)
    {
        Table& t = *w.Dm()->Tb_Person;
        t.insert();
        t.fieldByName("Name").setAsString(name);
        t.post();
    }
    static QStringList persons(TFormMain& w)
    {
        Table& t = *w.Dm()->Tb_Person;
        QStringList out;
        // Reads every row in table order; the tests compare ordered lists.
        for (int r = 0; r < t.recordCount(); ++r)
            out << t.valueAt(r, t.fieldByName("Name")).toString();
        return out;
    }

private slots:
    void init()
    {
        // A new root for each test function and each data row, and empty prompts, so no answers or
        // files leak between them.
        root = std::make_unique<QTemporaryDir>();
        prompts = ScriptedPrompts();
    }

    void changesOfARunThatDidNotCloseAreOffered_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addRow("Yes") << true;
        QTest::addRow("No") << false;
    }
    void changesOfARunThatDidNotCloseAreOffered()
    {
        QFETCH(bool, restore);
        const QString file = makeDataFile();
        {
            auto w = start();
            QVERIFY(w->started());
            QCOMPARE(w->dataFile().title(), file);
            addPerson(*w, "Иванов И.И.");
            // The window goes without closing its data, as when the program is killed.
        }
        // Queued before start(), because the question is asked while the window is being built.
        prompts.confirms.enqueue(restore);
        auto w = start();
        QVERIFY(w->started());
        QCOMPARE(prompts.asked.value(0), question(file));
        QCOMPARE(w->dataFile().title(), file);
        // Restored changes are not yet in the file, so DataSaved is false; a declined restore
        // opens the file as saved.
        QCOMPARE(w->Dm()->DataSaved, !restore);
        // Declined changes are gone, not merely hidden: the table is empty.
        QCOMPARE(persons(*w), restore ? QStringList{"Иванов И.И."} : QStringList());
        if (!restore)
            return;
        // Saved, they are the file's; the next run that ends without closing has nothing to offer.
        QVERIFY(w->SaveDataFile(false));
        w.reset();
        prompts.asked.clear();
        w = start();
        QVERIFY(w->started());
        // The reset above also skipped closing, yet nothing changed after the save, so nothing is
        // asked.
        QVERIFY(prompts.asked.isEmpty());
        QCOMPARE(persons(*w), QStringList{"Иванов И.И."});
    }

    // The file changed by another program between a run that did not close and the one that
    // restores its changes: saving them asks before it writes over the other version.
    void restoredChangesOfAFileChangedMeanwhileAskBeforeTheSave()
    {
        const QString file = makeDataFile();
        {
            auto w = start();
            QVERIFY(w->started());
            addPerson(*w, "Иванов И.И.");
        }
        QProcess sync;
        // The shell receives the file as $0 and appends bytes to it, so the file no longer holds
        // what this program wrote.
        sync.start("sh", {"-c", R"(printf 'другая версия' >> "$0")", file});
        QVERIFY(sync.waitForFinished(30000));
        QCOMPARE(sync.exitCode(), 0);
        // Kept to prove that the cancelled save leaves the other program's version byte for byte.
        const QByteArray theirs = readFile(file);
        prompts.confirms.enqueue(true);
        auto w = start();
        QVERIFY(w->started());
        QCOMPARE(persons(*w), QStringList{"Иванов И.И."});
        prompts.asked.clear();
        // Cancel on the overwrite question makes SaveDataFile return false without writing.
        prompts.threeWay.enqueue(Prompts::Answer::Cancel);
        QVERIFY(!w->SaveDataFile(false));
        QCOMPARE(prompts.asked, QStringList{QStringLiteral("confirmOrCancel: Файл %1 был изменён другой программой "
                                                           "после открытия. Перезаписать его? («Нет» — сохранить под "
                                                           "другим именем)")
                                                .arg(QDir::toNativeSeparators(file))});
        QCOMPARE(readFile(file), theirs);
    }

    void nothingChangedNothingOffered()
    {
        const QString file = makeDataFile();
        {
            auto w = start();
            QVERIFY(w->started());
            // Switching views back and forth is not a change, so the run leaves nothing to offer.
            w->ShowView(1);
            w->ShowView(0);
        }
        auto w = start();
        QVERIFY(w->started());
        QVERIFY2(prompts.asked.isEmpty(), qPrintable(prompts.asked.join(", ")));
        QCOMPARE(w->dataFile().title(), file);
    }

    void newDataOfNoFileIsOfferedToo()
    {
        {
            auto w = start();
            QVERIFY(w->started());
            // No file loaded: the window runs on new data.
            QVERIFY(w->dataFile().title().isEmpty());
            addPerson(*w, "Петров П.П.");
        }
        prompts.confirms.enqueue(true);
        auto w = start();
        QVERIFY(w->started());
        // With no file, the question names the new data in place of a path.
        QCOMPARE(prompts.asked.value(0),
                 QStringLiteral("confirm: Найдены несохранённые изменения файла (новые данные, ещё не сохранённые в "
                                "файл). Восстановить?"));
        QVERIFY(w->dataFile().title().isEmpty());
        QVERIFY(!w->Dm()->DataSaved);
        QCOMPARE(persons(*w), QStringList{"Петров П.П."});
    }

    void encryptedFileAsksItsPasswordAgain()
    {
        const QString file = makeDataFile();
        {
            auto w = start();
            QVERIFY(w->started());
            // A password typed on the card and then saved gives the file that password; the later
            // checks rely on it.
            child<QLineEdit>(w->Card(), "EdPas")->setText("тайна");
            QVERIFY(w->SaveDataFile(false));
            addPerson(*w, "Сидоров С.С.");
        }
        // A wrong password first, then the right one.
        prompts.confirms.enqueue(true);
        // Two password dialogs are answered in order: the wrong password brings the error message
        // and a second dialog, which gets the right one.
        for (const char* typed : {"не та", "тайна"})
            prompts.modals.enqueue([typed](QDialog* d) {
                child<QLineEdit>(static_cast<TFormCard*>(d), "EdPas")->setText(QString::fromUtf8(typed));
                return int(QDialog::Accepted);
            });
        auto w = start();
        QVERIFY(w->started());
        QVERIFY(prompts.messages().contains("Пароль неверен !!!"));
        QCOMPARE(w->dataFile().title(), file);
        // The restored window keeps the password, so later saves use it.
        QCOMPARE(w->password(), QStringLiteral("тайна"));
        QCOMPARE(persons(*w), QStringList{"Сидоров С.С."});
    }

    void cancelledPasswordKeepsTheChangesAside()
    {
        const QString file = makeDataFile();
        QString working;
        {
            auto w = start();
            QVERIFY(w->started());
            child<QLineEdit>(w->Card(), "EdPas")->setText("тайна");
            QVERIFY(w->SaveDataFile(false));
            addPerson(*w, "Сидоров С.С.");
            working = w->workingFolder();
        }
        prompts.confirms.enqueue(true); // restore; the password is then cancelled
        auto w = start();
        QVERIFY(w->started());
        // With the restore accepted but no password given, the start goes on with new data.
        QVERIFY(w->dataFile().title().isEmpty()); // a new database instead
        const QString aside = prompts.messages().value(0);
        QVERIFY2(aside.startsWith("Пароль не введён. Несохранённые изменения оставлены в папке "), qPrintable(aside));
        // The path is the text after "папке ", without the one character that closes the message.
        const QString kept = aside.section("папке ", 1).chopped(1);
        // The database and its note are moved aside together, so a later start could still
        // recognise them.
        QVERIFY(QFileInfo(kept + "/DORVANA.DB").isFile());
        QVERIFY(QFileInfo(kept + "/recovery.ini").isFile());
    }

    void keptAsideUnderAFreeName()
    {
        const QString file = makeDataFile();
        QString working;
        {
            auto w = start();
            QVERIFY(w->started());
            child<QLineEdit>(w->Card(), "EdPas")->setText("тайна");
            QVERIFY(w->SaveDataFile(false));
            addPerson(*w, "Сидоров С.С.");
            working = w->workingFolder();
        }
        // Changes kept aside by earlier starts in the seconds this one will take.
        QStringList planted;
        const QDateTime now = QDateTime::currentDateTime();
        // Twenty-one folders in the naming scheme, one per second from one second before now to 19
        // after, so a name made from the start's own time alone would collide.
        for (int second = -1; second < 20; ++second) {
            const QString name = working + ".kept-" + now.addSecs(second).toString(QStringLiteral("yyyyMMdd-hhmmss"));
            QVERIFY(QDir().mkdir(name));
            writeFile(name + "/DORVANA.DB", "earlier changes");
            planted << name;
        }
        prompts.confirms.enqueue(true); // restore; the password is then cancelled
        auto w = start();
        QVERIFY(w->started());
        const QString aside = prompts.messages().value(0);
        QVERIFY2(aside.startsWith("Пароль не введён. Несохранённые изменения оставлены в папке "), qPrintable(aside));
        const QString kept = aside.section("папке ", 1).chopped(1);
        // The kept folder must be a fresh name, not one of the planted folders.
        QVERIFY(!planted.contains(kept));
        QVERIFY(QFileInfo(kept + "/DORVANA.DB").isFile());
        // The kept note still marks the changes as unsaved.
        QVERIFY(readFile(kept + "/recovery.ini").contains("unsaved=1"));
        for (const QString& name : std::as_const(planted))
            QCOMPARE(readFile(name + "/DORVANA.DB"), QByteArray("earlier changes"));
    }

    void changesThatCannotBeKeptAsideAreNotCleared()
    {
        makeDataFile();
        QString working;
        {
            auto w = start();
            QVERIFY(w->started());
            child<QLineEdit>(w->Card(), "EdPas")->setText("тайна");
            QVERIFY(w->SaveDataFile(false));
            addPerson(*w, "Сидоров С.С.");
            working = w->workingFolder();
        }
        // The password is cancelled, and nothing beside the working folder can be renamed.
        const QString folder = QFileInfo(working).absolutePath();
        bool immutable = false;
        prompts.confirms.enqueue(true);
        // Runs inside the password dialog of the start below: it makes the folder immutable and
        // then cancels the dialog.
        prompts.modals.enqueue([&](QDialog*) {
            immutable = setImmutable(folder, true);
            return int(QDialog::Rejected);
        });
        {
            auto w = start();
            // The attribute is cleared before any check can leave the function; otherwise the
            // temporary root could not be removed.
            if (immutable)
                QVERIFY(setImmutable(folder, false));
            else
                QSKIP("the immutable attribute cannot be set here");
            // The changes stay in the working folder and the start fails, rather than the changes
            // being cleared.
            QVERIFY(!w->started());
            QCOMPARE(prompts.messages().value(0),
                     QStringLiteral("Пароль не введён. Несохранённые изменения не удалось отложить (Нет прав доступа); "
                                    "они оставлены в папке %1 и будут предложены при следующем запуске.")
                         .arg(QDir::toNativeSeparators(working)));
        }
        // The next start offers them again, and with the password they are back.
        prompts.asked.clear();
        prompts.confirms.enqueue(true);
        // This time the password is given, so the changes kept in place come back.
        prompts.modals.enqueue([](QDialog* d) {
            child<QLineEdit>(static_cast<TFormCard*>(d), "EdPas")->setText("тайна");
            return int(QDialog::Accepted);
        });
        auto w = start();
        QVERIFY(w->started());
        QCOMPARE(persons(*w), QStringList{"Сидоров С.С."});
    }

    // The private folder open to others for writing: what lies there may be anybody's.
    void aStateFolderOthersCouldWriteIsNotTrusted_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addRow("open to all") << 0777;
        QTest::addRow("open to the group") << 0770;
    }
    void aStateFolderOthersCouldWriteIsNotTrusted()
    {
        QFETCH(int, mode);
        // Layout under the state folder: the program's folder, a working folder named DAZAZORI,
        // and a lock file beside it.
        const QString state = root->filePath("state"), ours = state + "/dorvana", planted = ours + "/DAZAZORI";
        QVERIFY(QDir().mkpath(planted));
        QVERIFY(unpackTemplate(planted));
        // The note's path is percent-encoded, with %2F standing for '/'.
        writeFile(planted + "/recovery.ini",
                  "dorvana-recovery 1\npath=%2Fhome%2Fher%2Fher.den\nencrypted=0\nunsaved=1\n");
        writeFile(planted + "/DORVANA.DB-journal", "her journal");
        writeFile(ours + "/DAZAZORI.lck", "1\nDorvana\nsomewhere\n");
        // Snapshot of the planted files, to prove later that they were moved aside unopened and
        // unchanged.
        const QMap<QString, QByteArray> hers = contentsOf(planted);
        // Gives the program's folder the row's mode, which lets the group, or everyone, write in
        // it.
        QCOMPARE(::chmod(QFile::encodeName(ours).constData(), static_cast<mode_t>(mode)), 0);
        // For this scope, XDG_STATE_HOME points at the planted tree and XDG_RUNTIME_DIR is empty.
        // The cleared tempFolder leaves the program to choose its own location, which is the
        // planted working path.
        const EnvSetting stateHome("XDG_STATE_HOME", QFile::encodeName(state));
        const EnvSetting runtime("XDG_RUNTIME_DIR", QByteArray());
        MainEnvironment e = scratchEnvironment(*root, prompts);
        e.tempFolder.clear();
        auto w = std::make_unique<TFormMain>(e);
        QVERIFY(w->started());
        // The same working path is used again once the old contents have been moved away.
        QCOMPARE(w->workingFolder(), planted);
        QVERIFY(w->dataFile().title().isEmpty());
        // The folder is tightened to owner-only access.
        QCOMPARE(modeOf(ours), 0700);
        // Nothing offered, nothing of hers opened or cleared: all of it lies aside, named.
        const QStringList messages = prompts.messages();
        // The only question recorded is the message itself; no restore is offered.
        QCOMPARE(prompts.asked.size(), 1);
        QCOMPARE(messages.size(), 1);
        const QString prefix =
            QStringLiteral("Папка %1 была открыта для записи другим пользователям, поэтому то, что в "
                           "ней лежало, не открывалось и отложено: ")
                .arg(QDir::toNativeSeparators(ours));
        QVERIFY2(messages[0].startsWith(prefix), qPrintable(messages[0]));
        QVERIFY2(messages[0].endsWith(". Теперь папка доступна только вам."), qPrintable(messages[0]));
        // Takes the comma-separated list between the prefix and ". Теперь", giving the two paths
        // moved aside.
        const QStringList aside = messages[0].mid(prefix.size()).section(". Теперь", 0, 0).split(", ");
        QCOMPARE(aside.size(), 2);
        QVERIFY2(aside[0].startsWith(planted + ".untrusted-"), qPrintable(aside[0]));
        QVERIFY2(aside[1].startsWith(planted + ".lck.untrusted-"), qPrintable(aside[1]));
        // The moved folder holds exactly the planted files, so nothing of hers was opened or
        // cleared.
        QCOMPARE(contentsOf(aside[0]), hers);
        QCOMPARE(readFile(aside[1]), QByteArray("1\nDorvana\nsomewhere\n"));
        w->setStartStop(true);
        w->CloseDataFile();
    }

    // A folder of the program's name that is not the user's own is never used.
    void aStateFolderNotTheUsersOwnIsPassedOver_data()
    {
        QTest::addColumn<bool>("link"); // else another user's folder
        QTest::addRow("a link") << true;
        QTest::addRow("another user's folder") << false;
    }
    void aStateFolderNotTheUsersOwnIsPassedOver()
    {
        QFETCH(bool, link);
        // Giving a folder to another owner needs root, so that row is skipped for other users.
        if (!link && ::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        const QString state = root->filePath("state"), ours = state + "/dorvana";
        // For a link, the data lies in a separate folder reached through a symbolic link;
        // otherwise it lies in the program's own folder, which is given to another owner.
        const QString theirs = link ? root->filePath("theirs") : ours;
        QVERIFY(QDir().mkpath(theirs + "/DAZAZORI"));
        QVERIFY(unpackTemplate(theirs + "/DAZAZORI"));
        writeFile(theirs + "/DAZAZORI/recovery.ini",
                  "dorvana-recovery 1\npath=%2Fhome%2Fher%2Fher.den\nencrypted=0\nunsaved=1\n");
        QCOMPARE(::chmod(QFile::encodeName(theirs).constData(), 0755), 0);
        if (link)
            QVERIFY(QDir().mkpath(state) && QFile::link(theirs, ours));
        else
            QCOMPARE(::chown(QFile::encodeName(theirs).constData(), 65534, 65534), 0);
        const QMap<QString, QByteArray> before = contentsOf(theirs + "/DAZAZORI");
        const QString tmp = root->filePath("systmp");
        QVERIFY(QDir().mkpath(tmp));
        const EnvSetting stateHome("XDG_STATE_HOME", QFile::encodeName(state));
        const EnvSetting runtime("XDG_RUNTIME_DIR", QByteArray());
        // TMPDIR decides where the fallback goes: the test expects a dorvana-<euid> folder under
        // systmp.
        const EnvSetting tmpdir("TMPDIR", QFile::encodeName(tmp));
        MainEnvironment e = scratchEnvironment(*root, prompts);
        e.tempFolder.clear();
        auto w = std::make_unique<TFormMain>(e);
        QVERIFY(w->started());
        const QString elsewhere = tmp + QString("/dorvana-%1").arg(::geteuid());
        QCOMPARE(w->workingFolder(), elsewhere + "/DAZAZORI");
        QCOMPARE(
            prompts.messages(),
            QStringList{QStringLiteral("Папка %1 не является вашей собственной папкой (это ссылка, файл или папка "
                                       "другого пользователя), поэтому программа ничего в ней не читает и не пишет. "
                                       "Данные будут распакованы в папку %2.")
                            .arg(QDir::toNativeSeparators(ours), QDir::toNativeSeparators(elsewhere))});
        // The single question is the message above; the planted note is not offered.
        QCOMPARE(prompts.asked.size(), 1); // nothing of hers offered
        QCOMPARE(contentsOf(theirs + "/DAZAZORI"), before);
        // The passed-over folder keeps its mode; the program did not change it.
        QCOMPARE(modeOf(theirs), 0755);
        w->setStartStop(true);
        w->CloseDataFile();
    }

    void leftoversOfCutOffSavesAreRemoved_data()
    {
        QTest::addColumn<bool>("atStart"); // else at the next save
        QTest::addRow("at the next start") << true;
        QTest::addRow("at the next save") << false;
    }
    void leftoversOfCutOffSavesAreRemoved()
    {
        QFETCH(bool, atStart);
        const QString file = makeDataFile();
        // Removed: hidden copies named after home, with an eight-character lowercase suffix after
        // .den or after .BAK. Kept below: a .swp suffix, the same suffix in capitals, and another
        // data file's name.
        const QStringList leftovers{".home.den.k3j4h5g6", ".home.BAK.0a9b8c7d"};
        const QStringList others{".home.den.swp", ".home.den.K3J4H5G6", ".other.den.k3j4h5g6"};
        auto plant = [&] {
            for (const QString& name : leftovers + others)
                writeFile(root->filePath(name), "half a save");
        };
        // Planted either before the start, or after it and just before a save.
        if (atStart)
            plant();
        auto w = start();
        QVERIFY(w->started());
        QCOMPARE(w->dataFile().title(), file);
        if (!atStart) {
            plant();
            addPerson(*w, "Иванов И.И.");
            QVERIFY(w->SaveDataFile(false));
        }
        for (const QString& name : leftovers)
            QVERIFY2(!QFileInfo::exists(root->filePath(name)), qPrintable(name));
        for (const QString& name : others)
            QCOMPARE(readFile(root->filePath(name)), QByteArray("half a save"));
    }

    void aChangeThatCannotBeNotedIsNotWritten()
    {
        makeDataFile();
        auto w = start();
        QVERIFY(w->started());
        // The note cannot be put in place: a folder stands where its new copy is written.
        QVERIFY(QDir().mkdir(w->workingFolder() + "/recovery.ini.new.ini"));
        Table& t = *w->Dm()->Tb_Person;
        t.insert();
        t.fieldByName("Name").setAsString("Никто Н.Н.");
        // The post fails with DbError when the note cannot be written. After cancel, the empty
        // table shows the row was not kept.
        QVERIFY_THROWS_EXCEPTION(DbError, t.post());
        t.cancel();
        QCOMPARE(persons(*w), QStringList());
        // With the blocking folder removed, posting works again on the same window.
        QVERIFY(QDir().rmdir(w->workingFolder() + "/recovery.ini.new.ini"));
        addPerson(*w, "Кто-то К.К.");
        QCOMPARE(persons(*w), QStringList{"Кто-то К.К."});
    }

    void anArchiveNeverBringsANote()
    {
        const QString file = makeDataFile();
        QTemporaryDir extra;
        writeFile(extra.filePath("recovery.ini"),
                  "dorvana-recovery 1\npath=%2Felsewhere.den\nencrypted=0\nunsaved=1\n");
        QProcess zip;
        zip.setWorkingDirectory(extra.path());
        // Adds a forged recovery.ini to the data file, which zip treats as an archive.
        zip.start("zip", {"-q", file, "recovery.ini"});
        QVERIFY(zip.waitForFinished());
        QCOMPARE(zip.exitCode(), 0);
        QTemporaryDir out;
        // Unpacking still gives 1, and the forged note is not extracted.
        QCOMPARE(ZipArchive::unpack(file, out.path(), {}, {}, nullptr), 1);
        QVERIFY(!QFileInfo::exists(out.filePath("recovery.ini")));
    }

    void unreadableLeftoversAreReportedAndCleared_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        QTest::addRow("a note of nonsense")
            << "note"
            << "Несохранённые изменения прошлого сеанса не удалось прочитать; они удалены.";
        QTest::addRow("a database of nonsense") << "database"
                                                << "Несохранённые изменения файла %1 повреждены и не могут быть "
                                                   "восстановлены; они удалены.";
    }
    void unreadableLeftoversAreReportedAndCleared()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        const QString file = makeDataFile();
        QString working;
        {
            auto w = start();
            QVERIFY(w->started());
            addPerson(*w, "Иванов И.И.");
            working = w->workingFolder();
        }
        if (damage == "note")
            writeFile(working + "/recovery.ini", "что-то не то\n");
        else
            writeFile(working + "/DORVANA.DB", QByteArray(8192, 'x'));
        auto w = start();
        QVERIFY(w->started());
        QCOMPARE(prompts.messages(),
                 QStringList{message.contains("%1") ? message.arg(QDir::toNativeSeparators(file)) : message});
        QCOMPARE(w->dataFile().title(), file);
        // The file opens as saved, and the unreadable changes are not in the table.
        QVERIFY(w->Dm()->DataSaved);
        QCOMPARE(persons(*w), QStringList());
    }

    // The program ended after a save had put the new file in place and before it could note so:
    // the changes are offered back, and saving them again asks nothing about another program,
    // for the file is the one this program wrote.
    void endedRightAfterTheSaveReplacedTheFile()
    {
        const QString file = makeDataFile();
        QByteArray note;
        QString working;
        {
            auto w = start();
            QVERIFY(w->started());
            addPerson(*w, "Иванов И.И.");
            working = w->workingFolder();
            // At the moment the save replaces the file, the hook copies the note as it then
            // stands.
            ZipArchive::setTestHook([&](ZipArchive::Moment moment, const QString&) {
                if (moment == ZipArchive::Moment::Replacing)
                    note = readFile(working + "/recovery.ini");
            });
            // Clears the hook when the block ends, even when a check returns early.
            const auto noHook = qScopeGuard([] { ZipArchive::setTestHook({}); });
            QVERIFY(w->SaveDataFile(false));
            // At that moment the note still says unsaved.
            QVERIFY(note.contains("unsaved=1"));
        }
        // As the note was when the run ended.
        writeFile(working + "/recovery.ini", note);
        prompts.asked.clear();
        prompts.confirms.enqueue(true);
        auto w = start();
        QVERIFY(w->started());
        QCOMPARE(prompts.asked, QStringList{question(file)});
        QCOMPARE(persons(*w), QStringList{"Иванов И.И."});
        addPerson(*w, "Петров П.П.");
        QVERIFY(w->SaveDataFile(false));
        // The second save adds no question: the file is still recognised as the one this program
        // wrote, so nothing is asked about another program.
        QCOMPARE(prompts.asked, QStringList{question(file)});
    }

    // The program killed at random moments of a day's work: every time the next start offers the
    // last change it reported as posted (or the file already has it), never a half-written one.
    void killedAtRandomMoments()
    {
        const QString file = makeDataFile();
        // A fixed seed, so every run of the test uses the same waits.
        QRandomGenerator random(20261210);
        int last = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess work;
            work.setProgram(QCoreApplication::applicationFilePath());
            // This same executable run in child mode; see main.
            work.setArguments({"--day-of-work", root->path()});
            work.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            work.start();
            QVERIFY(work.waitForStarted());
            // The kill comes at a random moment after the first change was told: on a busy machine
            // the child may need seconds before it posts anything at all.
            QVERIFY(work.waitForReadyRead(60000));
            // A random wait of 0 to 899 ms before the kill.
            QTest::qWait(int(random.bounded(900)));
            // On Unix, QProcess::kill sends SIGKILL, so the child gets no chance to close
            // anything.
            work.kill();
            QVERIFY(work.waitForFinished());
            const QList<QByteArray> told = work.readAllStandardOutput().split('\n');
            // Ends as the last number printed. The empty piece after the final newline is skipped.
            int reported = last;
            for (const QByteArray& line : told)
                if (!line.trimmed().isEmpty())
                    reported = line.trimmed().toInt();
            // Each round must get past the rows that came back in the round before.
            QVERIFY2(reported > last, "the day of work got nowhere before it was killed");
            prompts.asked.clear();
            // Queued even when nothing may be asked, because the file may already hold every row.
            prompts.confirms.enqueue(true);
            auto w = start();
            QVERIFY(w->started());
            QCOMPARE(w->dataFile().title(), file);
            const QStringList names = persons(*w);
            // Posted but not yet told is possible; told but lost is not.
            QVERIFY2(names.size() == reported || names.size() == reported + 1,
                     qPrintable(QString("%1 rows after %2 told").arg(names.size()).arg(reported)));
            for (int i = 0; i < names.size(); ++i)
                QCOMPARE(names[i], QStringLiteral("Человек %1").arg(i + 1, 5, 10, QLatin1Char('0')));
            {
                auto db = Database::acquire(w->workingFolder());
                // SQLite's quick_check returns the single row "ok" when the database is
                // consistent, which rules out a half-written database.
                Statement check = db->prepareOnce("PRAGMA quick_check");
                QVERIFY(check.step());
                QCOMPARE(check.column(0).toString(), QStringLiteral("ok"));
            }
            qInfo("round %d: %d told, %lld back, asked %s", round, reported, qlonglong(names.size()),
                  qPrintable(prompts.asked.value(0).left(20)));
            // The next round's child starts from these rows.
            last = int(names.size());
            // What came back is kept for the next round.
            const bool saved = w->SaveDataFile(false);
            QVERIFY2(saved, qPrintable(prompts.asked.join(" | ")));
            w->setStartStop(true);
            w->CloseDataFile();
        }
    }
};

int main(int argc, char** argv)
{
    // Widgets need a QApplication in both modes.
    QApplication app(argc, argv);
    // Child mode returns here, before the test mode of QStandardPaths is switched on for the
    // tests.
    if (argc == 3 && QByteArray(argv[1]) == "--day-of-work")
        return dayOfWork(QString::fromLocal8Bit(argv[2]));
    QStandardPaths::setTestModeEnabled(true);
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
