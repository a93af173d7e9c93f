/*
 * Runs the contacts, messages or notes pane of the transfer page: a table of the phone's records
 * beside a preview, plus buttons that export the selected records or all of them into a folder
 * under Documents (messages as HTML or PDF). setContent fills the table and selects the first row,
 * and clear empties it and shows the no-phone label. Changing the selection fills the preview for
 * the pane's kind of record. An export runs as a job on m_exportLane, working on copies of the
 * records and checking a cancel flag. exportFinished then shows the count, lists failures through
 * m_notice and reveals the folder, and updateActions disables the export actions while isBusy().
 */
#include "transfer/page/prtransferpersonalpane.h"

#include "filesafety/previewpicture.h"
#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "platform/paths.h"
#include "widgets/prconversationview.h"
#include "widgets/prflowlayout.h"
#include "widgets/prsharedcontrols.h"
#include "widgets/recordmodels.h"
#include "transfer/page/nophonelabel.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// At most this many failed names are listed in the notice; with 15 failures, 12 names are shown
// followed by "and 3 more".
constexpr int kNamedFailures = 12;
// The note's picture is read no larger than this, and from at most this
// many bytes.
constexpr int kNotePictureSide = 320;
// 64 MiB.
constexpr qint64 kMaxNotePictureBytes = 64 * 1024 * 1024;

QPixmap notePicture(const QString &path)
{
    // Fails the build if the note's byte cap ever exceeds the file limit of the shared preview
    // reader.
    static_assert(kMaxNotePictureBytes <= kPreviewPictureFileLimit);
    // The picture is read at no more than 320 by 320 pixels, so a large attachment never reaches
    // the label at full size.
    return QPixmap::fromImage(readPreviewPicture(path, QSize(kNotePictureSide, kNotePictureSide)));
}

} // namespace

// The pane's widgets and actions.
struct PRTransferPersonalPane::Ui
{
    // Created by buildWidgets; every other member relies on it being set.
    QTableView *table = nullptr;
    // The model behind the table; which subclass it is depends on the pane's kind.
    PRArrayController *controller = nullptr;
    QProgressBar *exportProgressor = nullptr;
    QLabel *statusLab = nullptr;
    // Says so while the pane holds no phone.
    QLabel *noPhoneLab = nullptr;
    // contactMenu, messageMenu or noteMenu: the table's right-click menu.
    QMenu *menu = nullptr;
    // Contacts.
    QLabel *contactImageView = nullptr;
    // Filled in this order by buildWidgets; previewContact's values and formats arrays use the
    // same order, so the three must stay aligned.
    std::array<QLabel *, 8> contactLabels{}; // name, phone, e-mail, home page, company, job title, birthday, note
    // Messages.
    PRConversationView *messageTreeScrollView = nullptr;
    // Notes.
    QLabel *noteContentlab = nullptr;
    QLabel *noteImageView = nullptr;

    // Set for every kind; the two PDF actions exist only for messages, and every loop over the
    // actions skips the null ones.
    QAction *exportSelectedAction = nullptr;
    QAction *exportAllAction = nullptr;
    QAction *exportSelectedPdfAction = nullptr; // messages
    QAction *exportAllPdfAction = nullptr;      // messages

    // Gives object names to the parts that exist for this kind, so that they can be found by name.
    void nameParts()
    {
        // contactImageView and the PDF actions are null for the other kinds, and the loop below
        // skips them.
        const std::pair<QObject *, const char *> parts[] = {
            {controller, "controller"},
            {exportProgressor, "exportProgressor"},
            {statusLab, "statusLab"},
            {contactImageView, "contactImageView"},
            {exportSelectedAction, "exportSelectedAction"},
            {exportAllAction, "exportAllAction"},
            {exportSelectedPdfAction, "exportSelectedPdfAction"},
            {exportAllPdfAction, "exportAllPdfAction"},
        };
        for (const auto &[part, name] : parts)
            if (part)
                part->setObjectName(QLatin1String(name));
    }
};

