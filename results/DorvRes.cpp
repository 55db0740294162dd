/*
 * Shows an account's income, expense and balance grouped by drill-down levels: a grid of groups on
 * the left, charts on the right and a statement pane below that can be folded away. RebuildResults
 * turns `state` and the toolbar and menu choices into SQL for QRes, opens it, fills the totals and
 * then calls QResAfterScroll. QResAfterScroll records the current group in `state` and derives the
 * statement filter, which applyDetailFilter passes to Tb_Detail. ApplyDetailRange opens Tb_Detail
 * over m_account and the DateFrom..DateTo range. setAccount and setRange must be called before the
 * first show, because showEvent runs the first rebuild only once and reads Lab's text to choose
 * between results mode and statement-only mode.
 */
#include "DorvRes.h"

#include "ChartPrinter.h"
#include "DorvRpt.h"
#include "ResultCharts.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/DorvDm.h"
#include "data/KeptSums.h"
#include "data/Query.h"
#include "data/SuspendControls.h"
#include "data/Table.h"
#include "data/TableModel.h"
#include "util/Clock.h"
#include "util/DateScale.h"
#include "util/Money.h"
#include "util/Prompts.h"
#include "util/Swallowed.h"
#include "widgets/DbGrid.h"
#include "widgets/ErrorGuard.h"
#include "widgets/GridExport.h"
#include "widgets/WaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include <tuple>

