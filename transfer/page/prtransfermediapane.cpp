/*
 * Ties a table of a phone's tracks (music or videos) to a context menu, a wrapping bar of buttons,
 * a side preview with player and artwork, and background runs that delete, export, copy to the
 * music library or add to a playlist. Choosing or playing a row goes through showTrack, which
 * plays a local copy at once or downloads one on m_playLane; a generation number shared with the
 * workers drops results of older choices. Runs go through startRun on m_runLane, report progress
 * to exportProgressor and end in runFinished, which updates rows, status and notices. Folder
 * export is driven from outside: exportSheetRequested, then exportSheetOpened, and then
 * exportSheetCancelled or exportToFolder. Questions, notices and folder reveals go through the
 * replaceable m_confirm, m_notice and m_reveal.
 */
#include "transfer/page/prtransfermediapane.h"

#include "filesafety/primages.h"
#include "filesafety/prreveal.h"
#include "platform/paths.h"
#include "widgets/prflowlayout.h"
#include "widgets/prmoviepreview.h"
#include "transfer/itunesscripthandler.h"
#include "device/media/musiclibrary.h"
#include "transfer/page/prmusicartwork.h"
#include "transfer/page/prtransfermusiccontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The number of failed tracks named in a notice; the rest are counted.
constexpr int kNamedFailures = 12;
// The artwork's longest side as shown beside the table.
constexpr int kArtworkSide = 240;

// True for empty or whitespace-only text, e.g. "  ", so such a title or artist is shown as an
// empty label.
bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

// The pane's widgets and actions. The widgets keep the names of the
// page's fields they were (musicPlayView, videoProgress, ...); the actions
// and the status line are named after their roles.
struct PRTransferMediaPane::Ui
{
    PRMoviePreview *playView = nullptr;       // musicPlayView / videoPlayView
    QLabel *imageView = nullptr;              // musicImageView (music only): the track's artwork
    QLabel *titleLab = nullptr;               // musicTitlelab (music only)
    QLabel *artistLab = nullptr;              // musicArtistlab (music only)
    QProgressBar *progress = nullptr;         // musicProgress / videoProgress
    QProgressBar *exportProgressor = nullptr; // musicExportProgressor / videoExportProgressor
    QMenu *menu = nullptr;                    // musicMenu / videoMenu
    QLabel *statusLab = nullptr;              // what the last action did
    QLabel *scanInfolab = nullptr;            // scanMusicInfolab / scanVideoInfolab: the list's state

    QAction *playAction = nullptr;
    QAction *selectAllAction = nullptr;
    QAction *unselectAllAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *exportSelectedAction = nullptr; // music only
    QAction *exportAllAction = nullptr;
    QAction *exportDocumentsAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *copyAllAction = nullptr;
    QAction *playlistAction = nullptr; // music only

    // Runs once buildWidgets has made the parts; before that every pointer is null and nothing
    // would be named. Parts left null (the music-only actions in the video pane) are skipped.
    void nameParts()
    {
        // One table of part and name, so a single loop names them all.
        const std::pair<QObject *, const char *> parts[] = {
            {statusLab, "statusLab"},
            {playAction, "playAction"},
            {selectAllAction, "selectAllAction"},
            {unselectAllAction, "unselectAllAction"},
            {deleteAction, "deleteAction"},
            {exportSelectedAction, "exportSelectedAction"},
            {exportAllAction, "exportAllAction"},
            {exportDocumentsAction, "exportDocumentsAction"},
            {copyAction, "copyAction"},
            {copyAllAction, "copyAllAction"},
            {playlistAction, "playlistAction"},
        };
        for (const auto &[part, name] : parts)
            if (part)
                part->setObjectName(QLatin1String(name));
    }
};

// Passed to imageNamed whenever no artwork is shown: before any track, for a track without
// artwork, or while a newer one is read.
const QString PRTransferMediaPane::kDefaultArtwork = QStringLiteral("defaultMuisc");

const QString PRTransferMediaPane::kDeleteQuestion =
    QStringLiteral("Are you sure you want to permanently delete the selected file(s) from your device?");