// ui is created first because both default callbacks and buildWidgets reach through it.
PRTransferPersonalPane::PRTransferPersonalPane(Kind kind, QWidget *pane, QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
    , m_kind(kind)
{
    // The default notice opens a warning box with open(), so it returns at once instead of running
    // its own event loop. The text is shown as plain text because it can contain the phone's own
    // data.
    m_notice = [this](const PhoneNotice &notice) {
        auto *box =
            new QMessageBox(QMessageBox::Warning, notice.title, notice.text, QMessageBox::Ok, ui->table->window());
        box->setTextFormat(Qt::PlainText);
        // The box deletes itself when closed, since nothing else keeps the pointer.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    // By default, the export folder is shown through PRReveal once an export has written
    // something.
    m_reveal = [](const QString &folder) { PRReveal::showFolderLater(folder); };
    // Widgets and actions must exist before they are named and before their enabled state is set.
    buildWidgets(pane);
    ui->nameParts();
    // Sets the starting state: with no rows and no selection, every export action starts disabled.
    updateActions();
}

void PRTransferPersonalPane::setStatus(const QString &text)
{
    // An empty text clears the label instead of setting an empty string.
    if (text.isEmpty())
        ui->statusLab->clear();
    else
        ui->statusLab->setText(text);
}

PRTransferPersonalPane::~PRTransferPersonalPane() = default;

QString PRTransferPersonalPane::documentsFolder() const
{
    // A folder set with setDocumentsFolder takes precedence; otherwise the folder comes from
    // Paths::userPath.
    return m_documents.isEmpty() ? Paths::userPath(QStringLiteral("/Users/%@/Documents")) : m_documents;
}

void PRTransferPersonalPane::buildWidgets(QWidget *pane)
{
    const char *names[] = {"", "contactTableView", "messageTableView", "noteTableView"};
    switch (m_kind) {
    // The model subclass matches the pane's kind, and the preview and export code later casts the
    // model's nodes to the matching node type.
    case Kind::Contact: ui->controller = new PRContactController(this); break;
    case Kind::Message: ui->controller = new PRMessageTreeController(this); break;
    case Kind::Note: ui->controller = new PRNoteController(this); break;
    }
    ui->table = new QTableView(pane);
    ui->table->setObjectName(QLatin1String(names[int(m_kind)]));
    ui->table->setModel(ui->controller);
    // Whole rows are selected, and extended selection allows several rows, which exportSelected
    // exports together.
    ui->table->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ui->table->horizontalHeader()->setStretchLastSection(true);
    ui->table->verticalHeader()->hide();
    ui->table->setAlternatingRowColors(true);
    // The transfer page exports what is selected: no tick column.
    if (const int tick = ui->controller->columnOf(QStringLiteral("bSelected")); tick >= 0)
        ui->table->hideColumn(tick);
    // Whenever the selection changes, the preview runs first and then the export buttons are
    // re-enabled or disabled to match.
    connect(ui->table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        tableViewSelectionDidChange();
        updateActions();
    });
    // A reset can leave the table with or without rows, so the "Export All" actions are updated
    // after it.
    connect(ui->controller, &QAbstractItemModel::modelReset, this, &PRTransferPersonalPane::updateActions);

    // A small helper that makes an action owned by the pane and connects its trigger to the given
    // slot.
    auto action = [this](const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    if (m_kind == Kind::Message) {
        // Messages get four actions, one for each combination of HTML or PDF with selected or all;
        // the other kinds get two actions that use the default format.
        ui->exportSelectedAction = action(tr("Export Selected as HTML"), [this] { exportSelected(Format::Html); });
        ui->exportAllAction = action(tr("Export All as HTML"), [this] { exportAll(Format::Html); });
        ui->exportSelectedPdfAction = action(tr("Export Selected as PDF"), [this] { exportSelected(Format::Pdf); });
        ui->exportAllPdfAction = action(tr("Export All as PDF"), [this] { exportAll(Format::Pdf); });
    } else {
        ui->exportSelectedAction = action(tr("Export Selected to Documents"), [this] { exportSelected(); });
        ui->exportAllAction = action(tr("Export All to Documents"), [this] { exportAll(); });
    }
    // The buttons wrap rather than cut their titles when the pane is narrow.
    auto *bar = new QHBoxLayout;
    auto *buttons = new PRFlowLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    bar->addLayout(buttons, 1);
    // Buttons are made only for the actions that exist, in this order, and the menu below relies
    // on the same order.
    for (QAction *a :
         {ui->exportSelectedAction, ui->exportAllAction, ui->exportSelectedPdfAction, ui->exportAllPdfAction}) {
        if (!a)
            continue;
        auto *b = new QToolButton(pane);
        b->setDefaultAction(a);
        buttons->addWidget(b);
    }
    ui->statusLab = new QLabel(pane);
    ui->statusLab->setTextFormat(Qt::PlainText);
    ui->exportProgressor = new QProgressBar(pane);
    // A range of 0 to 0 turns the bar into a busy indicator with no percentage, since the export
    // job reports no progress.
    ui->exportProgressor->setRange(0, 0);
    ui->exportProgressor->setMaximumWidth(160);
    ui->exportProgressor->setTextVisible(false);
    ui->exportProgressor->hide();
    bar->addWidget(ui->exportProgressor);

    auto *body = new QHBoxLayout;
    // The table gets stretch 2. The preview gets stretch 3 for messages and 0 otherwise, so for
    // contacts and notes it keeps its fixed width.
    body->addWidget(ui->table, 2);
    auto *preview = new QWidget(pane);
    auto *side = new QVBoxLayout(preview);
    switch (m_kind) {
    case Kind::Contact: {
        ui->contactImageView = new QLabel(preview);
        ui->contactImageView->setAlignment(Qt::AlignCenter);
        ui->contactImageView->setPixmap(imageNamed(QStringLiteral("contact")));
        side->addWidget(ui->contactImageView);
        const char *labelNames[] = {"contactNamelab",     "contactPhonelab",   "contactEmaillab",
                                    "contactHomepagelab", "contactCompanylab", "contactJobtitlelab",
                                    "contactBirthdaylab", "contactNotelab"};
        // Each field label stays hidden until previewContact gives it a non-empty value.
        for (std::size_t i = 0; i < ui->contactLabels.size(); ++i) {
            auto *label = new QLabel(preview);
            label->setObjectName(QLatin1String(labelNames[i]));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->hide();
            side->addWidget(label);
            ui->contactLabels[i] = label;
        }
        // The first label, the name, is drawn larger than the rest.
        QFont big = ui->contactLabels[0]->font();
        big.setPointSize(16);
        ui->contactLabels[0]->setFont(big);
        side->addStretch(1);
        preview->setFixedWidth(300);
        break;
    }
    case Kind::Message:
        ui->messageTreeScrollView = new PRConversationView(preview);
        ui->messageTreeScrollView->setObjectName(QStringLiteral("messageTreeScrollView"));
        side->setContentsMargins(0, 0, 0, 0);
        side->addWidget(ui->messageTreeScrollView);
        // The conversation view needs room, so both the table and the preview get minimum widths.
        ui->table->setMinimumWidth(360);
        preview->setMinimumWidth(420);
        break;
    case Kind::Note:
        ui->noteContentlab = new QLabel(preview);
        ui->noteContentlab->setObjectName(QStringLiteral("noteContentlab"));
        ui->noteContentlab->setTextFormat(Qt::PlainText);
        ui->noteContentlab->setWordWrap(true);
        ui->noteContentlab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Auto-fill is needed for the Window colour set below to be painted behind the text.
        ui->noteContentlab->setAutoFillBackground(true);
        {
            QPalette palette = ui->noteContentlab->palette();
            palette.setColor(QPalette::Window, QColor(223, 224, 101));
            palette.setColor(QPalette::WindowText, Qt::black);
            ui->noteContentlab->setPalette(palette);
        }
        ui->noteContentlab->setMargin(8);
        ui->noteImageView = new QLabel(preview);
        ui->noteImageView->setObjectName(QStringLiteral("noteImageView"));
        ui->noteImageView->setAlignment(Qt::AlignCenter);
        side->addWidget(ui->noteContentlab, 1);
        side->addWidget(ui->noteImageView);
        preview->setFixedWidth(340);
        break;
    }
    body->addWidget(preview, m_kind == Kind::Message ? 3 : 0);

    ui->noPhoneLab = makeNoPhoneLabel(pane);

    // An existing vertical layout on the pane is reused; otherwise a new one is created on the
    // pane.
    auto *layout = qobject_cast<QVBoxLayout *>(pane->layout());
    if (!layout)
        layout = new QVBoxLayout(pane);
    // From top to bottom: the no-phone label, the buttons with the busy bar, the status line, then
    // the table and the preview.
    layout->addWidget(ui->noPhoneLab);
    layout->addLayout(bar);
    // Its own row: a longer text never moves the buttons, nor widens the pane.
    ui->statusLab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(ui->statusLab);
    layout->addLayout(body, 1);
    buildMenu();
}

void PRTransferPersonalPane::buildMenu()
{
    const char *names[] = {"", "contactMenu", "messageMenu", "noteMenu"};
    // The menu is parented to the table, so it is deleted together with it.
    ui->menu = new QMenu(ui->table);
    ui->menu->setObjectName(QLatin1String(names[int(m_kind)]));
    // The ui->menu's own items: enabling them never touches the buttons.
    for (QAction *a :
         {ui->exportSelectedAction, ui->exportAllAction, ui->exportSelectedPdfAction, ui->exportAllPdfAction}) {
        if (a)
            connect(ui->menu->addAction(a->text()), &QAction::triggered, a, &QAction::trigger);
    }
    ui->table->setContextMenuPolicy(Qt::CustomContextMenu);
    // The table's own context-menu event is replaced: the items are updated first, then the menu
    // pops up at the click point, mapped from the viewport to screen coordinates.
    connect(ui->table, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        menuNeedsUpdate(ui->menu);
        ui->menu->popup(ui->table->viewport()->mapToGlobal(at));
    });
    // However it opens, its items follow the actions.
    connect(ui->menu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(ui->menu); });
}