namespace dorv {

namespace {

// Marks the header of the column the rows are sorted by; the name column starts marked to match
// the default sort by name.
const QColor Maroon(128, 0, 0);

// Builds a named tool button. Callers set the "tag" property separately when a handler needs it.
QToolButton* toolButton(const QString& name, const QString& text, const QString& hint, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

// The integer "tag" stored on each action is read back by the handlers: a sort column for the sort
// items and an analysis mode for the analysis items.
QAction* menuItem(QMenu* menu, const char* name, const QString& caption, int tag)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty("tag", tag);
    return a;
}

// Formats an integer day, as held in DateFrom and DateTo, for the date buttons and the report
// titles.
QString dayText(int day) { return dateOfDay(day).toString(QStringLiteral("dd.MM.yyyy")); }

} // namespace

// The construction order matters: QRes must exist before buildLeft wraps it in a model, Charts
// must exist before buildDetail asks it for the price chart, and buildMenu needs DBGDet and
// Tb_Detail from buildDetail.
TFormRest::TFormRest(Services& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_chartPrinter(std::make_unique<TChartPrinter>(*host.prompts))
{
    setObjectName(QStringLiteral("TFormRest"));
    setWindowTitle(QStringLiteral("Итоги..."));
    resize(726, 550);

    // Columns D and C hold the group sums as floats. Amount is not read from the database;
    // onCalcFields derives it for each record.
    QRes = new Query(QStringLiteral("QRes"), this);
    QRes->addField(QStringLiteral("id"), FieldType::SmallInt).setVisible(false);
    QRes->addField(QStringLiteral("nm"), FieldType::Text, 30).setDisplayWidth(20).setLabel(QStringLiteral("Что"));
    QRes->addField(QStringLiteral("D"), FieldType::Float)
        .setDisplayFormat(QStringLiteral("0.00"))
        .setLabel(QStringLiteral("Доходы"));
    QRes->addField(QStringLiteral("C"), FieldType::Float)
        .setDisplayFormat(QStringLiteral("0.00"))
        .setLabel(QStringLiteral("Расходы"));
    QRes->addCalculatedField(QStringLiteral("Amount"), FieldType::Float)
        .setDisplayFormat(QStringLiteral("0.00"))
        .setLabel(QStringLiteral("Баланс"));
    // An initial text from the default state and default choices is set before the parameter
    // types, which are looked up by name in it. RebuildResults replaces the text on every rebuild.
    QRes->setSql(RebuildResultsText(state, ResultsChoices()));
    QRes->paramByName(QStringLiteral("d1")).type = FieldType::Date;
    QRes->paramByName(QStringLiteral("d2")).type = FieldType::Date;
    QRes->paramByName(QStringLiteral("id_account")).type = FieldType::SmallInt;
    // Without a data module the query gets no database name, and keepsSums also answers false.
    if (m_host.dm)
        QRes->setDatabaseName(m_host.dm->Tb_Hist->databaseName());
    // A balance exists when some sum does: income less expense, a missing sum counting as none.
    QRes->onCalcFields = [](Dataset& d) {
        const Field& dt = d.fieldByName(QStringLiteral("D"));
        const Field& ct = d.fieldByName(QStringLiteral("C"));
        Field& amount = d.fieldByName(QStringLiteral("Amount"));
        // Working in ten-thousandths keeps the subtraction exact in integers. For example, D 10.5
        // and C 3.25 give 105000 - 32500 = 72500, which converts back to 7.25.
        if (dt.isNull() && ct.isNull())
            amount.clear();
        else
            amount.setValue(fromTenThousandths(toTenThousandths(dt.asFloat()) - toTenThousandths(ct.asFloat())));
    };
    // Each cursor move on QRes re-derives the statement for the new group. While a rebuild is
    // running, QResAfterScroll returns at once because Rebuilding is set.
    QRes->afterScroll = [this](Dataset&) { runGuarded(*m_host.prompts, [this] { QResAfterScroll(); }); };

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    buildTools();
    outer->addWidget(PanRest);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter"));
    buildLeft();
    splitter->addWidget(PanLeft);
    PgChart = new QStackedWidget(splitter);
    PgChart->setObjectName(QStringLiteral("PgChart"));
    Charts = new TResultCharts(PgChart);
    splitter->addWidget(PgChart);
    // Extra width goes to the charts. The starting split of 333 + 393 equals the dialog's width of
    // 726.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({333, 393});
    outer->addWidget(splitter, 1);
    m_splitter = splitter;
    buildDetail();
    outer->addWidget(PgDetail);
    buildMenu();
    // The charts report which chart's print button was pressed, and that tag is passed on to
    // printChart.
    connectGuarded(Charts, &TResultCharts::printClicked, this, *m_host.prompts, [this](int tag) { printChart(tag); });

    // F9 opens the host's calculator from anywhere in this window, not only from the widget that
    // has focus.
    auto* calc = new QShortcut(QKeySequence(Qt::Key_F9), this);
    calc->setContext(Qt::WindowShortcut);
    connect(calc, &QShortcut::activated, this, [this] { m_host.calculator(); });
    DBGRes->setFocus();
}

// QRes is a child of the dialog and is destroyed after this body runs. Detaching the grids' models
// and clearing afterScroll keeps its teardown from calling back into the partly destroyed dialog.
TFormRest::~TFormRest()
{
    DBGRes->setModel(nullptr);
    DBGDet->setModel(nullptr);
    QRes->afterScroll = nullptr;
}

void TFormRest::buildTools()
{
    PanRest = new QWidget(this);
    PanRest->setObjectName(QStringLiteral("PanRest"));
    PanRest->setMinimumHeight(41);
    auto* row = new QHBoxLayout(PanRest);
    row->setContentsMargins(2, 2, 2, 2);
    m_dimensions = new QActionGroup(this);
    ButWhat = toolButton(QStringLiteral("ButWhat"), QStringLiteral("Что"), QStringLiteral("Что?"), PanRest);
    ButWho = toolButton(QStringLiteral("ButWho"), QStringLiteral("Кто"), QStringLiteral("Кто?"), PanRest);
    ButWhere = toolButton(QStringLiteral("ButWhere"), QStringLiteral("Где"), QStringLiteral("Где?"), PanRest);
    // Two groups share the panel: the dimension buttons and the detail pane's page buttons. Each
    // keeps its own one button down, so neither may be left to the panel-wide auto-exclusion.
    auto* dimensions = new QButtonGroup(PanRest);
    int tag = 0;
    for (QToolButton* b : {ButWhat, ButWho, ButWhere}) {
        b->setCheckable(true);
        dimensions->addButton(b);
        b->setFixedSize(37, 37);
        b->setProperty("tag", tag);
        // Tags 0, 1 and 2 follow the button order and become the Dimension values that
        // dimensionClicked stores for the current drill step.
        const Dimension d = Dimension(tag++);
        connectGuarded(b, &QToolButton::clicked, this, *m_host.prompts, [this, d] { dimensionClicked(d); });
        row->addWidget(b);
    }
    ButWhat->setChecked(true);
    ButUp = toolButton(QStringLiteral("ButUp"), QStringLiteral("↑"), QStringLiteral("Вверх на уровень"), PanRest);
    // RebuildResults enables the up button from the drill view once a step above the first is
    // reached.
    ButUp->setEnabled(false);
    ButDn = toolButton(QStringLiteral("ButDn"), QStringLiteral("↓"), QStringLiteral("Вниз на уровень"), PanRest);
    // The down button's tag follows state.DrillStep; RebuildResults updates it on every rebuild.
    ButDn->setProperty("tag", 1);
    connectGuarded(ButUp, &QToolButton::clicked, this, *m_host.prompts, [this] { drillUp(); });
    connectGuarded(ButDn, &QToolButton::clicked, this, *m_host.prompts, [this] { drillDown(); });
    CbReal = new QComboBox(PanRest);
    CbReal->setObjectName(QStringLiteral("CbReal"));
    // The item index is used as choices.kind and as the kind passed to DetailFilterText: 0 for
    // real, 1 for planned, 2 for all.
    CbReal->addItems({QStringLiteral("Реальные"), QStringLiteral("Планируемые"), QStringLiteral("Все")});
    QFont boldItalic = CbReal->font();
    boldItalic.setBold(true);
    boldItalic.setItalic(true);
    CbReal->setFont(boldItalic);
    // QComboBox::activated fires only on a user's choice, so the setCurrentIndex call in showEvent
    // does not trigger a second rebuild.
    connectGuarded(CbReal, &QComboBox::activated, this, *m_host.prompts, [this] { RebuildResults(); });
    // ButDetail's width of 100 or more marks the statement pane as folded away; ButDetailClick
    // uses this width as its toggle state.
    ButDetail = toolButton(QStringLiteral("ButDetail"), QStringLiteral("Выписка"), QString(), PanRest);
    QFont bold = ButDetail->font();
    bold.setBold(true);
    ButDetail->setFont(bold);
    ButDetail->setMinimumWidth(100);
    connectGuarded(ButDetail, &QToolButton::clicked, this, *m_host.prompts, [this] { ButDetailClick(); });
    ButTable = toolButton(QStringLiteral("ButTable"), QStringLiteral("Таблица"), QStringLiteral("Таблица"), PanRest);
    // The page buttons' tags 0 and 1 equal the indexes of ShDet and ShPrice in PgDetail. Both
    // buttons stay hidden until the pane is shown.
    ButTable->setProperty("tag", 0);
    ButPrice = toolButton(QStringLiteral("ButPrice"), QStringLiteral("Цены"), QStringLiteral("Цены"), PanRest);
    ButPrice->setProperty("tag", 1);
    auto* pages = new QButtonGroup(PanRest);
    for (QToolButton* b : {ButTable, ButPrice}) {
        b->setCheckable(true);
        pages->addButton(b);
        b->setVisible(false);
        const int t = b->property("tag").toInt();
        connectGuarded(b, &QToolButton::clicked, this, *m_host.prompts, [this, t] { pageClicked(t); });
    }
    ButTable->setChecked(true);
    Lab = new QLabel(PanRest);
    Lab->setObjectName(QStringLiteral("Lab"));
    Lab->setWordWrap(true);
    QPalette navy = Lab->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Lab->setPalette(navy);
    auto* dates = new QVBoxLayout;
    dates->setSpacing(0);
    // Tags 1 and 2 tell dateClicked whether to change DateFrom or DateTo. The button texts come
    // from showDates.
    ButDate1 = toolButton(QStringLiteral("ButDate1"), QString(), QStringLiteral("с..."), PanRest);
    ButDate1->setProperty("tag", 1);
    ButDate2 = toolButton(QStringLiteral("ButDate2"), QString(), QStringLiteral("по..."), PanRest);
    ButDate2->setProperty("tag", 2);
    for (QToolButton* b : {ButDate1, ButDate2}) {
        b->setAutoRaise(true);
        const int t = b->property("tag").toInt();
        connectGuarded(b, &QToolButton::clicked, this, *m_host.prompts, [this, t] { dateClicked(t); });
        dates->addWidget(b);
    }
    // Fixes the left-to-right order of the remaining controls. The label takes the spare width,
    // and the two date buttons sit stacked at the right end.
    for (QWidget* w :
         {static_cast<QWidget*>(ButUp), static_cast<QWidget*>(ButDn), static_cast<QWidget*>(CbReal),
          static_cast<QWidget*>(ButDetail), static_cast<QWidget*>(ButTable), static_cast<QWidget*>(ButPrice)})
        row->addWidget(w);
    row->addWidget(Lab, 1);
    row->addLayout(dates);
}

void TFormRest::buildDetail()
{
    // The statement reads the history table directly, filtered to one group by QResAfterScroll and
    // limited to the date range by ApplyDetailRange.
    Tb_Detail = new Table(QStringLiteral("Tb_Detail"), QStringLiteral("TB_HIST"), this);
    Table& t = *Tb_Detail;
    using FT = FieldType;
    // The three category lookups share the items table, its key and its name column, and differ
    // only in the level field they follow.
    const QString items = QStringLiteral("TB_ITEMS"), itm = QStringLiteral("ID_ITM"), name = QStringLiteral("ITM");
    t.addField(QStringLiteral("ID_ACCOUNT"), FT::SmallInt).setRequired(true).setVisible(false);
    t.addField(QStringLiteral("DATE_REAL"), FT::Date).setLabel(QStringLiteral("Дата")).setDisplayWidth(9);
    t.addField(QStringLiteral("DATE_CREATE"), FT::DateTime).setRequired(true).setVisible(false);
    t.addLookupField(QStringLiteral("Category"), 30, QStringLiteral("Level1"), items, itm, name)
        .setLabel(QStringLiteral("Категория"))
        .setDisplayWidth(15);
    t.addLookupField(QStringLiteral("Item"), 30, QStringLiteral("Level2"), items, itm, name)
        .setLabel(QStringLiteral("Группа"))
        .setDisplayWidth(13);
    t.addLookupField(QStringLiteral("Article"), 30, QStringLiteral("Level3"), items, itm, name)
        .setLabel(QStringLiteral("Предмет"))
        .setDisplayWidth(15);
    for (const auto& [field, label, width] :
         {std::tuple{"DT", "Приход", 11}, {"CT", "Расход", 11}, {"PRICE", "Цена", 12}})
        t.addField(QString::fromLatin1(field), FT::Float)
            .setDisplayFormat(QStringLiteral("0.00"))
            .setLabel(QString::fromUtf8(label))
            .setDisplayWidth(width);
    t.addLookupField(QStringLiteral("Person"), 20, QStringLiteral("ID_Person"), QStringLiteral("TB_PERSON"),
                     QStringLiteral("Id_Person"), QStringLiteral("Name"))
        .setLabel(QStringLiteral("Кто?"))
        .setDisplayWidth(18);
    t.addLookupField(QStringLiteral("Firm"), 15, QStringLiteral("ID_Firm"), QStringLiteral("TB_FIRM"),
                     QStringLiteral("Id_Firm"), QStringLiteral("Firm"))
        .setLabel(QStringLiteral("Где?"))
        .setDisplayWidth(18);
    // REF_ACCOUNT is the key field behind the visible Ref_Acc lookup.
    t.addField(QStringLiteral("REF_ACCOUNT"), FT::SmallInt).setVisible(false);
    t.addLookupField(QStringLiteral("Ref_Acc"), 20, QStringLiteral("Ref_Account"), QStringLiteral("TB_ACCOUNT"),
                     QStringLiteral("Id_Account"), QStringLiteral("Account"))
        .setLabel(QStringLiteral("Кор.счёт"))
        .setDisplayWidth(24);
    // Kind, together with ID_ACCOUNT, DATE_REAL and DATE_CREATE, forms the key that gotoOperation
    // looks up in the main history.
    t.addField(QStringLiteral("Kind"), FT::Text, 1).setVisible(false);
    // These hidden keys feed the category, person and firm lookups declared above.
    for (const char* field : {"Level1", "Level2", "Level3", "ID_Person", "ID_Firm"})
        t.addField(QString::fromLatin1(field), FT::SmallInt).setVisible(false);
    // Filtering is switched on once here; after that only the filter text changes, through
    // setFilter.
    t.setFiltered(true);
    if (m_host.dm)
        t.setDatabaseName(m_host.dm->Tb_Hist->databaseName());

    PgDetail = new QStackedWidget(this);
    PgDetail->setObjectName(QStringLiteral("PgDetail"));
    // The fixed height applies in results mode; showStatementOnly removes it so the pane can fill
    // the window.
    PgDetail->setFixedHeight(202);
    PgDetail->setVisible(false);
    ShDet = new QWidget(PgDetail);
    ShDet->setObjectName(QStringLiteral("ShDet"));
    auto* det = new QVBoxLayout(ShDet);
    det->setContentsMargins(0, 0, 0, 0);
    det->setSpacing(0);
    DBGDet = new TDbGrid(QStringLiteral("DBGDet"), 2, ShDet);
    DBGDet->setGridModel(new TableModel(Tb_Detail, this));
    // Double-clicking or pressing Enter on a statement row moves the main window's history to that
    // operation.
    for (auto signal : {&TDbGrid::rowDoubleClicked, &TDbGrid::enterPressed})
        connectGuarded(DBGDet, signal, this, *m_host.prompts, [this] { gotoOperation(); });
    connect(DBGDet, &TDbGrid::readFailed, this, [this](const QString& message) { m_host.prompts->error(message); });
    det->addWidget(DBGDet, 1);
    SbDet = new QStatusBar(ShDet);
    SbDet->setObjectName(QStringLiteral("SbDet"));
    SbDet->setSizeGripEnabled(false);
    // Panel 0 carries a fixed caption. showStatementOnly fills panels 1 to 3 with the row count
    // and the DT and CT sums, which is why panels 2 and 3 are right-aligned.
    const int widths[] = {100, 230, 75, 75, 50};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(i == 0 ? QStringLiteral("Всего строк:") : QString(), SbDet);
        panel->setObjectName(QStringLiteral("SbDetPanel%1").arg(i));
        QFont bold = panel->font();
        bold.setBold(true);
        panel->setFont(bold);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        if (i == 2 || i == 3)
            panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SbDet->addWidget(panel);
    }
    // The statement's status bar is shown only in statement-only mode.
    SbDet->setVisible(false);
    det->addWidget(SbDet);
    ShPrice = new QWidget(PgDetail);
    ShPrice->setObjectName(QStringLiteral("ShPrice"));
    auto* price = new QVBoxLayout(ShPrice);
    price->setContentsMargins(0, 0, 0, 0);
    // Charts supplies the price chart; reloadPrices feeds it from the statement rows.
    DBChPrice = Charts->makePriceChart(ShPrice);
    price->addWidget(DBChPrice);
    // The order of these two calls gives ShDet index 0 and ShPrice index 1, matching the page
    // buttons' tags.
    PgDetail->addWidget(ShDet);
    PgDetail->addWidget(ShPrice);
}

void TFormRest::buildLeft()
{
    PanLeft = new QWidget(this);
    PanLeft->setObjectName(QStringLiteral("PanLeft"));
    auto* column = new QVBoxLayout(PanLeft);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    DBGRes = new TDbGrid(QStringLiteral("DBGRes"), 0, PanLeft);
    DBGRes->usePlainTitles();
    m_model = new TableModel(QRes, this);
    // Grid columns 0 to 3 are nm, D, C and Amount. Columns 1 to 3 are therefore also the analysis
    // modes, and columns 0 to 2 the sort tags.
    m_model->setColumns({QStringLiteral("nm"), QStringLiteral("D"), QStringLiteral("C"), QStringLiteral("Amount")});
    DBGRes->setGridModel(m_model);
    m_model->setHeaderRole(0, Qt::ForegroundRole, Maroon);
    DBGRes->setContextMenuPolicy(Qt::CustomContextMenu);
    // drillDown checks whether ButDn is enabled, so a row the next step cannot open does nothing.
    for (auto signal : {&TDbGrid::rowDoubleClicked, &TDbGrid::enterPressed})
        connectGuarded(DBGRes, signal, this, *m_host.prompts, [this] { drillDown(); });
    connect(DBGRes, &TDbGrid::readFailed, this, [this](const QString& message) { m_host.prompts->error(message); });
    // Clicking the header of a sum column picks it for analysis. Clicks on the name column are
    // ignored.
    connectGuarded(DBGRes->horizontalHeader(), &QHeaderView::sectionClicked, this, *m_host.prompts,
                   [this](int section) {
                       if (section >= 1 && section <= 3)
                           SetAnalysisMode(section);
                   });
    column->addWidget(DBGRes, 1);
    auto* bottom = new QHBoxLayout;
    TbPm = toolButton(QStringLiteral("TbPm"), QStringLiteral("▼"), QStringLiteral("Выбор режима..."), PanLeft);
    TbPm->setPopupMode(QToolButton::InstantPopup);
    bottom->addWidget(TbPm);
    Sb = new QStatusBar(PanLeft);
    Sb->setObjectName(QStringLiteral("Sb"));
    Sb->setSizeGripEnabled(false);
    // Panels 1 to 3 show the totals of D, C and Amount written by UpdateResultTotals and read by
    // panelText. Panel 0 stays empty.
    const int widths[] = {50, 67, 67, 67, 50};
    for (int i = 0; i < 5; ++i) {
        auto* panel = new QLabel(Sb);
        panel->setObjectName(QStringLiteral("SbPanel%1").arg(i));
        QFont bold = panel->font();
        bold.setBold(true);
        panel->setFont(bold);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMinimumWidth(widths[i]);
        panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        Sb->addWidget(panel);
    }
    bottom->addWidget(Sb, 1);
    column->addLayout(bottom);
}

void TFormRest::buildMenu()
{
    Pm = new QMenu(this);
    Pm->setObjectName(QStringLiteral("Pm"));
    QMenu* sort = Pm->addMenu(QStringLiteral("&Сортировать"));
    sort->menuAction()->setObjectName(QStringLiteral("mpSort"));
    auto* sortGroup = new QActionGroup(this);
    // The sort tags 0, 1 and 2 become choices.sort and select which header sortClicked colours.
    mpSortName = menuItem(sort, "mpSortName", QStringLiteral("&Наименование"), 0);
    mpSortDebit = menuItem(sort, "mpSortDebit", QStringLiteral("&Доходы"), 1);
    mpSortCredit = menuItem(sort, "mpSortCredit", QStringLiteral("&Расходы"), 2);
    for (QAction* a : {mpSortName, mpSortDebit, mpSortCredit}) {
        a->setCheckable(true);
        sortGroup->addAction(a);
        connectGuarded(a, &QAction::triggered, this, *m_host.prompts, [this, a] { sortClicked(a); });
    }
    mpSortName->setChecked(true);
    Pm->addSeparator();
    QMenu* analys = Pm->addMenu(QStringLiteral("&Анализировать"));
    analys->menuAction()->setObjectName(QStringLiteral("mpAnalys"));
    auto* analysGroup = new QActionGroup(this);
    // The analysis tags 1 to 3 are grid column numbers, so these items and the header clicks reach
    // the same SetAnalysisMode.
    mpAnalysDebit = menuItem(analys, "mpAnalysDebit", QStringLiteral("&Доходы"), 1);
    mpAnalysCredit = menuItem(analys, "mpAnalysCredit", QStringLiteral("&Расходы"), 2);
    mpAnalysBalance = menuItem(analys, "mpAnalysBalance", QStringLiteral("&Баланс"), 3);
    for (QAction* a : {mpAnalysDebit, mpAnalysCredit, mpAnalysBalance}) {
        a->setCheckable(true);
        analysGroup->addAction(a);
        const int mode = a->property("tag").toInt();
        connectGuarded(a, &QAction::triggered, this, *m_host.prompts, [this, mode] { SetAnalysisMode(mode); });
    }
    mpAnalysCredit->setChecked(true);
    Pm->addSeparator();
    // The tag holds the limit itself, starting at 0. mpLimitValueClick replaces it with a 64-bit
    // value, which limitValue reads.
    mpLimitValue = menuItem(Pm, "mpLimitValue", QStringLiteral("&Значение границы = 0"), 0);
    connectGuarded(mpLimitValue, &QAction::triggered, this, *m_host.prompts, [this] { mpLimitValueClick(); });
    QMenu* limits = Pm->addMenu(QStringLiteral("&Ограничить"));
    limits->menuAction()->setObjectName(QStringLiteral("mpLimits"));
    mpLimitDebit = menuItem(limits, "mpLimitDebit", QStringLiteral("&Доходы"), 0);
    mpLimitCredit = menuItem(limits, "mpLimitCredit", QStringLiteral("&Расходы"), 0);
    // The limit items are not in an action group, so both can be on at once. Each toggle rebuilds
    // at once with the current limit value.
    for (QAction* a : {mpLimitDebit, mpLimitCredit}) {
        a->setCheckable(true);
        connectGuarded(a, &QAction::triggered, this, *m_host.prompts, [this] { RebuildResults(); });
    }
    Pm->addSeparator();
    mpPrint = menuItem(Pm, "mpPrint", QStringLiteral("&Печать..."), 0);
    // Errors of building or previewing the report are not worth a word: the window stays as it was.
    connect(mpPrint, &QAction::triggered, this, [this] {
        try {
            mpPrintClick();
        } catch (...) {
            // Errors of building or previewing the report are not worth a word: the window stays as it was.
            noteSwallowed("printing the results");
        }
    });
    Pm->addSeparator();
    mpResExport = menuItem(Pm, "mpResExport", QStringLiteral("&Экспорт..."), 0);
    connectGuarded(mpResExport, &QAction::triggered, this, *m_host.prompts, [this] { exportResults(); });
    PmDet = new QMenu(this);
    PmDet->setObjectName(QStringLiteral("PmDet"));
    mpDetExport = menuItem(PmDet, "mpDetExport", QStringLiteral("&Экспорт..."), 0);
    connectGuarded(mpDetExport, &QAction::triggered, this, *m_host.prompts, [this] { exportStatement(); });
    // Ctrl+E exports what the grid with the focus shows.
    for (auto [action, grid] : {std::pair{mpResExport, DBGRes}, std::pair{mpDetExport, DBGDet}}) {
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        // With this context each Ctrl+E action fires only while its own grid or one of its
        // children has focus, so the two actions sharing the key do not clash.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setShortcutVisibleInContextMenu(true);
        grid->addAction(action);
    }
    DBGDet->setContextMenuPolicy(Qt::CustomContextMenu);
    // The statement's menu appears only when the statement has rows to export.
    connect(DBGDet, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (Tb_Detail->active() && !Tb_Detail->isEmpty())
            PmDet->popup(DBGDet->viewport()->mapToGlobal(at));
    });
    TbPm->setMenu(Pm);
    // The results menu appears only when the current group has at least one sum, as RowHasData
    // records.
    connect(DBGRes, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (RowHasData)
            Pm->popup(DBGRes->viewport()->mapToGlobal(at));
    });
    // Colours the sum columns for the starting analysis mode.
    applyColumnColours();
}