// The widgets must be built before updateActions, showLoadMessage and setLibraryState, which all
// write to them.
PRTransferMediaPane::PRTransferMediaPane(Kind kind, PRMusicLibrary &library, PRTransferMusicController *controller,
                                         QTableView *table, QWidget *pane, std::shared_ptr<iTunesScriptHandler> handler,
                                         QObject *parent)
    : QObject(parent)
    , ui(std::make_unique<Ui>())
    , m_kind(kind)
    , m_library(library)
    , m_controller(controller)
    , m_table(table)
    , m_handler(std::move(handler))
{
    // Returns true only when "Deleted" was clicked; Cancel, Escape or closing the box returns
    // false.
    m_confirm = [this](const QString &question) {
        QMessageBox box(QMessageBox::Warning, QString(), question, QMessageBox::NoButton, m_table->window());
        QPushButton *deleted = box.addButton(tr("Deleted"), QMessageBox::AcceptRole);
        // Enter keeps the files: only a deliberate click deletes.
        box.setDefaultButton(box.addButton(tr("Cancel"), QMessageBox::RejectRole));
        // exec runs a nested event loop, so removals, loads and other signals can arrive before it
        // returns; deleteSelected checks again afterwards.
        box.exec();
        return box.clickedButton() == deleted;
    };
    // Does not block: the box is made on the heap, deleted when closed, and opened window-modal
    // over the table's window. Plain text keeps track names from being read as markup.
    m_notice = [this](const PhoneNotice &notice) {
        auto *box = new QMessageBox(QMessageBox::Warning, notice.title, notice.text, QMessageBox::Ok,
                                    m_table->window());
        box->setTextFormat(Qt::PlainText);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    };
    m_reveal = [](const QString &folder) { PRReveal::showFolderLater(folder); };
    // The order of the calls below matters: each later call writes to widgets made here.
    buildWidgets(pane);
    ui->nameParts();
    updateActions();
    showLoadMessage();
    setLibraryState(LibraryState::NoPhone);
}

// The lanes cancel the run and the copies; none is waited for.
PRTransferMediaPane::~PRTransferMediaPane() = default;