void PRTransferPersonalPane::menuNeedsUpdate(QMenu *which)
{
    // Only this pane's menu is handled.
    if (which != ui->menu)
        return;
    const QList<QAction *> items = ui->menu->actions();
    const QList<QAction *> actions{ui->exportSelectedAction, ui->exportAllAction, ui->exportSelectedPdfAction,
                                   ui->exportAllPdfAction};
    // Items and actions are matched by position; this works because the null actions are always
    // the last two, so the first items line up with the existing actions.
    for (qsizetype i = 0; i < items.size(); ++i)
        items.at(i)->setEnabled(m_kind == Kind::Note && actions.value(i) && actions.value(i)->isEnabled());
}

void PRTransferPersonalPane::setDeviceName(const QString &name)
{
    // Knowing the phone's name means a phone is present, so the no-phone label is hidden.
    m_deviceName = name;
    setHasPhone(true);
}

void PRTransferPersonalPane::setHasPhone(bool hasPhone)
{
    ui->noPhoneLab->setVisible(!hasPhone);
}

void PRTransferPersonalPane::updateActions()
{
    // "Export Selected" needs a selected row and "Export All" needs at least one row; both also
    // need that no export is running.
    const bool rows = ui->controller->rowCount() > 0;
    const bool selected = ui->table->selectionModel()->hasSelection();
    const bool free = !isBusy();
    for (QAction *a : {ui->exportSelectedAction, ui->exportSelectedPdfAction})
        if (a)
            a->setEnabled(free && selected);
    for (QAction *a : {ui->exportAllAction, ui->exportAllPdfAction})
        if (a)
            a->setEnabled(free && rows);
}