qint64 TFormRest::limitValue() const { return mpLimitValue->property("tag").toLongLong(); }

// Lab's text also selects the mode: showEvent opens statement-only mode when it is empty. The
// account parameter takes effect at the next open of QRes.
void TFormRest::setAccount(const QString& line, qint64 accountId)
{
    Lab->setText(line);
    m_account = accountId;
    QRes->paramByName(QStringLiteral("id_account")).setAsInteger(accountId);
}

// In results mode this filter lasts only until the next QResAfterScroll, which replaces it with
// the current group's filter.
void TFormRest::setStatementFilter(const QString& filter) { Tb_Detail->setFilter(filter); }

// Only the displayed dates change here. The first show or a later rebuild reads the new range.
void TFormRest::setRange(int from, int to)
{
    DateFrom = from;
    DateTo = to;
    showDates();
}

void TFormRest::showDates()
{
    ButDate1->setText(dayText(DateFrom));
    ButDate2->setText(dayText(DateTo));
}

void TFormRest::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show sets up the view. Showing the window again after hiding it keeps what it
    // had.
    if (m_shown)
        return;
    m_shown = true;
    if (Lab->text().isEmpty()) {
        runGuarded(*m_host.prompts, [this] { showStatementOnly(); });
        return;
    }
    // Results mode starts from the distribution over the first level of categories.
    state = ResultsState();
    // Changing the index from code does not emit activated, so only the explicit rebuild below
    // runs.
    CbReal->setCurrentIndex(0);
    runGuarded(*m_host.prompts, [this] { RebuildResults(); });
}