// Builds every action, menu, button and view into pane's vertical layout and connects the model
// and selection. Music-only parts are made only for Kind::Music; code elsewhere tests them for
// null.
void PRTransferMediaPane::buildWidgets(QWidget *pane)
{
    const bool music = m_kind == Kind::Music;
    // Each action is a child of this object; the slot may be a member function or a lambda.
    auto action = [this](const QString &text, auto slot) {
        auto *a = new QAction(text, this);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Play uses the current index, not the selection; with no valid current index it passes -1,
    // which showTrack ignores.
    ui->playAction = action(tr("Play"), [this] {
        const QModelIndex current = m_table->currentIndex();
        play(current.isValid() ? current.row() : -1);
    });
    ui->selectAllAction = action(tr("Select All"), &PRTransferMediaPane::selectAll);
    ui->unselectAllAction = action(tr("Deselect All"), &PRTransferMediaPane::unselectAll);
    ui->deleteAction = action(tr("Delete from Phone…"), &PRTransferMediaPane::deleteSelected);
    // The export actions only ask for the sheet, telling whether only the selection is meant; the
    // folder comes back through exportToFolder.
    if (music)
        ui->exportSelectedAction =
            action(tr("Export Selected to Folder…"), [this] { Q_EMIT exportSheetRequested(true); });
    ui->exportAllAction = action(music ? tr("Export All Music to Folder…") : tr("Export All Videos to Folder…"),
                                 [this] { Q_EMIT exportSheetRequested(false); });
    ui->exportDocumentsAction =
        action(tr("Export Selected to Documents"), &PRTransferMediaPane::exportSelectedToDocuments);
    ui->copyAction = action(tr("Copy to Music Library"), &PRTransferMediaPane::copySelectedToLibrary);
    ui->copyAllAction = action(tr("Copy All to Music Library"), &PRTransferMediaPane::copyAllToLibrary);
    if (music)
        ui->playlistAction = action(tr("Add to the “%1” Playlist").arg(MusicCopyToLibraryRun::kPlaylist),
                                    &PRTransferMediaPane::addSelectedToPlaylist);

    // The menu and the buttons share the same action objects, so enabling an action in
    // updateActions affects both.
    ui->menu = new QMenu(m_table);
    ui->menu->setObjectName(music ? QStringLiteral("musicMenu") : QStringLiteral("videoMenu"));
    ui->menu->addAction(ui->playAction);
    ui->menu->addSeparator();
    ui->menu->addAction(ui->selectAllAction);
    ui->menu->addAction(ui->unselectAllAction);
    ui->menu->addSeparator();
    if (ui->exportSelectedAction)
        ui->menu->addAction(ui->exportSelectedAction);
    ui->menu->addAction(ui->exportAllAction);
    ui->menu->addAction(ui->exportDocumentsAction);
    ui->menu->addSeparator();
    ui->menu->addAction(ui->copyAction);
    ui->menu->addAction(ui->copyAllAction);
    if (ui->playlistAction)
        ui->menu->addAction(ui->playlistAction);
    ui->menu->addSeparator();
    ui->menu->addAction(ui->deleteAction);
    // The table then emits a viewport position instead of showing its own menu; the position is
    // mapped to screen coordinates for popup.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { ui->menu->popup(m_table->viewport()->mapToGlobal(at)); });
    // A double-click plays the row clicked, whatever the current index.
    connect(m_table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) { play(index.row()); });

    // A bar of buttons over the table, the player beside it.
    // The buttons wrap rather than cut their titles when the pane is narrow;
    // the status stays at the right.
    auto *bar = new QHBoxLayout;
    // Stretch 1 gives the flow of buttons all the bar's width left beside the progress bar.
    auto *buttons = new PRFlowLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    bar->addLayout(buttons, 1);
    // With a menu the button is split: a click triggers its action, the arrow opens the menu of
    // related actions.
    auto button = [&](QAction *a, QMenu *more = nullptr) {
        auto *b = new QToolButton(pane);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        if (more) {
            b->setMenu(more);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        buttons->addWidget(b);
    };
    auto *exportMenu = new QMenu(pane);
    if (ui->exportSelectedAction)
        exportMenu->addAction(ui->exportSelectedAction);
    exportMenu->addAction(ui->exportAllAction);
    exportMenu->addAction(ui->exportDocumentsAction);
    auto *copyMenu = new QMenu(pane);
    copyMenu->addAction(ui->copyAction);
    copyMenu->addAction(ui->copyAllAction);
    if (ui->playlistAction)
        copyMenu->addAction(ui->playlistAction);
    button(ui->playAction);
    button(ui->selectAllAction);
    button(ui->unselectAllAction);
    // The video pane has no "Export Selected" action, so its export button runs "Export All".
    button(ui->exportSelectedAction ? ui->exportSelectedAction : ui->exportAllAction, exportMenu);
    button(ui->copyAction, copyMenu);
    button(ui->deleteAction);
    ui->statusLab = new QLabel(pane);
    ui->statusLab->setTextFormat(Qt::PlainText);
    // One indicator for the sheet and all runs: hidden until used, and given the count of tracks
    // by startRun.
    ui->exportProgressor = new QProgressBar(pane);
    ui->exportProgressor->setObjectName(music ? QStringLiteral("musicExportProgressor")
                                              : QStringLiteral("videoExportProgressor"));
    ui->exportProgressor->setMaximumWidth(160);
    ui->exportProgressor->setTextVisible(false);
    ui->exportProgressor->hide();
    bar->addWidget(ui->exportProgressor);

    auto *side = new QVBoxLayout;
    if (music) {
        ui->imageView = new QLabel(pane);
        ui->imageView->setObjectName(QStringLiteral("musicImageView"));
        ui->imageView->setAlignment(Qt::AlignCenter);
        // The same side that artworkOf scales artwork to, so the label's height does not jump
        // between tracks.
        ui->imageView->setFixedHeight(kArtworkSide);
        ui->imageView->setPixmap(imageNamed(kDefaultArtwork));
        ui->titleLab = new QLabel(pane);
        ui->titleLab->setObjectName(QStringLiteral("musicTitlelab"));
        QFont big = ui->titleLab->font();
        big.setPointSize(18);
        ui->titleLab->setFont(big);
        ui->artistLab = new QLabel(pane);
        ui->artistLab->setObjectName(QStringLiteral("musicArtistlab"));
        QFont small = ui->artistLab->font();
        small.setPointSize(13);
        ui->artistLab->setFont(small);
        for (QLabel *label : {ui->titleLab, ui->artistLab}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        }
        side->addWidget(ui->imageView);
        side->addWidget(ui->titleLab);
        side->addWidget(ui->artistLab);
    }
    ui->progress = new QProgressBar(pane);
    ui->progress->setObjectName(music ? QStringLiteral("musicProgress") : QStringLiteral("videoProgress"));
    // A range of 0 to 0 makes an indeterminate bar, shown while a track is downloaded from the
    // phone.
    ui->progress->setRange(0, 0);
    ui->progress->setTextVisible(false);
    ui->progress->hide();
    side->addWidget(ui->progress);
    ui->playView = new PRMoviePreview(pane);
    ui->playView->setObjectName(music ? QStringLiteral("musicPlayView") : QStringLiteral("videoPlayView"));
    // A track is heard, not seen: its artwork stands above the player.
    ui->playView->setPictureShown(!music);
    ui->playView->hide();
    // The video player takes the side's height; the music player stays small with the stretch
    // below pushing it up.
    side->addWidget(ui->playView, music ? 0 : 1);
    if (music)
        side->addStretch(1);

    auto *body = new QHBoxLayout;
    body->addWidget(m_table, 1);
    auto *sideHost = new QWidget(pane);
    sideHost->setLayout(side);
    sideHost->setFixedWidth(280);
    body->addWidget(sideHost);

    ui->scanInfolab = new QLabel(pane);
    ui->scanInfolab->setObjectName(music ? QStringLiteral("scanMusicInfolab") : QStringLiteral("scanVideoInfolab"));
    ui->scanInfolab->setTextFormat(Qt::PlainText);
    ui->scanInfolab->setWordWrap(true);
    ui->scanInfolab->setAlignment(Qt::AlignCenter);
    ui->scanInfolab->hide();

    // An existing vertical layout on pane is appended to; otherwise a new one is installed on
    // pane.
    auto *layout = qobject_cast<QVBoxLayout *>(pane->layout());
    if (!layout)
        layout = new QVBoxLayout(pane);
    layout->addLayout(bar);
    // Its own row: a longer text never moves the buttons, nor widens the pane.
    ui->statusLab->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(ui->statusLab);
    layout->addWidget(ui->scanInfolab);
    layout->addLayout(body, 1);

    // A reset brings a new list of rows and possibly a new load, so the actions and the load's
    // message are refreshed.
    connect(m_controller, &QAbstractItemModel::modelReset, this, &PRTransferMediaPane::updateActions);
    connect(m_controller, &QAbstractItemModel::modelReset, this, &PRTransferMediaPane::showLoadMessage);
    // Actions are updated first, then the selected track is shown paused.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        updateActions();
        tableViewSelectionDidChange();
    });
}