void PRTransferPersonalPane::setContent(const PRTransferRecordLoad::Lists &lists)
{
    // Only the list matching the pane's kind is taken from the loaded lists.
    QList<PRNodeRef> nodes;
    switch (m_kind) {
    case Kind::Contact:
        for (const auto &n : lists.contactArray)
            nodes.append(n);
        break;
    case Kind::Message:
        for (const auto &n : lists.messageTreeArray)
            nodes.append(n);
        break;
    case Kind::Note:
        for (const auto &n : lists.noteArray)
            nodes.append(n);
        break;
    }
    setHasPhone(true);
    // The flag makes tableViewSelectionDidChange skip the preview during the reset and the
    // first-row selection. The selection handler still calls updateActions.
    m_previewTag = true;
    ui->controller->setContent(nodes);
    if (ui->controller->rowCount() > 0) {
        // Any old selection is cleared first, so that only row 0 ends up selected.
        ui->table->clearSelection();
        ui->table->selectRow(0);
    }
    m_previewTag = false;
}

void PRTransferPersonalPane::clear()
{
    // The running export is cancelled before the rows it came from are removed.
    m_export.cancel();
    m_previewTag = true;
    ui->controller->setContent({});
    m_previewTag = false;
    if (ui->messageTreeScrollView)
        ui->messageTreeScrollView->RemoveAllMessageChatView();
    // Each preview kind is reset only where its widgets exist, and the contact picture goes back
    // to the default image.
    for (QLabel *label : ui->contactLabels)
        if (label)
            label->hide();
    if (ui->contactImageView)
        ui->contactImageView->setPixmap(imageNamed(QStringLiteral("contact")));
    if (ui->noteContentlab)
        ui->noteContentlab->clear();
    if (ui->noteImageView)
        ui->noteImageView->clear();
    setHasPhone(false);
}

