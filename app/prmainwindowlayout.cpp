/*
 * Builds the whole main window in code and keeps the handles the shell needs in a private Ui
 * struct. The window has a header and a footer strip, a fixed-width sidebar whose panels switch
 * between a phone's fifteen rows and the two rows used without one, and a stack of ten pages, of
 * which the status and home pages are filled here. The rows and home tiles come from the shared
 * tables of navigation.h, and widgets get object names so that other code can find them by name.
 * The constructor builds everything and leaves the home page shown with no phone. fitWindow sets
 * the minimum size afterwards, and the remaining methods switch pages, restyle rows and read or
 * set the home page's controls.
 */
#include "app/prmainwindowlayout.h"

#include "app/navigation.h"
#include "backup/priosdevicecontroller.h"
#include "devicestatus/prdevicestatuspage.h"
#include "filesafety/primages.h"
#include "platform/paths.h"
#include "platform/plaintext.h"
#include "widgets/prsharedcontrols.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

// Wide enough for the backup page's header (name, serial, version and date
// beside the pop-up, search and Home), tall enough for a scan's counts.
constexpr QSize kSmallestWindow(1080, 660);

// A flat, borderless text button with a pointing cursor and the grey-blue link colour; a caller
// may replace its style sheet, as the footer's Learn More does.
QPushButton *linkButton(QWidget *parent, const QString &title, const char *name)
{
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setFont(lucidaGrande(11));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; color: rgb(121, 139, 167); }"));
    return b;
}

// Created busy (range 0 to 0) at a fixed 16 by 16 with no text. fitWindow hides it, and
// PRLoadProgress shows it again by its name.
QProgressBar *spinner(QWidget *parent, const char *name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(16, 16);
    return bar;
}

// One row of the sidebar: a coloured button holding an image and a title.
struct PRSidebarRowWidgets
{
    QPushButton *button = nullptr;
    QLabel *image = nullptr;
    QLabel *text = nullptr;
};

// The image and title sit in a horizontal layout inside the button, with margins of 14 and 8 and a
// spacing of 10, which buildSidebar uses to work out a title's room. Both labels let mouse events
// through, so a click anywhere on the row reaches the button.
PRSidebarRowWidgets makeRow(QWidget *parent, const QString &title)
{
    PRSidebarRowWidgets row;
    row.button = new QPushButton(parent);
    row.button->setFixedHeight(34);
    row.button->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(row.button);
    layout->setContentsMargins(14, 0, 8, 0);
    layout->setSpacing(10);
    row.image = new QLabel(row.button);
    row.image->setObjectName(QStringLiteral("image"));
    row.image->setFixedSize(24, 24);
    row.image->setAttribute(Qt::WA_TransparentForMouseEvents);
    row.text = new QLabel(title, row.button);
    row.text->setObjectName(QStringLiteral("text"));
    row.text->setFont(lucidaGrande(12));
    row.text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(row.image);
    layout->addWidget(row.text, 1);
    return row;
}

// The backup list as the home table shows it: the device picture beside
// the name, from the image name the list carries, and every cell's whole text
// as its tooltip, for a name or date the column cuts short.
class PRBackupListView : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the name column's image role is replaced, with the image named by the row's
    // ImageNameRole. Tooltips are the display text turned into markup by PlainText, and every
    // other role passes through to the source model unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == PRImageAndTextCell::ImageRole && index.column() == PRIOSDeviceController::NameColumn)
            return imageNamed(QIdentityProxyModel::data(index, PRIOSDeviceController::ImageNameRole).toString())
                .toImage();
        if (role == Qt::ToolTipRole)
            return PlainText::markup(QIdentityProxyModel::data(index, Qt::DisplayRole).toString());
        return QIdentityProxyModel::data(index, role);
    }
};

} // namespace