// Enabled states come from three facts: rows exist, a selection exists, and no run is busy. Play
// and the selection actions start no run, so they ignore busyness.
void PRTransferMediaPane::updateActions()
{
    const bool rows = m_controller->rowCount() > 0;
    const bool selected = m_table->selectionModel() && m_table->selectionModel()->hasSelection();
    const bool free = !isBusy();
    ui->playAction->setEnabled(selected);
    ui->selectAllAction->setEnabled(rows);
    ui->unselectAllAction->setEnabled(selected);
    ui->deleteAction->setEnabled(free && selected);
    if (ui->exportSelectedAction)
        ui->exportSelectedAction->setEnabled(free && selected);
    ui->exportAllAction->setEnabled(free && rows);
    ui->exportDocumentsAction->setEnabled(free && selected);
    ui->copyAction->setEnabled(free && selected);
    ui->copyAllAction->setEnabled(free && rows);
    if (ui->playlistAction) {
        // The playlist action needs a selected track with a local copy in the current load, e.g.
        // three selected with one already played enables it.
        const PRTranMusicList tracks = selected ? selectedTracks() : PRTranMusicList();
        const auto current = load();
        ui->playlistAction->setEnabled(free && current
                                       && std::any_of(tracks.begin(), tracks.end(), [&](const auto &track) {
                                              return !current->localCopy(*track).isEmpty();
                                          }));
    }
}

std::shared_ptr<MusicLibraryLoad> PRTransferMediaPane::load() const
{
    return m_library.currentLoad();
}

// Rows are sorted so tracks come in table order whatever the order of clicking: rows 5 and 2 give
// tracks 2 then 5. Rows outside the controller's list are skipped.
PRTranMusicList PRTransferMediaPane::selectedTracks() const
{
    PRTranMusicList tracks;
    if (!m_table->selectionModel())
        return tracks;
    QList<int> rows;
    for (const QModelIndex &index : m_table->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    const PRTranMusicList &all = m_controller->tracks();
    for (int row : rows)
        if (row >= 0 && row < all.size())
            tracks.append(all[row]);
    return tracks;
}

// m_documents wins when set; otherwise the folder comes from Paths::userPath.
QString PRTransferMediaPane::documentsFolder() const
{
    return m_documents.isEmpty() ? Paths::userPath(QStringLiteral("/Users/%@/Documents")) : m_documents;
}

// -- play ---------------------------------------------------------------------------

void PRTransferMediaPane::play(int row)
{
    showTrack(row, true);
}

// Prefers the current row when it is selected, else the first selected row: rows 3 and 7 selected
// with current 7 shows 7. An empty table or no selection model changes nothing.
void PRTransferMediaPane::tableViewSelectionDidChange()
{
    if (!m_table->selectionModel() || m_controller->rowCount() == 0)
        return;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        // No track chosen: none is shown.
        clearPreview();
        return;
    }
    const QModelIndex current = m_table->currentIndex();
    const int row = current.isValid() && m_table->selectionModel()->isRowSelected(current.row(), {}) ? current.row()
                                                                                                      : rows.first().row();
    showTrack(row, false);
}