void TFormRest::keyPressEvent(QKeyEvent* event) { QDialog::keyPressEvent(event); }

bool TFormRest::keepsSums() const
{
    // With no data module or no database name, the rows are always used instead of the kept sums.
    if (!m_host.dm || m_host.dm->Tb_Hist->databaseName().isEmpty())
        return false;
    try {
        auto db = Database::acquire(m_host.dm->Tb_Hist->databaseName());
        // A connection that did not keep them since it opened checks them first.
        KeptSums::attach(*db);
        return KeptSums::attached(*db);
    } catch (const DbError&) {
        // Without the kept sums the rows give the same groups, only slower.
        noteSwallowed("attaching the kept sums");
        return false;
    }
}

// The rebuild runs in this order: update the drill controls, build and open the query, fill the
// totals, then follow the current row and reload the charts.
void TFormRest::RebuildResults()
{
    // Repainting first shows the window's current state before the query opens, which may be slow.
    repaint();
    // In the drill view, a negative pressed value leaves the dimension buttons' checked state
    // alone, and a negative dimensionButtons value leaves their enabled state alone.
    const DrillView view = UpdateDrillState(state);
    ButUp->setEnabled(view.up);
    ButDn->setProperty("tag", state.DrillStep);
    if (view.pressed >= 0)
        (view.pressed == 0 ? ButWhat : view.pressed == 1 ? ButWho : ButWhere)->setChecked(true);
    if (view.dimensionButtons >= 0)
        for (QToolButton* b : {ButWhat, ButWho, ButWhere})
            b->setEnabled(view.dimensionButtons == 1);
    setWindowTitle(view.caption);
    // m_downByStep is remembered so that QResAfterScroll can combine it with whether the current
    // row has data.
    m_downByStep = view.down;
    ButDn->setEnabled(view.down);
    Rebuilding = true;
    // Whatever fails below, rows are followed again once the next rebuild succeeds; the flag says
    // only that the query now shown is not the one the state asks for.
    QRes->close();
    ResultsChoices choices;
    choices.kind = CbReal->currentIndex();
    // The sort comes from whichever sort item is checked: 1 for income, 2 for expense, otherwise 0
    // for the name.
    choices.sort = mpSortDebit->isChecked() ? 1 : mpSortCredit->isChecked() ? 2 : 0;
    choices.limitDebit = mpLimitDebit->isChecked();
    choices.limitCredit = mpLimitCredit->isChecked();
    choices.limitValue = limitValue();
    QStringList text = RebuildResultsText(state, choices);
    // Whole months come from the kept sums where they can give the groups; the rest from the rows.
    const WholeMonths months = wholeMonthsOf(DateFrom, DateTo);
    // The cheap checks run first; keepsSums, which reaches the database, runs only when both
    // earlier checks pass.
    const bool kept = months.any() && keptSumsAnswer(state) && keepsSums();
    if (kept)
        text[1] = keptSumsFrom();
    QRes->setSql(text);
    QRes->fieldByName(QStringLiteral("nm")).setLabel(firstColumnTitle(state));
    QRes->paramByName(QStringLiteral("d1")).setAsDate(DateFrom);
    QRes->paramByName(QStringLiteral("d2")).setAsDate(DateTo);
    // Parameters m1, m2, e1 and e2 are set only on the kept-sums text, which is the text that uses
    // them.
    if (kept) {
        QRes->paramByName(QStringLiteral("m1")).setAsInteger(months.first);
        QRes->paramByName(QStringLiteral("m2")).setAsInteger(months.last);
        QRes->paramByName(QStringLiteral("e1")).setAsDate(months.lastDayBefore);
        QRes->paramByName(QStringLiteral("e2")).setAsDate(months.firstDayAfter);
    }
    {
        // The wait cursor lasts only as long as the open, and is restored whether open returns or
        // throws.
        WaitCursor wait;
        QRes->open();
    }
    UpdateResultTotals();
    Rebuilding = false;
    // Scroll events during the open were ignored because Rebuilding was set, so the first row is
    // followed explicitly here.
    QResAfterScroll();
    reloadCharts();
}