// Returns the nodes of the selected rows in ascending row order, skipping rows for which the model
// returns no node.
QList<PRNodeRef> PRTransferPersonalPane::selectedNodes() const
{
    QList<int> rows;
    for (const QModelIndex &index : ui->table->selectionModel()->selectedRows())
        rows.append(index.row());
    // Qt does not return selected rows in row order, so they are sorted here.
    std::sort(rows.begin(), rows.end());
    QList<PRNodeRef> nodes;
    for (int row : rows)
        if (PRNodeRef node = ui->controller->nodeAt(row))
            nodes.append(node);
    return nodes;
}

// -- preview ------------------------------------------------------------------------

void PRTransferPersonalPane::tableViewSelectionDidChange()
{
    if (m_previewTag)
        return;
    const QModelIndexList rows = ui->table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    const QModelIndex current = ui->table->currentIndex();
    // The current row is previewed when it is one of the selected rows; otherwise the first entry
    // Qt lists. For example, with rows 2 and 5 selected and the current index on 5, row 5 is
    // shown; with the current index on an unselected row 3, the first listed row is shown.
    const int row = current.isValid() && ui->table->selectionModel()->isRowSelected(current.row(), {})
                        ? current.row()
                        : rows.first().row();
    switch (m_kind) {
    case Kind::Contact: previewContact(row); break;
    case Kind::Message: previewMessage(row); break;
    case Kind::Note: previewNote(row); break;
    }
}