// start true plays the track; false only shows it paused. A local copy is used at once; otherwise
// one is downloaded and shown when it arrives, if still wanted.
void PRTransferMediaPane::showTrack(int row, bool start)
{
    const auto current = load();
    const PRTranMusicList &tracks = m_controller->tracks();
    if (!current || row < 0 || row >= tracks.size())
        return;
    const PRTranMusicNodePtr track = tracks[row];
    // What the library does not say is shown empty, never the last track's.
    if (ui->titleLab)
        ui->titleLab->setText(isBlank(track->musicTitle) ? QString() : track->musicTitle);
    if (ui->artistLab)
        ui->artistLab->setText(isBlank(track->musicArtist) ? QString() : track->musicArtist);
    // The number is stored in m_latestPlay too, which the workers hold shared, so a worker sees a
    // newer choice without touching this object.
    const quint64 generation = ++m_playGeneration;
    m_latestPlay->store(generation);
    const QString local = current->localCopy(*track);
    // The copy shown already keeps its artwork while it is read again.
    if (local.isEmpty() || local != m_playingPath)
        showArtwork({});
    // A local copy plays now; its artwork is read on the lane and shown if no newer choice came.
    if (!local.isEmpty()) {
        startPlaying(track, local, start);
        loadArtwork(local, generation);
        return;
    }
    // The player lets go of the track before: its play button must never
    // play a track other than the one shown.
    ui->playView->stop();
    ui->playView->hide();
    m_playingPath.clear();
    ui->progress->show();
    // The download runs off the GUI thread, one at a time; a newer choice
    // skips the downloads still waiting, and a newer choice or the phone's
    // removal makes the end of this one show nothing. A choice by selection
    // quietly shows nothing when the copy fails; a play says why.
    // Every download, skipped or not, reports back once: until then it
    // counts as pending.
    ++m_pendingCopies;
    const bool withArtwork = ui->imageView != nullptr;
    struct Copied
    {
        bool wanted = false;
        QString made;
        QImage artwork;
    };
    // The lock lets only one download run; the generation is checked after taking it, so queued
    // downloads of older choices copy nothing. The copy polls job.cancelled() to stop early.
    m_playLane.start(
        current->deviceId(),
        [current, track, generation, withArtwork, latest = m_latestPlay,
         oneAtATime = m_oneCopyAtATime](devjobs::JobControl &job) {
            std::lock_guard lock(*oneAtATime);
            Copied result;
            result.wanted = latest->load() == generation && !job.cancelled();
            const bool copied =
                result.wanted && current->CopyMusictoMacThread(track, nullptr, [&job] { return job.cancelled(); });
            result.made = copied ? current->localCopy(*track) : QString();
            if (withArtwork && copied)
                result.artwork = PRMusicArtwork::artworkOf(result.made, kArtworkSide);
            return result;
        },
        [this, track, generation, start, deviceId = current->deviceId()](const Copied &result,
                                                                         const devjobs::JobError &) {
            // Counted down before the staleness check, so pending downloads stay correctly
            // counted.
            --m_pendingCopies;
            // Both checks are needed: the worker saw its own choice, but a newer one may have
            // begun after that.
            if (!result.wanted || generation != m_playGeneration)
                return;
            ui->progress->hide();
            // A failed copy leaves the player hidden; only a play tells the user why.
            if (result.made.isEmpty()) {
                if (start)
                    tell(tr("Cannot Play"),
                         tr("“%1” could not be copied from the phone.").arg(track->musicTitle.trimmed()), deviceId);
                return;
            }
            startPlaying(track, result.made, start);
            showArtwork(result.artwork);
            // A new local copy can enable the playlist action.
            updateActions();
        });
}

// Music only; counted pending like a download. The worker skips reading if a newer choice came
// first, and the result is dropped if the generation moved meanwhile.
void PRTransferMediaPane::loadArtwork(const QString &localCopy, quint64 generation)
{
    if (!ui->imageView)
        return;
    const auto current = load();
    if (!current)
        return;
    ++m_pendingCopies;
    m_playLane.start(
        current->deviceId(),
        [localCopy, generation, latest = m_latestPlay](devjobs::JobControl &) {
            return latest->load() == generation ? PRMusicArtwork::artworkOf(localCopy, kArtworkSide) : QImage();
        },
        [this, generation](const QImage &artwork, const devjobs::JobError &) {
            --m_pendingCopies;
            if (generation == m_playGeneration)
                showArtwork(artwork);
        });
}

// A null image shows the default artwork; the video pane has no image view and shows nothing.
void PRTransferMediaPane::showArtwork(const QImage &artwork)
{
    if (ui->imageView)
        ui->imageView->setPixmap(artwork.isNull() ? imageNamed(kDefaultArtwork) : QPixmap::fromImage(artwork));
}

// The movie is reloaded when the path changed or when only previewing; selecting a track and then
// double-clicking it plays the loaded copy without reloading.
void PRTransferMediaPane::startPlaying(const PRTranMusicNodePtr &, const QString &localCopy, bool start)
{
    ui->progress->hide();
    ui->playView->show();
    // The copy just shown stays loaded: a selection shows it paused.
    if (localCopy != m_playingPath || !start)
        ui->playView->setMovie(localCopy);
    // showTrack compares against this path to decide whether the artwork may stay.
    m_playingPath = localCopy;
    if (!start) {
        Q_EMIT previewShown(localCopy);
        return;
    }
    ui->playView->play();
    Q_EMIT playStarted(localCopy);
}