// Pointers to the widgets built here; each widget belongs to Qt's parent tree, so the struct owns
// none of them. pages is indexed by size_t(Page), rows follows the order of sidebarRows(), and
// tiles follows the order of homeTiles().
struct PRMainWindowLayout::Ui
{
    QMainWindow *window = nullptr;
    QWidget *header = nullptr, *footer = nullptr;
    QWidget *mainShowView = nullptr;
    std::array<QWidget *, 10> pages{};
    PRDeviceStatusPage *statusPage = nullptr;
    QWidget *manageDeviceView = nullptr, *manageHasDeviceView = nullptr, *manageNoDeviceView = nullptr;
    QWidget *manageBroswerBackupView = nullptr, *manageHasBackupView = nullptr, *manageNoBackUpView = nullptr;
    std::array<PRSidebarRowWidgets, 15> rows;
    PRSidebarRowWidgets connectDeviceRow, disConnectBroswerRow;
    std::array<PRViewButton *, 10> tiles{};
    QLabel *imageView = nullptr, *infoTextlab = nullptr, *notelab = nullptr, *titleline = nullptr;
    QPushButton *button = nullptr, *helpBtn = nullptr;
    QTableView *tableScrolleView = nullptr;
    QDialog *guideAccessWindow = nullptr;
    QDialog *aboutWindow = nullptr;
};