void PRTransferPersonalPane::previewContact(int row)
{
    // A node of another type is ignored and the preview stays unchanged.
    const auto contact = std::dynamic_pointer_cast<PRContactNode>(ui->controller->nodeAt(row));
    if (!contact)
        return;
    const QString values[] = {contact->contactName(),     contact->contactPhone(),    contact->contactEmail(),
                              contact->contactHomepage(), contact->contactCompany(),  contact->contactJobtitle(),
                              contact->contactBirthday(), contact->contactNote()};
    const QString formats[] = {QStringLiteral("%1"),          tr("Phone: %1"),    tr("Email: %1"),
                               tr("HomePage: %1"),            tr("Company: %1"),  tr("JobTitle: %1"),
                               tr("Birthday: %1"),            tr("Note: %1")};
    for (std::size_t i = 0; i < ui->contactLabels.size(); ++i) {
        // The name uses a bare "%1"; the other fields get a caption. A field with an empty value
        // is hidden together with its caption.
        ui->contactLabels[i]->setText(formats[i].arg(previewText(values[i])));
        ui->contactLabels[i]->setVisible(!values[i].isEmpty());
    }
    QImage photo;
    // Missing or unreadable image data leaves photo null, which falls back to the default contact
    // picture.
    if (!contact->imageData().isEmpty())
        photo.loadFromData(contact->imageData());
    // The photo is scaled to fit 120 by 120 while keeping its aspect ratio; a 600 by 300 photo
    // becomes 120 by 60.
    ui->contactImageView->setPixmap(
        photo.isNull() ? imageNamed(QStringLiteral("contact"))
                       : QPixmap::fromImage(photo.scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void PRTransferPersonalPane::previewMessage(int row)
{
    const auto conversation = std::dynamic_pointer_cast<PRMessageTreeNode>(ui->controller->nodeAt(row));
    if (conversation)
        ui->messageTreeScrollView->showConversation(conversation);
}

void PRTransferPersonalPane::previewNote(int row)
{
    const auto note = std::dynamic_pointer_cast<PRNoteNode>(ui->controller->nodeAt(row));
    if (!note)
        return;
    ui->noteContentlab->setText(previewText(note->noteContent()));
    // A note without a picture (or with one that cannot be read) shows none,
    // never the note shown before.
    const QPixmap picture = note->noteAttachPath().isEmpty() ? QPixmap() : notePicture(note->noteAttachPath());
    if (picture.isNull())
        ui->noteImageView->clear();
    else
        ui->noteImageView->setPixmap(picture);
}

// -- exports ------------------------------------------------------------------------

void PRTransferPersonalPane::exportSelected(Format format)
{
    // The rows are sorted here to match the order selectedNodes uses; only the notes export
    // receives them.
    QList<int> rows;
    for (const QModelIndex &index : ui->table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    const QList<PRNodeRef> nodes = selectedNodes();
    // With nothing selected, no job starts and the busy state does not change.
    if (nodes.isEmpty())
        return;
    startExport(nodes, rows, format);
}

void PRTransferPersonalPane::exportAll(Format format)
{
    // "All" means every row the model arranges; the rows passed along are 0 to n-1, in the same
    // order.
    const QList<PRNodeRef> nodes = ui->controller->arrangedObjects();
    if (nodes.isEmpty())
        return;
    QList<int> rows;
    for (int i = 0; i < nodes.size(); ++i)
        rows.append(i);
    startExport(nodes, rows, format);
}

void PRTransferPersonalPane::startExport(const QList<PRNodeRef> &nodes, const QList<int> &rows, Format format)
{
    // Only one export runs at a time; a second request while one is running is dropped.
    if (isBusy())
        return;
    m_exporting = true;
    ui->exportProgressor->show();
    ui->statusLab->clear();
    // The exporter is built on the GUI thread from the Documents folder and the phone's name. The
    // output folder is read here so the completion handler can reveal it without touching the
    // exporter.
    auto exporter = std::make_shared<PersonalExport>(documentsFolder(), m_deviceName);
    QString folder;
    switch (m_kind) {
    case Kind::Contact: folder = exporter->contactFolder(); break;
    case Kind::Message: folder = exporter->messageFolder(); break;
    case Kind::Note: folder = exporter->noteFolder(); break;
    }
    // The kind is copied so that the job never reads the pane from the worker thread.
    const Kind kind = m_kind;
    m_export = m_exportLane.start(
        devjobs::kNoPhone,
        [exporter, nodes, rows, format, kind](devjobs::JobContext<devjobs::NoProgress> &context) {
            // The exporter checks this flag, so m_export.cancel() in clear() can stop a long
            // export.
            const std::atomic<bool> *cancel = &context.cancelFlag();
            PersonalExportReport report;
            switch (kind) {
            case Kind::Contact: {
                QList<std::shared_ptr<PRContactNode>> contacts;
                // Nodes of other types are dropped by the cast, so only matching records are
                // exported.
                for (const auto &n : nodes)
                    if (auto c = std::dynamic_pointer_cast<PRContactNode>(n))
                        contacts.append(c);
                report = exporter->exportContacts(contacts, {}, cancel);
                break;
            }
            case Kind::Message: {
                QList<std::shared_ptr<PRMessageTreeNode>> conversations;
                for (const auto &n : nodes)
                    if (auto c = std::dynamic_pointer_cast<PRMessageTreeNode>(n))
                        conversations.append(c);
                // The chosen format picks between the PDF and HTML writers for the same
                // conversations.
                report = format == Format::Pdf ? exporter->exportConversationsPdf(conversations, {}, cancel)
                                               : exporter->exportConversationsHtml(conversations, {}, cancel);
                break;
            }
            case Kind::Note: {
                QList<std::shared_ptr<PRNoteNode>> notes;
                for (const auto &n : nodes)
                    if (auto c = std::dynamic_pointer_cast<PRNoteNode>(n))
                        notes.append(c);
                report = exporter->exportNotes(notes, rows, {}, cancel);
                break;
            }
            }
            return report;
        },
        [this, folder](const PersonalExportReport &report, const devjobs::JobError &) { exportFinished(report, folder); });
    // Runs after the job has started, so the export actions show as disabled while it runs.
    updateActions();
}

void PRTransferPersonalPane::exportFinished(const PersonalExportReport &report, const QString &folder)
{
    m_exporting = false;
    ui->exportProgressor->hide();
    // The count is pluralised with %n, for example "1 file written" or "3 files written".
    ui->statusLab->setText(tr("%n file(s) written", nullptr, int(report.written.size())));
    if (!report.failed.isEmpty()) {
        QStringList lines{tr("These were not exported:")};
        // Only the first kNamedFailures names are listed, and the rest are summarised in one line.
        for (int i = 0; i < report.failed.size() && i < kNamedFailures; ++i)
            lines.append(report.failed[i]);
        if (report.failed.size() > kNamedFailures)
            lines.append(tr("and %n more", nullptr, int(report.failed.size()) - kNamedFailures));
        if (m_notice)
            m_notice({tr("Not Everything Was Exported"), lines.join(QLatin1Char('\n'))});
    }
    // The folder is revealed only when at least one file was written.
    if (!report.written.isEmpty() && m_reveal)
        m_reveal(folder);
    // The actions are enabled again before exportEnded is sent, so receivers see the pane ready
    // for another export.
    updateActions();
    Q_EMIT exportEnded(report);
}