// -- selection ----------------------------------------------------------------------

void PRTransferMediaPane::selectAll()
{
    // Selecting all also fires selectionChanged, which may show whatever row was current; setting
    // the current index to row 0 with NoUpdate leaves the selection whole and then shows row 0.
    m_table->selectAll();
    // The first of them is shown, as a selection of many shows its first.
    if (m_controller->rowCount() > 0) {
        m_table->selectionModel()->setCurrentIndex(m_controller->index(0, 0), QItemSelectionModel::NoUpdate);
        showTrack(0, false);
    }
}

void PRTransferMediaPane::unselectAll()
{
    // The selection change then clears the preview and updates the actions.
    m_table->clearSelection();
}

// -- runs ---------------------------------------------------------------------------

void PRTransferMediaPane::deleteSelected()
{
    // The rows and their phone (the load shown) are taken now, before the
    // question: the answer is about them, and about no other phone shown
    // meanwhile.
    const auto current = load();
    // The question is asked only when a delete could start at once.
    const PRTranMusicList tracks = selectedTracks();
    if (isBusy() || !current || tracks.isEmpty() || !m_confirm)
        return;
    // The first track's row before deletion, used by runFinished to select the row above what was
    // removed.
    const int firstRow = int(m_controller->tracks().indexOf(tracks.first()));
    if (!m_confirm(kDeleteQuestion))
        return;
    // The question waits for the user: the phone may have left, or another
    // be shown, by the time it is answered.
    if (load() != current || devjobs::JobRegistry::instance().heardRemoval(current->deviceId())) {
        ui->statusLab->setText(tr("The phone the tracks were on is no longer shown: nothing was deleted."));
        return;
    }
    // A run may have started while the question was open.
    if (isBusy())
        return;
    m_firstDeletedRow = firstRow;
    startRun(RunKind::Delete, std::make_shared<MusicDeleteRun>(current, tracks), tracks);
}

// The indicator shows while the sheet is open, before any run starts.
void PRTransferMediaPane::exportSheetOpened()
{
    m_sheetOpen = true;
    showExportIndicator(true);
}

// Ignored when the sheet is no longer counted as open, e.g. after clearShown. The indicator stays
// while a run uses it.
void PRTransferMediaPane::exportSheetCancelled()
{
    if (!m_sheetOpen)
        return;
    m_sheetOpen = false;
    if (!isBusy())
        showExportIndicator(false);
}

// The tracks are taken when the sheet ends, not when it was asked for, so the selection at that
// moment counts. When no run starts the indicator is hidden unless a run already owns it.
void PRTransferMediaPane::exportToFolder(const QString &exportPath, bool selectedOnly)
{
    m_sheetOpen = false;
    const auto current = load();
    const PRTranMusicList tracks = selectedOnly ? selectedTracks() : m_controller->tracks();
    if (isBusy() || !current || tracks.isEmpty() || exportPath.isEmpty()) {
        if (!isBusy())
            showExportIndicator(false);
        return;
    }
    // Kept for revealing the folder, or for the notice of a run cut short.
    m_runFolder = exportPath;
    startRun(RunKind::ExportFolder, std::make_shared<MusicExportRun>(current, tracks, exportPath), tracks);
}

void PRTransferMediaPane::exportSelectedToDocuments()
{
    const auto current = load();
    const PRTranMusicList tracks = selectedTracks();
    const QString folder = documentsFolder();
    if (isBusy() || !current || tracks.isEmpty() || folder.isEmpty())
        return;
    m_runFolder = folder;
    startRun(RunKind::ExportDocuments, std::make_shared<MusicExportRun>(current, tracks, folder), tracks);
}

void PRTransferMediaPane::copySelectedToLibrary()
{
    const auto current = load();
    const PRTranMusicList selected = selectedTracks();
    if (isBusy() || !current || selected.isEmpty())
        return;
    startRun(RunKind::CopyToLibrary, std::make_shared<MusicCopyToLibraryRun>(current, selected, m_handler), selected);
}

void PRTransferMediaPane::copyAllToLibrary()
{
    const auto current = load();
    const PRTranMusicList tracks = m_controller->tracks();
    if (isBusy() || !current || tracks.isEmpty())
        return;
    startRun(RunKind::CopyToLibrary, std::make_shared<MusicCopyToLibraryRun>(current, tracks, m_handler), tracks);
}