namespace {

// A row that was never built (null button) is skipped. The colours come from rowStyle, and the
// image switches between the table's normal and highlighted names.
void styleRow(const PRSidebarRowWidgets &row, const char *normalImage, const char *highlightedImage, bool on)
{
    if (!row.button)
        return;
    const PRRowStyle style = rowStyle(on);
    row.button->setStyleSheet(QStringLiteral("QPushButton { background: rgb(%1, %2, %3); border: none; "
                                             "text-align: left; }")
                                  .arg(style.red)
                                  .arg(style.green)
                                  .arg(style.blue));
    row.image->setPixmap(imageNamed(QLatin1String(on ? highlightedImage : normalImage)));
    row.text->setStyleSheet(style.whiteText ? QStringLiteral("color: white;") : QStringLiteral("color: black;"));
}

QWidget *namedWidget(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

// Builds two panels. manageDeviceView holds the phone's rows and the no-device rows, one of which
// showDeviceRows shows; manageBroswerBackupView at the foot holds the two backup links, one of
// which the constructor shows. Row heights depend on the sidebar's final width, which is why
// setFixedWidth comes before the rows are measured.
void PRMainWindowLayout::buildSidebar(QWidget *sidebar)
{
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 8, 1, 8);
    column->setSpacing(0);

    ui->manageDeviceView = namedWidget(sidebar, "manageDeviceView");
    auto *devicePanel = new QVBoxLayout(ui->manageDeviceView);
    devicePanel->setContentsMargins(0, 0, 0, 0);
    devicePanel->setSpacing(0);

    // With a device: the fifteen rows.
    ui->manageHasDeviceView = namedWidget(ui->manageDeviceView, "manageHasDeviceView");
    auto *rowsLayout = new QVBoxLayout(ui->manageHasDeviceView);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(1);
    auto &rows = ui->rows;
    const auto &table = sidebarRows();
    // Each row's button gets its object name from the table, which is how other code finds it by
    // name.
    for (size_t i = 0; i < table.size(); ++i) {
        rows[i] = makeRow(ui->manageHasDeviceView, tr(table[i].title));
        rows[i].button->setObjectName(QLatin1String(table[i].button));
        rowsLayout->addWidget(rows[i].button);
    }
    // The spinners of the device loads, in their rows.
    const std::pair<int, const char *> spinners[] = {
        {1, "circleSystemProgress"},   {2, "circleAppProgress"},      {3, "circlePhotoProgress"},
        {4, "circleMusicProgress"},    {5, "circleVideoProgress"},    {12, "circleContactProgress"},
        {13, "circleMessageProgress"}, {14, "circleNoteProgress"}};
    // The numbers index rows directly, so 1 means rows[1], the table's second entry. Every spinner
    // is 16 wide, so the last one's width stands for all of them.
    int spinnerWidth = 0;
    for (auto [row, name] : spinners) {
        QProgressBar *bar = spinner(rows[size_t(row)].button, name);
        rows[size_t(row)].button->layout()->addWidget(bar);
        spinnerWidth = bar->width();
    }
    // The sidebar keeps its width, so that the widest page fits beside it at
    // the window's usual size; a title longer than its row goes on a second
    // line and its row grows to hold it.
    constexpr int sidebarWidth = 200;
    sidebar->setFixedWidth(sidebarWidth);
    for (size_t i = 0; i < rows.size(); ++i) {
        const PRSidebarRowWidgets &row = rows[i];
        // room is the width left for a title. For example, 200 − 1 (the column's right margin) −
        // 14 − 8 (the row's margins) − 24 (the image) − 10 (the spacing) = 143; a row that also
        // holds a spinner has three items and loses a further 10 + 16, leaving 117.
        const auto *inRow = static_cast<QBoxLayout *>(row.button->layout());
        const QMargins m = inRow->contentsMargins();
        int room = sidebarWidth - column->contentsMargins().right() - m.left() - m.right() - row.image->width()
                   - inRow->spacing();
        if (inRow->count() > 2)
            room -= inRow->spacing() + spinnerWidth;
        row.text->setWordWrap(true);
        // The height is the word-wrapped title's height at that width plus 4, but never less than
        // the height the row already has.
        row.button->setFixedHeight(std::max(row.button->height(), row.text->heightForWidth(room) + 4));
    }

    // Without a device: connect, and the backup browser.
    ui->manageNoDeviceView = namedWidget(ui->manageDeviceView, "manageNoDeviceView");
    auto *noDevice = new QVBoxLayout(ui->manageNoDeviceView);
    noDevice->setContentsMargins(0, 0, 0, 0);
    noDevice->setSpacing(1);
    ui->connectDeviceRow = makeRow(ui->manageNoDeviceView, tr("Connect Device"));
    ui->connectDeviceRow.button->setObjectName(QStringLiteral("connectDeviceBtn"));
    ui->connectDeviceRow.image->setObjectName(QStringLiteral("connectDeviceImageView"));
    ui->connectDeviceRow.text->setObjectName(QStringLiteral("connectDevicelab"));
    ui->disConnectBroswerRow = makeRow(ui->manageNoDeviceView, tr("Backup Browser"));
    ui->disConnectBroswerRow.button->setObjectName(QStringLiteral("disConnectBroswerBtn"));
    ui->disConnectBroswerRow.text->setObjectName(QStringLiteral("disConnectTextlab"));
    noDevice->addWidget(ui->connectDeviceRow.button);
    noDevice->addWidget(ui->disConnectBroswerRow.button);

    devicePanel->addWidget(ui->manageHasDeviceView);
    devicePanel->addWidget(ui->manageNoDeviceView);
    column->addWidget(ui->manageDeviceView);
    column->addStretch(1);

    // The backup panel at the foot of the sidebar.
    ui->manageBroswerBackupView = namedWidget(sidebar, "manageBroswerBackupView");
    auto *backupPanel = new QVBoxLayout(ui->manageBroswerBackupView);
    backupPanel->setContentsMargins(14, 0, 8, 0);
    ui->manageHasBackupView = namedWidget(ui->manageBroswerBackupView, "manageHasBackupView");
    auto *hasBackup = new QVBoxLayout(ui->manageHasBackupView);
    hasBackup->setContentsMargins(0, 0, 0, 0);
    hasBackup->addWidget(linkButton(ui->manageHasBackupView, tr("iTunes Backup Broswer"), "broswerMainBtn"));
    ui->manageNoBackUpView = namedWidget(ui->manageBroswerBackupView, "manageNoBackUpView");
    auto *noBackup = new QVBoxLayout(ui->manageNoBackUpView);
    noBackup->setContentsMargins(0, 0, 0, 0);
    noBackup->addWidget(linkButton(ui->manageNoBackUpView, tr("iTunes Backup Broswer"), "disConnectBroswerMainBtn"));
    backupPanel->addWidget(ui->manageHasBackupView);
    backupPanel->addWidget(ui->manageNoBackUpView);
    column->addWidget(ui->manageBroswerBackupView);
}

// Fills the home page with the intro (image and texts), a grid of two rows of five tiles, and the
// backup table with its buttons. The table shows the backups through a PRBackupListView proxy.
void PRMainWindowLayout::buildHomePage(QAbstractItemModel *backups)
{
    QWidget *page = ui->pages[size_t(Page::Home)];
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 14, 24, 10);
    column->setSpacing(8);