void TFormRest::reloadCharts()
{
    QList<QPair<QString, double>> points;
    if (QRes->active()) {
        const Field& name = QRes->fieldByName(QStringLiteral("nm"));
        // Analysis mode 1 charts income, mode 2 charts expense and any other mode charts the
        // balance.
        const Field& value = QRes->fieldByName(QString::fromLatin1(m_analysis == 1   ? "D"
                                                                   : m_analysis == 2 ? "C"
                                                                                     : "Amount"));
        for (int row = 0; row < QRes->recordCount(); ++row) {
            const Record r = QRes->recordAt(row);
            points << qMakePair(r.value(name.index()).toString(), r.value(value.index()).toDouble());
        }
    }
    // When QRes is closed, an empty list is passed to the charts.
    Charts->setPoints(points);
}

void TFormRest::UpdateResultTotals()
{
    // The totals are kept in ten-thousandths so they add exactly. For example, 12.5 and 7.25 give
    // 125000 + 72500 = 197500, shown as 19.75.
    qint64 sums[3] = {0, 0, 0};
    const char* names[] = {"D", "C", "Amount"};
    for (int row = 0; row < QRes->recordCount(); ++row) {
        const Record r = QRes->recordAt(row);
        for (int i = 0; i < 3; ++i) {
            const QVariant v = r.value(QRes->fieldByName(QString::fromLatin1(names[i])).index());
            qint64 sum = 0;
            // Null cells do not count. An overflow throws before any panel is written, so the
            // panels keep their previous totals.
            if (v.isValid() && !checkedAdd(sums[i], toTenThousandths(v.toDouble()), &sum))
                throw DbError(
                    QStringLiteral("Сумма итогов вышла бы за пределы чисел, которые программа считает точно"));
            if (v.isValid())
                sums[i] = sum;
        }
    }
    for (int i = 0; i < 3; ++i)
        Sb->findChild<QLabel*>(QStringLiteral("SbPanel%1").arg(i + 1))
            ->setText(formatMoney(fromTenThousandths(sums[i])));
}