void PRTransferMediaPane::addSelectedToPlaylist()
{
    const auto current = load();
    const PRTranMusicList selected = selectedTracks();
    if (isBusy() || !current || selected.isEmpty())
        return;
    // Only tracks copied already (played) go to the playlist; the others
    // are counted as left out.
    PRTranMusicList copied;
    for (const PRTranMusicNodePtr &track : selected)
        if (!current->localCopy(*track).isEmpty())
            copied.append(track);
    if (copied.isEmpty())
        return;
    m_skippedRows = int(selected.size() - copied.size());
    startRun(RunKind::AddToPlaylist, std::make_shared<MusicCopyToLibraryRun>(current, copied, m_handler), copied);
}

// Records the run's load, kind and tracks, sizes the bar to the track count and starts the run on
// m_runLane. The worker clears the run's progress callback afterwards, since that callback refers
// to the job by reference.
void PRTransferMediaPane::startRun(RunKind kind, std::shared_ptr<MusicTransferRun> run, PRTranMusicList tracks)
{
    m_runLoad = load();
    m_run = std::move(run);
    m_runKind = kind;
    m_runTracks = std::move(tracks);
    ui->statusLab->clear();
    ui->exportProgressor->setRange(0, int(m_runTracks.size()));
    ui->exportProgressor->setValue(0);
    showExportIndicator(true);
    using Step = std::pair<int, int>; // tracks finished, of
    m_runLane.newGeneration();
    m_runLane.start<Step>(
        m_run->deviceId(),
        [run = m_run](devjobs::JobContext<Step> &job) {
            run->setProgress([&job](int done, int total) { job.progress({done, total}); });
            MusicTransferReport report = run->run(job);
            run->setProgress({});
            return report;
        },
        [this](MusicTransferReport report, const devjobs::JobError &error) {
            // A run its phone never reached has no report of its own.
            if (error.is(devjobs::JobError::Kind::PhoneGone))
                report.deviceGone = true;
            runFinished(report);
        },
        [this](const Step &step) {
            ui->exportProgressor->setRange(0, step.second);
            ui->exportProgressor->setValue(step.first);
        });
    updateActions();
}

// Only the first end of a run is handled: m_run is reset here. The run's load is taken out, and
// its device id (or kNoPhone) goes with each notice.
void PRTransferMediaPane::runFinished(const MusicTransferReport &report)
{
    if (!m_run)
        return;
    m_run.reset();
    const std::shared_ptr<MusicLibraryLoad> runLoad = std::exchange(m_runLoad, nullptr);
    const int phone = runLoad ? runLoad->deviceId() : devjobs::kNoPhone;
    showExportIndicator(false);
    const int done = int(report.done.size());
    switch (m_runKind) {
    case RunKind::Delete: {
        // The rows shown lose what the phone removed only while they are
        // still the rows of that phone: another phone's track of the same
        // id stays.
        if (load() == runLoad)
            m_controller->setTracks(MusicDeleteRun::remaining(m_controller->tracks(), report));
        // Selects the row above the first deleted one, clamped to the rows left: first deleted 4
        // with 10 left selects 3. With the first row deleted nothing is selected.
        if (load() == runLoad && m_firstDeletedRow >= 1 && m_controller->rowCount() > 0) {
            m_table->clearSelection();
            m_table->selectRow(std::min(m_firstDeletedRow - 1, m_controller->rowCount() - 1));
        }
        ui->statusLab->setText(tr("%n file(s) deleted from the phone", nullptr, done));
        if (!report.failed.isEmpty() && !report.deviceGone)
            tell(tr("Not Everything Was Deleted"), failureText(tr("These files stay on the phone:"), report), phone);
        break;
    }
    case RunKind::ExportFolder:
    case RunKind::ExportDocuments:
        ui->statusLab->setText(tr("%n file(s) exported", nullptr, done));
        if (!report.failed.isEmpty() && !report.deviceGone)
            tell(tr("Not Everything Was Exported"), failureText(tr("These files were not exported:"), report), phone);
        // When the phone left, a cut-short notice replaces the list of failures.
        if (report.deviceGone)
            tell(tr("Not Everything Was Exported"), cutShortText(report, m_runFolder), phone);
        // The sheet's folder is shown once its files are all there; of the
        // Documents exports only the videos' shows Documents.
        else if (done > 0 && (m_runKind == RunKind::ExportFolder || m_kind == Kind::Video))
            m_reveal(m_runFolder);
        break;
    case RunKind::CopyToLibrary:
    case RunKind::AddToPlaylist:
        // Adding to a playlist also counts the tracks left out because they had no local copy.
        ui->statusLab->setText(
            m_runKind == RunKind::CopyToLibrary || m_skippedRows == 0
                ? tr("%n file(s) in the music library", nullptr, done)
                : tr("%n file(s) in the music library; %1 not copied from the phone yet", nullptr, done)
                      .arg(m_skippedRows));
        if (!report.failed.isEmpty() && !report.deviceGone)
            tell(tr("Not Everything Was Copied"), failureText(tr("These files were not copied:"), report), phone);
        if (report.deviceGone)
            tell(tr("Not Everything Was Copied"), cutShortText(report, QString()), phone);
        break;
    }
    // A gone phone overrides the status set above, and a refusal overrides both: a refusal "abc"
    // is shown as "Abc" and told as "Abc.".
    if (report.deviceGone)
        ui->statusLab->setText(tr("The phone was disconnected"));
    if (!report.refusal.isEmpty()) {
        const QString why = report.refusal.left(1).toUpper() + report.refusal.mid(1);
        ui->statusLab->setText(why);
        tell(m_runKind == RunKind::Delete ? tr("Nothing Was Deleted") : tr("Nothing Was Copied"), why + QLatin1Char('.'),
             phone);
    }
    // Actions are refreshed now that m_run is reset.
    m_runTracks.clear();
    updateActions();
    Q_EMIT runEnded(report);
}