    auto *intro = new QHBoxLayout;
    ui->imageView = new QLabel(page);
    ui->imageView->setObjectName(QStringLiteral("imageView"));
    ui->imageView->setPixmap(imageNamed(QStringLiteral("ostra")).scaled(64, 64, Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation));
    intro->addWidget(ui->imageView);
    auto *texts = new QVBoxLayout;
    ui->titleline = new QLabel(tr("Welcome to Ostra"), page);
    ui->titleline->setObjectName(QStringLiteral("titleline"));
    ui->titleline->setFont(lucidaGrande(18, true));
    ui->infoTextlab =
        new QLabel(tr("Browse the backups of your iPhone or iPad on this computer and bring back contacts, "
                      "messages, notes, calls and more, deleted ones included."),
                   page);
    ui->infoTextlab->setObjectName(QStringLiteral("infoTextlab"));
    ui->infoTextlab->setWordWrap(true);
    ui->infoTextlab->setFont(lucidaGrande(12));
    // This starting text matches refreshHomeNote's case with no phone; setHomeNote replaces it
    // later.
    ui->notelab = new QLabel(tr("Connect your iOS device to use the device pages."), page);
    ui->notelab->setObjectName(QStringLiteral("notelab"));
    // It names the phone: its text, never markup.
    ui->notelab->setTextFormat(Qt::PlainText);
    ui->notelab->setFont(lucidaGrande(11));
    ui->notelab->setStyleSheet(QStringLiteral("color: rgb(121, 139, 167);"));
    texts->addWidget(ui->titleline);
    texts->addWidget(ui->infoTextlab);
    texts->addWidget(ui->notelab);
    intro->addLayout(texts, 1);
    column->addLayout(intro);

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    const auto &table = homeTiles();
    // Tiles fill the grid row by row, five to a row, so tile 7 goes to row 1, column 2. The title
    // serves only as tooltip and accessible name; the tile itself shows the imageAfter icon.
    for (size_t i = 0; i < table.size(); ++i) {
        auto *tile = new PRViewButton(page);
        tile->setObjectName(QLatin1String(table[i].tile));
        tile->setToolTip(tr(table[i].title));
        tile->setAccessibleName(tr(table[i].title));
        tile->setIcon(iconNamed(QLatin1String(table[i].imageAfter)));
        tile->setIconSize(QSize(104, 104));
        tile->setFixedSize(110, 110);
        tile->setFlat(true);
        tile->setStyleSheet(QStringLiteral("PRViewButton { border: none; }"));
        ui->tiles[i] = tile;
        grid->addWidget(tile, int(i / 5), int(i % 5));
    }
    column->addLayout(grid);

    auto *list = new QHBoxLayout;
    QTableView *table_ = ui->tableScrolleView = new QTableView(page);
    table_->setObjectName(QStringLiteral("tableScrolleView"));
    // The proxy is a child of the table and lives as long as the view; the source model stays the
    // caller's.
    auto *view = new PRBackupListView(table_);
    view->setSourceModel(backups);
    table_->setModel(view);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setFont(lucidaGrande(11));
    // Narrow enough that the backup time, the last column, reads whole at the
    // home page's size.
    table_->setColumnWidth(PRIOSDeviceController::NameColumn, 180);
    table_->setColumnWidth(PRIOSDeviceController::TypeColumn, 80);
    table_->setColumnWidth(PRIOSDeviceController::VersionColumn, 60);
    table_->verticalHeader()->setDefaultSectionSize(26);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setShowGrid(false);
    // The table stops growing at 96 pixels; further rows scroll.
    table_->setMaximumHeight(96);
    // Column 0 gets the image-and-text delegate, which reads the proxy's ImageRole.
    table_->setItemDelegateForColumn(0, new PRImageAndTextCell(table_));
    table_->setTextElideMode(Qt::ElideRight);
    list->addWidget(table_, 1);
    auto *buttons = new QVBoxLayout;
    ui->button = new QPushButton(tr("Scan Backup"), page);
    ui->button->setObjectName(QStringLiteral("button"));
    ui->helpBtn = new QPushButton(tr("Help"), page);
    ui->helpBtn->setObjectName(QStringLiteral("helpBtn"));
    buttons->addWidget(ui->button);
    buttons->addWidget(ui->helpBtn);
    buttons->addStretch(1);
    list->addLayout(buttons);
    column->addLayout(list);
    // The button scans the row selected; the tile is the way without one.
    ui->button->setEnabled(false);
    // The button is the context object, so the connection ends when the button is destroyed; each
    // selection change reads hasSelection again.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, ui->button,
            [this] { updateScanButton(); });
}