QString TFormRest::panelText(int panel) const
{
    // A panel number with no matching label gives an empty string.
    const auto* label = Sb->findChild<QLabel*>(QStringLiteral("SbPanel%1").arg(panel));
    return label ? label->text() : QString();
}

void TFormRest::QResAfterScroll()
{
    if (Rebuilding)
        return;
    const bool open = QRes->active() && !QRes->isEmpty();
    if (open)
        captureRow(state, QRes->fieldByName(QStringLiteral("id")).value(),
                   QRes->fieldByName(QStringLiteral("nm")).value());
    // A group whose income and expense are both null counts as having no data, which keeps the
    // results menu closed and may disable drilling down.
    RowHasData =
        open && (!QRes->fieldByName(QStringLiteral("D")).isNull() || !QRes->fieldByName(QStringLiteral("C")).isNull());
    ButDn->setEnabled(downAfterCapture(state, m_downByStep, RowHasData));
    // Without a row there is no group: the statement is empty rather than the last group's.
    DetailFilter =
        open ? DetailFilterText(state, QRes->fieldByName(QStringLiteral("id")).value(), CbReal->currentIndex())
             : QStringLiteral("id_account=null");
    applyDetailFilter();
}

void TFormRest::applyDetailFilter()
{
    const bool prices = ButPrice->isChecked();
    // The price page adds a condition that drops rows without a price. The chart is reloaded only
    // while that page is chosen.
    Tb_Detail->setFilter(prices ? DetailFilter + QStringLiteral(" and price<>null") : DetailFilter);
    if (prices)
        reloadPrices();
}

void TFormRest::ApplyDetailRange()
{
    // A hidden pane closes the statement, so no rows are read for it.
    if (PgDetail->isHidden()) {
        Tb_Detail->close();
        return;
    }
    WaitCursor wait;
    SuspendControls suspend(*Tb_Detail);
    // Both dates belong to the range: the end key is the day after the last, as the history's. The
    // range comes first, so that opening reads only the rows in it.
    Tb_Detail->setRange({m_account, DateFrom}, {m_account, DateTo + 1});
    Tb_Detail->open();
    if (ButPrice->isChecked())
        reloadPrices();
}

void TFormRest::ButDetailClick()
{
    ButTable->setVisible(false);
    ButPrice->setVisible(false);
    repaint();
    // The button folds to make room for the pane, and unfolds when it goes.
    if (ButDetail->width() >= 100) {
        for (int w = 105; w >= 40; --w) {
            ButDetail->setFixedWidth(w);
            ButDetail->repaint();
        }
    } else {
        for (int w = 40; w <= 100; ++w) {
            ButDetail->setFixedWidth(w);
            ButDetail->repaint();
        }
    }
    const bool shown = ButDetail->width() == 40;
    // The page shown is the one whose button is down.
    PgDetail->setCurrentIndex(ButPrice->isChecked() ? 1 : 0);
    PgDetail->setVisible(shown);
    ButTable->setVisible(shown);
    ButPrice->setVisible(shown);
    ApplyDetailRange();
}