// Names at most kNamedFailures tracks: 15 failures give the heading, 12 names and "and 3 more".
QString PRTransferMediaPane::failureText(const QString &what, const MusicTransferReport &report) const
{
    QStringList lines{what};
    for (int i = 0; i < report.failed.size() && i < kNamedFailures; ++i)
        lines.append(report.failed[i]);
    if (report.failed.size() > kNamedFailures)
        lines.append(tr("and %n more", nullptr, int(report.failed.size()) - kNamedFailures));
    return lines.join(QLatin1Char('\n'));
}

// When shown with no run busy the bar is indeterminate; during a run the range set by startRun is
// left alone.
void PRTransferMediaPane::showExportIndicator(bool shown)
{
    ui->exportProgressor->setVisible(shown);
    if (shown && !isBusy())
        ui->exportProgressor->setRange(0, 0);
}

// A changed message replaces the status line. An empty new message clears the status only while it
// still shows the old message: "3 files exported" set by a run is kept.
void PRTransferMediaPane::showLoadMessage()
{
    const auto current = load();
    const QString message = current ? current->message() : QString();
    if (message == m_loadMessage)
        return;
    // A later load's silence clears the earlier load's word, nothing else.
    if (!message.isEmpty())
        ui->statusLab->setText(message);
    else if (ui->statusLab->text() == m_loadMessage)
        ui->statusLab->clear();
    m_loadMessage = message;
}

// Nothing is shown when m_notice was left empty.
void PRTransferMediaPane::tell(const QString &title, const QString &text, int deviceId)
{
    if (m_notice)
        m_notice({title, text, deviceId});
}

// Removal of a phone other than the one shown is ignored; with no load shown the pane is cleared
// anyway.
void PRTransferMediaPane::deviceRemoved(int deviceId)
{
    const auto current = load();
    if (current && current->deviceId() != deviceId)
        return;
    clearShown();
}

// Bumping the generation makes every download or artwork read still pending end without showing
// anything.
void PRTransferMediaPane::clearPreview()
{
    m_latestPlay->store(++m_playGeneration);
    ui->playView->stop();
    ui->playView->hide();
    ui->progress->hide();
    m_playingPath.clear();
    showArtwork({});
    if (ui->titleLab)
        ui->titleLab->clear();
    if (ui->artistLab)
        ui->artistLab->clear();
}

// Also forgets an open sheet, so its later cancel does nothing here; a running run is not touched.
void PRTransferMediaPane::clearShown()
{
    clearPreview();
    m_sheetOpen = false;
    if (!isBusy())
        showExportIndicator(false);
    updateActions();
}


// Read, and NotRead in the music pane, give no text, which hides the label. Failed with a reason
// "x" shows "...could not be read: x. Choose Music again to try again.".
void PRTransferMediaPane::setLibraryState(LibraryState state, const QString &why)
{
    m_libraryState = state;
    const bool music = m_kind == Kind::Music;
    QString text;
    switch (state) {
    case LibraryState::NoPhone:
        text = music ? tr("No phone is connected. Connect an iPhone to see its music.")
                     : tr("No phone is connected. Connect an iPhone to see its videos.");
        break;
    case LibraryState::NotRead:
        // The videos come with the music: the music row reads both.
        text = music ? QString() : tr("Choose Music to read the phone's music and videos.");
        break;
    case LibraryState::Reading:
        text = tr("Reading the phone's media library…");
        break;
    case LibraryState::Failed:
        text = tr("The phone's media library could not be read%1. Choose Music again to try again.")
                   .arg(why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        break;
    case LibraryState::Read:
        break;
    }
    ui->scanInfolab->setText(text);
    ui->scanInfolab->setVisible(!text.isEmpty());
}