void PRMainWindowLayout::buildGuideSheet()
{
    // A window-modal sheet that names the backup folder as Paths::backupRoot() gives it at build
    // time; its text can be selected, so the path and the command can be copied.
    QDialog *guide = ui->guideAccessWindow = new QDialog(ui->window);
    guide->setObjectName(QStringLiteral("guideAccessWindow"));
    guide->setWindowTitle(tr("Allow access to your backups"));
    guide->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(guide);
    auto *text = new QLabel(tr("Ostra cannot read the backup folder\n%1\n\nThe folder belongs to another user or its "
                               "permissions do not let you read it. Give your user read access to it (for "
                               "example with \"chmod -R u+rX\" as its owner), then click the backup tile again.")
                                .arg(Paths::backupRoot()),
                            guide);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto *ok = new QPushButton(tr("OK"), guide);
    ok->setObjectName(QStringLiteral("guideOkBtn"));
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void PRMainWindowLayout::buildAboutWindow()
{
    // Built hidden; aboutWindow() hands it out to be shown.
    QDialog *about = ui->aboutWindow = new QDialog(ui->window);
    about->setObjectName(QStringLiteral("aboutWindow"));
    about->setWindowTitle(tr("About Ostra"));
    auto *layout = new QVBoxLayout(about);
    auto *logo = new QLabel(about);
    logo->setPixmap(imageNamed(QStringLiteral("ostra")).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    // The version shown is whatever QCoreApplication::applicationVersion() holds when the box is
    // built.
    auto *name = new QLabel(QStringLiteral("Ostra %1").arg(QCoreApplication::applicationVersion()), about);
    name->setFont(lucidaGrande(14, true));
    layout->addWidget(name, 0, Qt::AlignHCenter);
    layout->addWidget(new QLabel(tr("Reads iPhone and iPad backups and brings back your records."), about));
}

// Builds the header, sidebar, pages and footer in that order into one central widget, then the two
// dialogs, and ends in the state with no phone. ui is created in the initializer so that every
// builder can fill it.
PRMainWindowLayout::PRMainWindowLayout(QMainWindow *window, QAbstractItemModel *backups)
    : QObject(window)
    , ui(std::make_unique<Ui>())
{
    ui->window = window;
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("Ostra"));
    window->setWindowIcon(iconNamed(QStringLiteral("ostra")));

    auto *central = new QWidget(window);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header and footer are labels with scaled background pixmaps and layouts of their own on
    // top.
    auto *header = new QLabel(central);
    header->setPixmap(imageNamed(QStringLiteral("topGround")));
    header->setScaledContents(true);
    header->setFixedHeight(52);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 0, 16, 0);
    auto *logo = new QLabel(header);
    logo->setPixmap(imageNamed(QStringLiteral("ostra")).scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto *title = new QLabel(QStringLiteral("Ostra"), header);
    title->setFont(lucidaGrande(18, true));
    title->setStyleSheet(QStringLiteral("color: white;"));
    headerRow->addWidget(logo);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    outer->addWidget(header);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    // Created with the window as parent; it moves under the central widget once the middle layout
    // is added to the central widget's layout.
    auto *sidebar = new QLabel(window);
    sidebar->setPixmap(imageNamed(QStringLiteral("leftground")));
    sidebar->setScaledContents(true);
    buildSidebar(sidebar);
    middle->addWidget(sidebar);

    ui->mainShowView = namedWidget(central, "mainShowView");
    // One page at a time, and every page counts towards the minimum: the
    // window is as small as the widest page allows whichever page shows, so
    // a page switch never changes its size.
    auto *pages = new QStackedLayout(ui->mainShowView);
    pages->setContentsMargins(0, 0, 0, 0);
    // names[i] names pages[i], the widget page() returns for the Page whose value is i.
    const char *names[] = {"StatuView", "TansferView",  "BackupView",    "ClearnView", "iTunesBackupBroswerView",
                           "musicView", "cleanLogView", "systemlibView", "appView",    "noDeviceView"};
    for (size_t i = 0; i < ui->pages.size(); ++i) {
        ui->pages[i] = namedWidget(ui->mainShowView, names[i]);
        pages->addWidget(ui->pages[i]);
    }
    // The status page holds a PRDeviceStatusPage that fills it; the backup browser page gets only
    // an empty layout with zero margins.
    QWidget *status = ui->pages[size_t(Page::Status)];
    ui->statusPage = new PRDeviceStatusPage(status);
    auto *statusLayout = new QVBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(ui->statusPage);
    (new QVBoxLayout(ui->pages[size_t(Page::BackupBrowser)]))->setContentsMargins(0, 0, 0, 0);
    // buildHomePage has to come after the pages exist, since it fills pages[Home].
    buildHomePage(backups);
    middle->addWidget(ui->mainShowView, 1);
    outer->addLayout(middle, 1);

    auto *footer = new QLabel(central);
    footer->setPixmap(imageNamed(QStringLiteral("bottomGroundImage")));
    footer->setScaledContents(true);
    footer->setFixedHeight(34);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 0, 16, 0);
    QPushButton *learnmore = linkButton(footer, tr("Learn More..."), "learnmoreBtn");
    learnmore->setStyleSheet(QStringLiteral("QPushButton { border: none; color: blue; text-decoration: underline; }"));
    footerRow->addWidget(linkButton(footer, tr("Transfer"), "transferBtn"));
    footerRow->addWidget(linkButton(footer, tr("iCloud Backup Browser"), "cleanBtn"));
    footerRow->addWidget(linkButton(footer, tr("Back up"), "backupDeviceBtn"));
    footerRow->addStretch(1);
    // senderIndicator is another busy spinner; fitWindow hides it along with the sidebar's
    // spinners.
    footerRow->addWidget(spinner(footer, "senderIndicator"));
    footerRow->addWidget(learnmore);
    outer->addWidget(footer);

    window->setCentralWidget(central);
    ui->header = header;
    ui->footer = footer;
    // Both dialogs are parented to the window.
    buildGuideSheet();
    buildAboutWindow();

    // As the window opens: no phone, the home page, no load running.
    showPage(Page::Home);
    showDeviceRows(false);
    ui->manageHasBackupView->show();
    ui->manageNoBackUpView->hide();
}