void TFormRest::pageClicked(int tag)
{
    // Each tag is also a page index. Prices are reloaded even for the table page, so the chart
    // stays current when the user switches back.
    PgDetail->setCurrentIndex(tag);
    applyDetailFilter();
    reloadPrices();
}

QList<QPair<QString, double>> TFormRest::pricePoints() const
{
    QList<QPair<QString, double>> points;
    if (!Tb_Detail->active())
        return points;
    const Field& date = Tb_Detail->fieldByName(QStringLiteral("DATE_REAL"));
    const Field& price = Tb_Detail->fieldByName(QStringLiteral("PRICE"));
    for (int row = 0; row < Tb_Detail->recordCount(); ++row) {
        const Record r = Tb_Detail->recordAt(row);
        const QVariant p = r.value(price.index());
        // Rows without a price are left out. Each point is labelled with the date as the field
        // formats it.
        if (p.isValid())
            points << qMakePair(date.formatValue(r.value(date.index())), p.toDouble());
    }
    return points;
}

void TFormRest::reloadPrices() { Charts->setPricePoints(pricePoints()); }

void TFormRest::gotoOperation()
{
    if (!Tb_Detail->active() || Tb_Detail->isEmpty())
        return;
    QVariantList key;
    // These four fields together locate the same operation in the main history table.
    for (const char* f : {"ID_ACCOUNT", "DATE_REAL", "DATE_CREATE", "Kind"})
        key << Tb_Detail->fieldByName(QString::fromLatin1(f)).value();
    // The main window's history shows that row.
    m_host.dm->Tb_Hist->findKey(key);
}

void TFormRest::exportResults()
{
    if (!QRes->active() || QRes->isEmpty())
        return;
    // The table holds the grid's columns in grid order; the loop below adds one total row at the
    // bottom.
    PlainTable table = tableOfGrid(*DBGRes);
    // The totals under the groups, as the window's status bar gives them.
    QVariantList total;
    bool labelled = false;
    for (int c = 0; c < table.titles.size(); ++c) {
        // The first non-amount column gets the caption and any later ones stay empty. For nm, D,
        // C, Amount the total row is "Итого", sum of D, sum of C, sum of Amount.
        if (table.kinds[c] != PlainTable::Kind::Amount) {
            total << (labelled ? QVariant() : QVariant(QStringLiteral("Итого")));
            labelled = true;
            continue;
        }
        qint64 sum = 0;
        for (const QVariantList& row : std::as_const(table.rows))
            if (!checkedAdd(sum, toTenThousandths(row.value(c).toDouble()), &sum))
                throw DbError(QStringLiteral("Суммы вышли за пределы чисел, которые программа считает точно"));
        total << fromTenThousandths(sum);
    }
    table.rows << total;
    exportTable(*m_host.prompts, this, table);
}

void TFormRest::exportStatement()
{
    if (Tb_Detail->active())
        exportTable(*m_host.prompts, this, tableOfGrid(*DBGDet));
}

void TFormRest::showStatementOnly()
{
    // Statement-only mode hides the results controls and lets the statement pane take the whole
    // height of the window.
    PanRest->setVisible(false);
    m_splitter->setVisible(false);
    PgDetail->setMinimumHeight(0);
    PgDetail->setMaximumHeight(QWIDGETSIZE_MAX);
    static_cast<QVBoxLayout*>(layout())->setStretchFactor(PgDetail, 1);
    PgDetail->setVisible(true);
    PgDetail->setCurrentWidget(ShDet);
    ApplyDetailRange();
    SbDet->setVisible(true);
    // If ApplyDetailRange could not open the statement, the panels keep their empty texts.
    if (!Tb_Detail->active())
        return;
    // Summed by the engine over the rows in view, without fetching every row with its lookups.
    const QList<qint64> sums = Tb_Detail->sumsOf({QStringLiteral("DT"), QStringLiteral("CT")});
    SbDet->findChild<QLabel*>(QStringLiteral("SbDetPanel1"))->setText(QString::number(Tb_Detail->recordCount()));
    // sums[0] is the DT sum and sums[1] the CT sum, both in ten-thousandths.
    SbDet->findChild<QLabel*>(QStringLiteral("SbDetPanel2"))->setText(formatMoney(fromTenThousandths(sums[0])));
    SbDet->findChild<QLabel*>(QStringLiteral("SbDetPanel3"))->setText(formatMoney(fromTenThousandths(sums[1])));
}

bool TFormRest::buildReport(TQr* report) const
{
    if (!QRes->active() || QRes->isEmpty())
        return false;
    const QString from = dayText(DateFrom), to = dayText(DateTo);
    // Without a displayable date for both ends of the range, there is no report to build.
    if (from.isEmpty() || to.isEmpty())
        return false;
    report->QRLAc = Lab->text();
    report->QRLq = windowTitle();
    static const char* const whole[] = {"Реальный", "Планируемый", "Весь"};
    const QString kind = CbReal->currentText();
    const char* field = "C";
    if (m_analysis == 1) {
        report->QRL = kind + QStringLiteral(" доходы за ") + from + QStringLiteral(" - ") + to;
        field = "D";
    } else if (m_analysis == 2) {
        report->QRL = kind + QStringLiteral(" расходы за ") + from + QStringLiteral(" - ") + to;
    } else {
        // qBound keeps the index within the three titles, so an index of -1, meaning no selection,
        // uses the first title.
        report->QRL = QString::fromUtf8(whole[qBound(0, CbReal->currentIndex(), 2)]) + QStringLiteral(" баланс за ")
                      + from + QStringLiteral(" - ") + to;
        field = "Amount";
    }
    const Field& name = QRes->fieldByName(QStringLiteral("nm"));
    const Field& value = QRes->fieldByName(QString::fromLatin1(field));
    qint64 sum = 0;
    report->rows.clear();
    for (int row = 0; row < QRes->recordCount(); ++row) {
        const Record r = QRes->recordAt(row);
        const QVariant v = r.value(value.index());
        // Rows whose chosen sum is null appear with an empty cell and add nothing to the total.
        report->rows << qMakePair(r.value(name.index()).toString(), v.isValid() ? value.formatValue(v) : QString());
        if (v.isValid() && !checkedAdd(sum, toTenThousandths(v.toDouble()), &sum))
            throw DbError(QStringLiteral("Сумма отчёта вышла бы за пределы чисел, которые программа считает точно"));
    }
    report->total = formatMoney(fromTenThousandths(sum));
    report->printed = QStringLiteral("на  ") + Clock::today().toString(QStringLiteral("dd.MM.yyyy"));
    return true;
}

void TFormRest::mpPrintClick()
{
    // The report lives on this stack frame for the whole modal preview, so the lambdas below may
    // hold references to it and to the preview.
    TQr report;
    if (!buildReport(&report))
        return;
    repaint();
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("TQrPreview"));
    preview.setWindowTitle(QStringLiteral("Печать итогов"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&report](QPrinter* device) { report.render(*device); });
    // The preview also saves the report as plain text.
    if (auto* tools = preview.findChild<QToolBar*>()) {
        QAction* save = tools->addAction(QStringLiteral("Сохранить как текст..."));
        save->setObjectName(QStringLiteral("TQrSaveText"));
        connectGuarded(save, &QAction::triggered, this, *m_host.prompts, [this, &report, &preview] {
            const QString file = m_host.prompts->saveFile(&preview, QStringLiteral("Сохранение отчёта"),
                                                          QStringLiteral("Текст (*.txt)"), QStringLiteral("txt"));
            if (file.isEmpty())
                return;
            // QSaveFile replaces the target only on commit, so a failed or short write leaves any
            // existing file as it was, and the error is raised as a DbError.
            QSaveFile out(file);
            const QByteArray bytes = report.plainText().toUtf8();
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                throw DbError(QStringLiteral("Невозможно записать файл %1").arg(file));
        });
    }
    m_host.prompts->runModal(&preview);
}

void TFormRest::printChart(int tag)
{
    // The painter and page come from the chart printer; Charts draws the chart selected by tag
    // onto them.
    m_chartPrinter->print(
        [this, tag](QPainter& painter, const QRectF& page) { Charts->renderOnPage(tag, painter, page); }, this);
}

void TFormRest::applyColumnColours()
{
    DBGRes->columnBackground.clear();
    // The analysed column gets the base colour and the other sum columns the button colour. For
    // example, with m_analysis 2 only column 2 (C) looks like an input field.
    for (int column = 1; column <= 3; ++column)
        DBGRes->columnBackground.insert(column,
                                        palette().color(column == m_analysis ? QPalette::Base : QPalette::Button));
    DBGRes->viewport()->update();
}

void TFormRest::SetAnalysisMode(int mode)
{
    // Values outside 1 to 3 are ignored, which also covers the name column's header.
    if (mode < 1 || mode > 3)
        return;
    m_analysis = mode;
    applyColumnColours();
    (mode == 1 ? mpAnalysDebit : mode == 2 ? mpAnalysCredit : mpAnalysBalance)->setChecked(true);
    reloadCharts();
}

void TFormRest::dimensionClicked(Dimension d)
{
    // A drill step outside 1 to 3 changes no dimension, but the results are still rebuilt.
    if (state.DrillStep == 1)
        state.Dimension1 = d;
    else if (state.DrillStep == 2)
        state.Dimension2 = d;
    else if (state.DrillStep == 3)
        state.Dimension3 = d;
    RebuildResults();
}

void TFormRest::drillDown()
{
    // ButDn's enabled state already combines the drill step with whether the current row has data.
    if (!ButDn->isEnabled())
        return;
    stepTo(state.DrillStep + 1);
}

void TFormRest::drillUp()
{
    // The first step is the top level; there is nothing above it.
    if (state.DrillStep <= 1)
        return;
    stepTo(state.DrillStep - 1);
}

void TFormRest::stepTo(int step)
{
    // A step whose rows cannot be shown is not taken: the user stays where the rows are.
    const ResultsState before = state;
    state.DrillStep = step;
    try {
        RebuildResults();
    } catch (...) {
        // Restores the previous state and rebuilds it. The outer exception is rethrown so the
        // guard around the caller reports the failed step.
        state = before;
        try {
            RebuildResults();
        } catch (...) {
            // The step that failed was told; the rows shown are those of the state before.
            noteSwallowed("rebuilding the results");
        }
        throw;
    }
}

void TFormRest::sortClicked(QAction* item)
{
    // The click is handled by checking the item again here and then rebuilding.
    item->setChecked(true);
    const int tag = item->property("tag").toInt();
    // Only headers 0 to 2 can be marked, matching the three sort tags; the Amount column is never
    // marked.
    for (int column = 0; column <= 2; ++column)
        m_model->setHeaderRole(column, Qt::ForegroundRole,
                               column == tag ? Maroon : palette().color(QPalette::WindowText));
    // The sort is part of the SQL, so a new sort means a new query.
    RebuildResults();
}

void TFormRest::mpLimitValueClick()
{
    QString text = QString::number(limitValue());
    // A cancelled dialog, empty text or text that is not an integer leaves the limit as it was.
    if (!m_host.prompts->inputText(QStringLiteral("Введите значение границы"), QStringLiteral("только целое число:"),
                                   &text)
        || text.isEmpty())
        return;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return;
    mpLimitValue->setProperty("tag", value);
    // The caption repeats the text as the user typed it, while the tag holds the parsed value.
    mpLimitValue->setText(QStringLiteral("&Значение границы = ") + text);
    // A new value matters only while a limit is switched on; otherwise it is just stored for
    // later.
    if (mpLimitDebit->isChecked() || mpLimitCredit->isChecked())
        RebuildResults();
}

void TFormRest::dateClicked(int tag)
{
    int& date = tag == 1 ? DateFrom : DateTo;
    // A zero date counts as not set, and no picker is offered for it.
    if (date == 0)
        return;
    const int picked = m_host.pickDate(date);
    // A result of zero or less means the picker was cancelled; picking the same date changes
    // nothing.
    if (picked <= 0 || picked == date)
        return;
    date = picked;
    showDates();
    // Rebuilding refilters the statement through QResAfterScroll. ApplyDetailRange then reopens it
    // over the new range, or closes it if the pane is hidden.
    RebuildResults();
    ApplyDetailRange();
}

} // namespace dorv