// The minimum is the central widget's hint, at least 1080 by 660, and at least as tall as the
// header, the phone's rows plus 16, and the footer. For example, with a 52-pixel header, a
// 34-pixel footer and rows hinting 560, the height is at least 662. The window is then resized to
// that minimum.
void PRMainWindowLayout::fitWindow()
{
    // The smallest size is set once, here, wide enough for the backup page's
    // header to read whole: a page's own minimum (some are built later, some
    // grow with what they show) then never makes the window grow by itself.
    // The sidebar's rows of a connected phone count too, though hidden now.
    const int rows = ui->manageHasDeviceView->minimumSizeHint().height() + 16; // the sidebar's margins
    QWidget *central = ui->window->centralWidget();
    ui->window->setMinimumSize(central->minimumSizeHint().expandedTo(kSmallestWindow).expandedTo(
        QSize(0, ui->header->minimumHeight() + rows + ui->footer->minimumHeight())));
    ui->window->resize(ui->window->minimumSize());
    // The spinners are hidden only after the sizes are taken, because a layout leaves hidden
    // widgets out of its hint; the row heights from buildSidebar already make room for them.
    for (QProgressBar *spinner : ui->window->findChildren<QProgressBar *>(Qt::FindChildrenRecursively))
        if (spinner->objectName().startsWith(QLatin1String("circle")) || spinner->objectName() == QLatin1String("senderIndicator"))
            spinner->hide();
}

PRMainWindowLayout::~PRMainWindowLayout() = default;

// The index is not checked: which must be one of the ten Page values.
QWidget *PRMainWindowLayout::page(Page which) const
{
    return ui->pages[size_t(which)];
}

// The stacked layout alone would switch the page; the loop also hides every other page explicitly,
// so a page a controller showed is hidden again.
void PRMainWindowLayout::showPage(Page which)
{
    QWidget *shown = page(which);
    if (auto *stack = qobject_cast<QStackedLayout *>(ui->mainShowView->layout()))
        stack->setCurrentWidget(shown);
    // The page controllers show their host views themselves; only this one
    // stays.
    for (QWidget *p : ui->pages)
        if (p != shown)
            p->hide();
    shown->show();
}

// isHidden is true only for widgets hidden explicitly, so after showPage this returns the page it
// showed; it returns null if every page was hidden.
QWidget *PRMainWindowLayout::visiblePage() const
{
    for (QWidget *p : ui->pages)
        if (!p->isHidden())
            return p;
    return nullptr;
}

PRDeviceStatusPage *PRMainWindowLayout::statusPage() const
{
    return ui->statusPage;
}

void PRMainWindowLayout::showDeviceRows(bool connected)
{
    ui->manageHasDeviceView->setVisible(connected);
    ui->manageNoDeviceView->setVisible(!connected);
}

// highlighted counts from 1: 3 lights rows[2], while 0 or any value above 15 lights none of the
// fifteen rows.
void PRMainWindowLayout::styleRows(int highlighted)
{
    const auto &table = sidebarRows();
    for (size_t i = 0; i < table.size(); ++i)
        styleRow(ui->rows[i], table[i].normalImage, table[i].highlightedImage, int(i) + 1 == highlighted);
    // Without a device the sidebar shows only its two rows: the browser's
    // lights with its page, Connect Device only on the page that asks for a
    // phone.
    styleRow(ui->disConnectBroswerRow, "BackupBroswer01", "BackupBroswer02", highlighted == 12);
    styleRow(ui->connectDeviceRow, "ConnectDevice01", "ConnectDevice02", visiblePage() == page(Page::Home));
}

void PRMainWindowLayout::updateSidebar()
{
    ui->manageHasDeviceView->update();
}

// An index past the ten tiles gives null instead of reading out of range.
PRViewButton *PRMainWindowLayout::tile(std::size_t i) const
{
    return i < ui->tiles.size() ? ui->tiles[i] : nullptr;
}

// Word wrap is on only while a question is asked; the grey note stays on one line.
void PRMainWindowLayout::setHomeNote(const QString &text, bool asking)
{
    ui->notelab->setText(text);
    // The question stands out from the page's grey notes while it is asked.
    ui->notelab->setStyleSheet(asking ? QStringLiteral("color: rgb(196, 98, 16); font-weight: bold;")
                                      : QStringLiteral("color: rgb(121, 139, 167);"));
    ui->notelab->setWordWrap(asking);
}

// Shows or hides the home page's intro and backup controls together; the tiles are left as they
// are.
void PRMainWindowLayout::setHomeControlsVisible(bool visible)
{
    for (QWidget *w : std::initializer_list<QWidget *>{ui->imageView, ui->button, ui->tableScrolleView,
                                                       ui->infoTextlab, ui->notelab, ui->helpBtn, ui->titleline})
        w->setVisible(visible);
}

// With whole rows selected, one row gives several cell indexes, and the first one's row is
// returned. The result is -1 when nothing is selected or the table has no selection model.
int PRMainWindowLayout::selectedBackupRow() const
{
    const QItemSelectionModel *selection = ui->tableScrolleView->selectionModel();
    const QModelIndexList selected = selection ? selection->selectedIndexes() : QModelIndexList();
    return selected.isEmpty() ? -1 : selected.first().row();
}

// Selecting emits selectionChanged, so the Scan Backup button follows through updateScanButton.
void PRMainWindowLayout::selectBackupRow(int row)
{
    ui->tableScrolleView->selectRow(row);
}

void PRMainWindowLayout::updateScanButton()
{
    // Enabled exactly while any cell is selected.
    ui->button->setEnabled(ui->tableScrolleView->selectionModel()->hasSelection());
}

// open() shows the sheet window-modal and returns at once.
void PRMainWindowLayout::openGuide()
{
    ui->guideAccessWindow->open();
}

void PRMainWindowLayout::closeGuide()
{
    ui->guideAccessWindow->close();
}

QDialog *PRMainWindowLayout::aboutWindow() const
{
    return ui->aboutWindow;
}
